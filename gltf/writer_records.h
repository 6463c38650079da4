// The in-memory records of one glTF document being written: one record per glTF object.
// A record's glTF index is its position in its list of the ObjectRegister (object_register.h).
// Records are plain classes held by shared pointer; a joint points back to its node and its
// skin weakly, so no record owns another through a cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <picojson.h>

namespace ovo::gltf {

class Accessor;
class AnimationSampler;
class Buffer;
class BufferView;
class Joint;
class Mesh;
class MorphTarget;
class Node;
class Skin;

// Component types and buffer-view targets as glTF numbers them.
constexpr int kComponentUnsignedShort = 5123;
constexpr int kComponentUnsignedInt = 5125;
constexpr int kComponentFloat = 5126;
constexpr int kTargetArrayBuffer = 34962;
constexpr int kTargetElementArrayBuffer = 34963;
constexpr int kTargetNone = -1;

// A node's local transform. In matrix mode the document gets "matrix"; in TRS mode it gets
// "translation", "rotation" and "scale". The matrix is kept up to date in both modes.
class Transform {
public:
    // Stores the three parts, sets matrix = T * R * S (scale acts first) and switches to TRS mode.
    void setTRS(const glm::vec3& t, const glm::quat& r, const glm::vec3& s);

    bool isTRS = false;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
    float translation[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};  // x, y, z, w
    float scale[3] = {1, 1, 1};
};

class Node {
public:
    Node(const std::string& name, int index);

    std::string name;
    int index = 0;
    std::string uniqueName;  // the scene node's full path; key in ObjectRegister::nodesByName
    std::shared_ptr<Transform> transform;
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Joint> joint;
    std::shared_ptr<Skin> skin;
    std::vector<std::shared_ptr<Node>> children;
};

// A copy of an accessor's element bytes kept for the Draco encoder instead of a buffer view.
class DracoTemporaryBuffer {
public:
    DracoTemporaryBuffer(const void* bytes, size_t byteCount);

    std::vector<uint8_t> data;
};

class Accessor {
public:
    Accessor(const std::string& name, int index);

    // Empty whenever the accessor holds Draco data.
    std::shared_ptr<BufferView> getBufferView() const;
    std::shared_ptr<DracoTemporaryBuffer> getDracoBuffer() const;
    std::string getType() const;
    std::vector<float> getMin() const;
    std::vector<float> getMax() const;

    std::string name;  // "accessor_" + formatIndex(index); not written to the document
    int index = 0;
    std::string type = "SCALAR";  // "SCALAR", "VEC2", "VEC3", "VEC4" or "MAT4"
    int componentType = kComponentFloat;
    size_t count = 1;
    size_t byteOffset = 0;
    std::vector<float> min;  // empty when the accessor kind has none
    std::vector<float> max;
    std::shared_ptr<BufferView> bufferView;
    std::shared_ptr<DracoTemporaryBuffer> dracoBuffer;
    // The first element with a component that is not a finite number, kept for the message that
    // refuses the accessor: the data may be compressed and gone by then. Empty when all are finite.
    std::optional<size_t> firstNonFiniteElement;
    std::vector<float> firstNonFiniteValues;
};

class Buffer {
public:
    std::string getUri() const;  // name + ".bin"

    std::string name;
    int index = 0;
    std::vector<uint8_t> data;  // the whole contents of the .bin file
};

class BufferView {
public:
    std::string name;  // "bufferView_" + formatIndex(index); not written to the document
    int index = 0;
    std::shared_ptr<Buffer> buffer;
    size_t byteOffset = 0;
    size_t byteLength = 0;  // for a compressed stream: without the padding after it
    int target = kTargetNone;
};

class MorphTarget {
public:
    std::shared_ptr<Accessor> getAttribute(const std::string& attributeName) const;

    std::string name;
    int index = 0;  // position in ObjectRegister::morphTargets, counted over all meshes
    float weight = 0.0f;
    std::map<std::string, std::shared_ptr<Accessor>> attributes;  // "NORMAL", "POSITION"
};

// One glTF mesh with exactly one triangle primitive.
class Mesh {
public:
    std::shared_ptr<Accessor> getAttribute(const std::string& attributeName) const;
    void setAttribute(const std::string& attributeName, const std::shared_ptr<Accessor>& accessor);
    std::shared_ptr<BufferView> getBufferView(const std::string& viewName) const;
    void setBufferView(const std::string& viewName, const std::shared_ptr<BufferView>& view);
    std::shared_ptr<Accessor> getIndices() const;
    std::vector<std::shared_ptr<MorphTarget>> getMorphTargets() const;

    std::string name;
    int index = 0;
    int mode = 4;  // triangles
    int material = 0;
    // "indices", "NORMAL", "POSITION", "TEXCOORD_0", "JOINTS_0", "WEIGHTS_0"
    std::map<std::string, std::shared_ptr<Accessor>> attributes;
    std::map<std::string, std::shared_ptr<BufferView>> bufferViews;  // only "draco"
    std::vector<std::shared_ptr<MorphTarget>> targets;
    std::map<std::string, int> dracoAttributeIds;  // glTF attribute name -> Draco attribute id
};

class Joint {
public:
    // The joint's node, or empty when the node no longer exists.
    std::shared_ptr<Node> getNode() const;

    int index = 0;  // position in the skin's joints; the value stored in JOINTS_0
    std::weak_ptr<Node> node;
    std::weak_ptr<Skin> skin;
};

class Skin {
public:
    std::shared_ptr<Accessor> getAttribute(const std::string& attributeName) const;
    std::vector<std::shared_ptr<Joint>> getJoints() const;
    // The first joint; only for a skin with at least one joint.
    std::shared_ptr<Joint> getSkeleton() const;

    std::string name;
    int index = 0;
    std::vector<std::shared_ptr<Joint>> joints;
    std::map<std::string, std::shared_ptr<Accessor>> attributes;  // only "inverseBindMatrices"
    // The joints' nearest common ancestor, set only when the first joint is not above them all
    // (a skin of several joint trees); the document names it as the skeleton instead.
    std::weak_ptr<Node> commonRoot;
};

class AnimationSampler {
public:
    std::string getInterpolation() const;

    std::string name;  // the animation's name
    int index = 0;     // number among the samplers kept in its animation
    std::string path;  // "translation", "rotation", "scale" or "weights"
    std::string interpolation;  // "LINEAR", "STEP" or "CUBICSPLINE"
    std::shared_ptr<Accessor> input;   // key times
    std::shared_ptr<Accessor> output;  // key values
};

class AnimationChannel {
public:
    AnimationChannel(const std::string& name, int index);

    std::string name;  // the animation's name
    int index = 0;     // running channel number within the animation
    std::shared_ptr<Node> node;
    std::shared_ptr<AnimationSampler> sampler;  // its path is the channel's target path
};

class Animation {
public:
    std::vector<std::shared_ptr<AnimationSampler>> getSamplers() const;

    std::string name;
    std::vector<std::shared_ptr<AnimationChannel>> channels;
    std::vector<std::shared_ptr<AnimationSampler>> samplers;
};

class TextureSampler {
public:
    int index = 0;
    int minFilter = 0;  // 9729 LINEAR or 9728 NEAREST
    int magFilter = 0;
    int wrapS = 0;  // 10497 REPEAT, 33648 MIRRORED_REPEAT or 33071 CLAMP_TO_EDGE
    int wrapT = 0;
};

// The index printed with "%03d": at least three digits, zero-padded (7 gives 007, 1234 gives 1234).
std::string formatIndex(unsigned index);

// Per-component extremes of values read as elements of n interleaved components into the caller's
// arrays of n floats. Starts from 1e16 / -1e16, which stay when there is no element; a trailing
// incomplete element is ignored, and a NaN never replaces an extreme.
void computeMinMax(float* min, float* max, const std::vector<float>& values, int n);

// JSON number arrays of float values widened to double (accessor "min"/"max", node "matrix").
// The JSON library refuses numbers that are not finite (it throws std::overflow_error).
picojson::value makeNumberArrayFromVector(const std::vector<float>& values);
picojson::value makeMatrixArray(const float* matrix);

}  // namespace ovo::gltf
