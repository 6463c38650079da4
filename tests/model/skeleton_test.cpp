/*
 * Tests the functions that bake node transforms into mesh data and reshape skeletons.
 * bakeMeshTransform rewrites positions, normals and morph targets in place.
 * freezeSkinnedMeshTransforms walks a tree under a given parent matrix and bakes each skinned mesh
 * into scene space. It then resets or moves the nodes above the mesh so that every other node
 * keeps its scene-space matrix. normalizeJointTransforms turns joints and their ancestors into TRS
 * cores without rotation or scale and rebuilds each skin's inverse bind matrices from joint scene
 * positions. Helpers build small named trees, gather scene-space matrices by name and find nodes
 * depth first, so names within a layout must be unique.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "model/skeleton.h"
#include "model/skin.h"

namespace {

void expectVecNear(const glm::vec3& a, const glm::vec3& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Compares entry by entry as [column][row]; the default 1e-5 allows for float rounding in rotated
// and inverted results.
void expectMatrixNear(const glm::mat4& a, const glm::mat4& b, float tol = 1e-5f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], tol) << "column " << c << " row " << r;
}

glm::mat4 translation(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

// The new node is appended as the parent's last child; its path stays empty unless the caller sets
// it.
std::shared_ptr<ovo::Node> makeNode(const std::string& name, const std::shared_ptr<ovo::Node>& parent = nullptr) {
    auto node = std::make_shared<ovo::Node>();
    node->setName(name);
    if (parent) parent->addChild(node);
    return node;
}

// Three positions but only one normal, so only normals[0] is ever checked; the tests treat a mesh
// holding a SkinWeight as skinned and one without as not.
std::shared_ptr<ovo::Mesh> triangleMesh(bool skinned) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->normals = {{0, 0, 1}};
    if (skinned) mesh->skinWeight = std::make_shared<ovo::SkinWeight>();
    return mesh;
}

// With [3][3] set to 2, the point (2,4,6,1) comes out with w=2, and the division gives (1,2,3); a
// plain translation leaves w at 1.
TEST(TransformPoint, DividesByTheResultingW) {
    glm::mat4 m(1.0f);
    m[3][3] = 2.0f;
    expectVecNear(ovo::transformPoint(m, {2, 4, 6}), {1, 2, 3});
    expectVecNear(ovo::transformPoint(translation(1, 2, 3), {1, 1, 1}), {2, 3, 4});
}

TEST(BakeMeshTransform, PositionsByTheMatrixNormalsByItsInverseTranspose) {
    struct Row {
        const char* label;
        glm::mat4 matrix;
        glm::vec3 position, expectedPosition;
        glm::vec3 normal, expectedNormal;
    };
    const float h = 0.70710678f;
    // Non-uniform row: the inverse transpose of scale (2,1,1) is scale (0.5,1,1), which sends
    // (h,h,0) to (0.5h,h,0), renormalised along (0.5,1,0).
    const Row rows[] = {
        {"uniform scale keeps directions", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), {1, 2, 3}, {2, 4, 6},
         {h, h, 0}, {h, h, 0}},
        {"non-uniform scale turns normals towards y", glm::scale(glm::mat4(1.0f), glm::vec3(2, 1, 1)), {1, 1, 1},
         {2, 1, 1}, {h, h, 0}, glm::normalize(glm::vec3(0.5f, 1, 0))},
        {"translation moves positions only", translation(5, 0, 0), {1, 1, 1}, {6, 1, 1}, {0, 0, 1}, {0, 0, 1}},
        {"rotation turns both", glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1)), {1, 0, 0},
         {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        // A zero scale cannot be inverted: positions flatten, normals keep whatever direction is left.
        {"zero scale, normal across the flat side", glm::scale(glm::mat4(1.0f), glm::vec3(0, 1, 1)), {3, 1, 1},
         {0, 1, 1}, {1, 0, 0}, {1, 0, 0}},
        {"zero scale, normal with no direction left", glm::scale(glm::mat4(1.0f), glm::vec3(0, 1, 1)), {3, 1, 1},
         {0, 1, 1}, {0, 0, 1}, {0, 1, 0}},
        {"all-zero matrix", glm::mat4(0.0f), {1, 1, 1}, {NAN, NAN, NAN}, {0, 0, 1}, {0, 1, 0}},
    };
    // The singular rows expect a unit normal either way: one left with length comes out
    // normalised, and one left with none comes out as (0,1,0).
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto mesh = std::make_shared<ovo::Mesh>();
        mesh->positions = {row.position};
        mesh->normals = {row.normal};
        mesh->texcoords = {{0.25f, 0.5f}};
        // The mesh is changed in place and the same pointer comes back; texcoords are left as they
        // were.
        auto result = ovo::bakeMeshTransform(mesh, row.matrix);
        EXPECT_EQ(result, mesh);
        // A NaN in the expected position marks a row checked with isnan, since NaN is never near
        // anything.
        if (std::isnan(row.expectedPosition.x)) {
            EXPECT_TRUE(std::isnan(mesh->positions[0].x));  // w is 0: no point is left
        } else {
            expectVecNear(mesh->positions[0], row.expectedPosition);
        }
        expectVecNear(mesh->normals[0], row.expectedNormal);
        // Normals must stay finite in every row, the singular ones included.
        EXPECT_TRUE(std::isfinite(mesh->normals[0].x) && std::isfinite(mesh->normals[0].y));
        EXPECT_EQ(mesh->texcoords[0], glm::vec2(0.25f, 0.5f));
    }
}

TEST(BakeMeshTransform, MorphTargetsMoveWithTheBase) {
    auto mesh = triangleMesh(true);
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    auto target = std::make_shared<ovo::MorphTarget>();
    target->positions = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    target->normals = {{1, 0, 0}};
    mesh->morphTargets->targets = {target};
    // The matrix doubles x and then moves 5 in x, so target point (1,0,1) becomes (2,0,1) and then
    // (7,0,1), while base (1,0,0) becomes (7,0,0).
    const glm::mat4 m = translation(5, 0, 0) * glm::scale(glm::mat4(1.0f), glm::vec3(2, 1, 1));
    ovo::bakeMeshTransform(mesh, m);
    expectVecNear(target->positions[1], {7, 0, 1});
    // The displacement of every target position from the base is the transformed displacement.
    for (int i = 0; i < 3; ++i) expectVecNear(target->positions[i] - mesh->positions[i], {0, 0, 1});
    // The target normal (1,0,0) goes through inverse transpose scale (0.5,1,1) to (0.5,0,0) and is
    // renormalised back to (1,0,0).
    expectVecNear(target->normals[0], {1, 0, 0});
}

TEST(FreezeSkinnedMeshTransforms, BakesSceneSpaceAndResetsTheChainAbove) {
    auto root = makeNode("root");
    auto group = makeNode("group", root);
    group->getTransform()->setTRS(glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0), glm::vec3(1));
    auto meshNode = makeNode("mesh", group);
    meshNode->getTransform()->setMatrix(translation(0, 2, 0));
    auto mesh = triangleMesh(true);
    meshNode->setMesh(mesh);
    auto other = makeNode("other", root);
    other->getTransform()->setMatrix(translation(1, 1, 1));

    // Returns true because a skinned mesh was found; the identity parent matrix adds nothing.
    EXPECT_TRUE(ovo::freezeSkinnedMeshTransforms(root, glm::mat4(1.0f)));
    EXPECT_EQ(meshNode->getMesh(), mesh);
    // Vertex (1,0,0) picks up the group's 5 in x and the mesh node's 2 in y, giving (6,2,0);
    // translations leave the normal alone.
    expectVecNear(mesh->positions[1], {6, 2, 0});
    expectVecNear(mesh->normals[0], {0, 0, 1});
    // Each reset transform keeps its kind: the group stays TRS and the mesh node stays a matrix
    // core.
    EXPECT_TRUE(group->getTransform()->isTRS());
    expectMatrixNear(group->getTransform()->getMatrix(), glm::mat4(1.0f));
    EXPECT_FALSE(meshNode->getTransform()->isTRS());
    expectMatrixNear(meshNode->getTransform()->getMatrix(), glm::mat4(1.0f));
    // The group holds nothing else, so the mesh stays below it.
    ASSERT_EQ(group->getChildren().size(), 1u);
    EXPECT_EQ(group->getChildren()[0], meshNode);
    // other is a sibling of group, so its matrix is untouched.
    expectMatrixNear(other->getTransform()->getMatrix(), translation(1, 1, 1));
}

// Scene-space matrix of every node below root, by name.
void collectWorlds(const std::shared_ptr<ovo::Node>& node, const glm::mat4& parent, std::map<std::string, glm::mat4>& out) {
    // world = parent * local; names key the map, so a repeated name would overwrite an earlier
    // entry.
    const glm::mat4 world = parent * node->getTransform()->getMatrix();
    out[node->getName()] = world;
    for (const auto& child : node->getChildren()) collectWorlds(child, world, out);
}

// Pre-order, depth-first search that returns the first node with the name, or nullptr when none
// matches.
std::shared_ptr<ovo::Node> findNode(const std::shared_ptr<ovo::Node>& node, const std::string& name) {
    if (node->getName() == name) return node;
    for (const auto& child : node->getChildren())
        if (auto found = findNode(child, name)) return found;
    return nullptr;
}

// Layouts of a skinned mesh ("body", bound to "hips" and "spine") with the nodes around it. After
// freezing, the body lies in scene space under an identity scene-space matrix, and the joints, a
// prop and a child of the body's own node keep their scene-space matrices, so that they are still
// where the body's vertices expect them (a group that held only the body may be reset).
TEST(FreezeSkinnedMeshTransforms, EveryOtherNodeKeepsItsScenePlace) {
    // turned moves, quarter-turns about y and doubles the scale, so nothing below it has an
    // identity scene-space matrix.
    const glm::mat4 turned = translation(10, 0, -4) * glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(2));
    struct Row {
        const char* layout;
        // name, parent (empty: below the root), local matrix; "body" gets the skinned mesh,
        // "prop" an unskinned one.
        std::vector<std::tuple<std::string, std::string, glm::mat4>> nodes;
        std::string bodyParentAfter;  // the node the body hangs below afterwards ("root": the top)
    };
    // In these rows the body ends at the top when a node above it also lies above a joint or holds
    // another node that must keep its place. It stays below outfit when outfit holds only the
    // body, and below character when character is already identity.
    const Row rows[] = {
        {"group above skeleton and mesh",
         {{"character", "", turned}, {"hips", "character", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)},
          {"body", "character", translation(0, 0, 2)}},
         "root"},
        {"mesh below a joint",
         {{"hips", "", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)}, {"body", "hips", translation(1, -10, 2)}},
         "root"},
        {"mesh below a group below a joint",
         {{"hips", "", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)}, {"wear", "hips", turned},
          {"body", "wear", glm::mat4(1.0f)}},
         "root"},
        {"mesh beside the skeleton",
         {{"hips", "", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)}, {"body", "", turned}},
         "root"},
        {"mesh in a group of its own",
         {{"hips", "", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)}, {"outfit", "", turned},
          {"body", "outfit", translation(0, 0, 2)}},
         "outfit"},
        {"prop beside the mesh in its group",
         {{"hips", "", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)}, {"outfit", "", turned},
          {"body", "outfit", translation(0, 0, 2)}, {"prop", "outfit", translation(0, 3, 0)}},
         "root"},
        {"child below the mesh's own node",
         {{"hips", "", translation(0, 10, 0)}, {"spine", "hips", translation(0, 10, 0)}, {"body", "", turned},
          {"buckle", "body", translation(0, 3, 0)}},
         "root"},
        {"group at the origin above skeleton and mesh",
         {{"character", "", glm::mat4(1.0f)}, {"hips", "character", translation(0, 10, 0)},
          {"spine", "hips", translation(0, 10, 0)}, {"body", "character", translation(0, 0, 2)}},
         "character"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.layout);
        auto root = makeNode("root");
        std::shared_ptr<ovo::Mesh> body;
        // Parents come before their children in each list, because findNode must already see the
        // parent; each path is the parent's path plus "|" and the name.
        for (const auto& [name, parent, matrix] : row.nodes) {
            auto node = makeNode(name, parent.empty() ? root : findNode(root, parent));
            node->setPath(parent.empty() ? "|" + name : findNode(root, parent)->getPath() + "|" + name);
            node->getTransform()->setMatrix(matrix);
            // Only "body" gets a SkinWeight; "prop" gets an unskinned triangle.
            if (name == "body" || name == "prop") node->setMesh(triangleMesh(name == "body"));
            if (name == "body") body = node->getMesh();
        }
        // The joint names are the node paths built above.
        body->skinWeight->jointNames = {findNode(root, "hips")->getPath(), findNode(root, "spine")->getPath()};
        // Scene-space matrices and the body's stored positions are taken before freezing as the
        // reference for every later check.
        std::map<std::string, glm::mat4> before, after;
        collectWorlds(root, glm::mat4(1.0f), before);
        const std::vector<glm::vec3> stored = body->positions;

        EXPECT_TRUE(ovo::freezeSkinnedMeshTransforms(root, glm::mat4(1.0f)));
        collectWorlds(root, glm::mat4(1.0f), after);
        // Equal sizes show that no node was lost or added, since each name appears once.
        ASSERT_EQ(after.size(), before.size());
        // The looser 1e-4 tolerance covers the rotated, doubled layouts.
        expectMatrixNear(after.at("body"), glm::mat4(1.0f), 1e-4f);
        // Keepers absent from a row are skipped through count; those present must keep their
        // scene-space matrix.
        for (const char* keeper : {"hips", "spine", "prop", "buckle"}) {
            SCOPED_TRACE(keeper);
            if (before.count(keeper)) expectMatrixNear(after.at(keeper), before.at(keeper), 1e-4f);
        }
        // Each baked vertex equals the old scene-space matrix applied to the stored vertex, so the
        // body stays where it was in the scene.
        for (size_t i = 0; i < stored.size(); ++i)
            expectVecNear(body->positions[i], glm::vec3(before.at("body") * glm::vec4(stored[i], 1.0f)), 1e-4f);
        // The body's node is looked up again because freezing may have moved it under a different
        // parent.
        const auto bodyParent = row.bodyParentAfter == "root" ? root : findNode(root, row.bodyParentAfter);
        const auto& children = bodyParent->getChildren();
        EXPECT_NE(std::find(children.begin(), children.end(), findNode(root, "body")), children.end())
            << "the body hangs below " << row.bodyParentAfter;
    }
}

// A mesh without a SkinWeight leaves the scene untouched, and the call returns false.
TEST(FreezeSkinnedMeshTransforms, SceneWithoutSkinnedMeshesIsUnchanged) {
    auto root = makeNode("root");
    auto a = makeNode("a", root);
    a->getTransform()->setMatrix(translation(1, 0, 0));
    a->setMesh(triangleMesh(false));
    EXPECT_FALSE(ovo::freezeSkinnedMeshTransforms(root, glm::mat4(1.0f)));
    expectMatrixNear(a->getTransform()->getMatrix(), translation(1, 0, 0));
    expectVecNear(a->getMesh()->positions[1], {1, 0, 0});
}

TEST(FreezeSkinnedMeshTransforms, ParentMatrixIsIncluded) {
    auto node = makeNode("mesh");
    node->setMesh(triangleMesh(true));
    // The node is the tree's root here, and the parent matrix translation(0,0,3) is baked in:
    // vertex (0,0,0) lands at (0,0,3).
    EXPECT_TRUE(ovo::freezeSkinnedMeshTransforms(node, translation(0, 0, 3)));
    expectVecNear(node->getMesh()->positions[0], {0, 0, 3});
}

// Handles to the test tree's nodes and skin, kept so tests can inspect them after normalising.
struct Skeleton {
    std::shared_ptr<ovo::Node> root, group, hips, spine, prop;
    std::shared_ptr<ovo::Skin> skin;
};

// root -> group -> hips (at (0,1,0), scale 2) -> spine (local (0,0.5,0)); group also holds a mesh node.
Skeleton makeSkeleton(const glm::mat4& groupMatrix) {
    Skeleton s;
    s.root = makeNode("root");
    s.group = makeNode("group", s.root);
    s.group->getTransform()->setMatrix(groupMatrix);
    s.hips = makeNode("hips", s.group);
    // hips uses a TRS core with scale 2, so spine's local (0,0.5,0) sits at scene (0,2,0) when
    // group is identity.
    s.hips->getTransform()->setTRS(glm::vec3(0, 1, 0), glm::quat(1, 0, 0, 0), glm::vec3(2));
    s.spine = makeNode("spine", s.hips);
    s.spine->getTransform()->setMatrix(translation(0, 0.5f, 0));
    // prop hangs beside hips under group, below no joint.
    s.prop = makeNode("prop", s.group);
    s.prop->getTransform()->setMatrix(glm::scale(translation(4, 0, 0), glm::vec3(3)));
    s.skin = std::make_shared<ovo::Skin>();
    s.skin->name = "hips";
    s.skin->joints = {s.hips, s.spine};
    s.skin->inverseBindMatrices = {glm::mat4(1.0f), glm::mat4(1.0f)};
    // The skin is attached to root, the node the tests pass to normalizeJointTransforms.
    s.root->addSkin(s.skin);
    return s;
}

TEST(NormalizeJointTransforms, JointsBecomeTranslationsKeepingTheirScenePositions) {
    Skeleton s = makeSkeleton(glm::mat4(1.0f));
    EXPECT_TRUE(ovo::normalizeJointTransforms(s.root));
    EXPECT_TRUE(s.hips->getTransform()->isTRS());
    EXPECT_TRUE(s.spine->getTransform()->isTRS());
    // With the scale taken out of hips, spine's translation becomes its scene offset from hips:
    // (0,2,0) minus (0,1,0) gives (0,1,0), not the stored (0,0.5,0).
    expectVecNear(s.hips->getTransform()->getTranslation(), {0, 1, 0});
    expectVecNear(s.spine->getTransform()->getTranslation(), {0, 1, 0});
    expectVecNear(s.spine->getTransform()->getScale(), {1, 1, 1});
    EXPECT_EQ(s.spine->getTransform()->getRotation().w, 1.0f);
    ASSERT_EQ(s.skin->inverseBindMatrices.size(), 2u);
    // Each inverse bind matrix translates by minus the joint's scene position: hips at y=1, spine
    // at y=2.
    expectMatrixNear(s.skin->inverseBindMatrices[0], translation(0, -1, 0));
    expectMatrixNear(s.skin->inverseBindMatrices[1], translation(0, -2, 0));
    // The group above the skeleton and the scene root are ancestors of joints.
    EXPECT_TRUE(s.group->getTransform()->isTRS());
    EXPECT_TRUE(s.root->getTransform()->isTRS());
    // A sibling of the skeleton keeps its local matrix.
    EXPECT_FALSE(s.prop->getTransform()->isTRS());
    expectMatrixNear(s.prop->getTransform()->getMatrix(), glm::scale(translation(4, 0, 0), glm::vec3(3)));
}

TEST(NormalizeJointTransforms, InverseBindMatricesStartAtTheFirstJointsScenePosition) {
    // The group moves and rotates the skeleton; after normalisation it keeps only its translation.
    const glm::mat4 groupMatrix =
        translation(3, 0, 0) * glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 0, 1));
    Skeleton s = makeSkeleton(groupMatrix);
    const glm::vec3 hipsScene = glm::vec3(groupMatrix * glm::vec4(0, 1, 0, 1));  // (2, 0, 0)
    // Spine goes through hips' scale 2 to (0,2,0), is turned a quarter about z to (-2,0,0), then
    // moved 3 in x to (1,0,0).
    const glm::vec3 spineScene =
        glm::vec3(groupMatrix * s.hips->getTransform()->getMatrix() * glm::vec4(0, 0.5f, 0, 1));
    EXPECT_TRUE(ovo::normalizeJointTransforms(s.root));
    expectVecNear(s.group->getTransform()->getTranslation(), {3, 0, 0});
    expectVecNear(s.group->getTransform()->getScale(), {1, 1, 1});
    ASSERT_EQ(s.skin->inverseBindMatrices.size(), 2u);
    // The inverse bind matrices undo the scene positions computed before normalising, although the
    // group has lost its rotation.
    expectMatrixNear(s.skin->inverseBindMatrices[0], translation(-hipsScene.x, -hipsScene.y, -hipsScene.z));
    expectMatrixNear(s.skin->inverseBindMatrices[1], translation(-spineScene.x, -spineScene.y, -spineScene.z));
}

TEST(NormalizeJointTransforms, SkinsWithoutJointsAndSingularMatricesCrashNothing) {
    Skeleton s = makeSkeleton(glm::mat4(1.0f));
    // A node below the first joint that the skin does not list, with a zero scale.
    auto flat = makeNode("flat", s.spine);
    flat->getTransform()->setMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(0, 1, 1)));
    auto empty = std::make_shared<ovo::Skin>();
    empty->inverseBindMatrices = {glm::mat4(1.0f)};
    s.root->addSkin(empty);

    // Normalising still reports true with a joint-less skin and a singular node in the tree.
    EXPECT_TRUE(ovo::normalizeJointTransforms(s.root));
    // The skin with no joints ends with no inverse bind matrices, dropping the one it held.
    EXPECT_TRUE(empty->inverseBindMatrices.empty());
    // The main skin ends with three entries, and the expected third is all zeros, matching flat's
    // zero scale.
    ASSERT_EQ(s.skin->inverseBindMatrices.size(), 3u);
    expectMatrixNear(s.skin->inverseBindMatrices[2], glm::mat4(0.0f));
    // flat keeps its matrix core.
    EXPECT_FALSE(flat->getTransform()->isTRS());
}

TEST(NormalizeJointTransforms, FirstJointOutsideTheTreeStartsAtItsOwnMatrix) {
    auto root = makeNode("root");
    auto loose = makeNode("loose");  // not below root
    loose->getTransform()->setMatrix(translation(0, 4, 0));
    auto child = makeNode("child", loose);
    child->getTransform()->setMatrix(translation(1, 0, 0));
    auto skin = std::make_shared<ovo::Skin>();
    skin->joints = {loose, child};
    root->addSkin(skin);
    // loose is not reached from root, and its own matrix serves as its scene position:
    // translation(0,-4,0) for it, and child at (1,4,0) gives (-1,-4,0).
    EXPECT_TRUE(ovo::normalizeJointTransforms(root));
    ASSERT_EQ(skin->inverseBindMatrices.size(), 2u);
    expectMatrixNear(skin->inverseBindMatrices[0], translation(0, -4, 0));
    expectMatrixNear(skin->inverseBindMatrices[1], translation(-1, -4, 0));
}

TEST(CollectGlobalMatrices, AppendsSceneSpaceMatricesInPreOrder) {
    auto a = makeNode("a");
    a->getTransform()->setMatrix(translation(1, 0, 0));
    auto b = makeNode("b", a);
    b->getTransform()->setMatrix(translation(0, 1, 0));
    auto c = makeNode("c", a);
    c->getTransform()->setMatrix(translation(0, 0, 1));
    // out starts with one matrix, which must survive, so the call appends instead of clearing.
    std::vector<glm::mat4> out{glm::mat4(2.0f)};
    // The parent matrix moves everything 10 in x, so a lands at 11 and b and c add their own
    // offsets; the order is a, then b, then c.
    ovo::collectGlobalMatrices(out, a, translation(10, 0, 0));
    ASSERT_EQ(out.size(), 4u);
    expectMatrixNear(out[0], glm::mat4(2.0f));
    expectMatrixNear(out[1], translation(11, 0, 0));
    expectMatrixNear(out[2], translation(11, 1, 0));
    expectMatrixNear(out[3], translation(11, 0, 1));
}

}  // namespace
