#include "model/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

bool freezeSkinnedMeshTransforms(const std::shared_ptr<Node>& node, const glm::mat4& parent) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    bool frozen = false;
    auto& mesh = node->getMesh();
    if (mesh && mesh->skinWeight) {
        node->setMesh(bakeMeshTransform(mesh, global));
        frozen = true;
    }
    for (const auto& child : node->getChildren()) {
        if (freezeSkinnedMeshTransforms(child, global)) frozen = true;
    }
    if (frozen) node->getTransform()->reset();
    return frozen;
}

void collectGlobalMatrices(std::vector<glm::mat4>& out, const std::shared_ptr<Node>& node,
                           const glm::mat4& parent) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    out.push_back(global);
    for (const auto& child : node->getChildren()) collectGlobalMatrices(out, child, global);
}

bool normalizeJointTransformsRecursive(const std::set<std::shared_ptr<Node>>& joints,
                                       const std::shared_ptr<Node>& node, const glm::mat4& parent) {
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    bool changed = false;
    for (const auto& child : node->getChildren()) {
        if (normalizeJointTransformsRecursive(joints, child, global)) changed = true;
    }
    if (!changed && joints.count(node) == 0) return false;
    const glm::vec3 translation = glm::vec3(global[3]) - glm::vec3(parent[3]);
    node->getTransform()->setTRS(translation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f));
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
