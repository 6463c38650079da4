#include "model/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/node_tree.h"
#include "model/skin.h"
#include "model/vector_math.h"

namespace ovo {

namespace {

bool isFinite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

// The matrix that carries normals under m: the inverse-transpose of its upper
// 3x3 part. Where m cannot be inverted (a zero scale) the cofactor matrix is
// used instead: it is the inverse-transpose times the determinant wherever
// that exists, and still maps the normals of a flattened surface onto its
// remaining direction; normals without any direction left become the default.
glm::mat3 normalMatrix(const glm::mat4& m) {
    const glm::mat4 inverseTranspose = glm::transpose(glm::inverse(m));
    if (glm::determinant(m) != 0.0f && isFinite(inverseTranspose)) return glm::mat3(inverseTranspose);
    const glm::mat3 a(m);
    glm::mat3 cofactor;
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            const int c1 = (c + 1) % 3, c2 = (c + 2) % 3, r1 = (r + 1) % 3, r2 = (r + 2) % 3;
            cofactor[c][r] = a[c1][r1] * a[c2][r2] - a[c1][r2] * a[c2][r1];
        }
    }
    return cofactor;
}

// Inverse bind matrix of a scene-space joint matrix. A matrix without an
// inverse yields the all-zero matrix, the value a skin already uses for a node
// that influences nothing, so no infinities or NaNs reach the output.
glm::mat4 inverseBindMatrix(const glm::mat4& global) {
    const glm::mat4 inverse = glm::inverse(global);
    if (glm::determinant(global) == 0.0f || !isFinite(inverse)) return glm::mat4(0.0f);
    return inverse;
}

// Scene-space matrix of target below node, if it is there.
bool findGlobalMatrix(const std::shared_ptr<Node>& node, const glm::mat4& parent, const Node* target,
                      glm::mat4& result) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    if (node.get() == target) {
        result = global;
        return true;
    }
    for (const auto& child : node->getChildren()) {
        if (findGlobalMatrix(child, global, target, result)) return true;
    }
    return false;
}

// A mirroring matrix turns the corner order of every face around as seen from the
// side its normals face; putting the corners back in the opposite order keeps the
// front faces in front. The first corner stays in place, the others run backwards.
void reverseWinding(Mesh& mesh) {
    size_t offset = 0;
    for (const std::uint8_t count : mesh.faceVertexCounts) {
        const size_t end = offset + count;
        for (std::vector<int>* indices : {&mesh.positionIndices, &mesh.normalIndices, &mesh.texcoordIndices}) {
            if (count > 2 && end <= indices->size())
                std::reverse(indices->begin() + static_cast<std::ptrdiff_t>(offset + 1),
                             indices->begin() + static_cast<std::ptrdiff_t>(end));
        }
        offset = end;
    }
}

}  // namespace

glm::vec3 transformPoint(const glm::mat4& m, const glm::vec3& p) {
    const glm::vec4 q = m * glm::vec4(p, 1.0f);
    return glm::vec3(q.x / q.w, q.y / q.w, q.z / q.w);
}

std::shared_ptr<Mesh> bakeMeshTransform(const std::shared_ptr<Mesh>& mesh, const glm::mat4& m) {
    const glm::mat3 normalTransform = normalMatrix(m);
    if (glm::determinant(m) < 0.0f) reverseWinding(*mesh);
    for (auto& p : mesh->positions) p = transformPoint(m, p);
    for (auto& n : mesh->normals) n = normalizedOrDefault(normalTransform * n);
    // Targets are absolute shapes in the mesh's space; they move with the base
    // so that their differences to it stay what they were.
    if (mesh->morphTargets) {
        for (auto& target : mesh->morphTargets->targets) {
            if (!target) continue;
            for (auto& p : target->positions) p = transformPoint(m, p);
            for (auto& n : target->normals) n = normalizedOrDefault(normalTransform * n);
        }
    }
    return mesh;
}

namespace {

bool holdsSkinnedMesh(const Node& node) { return node.mesh && node.mesh->skinWeight; }

// The matrix that places a skinned mesh's positions in scene space at the bind: the shape's place
// when it was bound, for a mesh that holds its bind shape, or else where its node stands now, for
// a mesh that holds the shape as it is deformed now.
glm::mat4 bindPlacement(const Mesh& mesh, const glm::mat4& nodeGlobal) {
    return mesh.skinWeight && mesh.skinWeight->shapeBindMatrix ? *mesh.skinWeight->shapeBindMatrix : nodeGlobal;
}

void collectInfluencePaths(const std::shared_ptr<Node>& node, std::set<std::string>& paths) {
    if (holdsSkinnedMesh(*node))
        paths.insert(node->mesh->skinWeight->jointNames.begin(), node->mesh->skinWeight->jointNames.end());
    for (const auto& child : node->getChildren()) collectInfluencePaths(child, paths);
}

// What freezing may do with each node that holds a skinned mesh or has one below it (a frozen
// node). Resetting such a node to the identity keeps the scene as it was only where nothing
// else leans on the node's scene-space matrix: a node whose matrix is the identity already, or
// whose subtree holds nothing but frozen nodes and skinned meshes (baked, so their place no
// longer depends on it). A node that other things lean on - a joint or a node of a skeleton, a
// mesh that is not skinned, a child beside the frozen ones, such as a skeleton sharing the
// group of its mesh - keeps its transform, and so does every node above it.
struct FreezePlan {
    std::set<const Node*> frozen;
    std::set<const Node*> resettable;
};

bool planFreeze(const std::shared_ptr<Node>& node, const glm::mat4& parent, bool inSkeleton,
                const std::set<std::string>& influences, FreezePlan& plan) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    inSkeleton = inSkeleton || influences.count(node->path) > 0;
    const bool skinned = holdsSkinnedMesh(*node);
    bool frozen = skinned, childrenResettable = true, othersBelow = false;
    for (const auto& child : node->getChildren()) {
        if (planFreeze(child, global, inSkeleton, influences, plan)) {
            frozen = true;
            if (plan.resettable.count(child.get()) == 0) childrenResettable = false;
        } else {
            othersBelow = true;
        }
    }
    if (!frozen) return false;
    plan.frozen.insert(node.get());
    // Other children of a skinned mesh's own node do not hold it back: they take the node's
    // matrix into their own when it is reset (they have nowhere else to hang).
    const bool placeMatters = node->mesh ? !skinned : inSkeleton;
    const bool leanedOn = placeMatters || (othersBelow && !skinned);
    if (childrenResettable && (global == glm::mat4(1.0f) || !leanedOn)) plan.resettable.insert(node.get());
    return true;
}

struct Relocation {
    std::shared_ptr<Node> parent, node;
};

void applyFreeze(const std::shared_ptr<Node>& node, const glm::mat4& parent, const FreezePlan& plan,
                 std::vector<Relocation>& relocations) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    if (holdsSkinnedMesh(*node)) node->setMesh(bakeMeshTransform(node->mesh, bindPlacement(*node->mesh, global)));
    for (const auto& child : node->getChildren()) {
        if (plan.frozen.count(child.get()) == 0) continue;
        applyFreeze(child, global, plan, relocations);
        if (plan.resettable.count(child.get()) > 0 && plan.resettable.count(node.get()) == 0 &&
            global != glm::mat4(1.0f))
            relocations.push_back({node, child});
    }
    if (plan.resettable.count(node.get()) == 0) return;
    if (global != glm::mat4(1.0f)) {
        for (const auto& child : node->getChildren()) {
            if (plan.frozen.count(child.get()) == 0)
                child->getTransform()->setMatrix(global * child->getTransform()->getMatrix());
        }
    }
    node->getTransform()->reset();
}

}  // namespace

bool freezeSkinnedMeshTransforms(const std::shared_ptr<Node>& node, const glm::mat4& parent) {
    std::set<std::string> influences;
    collectInfluencePaths(node, influences);
    FreezePlan plan;
    if (!planFreeze(node, parent, false, influences, plan)) return false;
    std::vector<Relocation> relocations;
    applyFreeze(node, parent, plan, relocations);
    // A reset subtree below a node that keeps its transform would still be carried by it: it
    // moves up to hang directly below the top node, among its children by name, where the
    // identity it now holds places it in scene space.
    for (const Relocation& r : relocations) {
        if (r.parent == node) continue;
        auto& siblings = r.parent->getChildren();
        siblings.erase(std::remove(siblings.begin(), siblings.end(), r.node), siblings.end());
        auto& top = node->getChildren();
        const NodePathEntry entry{r.node, {r.node->name}};
        const auto at = std::upper_bound(top.begin(), top.end(), entry,
                                         [](const NodePathEntry& a, const std::shared_ptr<Node>& b) {
                                             return nodePathLess(a, NodePathEntry{b, {b->name}});
                                         });
        top.insert(at, r.node);
    }
    return true;
}

namespace {

// A skinned mesh left in its own space: the matrix that places its positions in scene space at
// the bind, and the space the skin takes them from.
struct MeshSpace {
    std::shared_ptr<Node> node;
    glm::mat4 placement;
    glm::mat4 space;
};

void collectMeshSpaces(const std::shared_ptr<Node>& node, const glm::mat4& parent,
                       std::map<const SkinWeight*, MeshSpace>& spaces) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    if (holdsSkinnedMesh(*node)) {
        const glm::mat4 placement = bindPlacement(*node->mesh, global);
        spaces[node->mesh->skinWeight.get()] = MeshSpace{node, placement, placement};
    }
    for (const auto& child : node->getChildren()) collectMeshSpaces(child, global, spaces);
}

}  // namespace

void bindSkinsInMeshSpace(const std::shared_ptr<Node>& root) {
    std::map<const SkinWeight*, MeshSpace> spaces;
    collectMeshSpaces(root, glm::mat4(1.0f), spaces);
    const auto& skins = root->getSkins();
    const glm::mat4 identity(1.0f);
    // One skin has one set of inverse bind matrices, so every mesh bound to it has to be taken
    // from the same space: the meshes' own, when they share it, else scene space. A mesh bound to
    // several skins has to agree with all of them; the spaces only ever fall back to scene space,
    // so this settles.
    std::vector<glm::mat4> skinSpaces(skins.size(), identity);
    for (bool settled = false; !settled;) {
        settled = true;
        for (size_t s = 0; s < skins.size(); ++s) {
            std::vector<MeshSpace*> users;
            for (const auto& skinWeight : skins[s]->skinWeights) {
                const auto found = spaces.find(skinWeight.get());
                if (found != spaces.end()) users.push_back(&found->second);
            }
            if (users.empty()) continue;
            const glm::mat4 shared = users.front()->space;
            const bool agree = std::all_of(users.begin(), users.end(), [&](const MeshSpace* u) { return u->space == shared; });
            skinSpaces[s] = agree ? shared : identity;
            if (agree) continue;
            for (MeshSpace* user : users) {
                if (user->space == identity) continue;
                user->space = identity;
                settled = false;
            }
        }
    }
    // A mesh taken from another space than its own is moved there, so that it stays where it was bound.
    for (const auto& entry : spaces) {
        const MeshSpace& m = entry.second;
        if (m.space == m.placement) continue;
        m.node->setMesh(bakeMeshTransform(m.node->mesh, glm::inverse(m.space) * m.placement));
    }
    for (size_t s = 0; s < skins.size(); ++s) {
        if (skinSpaces[s] == identity) continue;
        for (auto& inverseBind : skins[s]->inverseBindMatrices) inverseBind = inverseBind * skinSpaces[s];
    }
}

void collectGlobalMatrices(std::vector<glm::mat4>& out, const std::shared_ptr<Node>& node,
                           const glm::mat4& parent) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    out.push_back(global);
    for (const auto& child : node->getChildren()) collectGlobalMatrices(out, child, global);
}

namespace {

glm::mat4 withoutTranslation(glm::mat4 m) {
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    return m;
}

// A linear part this close to the identity moves no vertex by more than a float's rounding of
// the model's size; such a node stays as it was written before.
bool hasIdentityLinearPart(const glm::mat4& m) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!(std::abs(m[c][r] - (c == r ? 1.0f : 0.0f)) <= 1e-6f)) return false;
    return true;
}

// Whether a node transform (translation, rotation, scale) can hold the linear part of m: its
// columns stand at right angles to each other, as those of a rotation times a scale do, mirrored
// or flattened ones included. A sheared matrix has no such form.
bool isRotationTimesScale(const glm::mat4& m) {
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            const glm::vec3 a(m[i]), b(m[j]);
            const float bound = 1e-5f * glm::length(a) * glm::length(b);
            if (!(std::abs(glm::dot(a, b)) <= bound)) return false;
        }
    }
    return isFinite(m);
}

// The translation, rotation and scale of a matrix whose linear part is a rotation times a scale.
// A mirror goes into the x scale; a flattened axis (zero scale) takes the direction that completes
// the others to a rotation.
void decomposeRotationTimesScale(const glm::mat4& m, glm::vec3& translation, glm::quat& rotation, glm::vec3& scale) {
    translation = glm::vec3(m[3]);
    glm::vec3 axes[3];
    int kept = 0, keptAxis = 0;
    for (int i = 0; i < 3; ++i) {
        scale[i] = glm::length(glm::vec3(m[i]));
        axes[i] = scale[i] > 0.0f ? glm::vec3(m[i]) / scale[i] : glm::vec3(0.0f);
        if (scale[i] > 0.0f) {
            ++kept;
            keptAxis = i;
        }
    }
    if (kept == 0) {
        axes[0] = {1, 0, 0};
        axes[1] = {0, 1, 0};
        axes[2] = {0, 0, 1};
    } else if (kept == 1) {
        const glm::vec3& a = axes[keptAxis];
        const glm::vec3 other = std::abs(a.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        axes[(keptAxis + 1) % 3] = glm::normalize(glm::cross(a, other));
        axes[(keptAxis + 2) % 3] = glm::cross(a, axes[(keptAxis + 1) % 3]);
    } else if (kept == 2) {
        for (int i = 0; i < 3; ++i)
            if (scale[i] == 0.0f) axes[i] = glm::cross(axes[(i + 1) % 3], axes[(i + 2) % 3]);
    }
    if (glm::dot(glm::cross(axes[0], axes[1]), axes[2]) < 0.0f) {
        scale.x = -scale.x;
        axes[0] = -axes[0];
    }
    rotation = glm::normalize(glm::quat_cast(glm::mat3(axes[0], axes[1], axes[2])));
}

// Gives a node that normalisation leaves as it is, below a parent that it rewrote (whose
// scene-space matrix is now the pure translation newParent), the local transform that keeps the
// node's scene-space matrix global. False when no node transform can hold it.
bool keepScenePlace(Node& node, const glm::mat4& global, const glm::mat4& newParent) {
    if (!isRotationTimesScale(global)) return false;
    glm::mat4 local = global;
    local[3] = glm::vec4(glm::vec3(global[3]) - glm::vec3(newParent[3]), 1.0f);
    Transform& transform = *node.getTransform();
    if (!transform.isTRS()) {
        transform.setMatrix(local);
        return true;
    }
    glm::vec3 translation, scale;
    glm::quat rotation;
    decomposeRotationTimesScale(local, translation, rotation, scale);
    transform.setTRS(translation, rotation, scale);
    return true;
}

// The nodes that normalisation rewrites: the joints and every node with a joint below it.
bool collectRewrittenNodes(const std::set<std::shared_ptr<Node>>& joints, const std::shared_ptr<Node>& node,
                           std::set<const Node*>& rewritten) {
    bool changed = false;
    for (const auto& child : node->getChildren()) {
        if (collectRewrittenNodes(joints, child, rewritten)) changed = true;
    }
    if (!changed && joints.count(node) == 0) return false;
    rewritten.insert(node.get());
    return true;
}

// oldParent and newParent: the scene-space matrix of node's parent before and after normalisation.
// A rewritten node becomes a pure translation at its scene-space position; the rotation and scale
// it loses go into its mesh, unless the mesh is skinned (its joints place it). Below a rewritten
// node, a node that normalisation leaves as it is gets the local transform that keeps it in place;
// where none can (a shear, made by a non-uniform scale above a rotation), it is rewritten too.
void normalizeNode(const std::set<const Node*>& rewritten, const std::shared_ptr<Node>& node,
                   const glm::mat4& oldParent, const glm::mat4& newParent) {
    const glm::mat4 global = oldParent * node->getTransform()->getMatrix();
    if (rewritten.count(node.get()) == 0) {
        if (hasIdentityLinearPart(oldParent)) return;
        // A skinned mesh's vertices follow its joints wherever its node stands.
        if (holdsSkinnedMesh(*node) && node->getChildren().empty()) return;
        if (keepScenePlace(*node, global, newParent)) return;
    }
    const glm::vec3 translation = glm::vec3(global[3]) - glm::vec3(oldParent[3]);
    node->getTransform()->setTRS(translation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f));
    if (node->mesh && !node->mesh->skinWeight && !hasIdentityLinearPart(global))
        node->setMesh(bakeMeshTransform(node->mesh, withoutTranslation(global)));
    const glm::mat4 placed = glm::translate(glm::mat4(1.0f), glm::vec3(global[3]));
    for (const auto& child : node->getChildren()) normalizeNode(rewritten, child, global, placed);
}

}  // namespace

bool normalizeJointTransformsRecursive(const std::set<std::shared_ptr<Node>>& joints,
                                       const std::shared_ptr<Node>& node, const glm::mat4& parent) {
    std::set<const Node*> rewritten;
    if (!collectRewrittenNodes(joints, node, rewritten)) return false;
    normalizeNode(rewritten, node, parent, glm::translate(glm::mat4(1.0f), glm::vec3(parent[3])));
    return true;
}

bool normalizeJointTransforms(const std::shared_ptr<Node>& root) {
    std::set<std::shared_ptr<Node>> joints;
    for (const auto& skin : root->getSkins()) {
        for (const auto& joint : skin->joints) joints.insert(joint);
    }
    const glm::mat4 identity(1.0f);
    normalizeJointTransformsRecursive(joints, root, identity);

    for (const auto& skin : root->getSkins()) {
        if (skin->joints.empty()) {
            skin->inverseBindMatrices.clear();
            continue;
        }
        // Skinned meshes lie in scene space, so the bind matrices start at each
        // joint tree's full scene-space matrix; a joint outside the tree only
        // has its own matrix to go by. A skin holds one joint tree in pre-order,
        // or several of them one after another.
        std::vector<glm::mat4> globals;
        while (globals.size() < skin->joints.size()) {
            const auto& treeRoot = skin->joints[globals.size()];
            glm::mat4 start = treeRoot->getTransform()->getMatrix();
            findGlobalMatrix(root, identity, treeRoot.get(), start);
            globals.push_back(start);
            for (const auto& child : treeRoot->getChildren()) collectGlobalMatrices(globals, child, start);
        }
        for (auto& m : globals) m = inverseBindMatrix(m);
        skin->inverseBindMatrices = std::move(globals);
    }
    return true;
}

}  // namespace ovo
