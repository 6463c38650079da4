// Joint chains from host paths, the merge by path, and skins grouped from an assembled tree.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <host/scene.h>

#include "maya/joint_skin_reader.h"
#include "mesh_test_scene.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/skin.h"
#include "model/transform.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;
using mesh_test::sceneRoot;

std::shared_ptr<ovo::SkinWeight> skinWeightOf(const std::string& name, const std::vector<std::string>& joints,
                                              const std::vector<glm::mat4>& bindMatrices = {})
{
    auto skinWeight = std::make_shared<ovo::SkinWeight>();
    skinWeight->name = name;
    skinWeight->jointNames = joints;
    skinWeight->bindMatrices = bindMatrices;
    // Without given bind matrices each joint gets an identity, so jointNames and bindMatrices
    // always have the same length; two joints give two identity matrices.
    if (skinWeight->bindMatrices.empty()) skinWeight->bindMatrices.assign(joints.size(), glm::mat4(1.0f));
    return skinWeight;
}

// A scene-model node named after the last part of its path, translated by `t`.
NodePtr node(const std::string& path, const glm::vec3& t = glm::vec3(0.0f), const NodePtr& parent = nullptr)
{
    auto n = std::make_shared<ovo::Node>();
    n->setPath(path);
    // For a path without '|', rfind returns npos and npos + 1 wraps to 0, so the whole path
    // becomes the name ("c" stays "c"); "|a|b" gives "b".
    n->setName(path.substr(path.rfind('|') + 1));
    // Identity rotation and unit scale leave the local matrix a pure translation by `t`, which the
    // bind-matrix expectations below rely on.
    n->getTransform()->setTRS(t, glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
    if (parent) parent->addChild(n);
    return n;
}

// An untranslated node whose new mesh carries the given skin weight; this is what createSkins and
// collectSkinnedNodes pick up.
NodePtr skinnedNode(const std::string& path, const std::shared_ptr<ovo::SkinWeight>& skinWeight,
                    const NodePtr& parent)
{
    NodePtr n = node(path, glm::vec3(0.0f), parent);
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->skinWeight = skinWeight;
    n->setMesh(mesh);
    return n;
}

// Paths in list order, so comparing the result checks order as well as content.
std::vector<std::string> pathsOf(const NodeList& nodes)
{
    std::vector<std::string> paths;
    for (const NodePtr& n : nodes) paths.push_back(n->getPath());
    return paths;
}

glm::mat4 translation(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

// glm indexes [column][row], so the first check reads the bottom row, which must be 0,0,0,1 for an
// affine matrix; the product with the global matrix must then be the identity within 1e-5.
void expectAffineInverseOf(const glm::mat4& inverseBind, const glm::mat4& global, const std::string& what)
{
    EXPECT_EQ(glm::vec4(inverseBind[0][3], inverseBind[1][3], inverseBind[2][3], inverseBind[3][3]), glm::vec4(0, 0, 0, 1))
        << what;
    const glm::mat4 product = inverseBind * global;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(product[c][r], c == r ? 1.0f : 0.0f, 1e-5f) << what;
}

class JointNodes : public mesh_test::HostSceneTest {};

// The host DAG is root|hip|knee, with hip raised 50 in y and root hidden.
TEST_F(JointNodes, OneChainPerJointPathFromTheTopOfTheDag)
{
    auto rootJoint = host::createJoint("root");
    auto hip = host::createJoint("hip", rootJoint);
    host::createJoint("knee", hip);
    host::setAttr("hip.translate", host::Double3{0, 50, 0});
    host::setAttr("root.visibility", 0.0);

    // Two meshes name the joints, one of them nested below a node without a mesh.
    NodePtr holder = node("|holder");
    skinnedNode("|holder|legs", skinWeightOf("skinCluster1", {"|root|hip", "|root|hip|knee"}), holder);
    NodePtr other = skinnedNode("|other", skinWeightOf("skinCluster2", {"|root|hip|knee"}), nullptr);

    // The three joint names hold two distinct paths, so two chains come back: |root|hip as two
    // nodes and |root|hip|knee as three, each starting at the DAG top, five nodes in all, the
    // duplicate knee adding no third chain.
    const NodeList joints = createJointNodes({holder, other});
    EXPECT_EQ(pathsOf(joints),
              (std::vector<std::string>{"|root", "|root|hip", "|root", "|root|hip", "|root|hip|knee"}));
    ASSERT_EQ(joints.size(), 5u);
    // Chains are linked top down and end at their joint.
    EXPECT_EQ(joints[0]->getChildren(), NodeList{joints[1]});
    EXPECT_TRUE(joints[1]->getChildren().empty());
    EXPECT_EQ(joints[2]->getChildren(), NodeList{joints[3]});
    EXPECT_EQ(joints[3]->getChildren(), NodeList{joints[4]});
    EXPECT_TRUE(joints[4]->getChildren().empty());
    // The two chains both begin at |root yet hold separate node objects.
    EXPECT_NE(joints[0], joints[2]) << "each chain has nodes of its own";

    EXPECT_EQ(joints[4]->getName(), "knee");
    EXPECT_EQ(joints[4]->getSourcePath(), "|root|hip|knee");
    // Joint nodes carry no mesh; hip's host translate shows in column 3 of its local matrix.
    EXPECT_FALSE(joints[0]->getMesh());
    EXPECT_EQ(joints[1]->getTransform()->getMatrix()[3], glm::vec4(0, 50, 0, 1));
    // Visibility is per node: hip stays visible although its parent root is hidden.
    EXPECT_FALSE(joints[0]->isVisible());
    EXPECT_TRUE(joints[1]->isVisible());
}

// A mesh with no skin weight, and a skin naming a joint absent from the host scene, both yield no
// chain.
TEST_F(JointNodes, NoSkinnedMeshOrUnknownJointGivesNoChain)
{
    NodePtr plain = node("|plain");
    plain->setMesh(std::make_shared<ovo::Mesh>());
    EXPECT_TRUE(createJointNodes({plain}).empty());
    EXPECT_TRUE(createJointNodes({skinnedNode("|skinned", skinWeightOf("skinCluster1", {"|nowhere"}), nullptr)}).empty());
}

// Each row builds nodes of path "|b" and appends "|a" last; the result holds one node per path in
// ascending path order, and for "|b" the first node with a mesh, else the first, e.g. {false,
// false, true, true} keeps index 2.
TEST(UniqueNodesByPath, KeepsTheFirstNodeWithAMeshElseTheFirst)
{
    struct Row {
        const char* name;
        std::vector<bool> withMesh;  // nodes of one path, in list order
        size_t kept;                 // which of them stays
    };
    const std::vector<Row> rows = {
        {"one", {false}, 0},
        {"second has the mesh", {false, true}, 1},
        {"both have meshes", {true, true}, 0},
        {"neither has one", {false, false}, 0},
        {"first mesh among several", {false, false, true, true}, 2},
    };
    for (const Row& row : rows) {
        NodeList nodes;
        for (bool withMesh : row.withMesh) {
            NodePtr n = node("|b");
            if (withMesh) n->setMesh(std::make_shared<ovo::Mesh>());
            nodes.push_back(n);
        }
        // Appending "|a" last makes its first place in the result show the sort is by path, not by
        // input order.
        NodePtr a = node("|a");
        nodes.push_back(a);
        const NodeList unique = uniqueNodesByPath(nodes);
        ASSERT_EQ(unique.size(), 2u) << row.name;
        EXPECT_EQ(unique[0], a) << row.name << ": ascending path order";
        EXPECT_EQ(unique[1], nodes[row.kept]) << row.name;
    }
}

// ---- Skins over an assembled tree ----

TEST(CreateSkins, SceneWithoutSkinnedMeshesHasNoSkin)
{
    NodePtr root = sceneRoot();
    node("|joint1", glm::vec3(0.0f), root);
    // A node with a mesh but no skin weight forms no skin, even beside a joint-like node.
    node("|mesh1", glm::vec3(0.0f), root)->setMesh(std::make_shared<ovo::Mesh>());
    EXPECT_TRUE(createSkins(root).empty());
}

TEST(CreateSkins, MeshesOnOneSkeletonShareOneSkinInPreOrderWithTheirBindMatrices)
{
    NodePtr root = sceneRoot();
    NodePtr hips = node("|hips", glm::vec3(0, 90, 0), root);
    NodePtr spine = node("|hips|spine", glm::vec3(0, 10, 0), hips);
    NodePtr leg = node("|hips|leg", glm::vec3(10, -5, 0), hips);
    auto body = skinWeightOf("skinBody", {"|hips", "|hips|leg", "|hips|spine"},
                             {translation(0, -90, 0), translation(-10, -85, 0), translation(0, -100, 0)});
    auto shirt = skinWeightOf("skinShirt", {"|hips|spine"}, {translation(0, -100, 0)});
    skinnedNode("|body", body, root);
    skinnedNode("|shirt", shirt, root);

    // Both skins name joints under |hips, so they share one skin named after that root joint.
    const auto skins = createSkins(root);
    ASSERT_EQ(skins.size(), 1u);
    const ovo::Skin& skin = *skins[0];
    EXPECT_EQ(skin.name, "hips");
    // Joints follow the tree's pre-order (spine was added before leg), not body's name order hips,
    // leg, spine.
    EXPECT_EQ(skin.joints, (NodeList{hips, spine, leg}));
    ASSERT_EQ(skin.inverseBindMatrices.size(), 3u);
    EXPECT_EQ(skin.inverseBindMatrices[0], translation(0, -90, 0));
    // Inverse bind matrices follow the joint order: spine takes body's third matrix and leg its
    // second.
    EXPECT_EQ(skin.inverseBindMatrices[1], translation(0, -100, 0));
    EXPECT_EQ(skin.inverseBindMatrices[2], translation(-10, -85, 0));
    ASSERT_EQ(skin.skinWeights.size(), 2u);
    // Skin weights come in pre-order of their skinned nodes, body before shirt.
    EXPECT_EQ(skin.skinWeights[0], body);
    EXPECT_EQ(skin.skinWeights[1], shirt);
}

TEST(CreateSkins, BindMatrixOfTheSkinnedNodeLaterInPreOrderWins)
{
    NodePtr root = sceneRoot();
    node("|joint1", glm::vec3(0.0f), root);
    skinnedNode("|a", skinWeightOf("skinA", {"|joint1"}, {translation(1, 0, 0)}), root);
    skinnedNode("|b", skinWeightOf("skinB", {"|joint1"}, {translation(2, 0, 0)}), root);
    const auto skins = createSkins(root);
    ASSERT_EQ(skins.size(), 1u);
    // Both skins name joint1; |b comes after |a in pre-order, so its translation(2, 0, 0) is the
    // one kept.
    EXPECT_EQ(skins[0]->inverseBindMatrices.at(0), translation(2, 0, 0));
}

// Nodes below a root joint that influence nothing (an end joint, a plain transform, a mesh
// parented under a joint) belong to the skin; their inverse bind matrices must still be
// transforms a reader accepts, so they take the inverse of where the node stands.
TEST(CreateSkins, NodesThatAreNoInfluenceGetTheInverseOfTheirSceneMatrix)
{
    NodePtr root = sceneRoot();
    NodePtr group = node("|group", glm::vec3(0, 0, 5), root);
    NodePtr hips = node("|group|hips", glm::vec3(0, 90, 0), group);
    NodePtr end = node("|group|hips|end", glm::vec3(0, 10, 0), hips);
    // Rotating end 0.5 rad about z and scaling it by 2 makes its inverse more than a negated
    // translation.
    end->getTransform()->setTRS(glm::vec3(0, 10, 0), glm::angleAxis(0.5f, glm::vec3(0, 0, 1)), glm::vec3(2.0f));
    NodePtr flat = node("|group|hips|flat", glm::vec3(1, 0, 0), hips);
    // A zero y scale makes flat's matrix singular, which is why it expects the identity below.
    flat->getTransform()->setTRS(glm::vec3(1, 0, 0), glm::quat(1, 0, 0, 0), glm::vec3(1, 0, 1));
    NodePtr hat = skinnedNode("|group|hips|hat", skinWeightOf("skinHat", {"|group|hips"}, {translation(0, -90, -5)}), hips);

    const auto skins = createSkins(root);
    ASSERT_EQ(skins.size(), 1u);
    const ovo::Skin& skin = *skins[0];
    // The skin covers every node under the root joint in pre-order, including the mesh node hat.
    ASSERT_EQ(skin.joints, (NodeList{hips, end, flat, hat}));
    EXPECT_EQ(skin.inverseBindMatrices[0], translation(0, -90, -5)) << "an influence keeps its bind matrix";
    // group (0, 0, 5) times hips (0, 90, 0) is hips' scene matrix; hat is untranslated, so its
    // scene matrix is this same one.
    const glm::mat4 hipsGlobal = translation(0, 0, 5) * translation(0, 90, 0);
    expectAffineInverseOf(skin.inverseBindMatrices[1], hipsGlobal * end->getTransform()->getMatrix(), "end joint");
    expectAffineInverseOf(skin.inverseBindMatrices[3], hipsGlobal, "mesh under the joint");
    EXPECT_EQ(skin.inverseBindMatrices[2], glm::mat4(1.0f)) << "a node without an inverse gets the identity";
}

// rig is named by no skin, so arm, a named joint under a plain transform under joint hips, starts
// a skin of its own.
TEST(CreateSkins, JointBelowAPlainTransformBelowAJointRootsASkinOfItsOwnBeforeTheOuterSkin)
{
    NodePtr root = sceneRoot();
    NodePtr hips = node("|hips", glm::vec3(0.0f), root);
    NodePtr rig = node("|hips|rig", glm::vec3(0.0f), hips);
    NodePtr arm = node("|hips|rig|arm", glm::vec3(0.0f), rig);
    NodePtr hand = node("|hips|rig|arm|hand", glm::vec3(0.0f), arm);
    auto body = skinWeightOf("skinBody", {"|hips", "|hips|rig|arm"});
    auto glove = skinWeightOf("skinGlove", {"|hips|rig|arm|hand"});
    skinnedNode("|body", body, root);
    skinnedNode("|glove", glove, root);

    const auto skins = createSkins(root);
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0]->name, "arm");
    EXPECT_EQ(skins[0]->joints, (NodeList{arm, hand}));
    EXPECT_EQ(skins[1]->name, "hips");
    EXPECT_EQ(skins[1]->joints, (NodeList{hips, rig, arm, hand}));
    // Both skins list body and glove: body names arm and hips, glove names hand, which lies in
    // both subtrees.
    EXPECT_EQ(skins[0]->skinWeights, (std::vector<std::shared_ptr<ovo::SkinWeight>>{body, glove}));
    EXPECT_EQ(skins[1]->skinWeights, (std::vector<std::shared_ptr<ovo::SkinWeight>>{body, glove}));
}

TEST(CreateSkins, JointPathsMissingFromTheTreeAreIgnored)
{
    NodePtr root = sceneRoot();
    NodePtr joint = node("|joint1", glm::vec3(0.0f), root);
    // |gone has no node in the tree, so only joint1 is kept.
    skinnedNode("|mesh1", skinWeightOf("skin1", {"|gone", "|joint1"}), root);
    const auto skins = createSkins(root);
    ASSERT_EQ(skins.size(), 1u);
    EXPECT_EQ(skins[0]->joints, NodeList{joint});
}

// The collectors append and never clear; mesh nodes come children first, the others in pre-order.
TEST(NodeCollectors, OrdersAndFilters)
{
    NodePtr root = sceneRoot();
    NodePtr a = node("|a", glm::vec3(0.0f), root);
    // An empty joint list still counts as skinned, since collectSkinnedNodes returns b.
    NodePtr b = skinnedNode("|a|b", skinWeightOf("skin1", {}), a);
    // a gets its mesh after b is attached, and only a's mesh carries morph targets.
    a->setMesh(std::make_shared<ovo::Mesh>());
    a->getMesh()->morphTargets = std::make_shared<ovo::MorphTargets>();
    // A relative path "c" with no '|'; it shares a's mesh, morph targets included.
    NodePtr relative = node("c", glm::vec3(0.0f), root);
    relative->setMesh(a->getMesh());

    // out starts holding root to show the collector appends rather than clears.
    NodeList out{root};
    collectMeshNodes(out, root);
    // b comes before its parent a, then relative.
    EXPECT_EQ(out, (NodeList{root, b, a, relative}));
    out.clear();
    collectSkinnedNodes(out, root);
    EXPECT_EQ(out, NodeList{b});
    out.clear();
    collectTransformNodes(out, root);
    // The root and the relative-path node "c" are left out.
    EXPECT_EQ(out, (NodeList{a, b}));
    out.clear();
    collectMorphNodes(out, root);
    // Only a is listed, although "c" shares the same mesh and its morph targets.
    EXPECT_EQ(out, NodeList{a});
}

}  // namespace
