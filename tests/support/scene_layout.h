// Scene layouts for placement tests: transforms and joints with every channel the host evaluates
// (translate, rotate in any order, scale, rotate axis, joint orient), meshes (skinned, with a
// blend shape, or plain) and keyed curves, written as scene-file text; and a seeded generator of
// such layouts as artists lay characters out: groups moved, turned, scaled unevenly and mirrored,
// a skeleton in the character's group or beside it, props below joints and beside the skeleton,
// keyed groups, joints, orients and axes, keys held, eased and ramped.
//
// Every point of every mesh carries a texture coordinate of its own (see pointTexcoord), so that a
// reader's vertex can be told back to the mesh and point it came from, whatever the export's
// vertex order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace tarnwick_test {

struct LayoutNode {
    LayoutNode(std::string name, std::string type = "transform", std::string parent = "",
               const glm::dvec3& translate = glm::dvec3(0.0), const glm::dvec3& rotate = glm::dvec3(0.0),
               const glm::dvec3& scale = glm::dvec3(1.0))
        : name(std::move(name)), type(std::move(type)), parent(std::move(parent)), translate(translate), rotate(rotate),
          scale(scale)
    {
    }
    std::string name;
    std::string type;    // "transform" or "joint"
    std::string parent;  // empty: at the top of the scene
    glm::dvec3 translate, rotate, scale;
    glm::dvec3 rotateAxis{0.0}, jointOrient{0.0};
    int rotateOrder = 0;  // 0 xyz, 1 yzx, 2 zxy, 3 xzy, 4 yxz, 5 zyx
};

struct LayoutMesh {
    std::string transform;  // a LayoutNode holding the shape "<transform>Shape"
    std::vector<glm::dvec3> points;
    std::vector<int> faceCounts, faceConnects;
    std::vector<std::string> influences;      // empty: no skin cluster
    std::vector<std::vector<double>> weights;  // per point, per influence
    std::vector<glm::dvec3> target;           // empty: no blend shape; else the target's points
    double targetWeight = 0.0;
};

enum class KeyTangent { Linear, Step, Flat };

struct LayoutKey {
    LayoutKey(double time, double value, KeyTangent tangent = KeyTangent::Linear) : time(time), value(value), tangent(tangent) {}
    double time, value;
    KeyTangent tangent;  // how the curve runs from this key to the next
};

struct LayoutCurve {
    std::string drives;  // "node.plug", e.g. "Rig.rotateY", "FaceBlend.weight[0]"
    std::vector<LayoutKey> keys;
};

struct Layout {
    std::vector<LayoutNode> nodes;
    std::vector<LayoutMesh> meshes;
    std::vector<LayoutCurve> curves;
    double currentTime = 0.0;
};

// Points per mesh at most, and meshes per layout at most, that the texture coordinates tell apart.
constexpr int kLayoutSlots = 16;

// The texture coordinate (as the scene file gives it, v up) of point `point` of mesh `mesh`, and
// the mesh and point a coordinate read from a glTF file (v down) stands for; false when it stands
// for none.
glm::dvec2 pointTexcoord(int mesh, int point);
bool texcoordSlot(const glm::dvec2& gltfTexcoord, int* mesh, int* point);

// A closed, lopsided eight-point box around `centre`, about `size` across, no two points alike
// (so that no turn or mirror of it looks like itself).
void addLopsidedBox(LayoutMesh& mesh, const glm::dvec3& centre, double size, std::uint32_t seed);

std::string layoutSceneText(const Layout& layout);

// The node named so; null when none.
const LayoutNode* findLayoutNode(const Layout& layout, const std::string& name);

// The times at which the layout's curves have keys, ascending, each once.
std::vector<double> layoutKeyTimes(const Layout& layout);

// What a generated layout may hold beyond transforms, joints, meshes and their keys; leaving a kind
// out tells which of them a fault comes from.
struct LayoutFeatures {
    bool orientAndAxisKeys = true;  // keys on joint orients and rotate axes
    bool groupKeys = true;          // keys on the character's groups and the props' transforms
    bool heldAndEasedKeys = true;   // "step" and "flat" keys among the linear ones
    bool keysBeforeZero = true;
    bool blendShapes = true;
};

// A layout made from a seed; the same seed gives the same layout (with the same features).
Layout generateLayout(std::uint32_t seed, const LayoutFeatures& features = {});

}  // namespace tarnwick_test
