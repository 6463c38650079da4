/*
 * Implements the out-of-line members of the glTF writer's record classes and the helpers that turn
 * float data into JSON numbers for the document. The map-backed getters look a name up without
 * inserting it and hand back an empty pointer when it is absent. An accessor exposes either its
 * buffer view or its Draco byte copy, and the Draco copy wins when both are set. setTRS keeps a
 * node's three parts and its matrix in step. computeMinMax and the array makers produce accessor
 * bounds and node matrices.
 */
#include "gltf/writer_records.h"

#include "gltf/gltf_writer.h"

#include <cstdio>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace ovo::gltf {

namespace {

// Uses find rather than operator[], so it works on const maps and a missing key is never added;
// the result is a default-constructed value, an empty pointer for these maps.
template <typename Map>
typename Map::mapped_type findOrEmpty(const Map& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? typename Map::mapped_type() : it->second;
}

}  // namespace

void Transform::setTRS(const glm::vec3& t, const glm::quat& r, const glm::vec3& s) {
    translation[0] = t.x;
    translation[1] = t.y;
    translation[2] = t.z;
    rotation[0] = r.x;
    rotation[1] = r.y;
    rotation[2] = r.z;
    rotation[3] = r.w;
    scale[0] = s.x;
    scale[1] = s.y;
    scale[2] = s.z;
    // The product T * R * S applies scale first, then rotation, then translation; glm stores it
    // column-major, the same layout the matrix field and glTF use.
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
    std::memcpy(matrix, glm::value_ptr(m), sizeof(matrix));
    isTRS = true;
}

// Each node gets its own identity transform, so transform is never empty after construction.
Node::Node(const std::string& name, int index) : name(name), index(index), transform(std::make_shared<Transform>()) {}

DracoTemporaryBuffer::DracoTemporaryBuffer(const void* bytes, size_t byteCount) {
    const auto* first = static_cast<const uint8_t*>(bytes);
    // With zero bytes, data stays empty and the pointer is not read.
    if (byteCount > 0) data.assign(first, first + byteCount);
}

Accessor::Accessor(const std::string& name, int index) : name(name), index(index) {}

std::shared_ptr<BufferView> Accessor::getBufferView() const {
    // An accessor with Draco data reports no buffer view even when bufferView is set.
    return dracoBuffer ? nullptr : bufferView;
}

std::shared_ptr<DracoTemporaryBuffer> Accessor::getDracoBuffer() const { return dracoBuffer; }
std::string Accessor::getType() const { return type; }
std::vector<float> Accessor::getMin() const { return min; }
std::vector<float> Accessor::getMax() const { return max; }

std::string Buffer::getUri() const { return name + ".bin"; }

std::shared_ptr<Accessor> MorphTarget::getAttribute(const std::string& attributeName) const {
    return findOrEmpty(attributes, attributeName);
}

std::shared_ptr<Accessor> Mesh::getAttribute(const std::string& attributeName) const {
    return findOrEmpty(attributes, attributeName);
}

void Mesh::setAttribute(const std::string& attributeName, const std::shared_ptr<Accessor>& accessor) {
    attributes[attributeName] = accessor;
}

std::shared_ptr<BufferView> Mesh::getBufferView(const std::string& viewName) const {
    return findOrEmpty(bufferViews, viewName);
}

void Mesh::setBufferView(const std::string& viewName, const std::shared_ptr<BufferView>& view) {
    bufferViews[viewName] = view;
}

std::shared_ptr<Accessor> Mesh::getIndices() const { return getAttribute("indices"); }
std::vector<std::shared_ptr<MorphTarget>> Mesh::getMorphTargets() const { return targets; }

std::shared_ptr<Node> Joint::getNode() const { return node.lock(); }

std::shared_ptr<Accessor> Skin::getAttribute(const std::string& attributeName) const {
    return findOrEmpty(attributes, attributeName);
}

std::vector<std::shared_ptr<Joint>> Skin::getJoints() const { return joints; }
// A skin with no joints gives an empty pointer here.
std::shared_ptr<Joint> Skin::getSkeleton() const { return joints.empty() ? nullptr : joints.front(); }

std::string AnimationSampler::getInterpolation() const { return interpolation; }

AnimationChannel::AnimationChannel(const std::string& name, int index) : name(name), index(index) {}

std::vector<std::shared_ptr<AnimationSampler>> Animation::getSamplers() const { return samplers; }

std::string formatIndex(unsigned index) {
    char text[16];
    // For example, 7 gives "007" and 42 gives "042"; snprintf never writes past the 16 bytes of
    // text.
    std::snprintf(text, sizeof(text), "%03u", index);
    return text;
}

void computeMinMax(float* min, float* max, const std::vector<float>& values, int n) {
    // When n is zero or negative, min and max are left untouched, and the division below is never
    // reached.
    if (n <= 0) return;
    for (int j = 0; j < n; ++j) {
        min[j] = 1e16f;
        max[j] = -1e16f;
    }
    // Integer division drops a trailing incomplete element: 7 values with n = 3 give 2 elements,
    // and the seventh value is ignored.
    const size_t elements = values.size() / static_cast<size_t>(n);
    for (size_t e = 0; e < elements; ++e) {
        for (int j = 0; j < n; ++j) {
            const float v = values[e * n + j];
            // Any comparison with NaN is false, so a NaN component leaves both extremes as they
            // were.
            if (min[j] > v) min[j] = v;
            if (v > max[j]) max[j] = v;
        }
    }
}

picojson::value makeNumberArrayFromVector(const std::vector<float>& values) {
    picojson::array array;
    array.reserve(values.size());
    // Each float is widened to double because picojson stores its numbers as double.
    for (float v : values) array.emplace_back(static_cast<double>(v));
    return picojson::value(std::move(array));
}

picojson::value makeMatrixArray(const float* matrix) { return makeNumberArray(matrix, 16); }

}  // namespace ovo::gltf
