// The skeleton processing steps rewrite transforms; what a reader draws must not move. Each row
// builds a small rig, notes where every vertex and normal of every mesh lies in scene space as a
// reader places it (an unskinned mesh by its node's world matrix, a skinned one by its joints'
// world matrices times the skin's inverse bind matrices), runs the step, and compares.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/node.h"
#include "model/skeleton.h"
#include "model/skin.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;

glm::mat4 trs(const glm::vec3& t, const glm::vec3& eulerRadians = glm::vec3(0.0f), const glm::vec3& s = glm::vec3(1.0f)) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), t);
    m = glm::rotate(m, eulerRadians.z, {0, 0, 1});
    m = glm::rotate(m, eulerRadians.y, {0, 1, 0});
    m = glm::rotate(m, eulerRadians.x, {1, 0, 0});
    return glm::scale(m, s);
}

NodePtr node(const std::string& name, const NodePtr& parent, const glm::mat4& local) {
    auto n = std::make_shared<ovo::Node>();
    n->setName(name);
    n->setPath(name);
    n->getTransform()->setMatrix(local);
    if (parent) parent->addChild(n);
    return n;
}

// A node whose transform holds translation, rotation and scale, as the host's nodes are read.
NodePtr nodeTRS(const std::string& name, const NodePtr& parent, const glm::vec3& t, const glm::vec3& eulerRadians,
                const glm::vec3& s = glm::vec3(1.0f)) {
    auto n = node(name, parent, glm::mat4(1.0f));
    const glm::mat4 r = trs(glm::vec3(0.0f), eulerRadians);
    n->getTransform()->setTRS(t, glm::quat_cast(glm::mat3(r)), s);
    return n;
}

// A box's corners, each with the normal of one of its faces.
std::shared_ptr<ovo::Mesh> boxMesh() {
    auto mesh = std::make_shared<ovo::Mesh>();
    const glm::vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 8; ++i) mesh->positions.emplace_back(i & 1 ? 1 : -1, i & 2 ? 2 : 0, i & 4 ? 0.5f : -0.5f);
    for (const glm::vec3& n : normals) mesh->normals.push_back(n);
    // One triangle per face, corners paired with the face's normal.
    const int faces[6][3] = {{1, 3, 7}, {0, 4, 6}, {2, 6, 7}, {0, 1, 5}, {4, 5, 7}, {0, 2, 3}};
    for (int f = 0; f < 6; ++f) {
        mesh->faceVertexCounts.push_back(3);
        mesh->faceMaterialIds.push_back(0);
        for (int k = 0; k < 3; ++k) {
            mesh->positionIndices.push_back(faces[f][k]);
            mesh->normalIndices.push_back(f);
            mesh->texcoordIndices.push_back(-1);
        }
    }
    return mesh;
}

// A skinned box: every vertex wholly on `joint`, its bind shape placed in scene space by `placement`.
std::shared_ptr<ovo::Mesh> skinnedBox(const NodePtr& joint, const glm::mat4& jointBindWorld,
                                      const std::optional<glm::mat4>& placement) {
    auto mesh = boxMesh();
    mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    mesh->skinWeight->jointNames = {joint->getPath()};
    mesh->skinWeight->bindMatrices = {glm::inverse(jointBindWorld)};
    mesh->skinWeight->shapeBindMatrix = placement;
    ovo::VertexWeights::Builder builder(mesh->positions.size());
    for (size_t v = 0; v < mesh->positions.size(); ++v) builder.set(v, joint->getPath(), 1.0f);
    mesh->skinWeight->vertexWeights = builder.build();
    return mesh;
}

struct Corner {
    glm::vec3 position, normal;
};

void worlds(const NodePtr& n, const glm::mat4& parent, std::map<const ovo::Node*, glm::mat4>& out) {
    out[n.get()] = parent * n->getTransform()->getMatrix();
    for (const auto& c : n->getChildren()) worlds(c, out[n.get()], out);
}

// Every mesh corner as a reader places it, by mesh node name.
std::map<std::string, std::vector<Corner>> drawn(const NodePtr& root) {
    std::map<const ovo::Node*, glm::mat4> world;
    worlds(root, glm::mat4(1.0f), world);
    std::map<std::string, glm::mat4> skinning;  // joint path -> joint world x inverse bind matrix
    for (const auto& skin : root->getSkins())
        for (size_t j = 0; j < skin->joints.size(); ++j)
            skinning[skin->joints[j]->getPath()] = world.at(skin->joints[j].get()) * skin->inverseBindMatrices.at(j);
    std::map<std::string, std::vector<Corner>> result;
    for (const auto& [n, w] : world) {
        if (!n->mesh) continue;
        const ovo::Mesh& mesh = *n->mesh;
        const glm::mat4 m = mesh.skinWeight ? skinning.at(mesh.skinWeight->jointNames.front()) : w;
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
        for (size_t k = 0; k < mesh.positionIndices.size(); ++k)
            result[n->getName()].push_back(
                {glm::vec3(m * glm::vec4(mesh.positions[static_cast<size_t>(mesh.positionIndices[k])], 1.0f)),
                 glm::normalize(normalMatrix * mesh.normals[static_cast<size_t>(mesh.normalIndices[k])])});
    }
    return result;
}

void expectSameDrawing(const std::map<std::string, std::vector<Corner>>& before,
                       const std::map<std::string, std::vector<Corner>>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [name, corners] : before) {
        const auto& now = after.at(name);
        ASSERT_EQ(now.size(), corners.size()) << name;
        for (size_t k = 0; k < corners.size(); ++k) {
            EXPECT_LT(glm::length(now[k].position - corners[k].position), 1e-4f) << name << " corner " << k;
            // A flattened mesh's normals have no direction to keep.
            if (std::isfinite(glm::length(corners[k].normal))) {
                EXPECT_LT(glm::length(now[k].normal - corners[k].normal), 1e-4f) << name << " corner " << k;
            }
        }
    }
}

// A rig: the scene root, the nodes by name, and one skin.
struct Rig {
    NodePtr root;
    std::map<std::string, NodePtr> nodes;
};

// root -> [group ->] hips -> hand, with a skinned body beside the skeleton.
Rig makeRig(const glm::mat4& groupMatrix, const glm::mat4& handMatrix) {
    Rig r;
    r.root = node("", nullptr, glm::mat4(1.0f));
    r.nodes["group"] = node("group", r.root, groupMatrix);
    r.nodes["hips"] = node("hips", r.nodes["group"], trs({0, 10, 0}, {0, 0.3f, 0}));
    r.nodes["hand"] = node("hand", r.nodes["hips"], handMatrix);
    r.nodes["body"] = node("body", r.root, glm::mat4(1.0f));
    std::map<const ovo::Node*, glm::mat4> world;
    worlds(r.root, glm::mat4(1.0f), world);
    r.nodes["body"]->setMesh(skinnedBox(r.nodes["hips"], world.at(r.nodes["hips"].get()), std::nullopt));
    auto skin = std::make_shared<ovo::Skin>();
    skin->name = "hips";
    skin->joints = {r.nodes["hips"], r.nodes["hand"]};
    skin->skinWeights = {r.nodes["body"]->mesh->skinWeight};
    skin->inverseBindMatrices = {glm::inverse(world.at(r.nodes["hips"].get())), glm::inverse(world.at(r.nodes["hand"].get()))};
    r.root->addSkin(skin);
    return r;
}

struct NormalisationRow {
    const char* name;
    std::function<Rig()> make;
};

void PrintTo(const NormalisationRow& row, std::ostream* os) { *os << row.name; }

const glm::mat4 kTurnedGroup = trs({4, 0, -2}, {0, 1.1f, 0.1f}, glm::vec3(2.0f));
const glm::mat4 kUnevenGroup = trs({4, 0, -2}, {0, 1.1f, 0.1f}, {1.0f, 1.6f, 0.7f});
const glm::mat4 kTurnedHand = trs({-8, 6, 0}, {0.3f, -0.4f, 0.9f}, glm::vec3(1.5f));
const glm::mat4 kUnevenHand = trs({-8, 6, 0}, {0.3f, -0.4f, 0.9f}, {1.0f, 2.5f, 0.6f});

const NormalisationRow kNormalisationRows[] = {
    {"PropBelowATurnedScaledJoint",
     [] {
         Rig r = makeRig(glm::mat4(1.0f), kTurnedHand);
         r.nodes["sword"] = node("sword", r.nodes["hand"], trs({0, -3, 1}, {0.2f, 0.5f, -0.3f}));
         r.nodes["sword"]->setMesh(boxMesh());
         r.root->getSkins().front()->joints.push_back(r.nodes["sword"]);
         r.root->getSkins().front()->inverseBindMatrices.push_back(glm::mat4(1.0f));
         return r;
     }},
    {"PropBelowAnUnevenlyScaledJoint",
     [] {
         Rig r = makeRig(glm::mat4(1.0f), kUnevenHand);
         r.nodes["sword"] = node("sword", r.nodes["hand"], trs({0, -3, 1}, {0.2f, 0.5f, -0.3f}));
         r.nodes["sword"]->setMesh(boxMesh());
         r.root->getSkins().front()->joints.push_back(r.nodes["sword"]);
         r.root->getSkins().front()->inverseBindMatrices.push_back(glm::mat4(1.0f));
         return r;
     }},
    {"PropBesideTheSkeletonInATurnedGroup",
     [] {
         Rig r = makeRig(kTurnedGroup, kTurnedHand);
         r.nodes["shield"] = nodeTRS("shield", r.nodes["group"], {6, 12, 1}, {0.4f, 0, 0});
         r.nodes["shield"]->setMesh(boxMesh());
         r.nodes["emblem"] = node("emblem", r.nodes["shield"], trs({0, 0, 1}, {0, 0, 0.5f}));
         r.nodes["emblem"]->setMesh(boxMesh());
         return r;
     }},
    {"PropBesideTheSkeletonInAnUnevenlyScaledGroup",
     [] {
         Rig r = makeRig(kUnevenGroup, kTurnedHand);
         r.nodes["shield"] = nodeTRS("shield", r.nodes["group"], {6, 12, 1}, {0.4f, 0, 0});
         r.nodes["shield"]->setMesh(boxMesh());
         r.nodes["emblem"] = node("emblem", r.nodes["shield"], trs({0, 0, 1}, {0, 0, 0.5f}));
         r.nodes["emblem"]->setMesh(boxMesh());
         return r;
     }},
    {"FlattenedPropsBesideTheSkeletonInATurnedGroup",
     [] {
         Rig r = makeRig(kTurnedGroup, kTurnedHand);
         const glm::vec3 flat[] = {{0, 1, 1}, {1, 0, 0}, {0, 0, 0}};
         for (int i = 0; i < 3; ++i) {
             const std::string name = "decal" + std::to_string(i);
             r.nodes[name] = nodeTRS(name, r.nodes["group"], {6, 12, 1.0f + i}, {0.4f, 0.2f, 0}, flat[i]);
             r.nodes[name]->setMesh(boxMesh());
         }
         return r;
     }},
    {"MirroredPropBesideTheSkeleton",
     [] {
         Rig r = makeRig(trs({1, 0, 0}, {0, 0.5f, 0}, {-1, 1, 1}), kTurnedHand);
         r.nodes["shield"] = nodeTRS("shield", r.nodes["group"], {6, 12, 1}, {0.4f, 0, 0});
         r.nodes["shield"]->setMesh(boxMesh());
         return r;
     }},
};

class JointNormalisation : public ::testing::TestWithParam<NormalisationRow> {};

TEST_P(JointNormalisation, DrawsEveryMeshWhereItWas) {
    Rig r = GetParam().make();
    const auto before = drawn(r.root);
    EXPECT_TRUE(ovo::normalizeJointTransforms(r.root));
    expectSameDrawing(before, drawn(r.root));
    // The joints and their ancestors are translations now.
    for (const char* name : {"group", "hips", "hand"}) {
        const glm::mat4 local = r.nodes[name]->getTransform()->getMatrix();
        EXPECT_EQ(glm::mat3(local), glm::mat3(1.0f)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, JointNormalisation, ::testing::ValuesIn(kNormalisationRows),
                         [](const ::testing::TestParamInfo<NormalisationRow>& info) { return std::string(info.param.name); });

// A mesh that holds its bind shape is baked with the place it was bound at, not where its node
// stands now; without that place known, its node's matrix now is all there is.
TEST(FreezeSkinnedMeshTransforms, BakesTheBindShapeWhereItWasBound) {
    const glm::mat4 bound = trs({1, 0, 2}, {0, 0.4f, 0}, {1.5f, 1, 1});
    const glm::mat4 now = trs({6, 0, 2}, {0, 1.2f, 0});
    for (const bool placeKnown : {true, false}) {
        SCOPED_TRACE(placeKnown ? "bound place known" : "bound place unknown");
        auto root = node("", nullptr, glm::mat4(1.0f));
        auto hips = node("hips", root, trs({0, 10, 0}));
        auto body = node("body", root, now);
        body->setMesh(skinnedBox(hips, trs({0, 10, 0}), placeKnown ? std::optional<glm::mat4>(bound) : std::nullopt));
        const ovo::Mesh original = *boxMesh();
        EXPECT_TRUE(ovo::freezeSkinnedMeshTransforms(root, glm::mat4(1.0f)));
        const glm::mat4 expected = placeKnown ? bound : now;
        for (size_t i = 0; i < original.positions.size(); ++i)
            EXPECT_LT(glm::length(body->mesh->positions[i] - glm::vec3(expected * glm::vec4(original.positions[i], 1.0f))), 1e-4f);
    }
}

// Skinned meshes left in their own space: the skins' inverse bind matrices take the vertices
// from there. Meshes of one skin bound from different places are all taken from scene space.
struct MeshSpaceRow {
    const char* name;
    std::vector<glm::mat4> placements;  // one skinned mesh for each, on the same skeleton
};

void PrintTo(const MeshSpaceRow& row, std::ostream* os) { *os << row.name; }

const MeshSpaceRow kMeshSpaceRows[] = {
    {"OneMeshAtTheOrigin", {glm::mat4(1.0f)}},
    {"OneMeshMovedTurnedScaled", {trs({3, 1, -2}, {0.2f, 1.5f, 0}, {1.5f, 0.8f, 1.2f})}},
    {"TwoMeshesFromOnePlace", {trs({1, 0, 2}, {0, 0.4f, 0}), trs({1, 0, 2}, {0, 0.4f, 0})}},
    {"TwoMeshesFromTwoPlaces", {trs({1, 0, 2}, {0, 0.4f, 0}), trs({-2, 1, 0}, {0.3f, 0, 0.2f}, {1.2f, 1, 1.1f})}},
    {"MirroredMesh", {trs({1, 0, 2}, {0, 0.4f, 0}, {-1, 1, 1})}},
};

class SkinsInMeshSpace : public ::testing::TestWithParam<MeshSpaceRow> {};

TEST_P(SkinsInMeshSpace, DrawEveryMeshWhereItWasBound) {
    const MeshSpaceRow& row = GetParam();
    auto root = node("", nullptr, glm::mat4(1.0f));
    const glm::mat4 hipsWorld = trs({0, 10, 0}, {0, 0.3f, 0});
    auto hips = node("hips", root, hipsWorld);
    auto skin = std::make_shared<ovo::Skin>();
    skin->name = "hips";
    skin->joints = {hips};
    skin->inverseBindMatrices = {glm::inverse(hipsWorld)};
    std::vector<NodePtr> meshes;
    for (size_t i = 0; i < row.placements.size(); ++i) {
        // The mesh nodes stand elsewhere now: a skinned mesh's node takes no part in its placement.
        meshes.push_back(node("mesh" + std::to_string(i), root, trs({9, 9, 9})));
        meshes.back()->setMesh(skinnedBox(hips, hipsWorld, row.placements[i]));
        skin->skinWeights.push_back(meshes.back()->mesh->skinWeight);
    }
    root->addSkin(skin);
    ovo::bindSkinsInMeshSpace(root);

    const auto now = drawn(root);
    const auto box = boxMesh();
    for (size_t i = 0; i < meshes.size(); ++i) {
        const glm::mat4& m = row.placements[i];
        const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
        const auto& corners = now.at(meshes[i]->getName());
        for (size_t k = 0; k < box->positionIndices.size(); ++k) {
            const glm::vec3 p(m * glm::vec4(box->positions[static_cast<size_t>(box->positionIndices[k])], 1.0f));
            const glm::vec3 n = glm::normalize(normalMatrix * box->normals[static_cast<size_t>(box->normalIndices[k])]);
            EXPECT_LT(glm::length(corners[k].position - p), 1e-4f) << meshes[i]->getName() << " corner " << k;
            EXPECT_LT(glm::length(corners[k].normal - n), 1e-4f) << meshes[i]->getName() << " corner " << k;
        }
    }
    // A mesh that shares its place with the skin keeps its own positions.
    if (row.placements.size() == 1 || row.placements[0] == row.placements[1]) {
        EXPECT_EQ(meshes[0]->mesh->positions, box->positions);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SkinsInMeshSpace, ::testing::ValuesIn(kMeshSpaceRows),
                         [](const ::testing::TestParamInfo<MeshSpaceRow>& info) { return std::string(info.param.name); });

}  // namespace
