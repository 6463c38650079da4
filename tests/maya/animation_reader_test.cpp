// The animation reader over host scenes with keyed transforms, joints and blend shapes, and
// scene-model nodes tied to them by source path.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <host/scene.h>

#include "maya/animation_reader.h"
#include "mesh_test_scene.h"
#include "model/animation.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/skin.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;
using NodeList = std::vector<NodePtr>;
using Floats = std::vector<float>;
using mesh_test::sceneRoot;

// Builds a scene-model node under parent, named after the last segment of its path: "|root|b"
// gives "b", and a path without '|' keeps the whole path, since npos plus one wraps to 0. The
// source path is set only when one is given; the split-mesh parts below pass their host
// transform's path here.
NodePtr sceneNode(const std::string& path, const NodePtr& parent, const std::string& sourcePath = "")
{
    auto n = std::make_shared<ovo::Node>();
    if (!sourcePath.empty()) n->setSourcePath(sourcePath);
    n->setPath(path);
    n->setName(path.substr(path.rfind('|') + 1));
    parent->addChild(n);
    return n;
}

// A skin over the root joint's subtree, added to the scene root.
void addSkin(const NodePtr& root, const NodePtr& rootJoint)
{
    // Walks the subtree depth first with an explicit stack. Children are pushed in reverse, so the
    // first child is popped first and the order is pre-order: a root with children b, a, still
    // lists root, b, a, still. The skin takes the root joint's name, which is the name the tests
    // expect after "Skin:".
    auto skin = std::make_shared<ovo::Skin>();
    skin->name = rootJoint->getName();
    std::vector<NodePtr> stack{rootJoint};
    while (!stack.empty()) {
        NodePtr n = stack.back();
        stack.pop_back();
        skin->joints.push_back(n);
        for (auto it = n->getChildren().rbegin(); it != n->getChildren().rend(); ++it) stack.push_back(*it);
    }
    root->addSkin(skin);
}

// Returns the named curve's values. When the path has no such curve, or holds a null one, it
// returns a shared empty vector, so a comparison against expected values fails instead of
// dereferencing nothing. The reference points into the path and lives only as long as the path
// does.
const Floats& curve(const ovo::AnimationPath& path, const std::string& name)
{
    static const Floats none;
    const auto found = path.curves.find(name);
    return found == path.curves.end() || !found->second ? none : found->second->values;
}

// Path names in instruction order, so a test checks both which paths exist and their order.
std::vector<std::string> pathNames(const ovo::AnimationInstruction& instruction)
{
    std::vector<std::string> names;
    for (const auto& path : instruction.paths) names.push_back(path->name);
    return names;
}

// Animation names such as "Transform:box", in the order createAnimations returns them.
std::vector<std::string> animationNames(const AnimationList& animations)
{
    std::vector<std::string> names;
    for (const auto& animation : animations) names.push_back(animation->name);
    return names;
}

// The two table-driven tests below reset the host themselves between rows.
class AnimationReader : public mesh_test::HostSceneTest {};

// ---- Transforms ----

TEST_F(AnimationReader, OneKeyedChannelRepeatsTheCurrentValuesOfTheOthers)
{
    host::createTransform("box");
    // The unkeyed channels hold 1 and 3, and the sampled x and z curves repeat these at every key
    // time.
    host::setAttr("box.translate", host::Double3{1, 2, 3});
    host::createAnimCurve("box_translateY", "box.translateY", {{0, 0}, {1, 10}, {2, 4}});
    NodePtr root = sceneRoot();
    NodePtr box = sceneNode("|box", root);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animationNames(animations), std::vector<std::string>{"Transform:box"});
    ASSERT_EQ(animations[0]->instructions.size(), 1u);
    const ovo::AnimationInstruction& instruction = *animations[0]->instructions[0];
    EXPECT_EQ(instruction.targets, NodeList{box});
    ASSERT_EQ(pathNames(instruction), std::vector<std::string>{"translation"});
    const ovo::AnimationPath& translation = *instruction.paths[0];
    // "k" holds one time per sample, and each component curve holds one value per key.
    EXPECT_EQ(curve(translation, "k"), (Floats{0, 1, 2}));
    EXPECT_EQ(curve(translation, "x"), (Floats{1, 1, 1}));
    EXPECT_EQ(curve(translation, "y"), (Floats{0, 10, 4}));
    EXPECT_EQ(curve(translation, "z"), (Floats{3, 3, 3}));
    // Every curve of the path, "k" included, must carry interpolation 0.
    for (const auto& entry : translation.curves) EXPECT_EQ(entry.second->interpolation, 0) << entry.first;
}

// Animated translations keep the host's internal unit, like the nodes' own translations.
// Animated translations are lengths like the static ones and the positions: in the interface unit.
TEST_F(AnimationReader, TranslationSamplesTakeTheInterfaceUnit)
{
    // Each row gives a linear unit and how many centimetres one of it holds. The host values set
    // below are taken as centimetres, so the expected samples divide by this: in metres 100
    // becomes 1 and 200 becomes 2; in inches 100 becomes about 39.37.
    struct Row {
        host::LinearUnit unit;
        double centimetres;  // in one unit
    };
    for (const Row& row : {Row{host::LinearUnit::Centimeters, 1.0}, Row{host::LinearUnit::Meters, 100.0},
                           Row{host::LinearUnit::Inches, 2.54}}) {
        // Each row builds its box in a freshly reset host.
        mesh_test::resetHostAndSettings();
        host::currentScene().linearUnit = row.unit;
        host::createTransform("box");
        host::setAttr("box.translate", host::Double3{100, 0, 50});
        host::createAnimCurve("box_translateY", "box.translateY", {{0, 0}, {1, 200}});
        NodePtr root = sceneRoot();
        sceneNode("|box", root);

        const AnimationList animations = createAnimations(root);
        // The unit is printed as its integer value so that a failing row can be told apart.
        ASSERT_EQ(animations.size(), 1u) << static_cast<int>(row.unit);
        const ovo::AnimationPath& translation = *animations[0]->instructions.at(0)->paths.at(0);
        // Converts a centimetre value into the row's unit and rounds it to float, as the samples
        // are.
        auto inUnit = [&row](double centimetres) { return static_cast<float>(centimetres / row.centimetres); };
        EXPECT_EQ(curve(translation, "x"), (Floats{inUnit(100), inUnit(100)})) << static_cast<int>(row.unit);
        EXPECT_EQ(curve(translation, "y"), (Floats{inUnit(0), inUnit(200)})) << static_cast<int>(row.unit);
        EXPECT_EQ(curve(translation, "z"), (Floats{inUnit(50), inUnit(50)})) << static_cast<int>(row.unit);
    }
}

TEST_F(AnimationReader, EachKindPoolsTheKeyTimesOfItsOwnChannels)
{
    host::createTransform("box");
    // Scale is set on all axes but only scaleY is keyed, so the x and z samples must take 2 and 4
    // from here.
    host::setAttr("box.scale", host::Double3{2, 3, 4});
    // Translation keys fall at 0 and 1 (x), at 1 and 2 (y) and at 1+1e-12 (z); pooled, they give
    // 0, 1, 2.
    host::createAnimCurve("tx", "box.translateX", {{0, 0}, {1, 1}});
    host::createAnimCurve("ty", "box.translateY", {{1, 5}, {2, 6}});
    host::createAnimCurve("rz", "box.rotateZ", {{0, 0}, {1.5, 1}});
    host::createAnimCurve("sy", "box.scaleY", {{0.5, 1}});
    // Times the float cannot tell apart are one key, so that the key times rise strictly.
    host::createAnimCurve("tz", "box.translateZ", {{1.0 + 1e-12, 7}});
    NodePtr root = sceneRoot();
    sceneNode("|box", root);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animations.size(), 1u);
    ASSERT_EQ(animations[0]->instructions.size(), 1u);
    const ovo::AnimationInstruction& instruction = *animations[0]->instructions[0];
    // Paths come as translation, rotation, scale, and each kind pools only its own channels:
    // rotation gets rotateZ's 0 and 1.5, and scale gets scaleY's 0.5.
    ASSERT_EQ(pathNames(instruction), (std::vector<std::string>{"translation", "rotation", "scale"}));
    EXPECT_EQ(curve(*instruction.paths[0], "k"), (Floats{0, 1, 2}));
    // After its last key, x holds that key's value: 0, 1, then 1 again at time 2.
    EXPECT_EQ(curve(*instruction.paths[0], "x"), (Floats{0, 1, 1}));
    // Before its first key, y holds that key's value, so it is 5 at time 0, where translateY has
    // no key.
    EXPECT_EQ(curve(*instruction.paths[0], "y"), (Floats{5, 5, 6}));
    EXPECT_EQ(curve(*instruction.paths[1], "k"), (Floats{0, 1.5f}));
    // Only the count is checked for w: one component per rotation key.
    EXPECT_EQ(curve(*instruction.paths[1], "w").size(), 2u);
    EXPECT_EQ(curve(*instruction.paths[2], "k"), (Floats{0.5f}));
    EXPECT_EQ(curve(*instruction.paths[2], "x"), (Floats{2}));
    // The single scale key carries scaleY's keyed 1, while x and z keep the 2 and 4 that were set.
    EXPECT_EQ(curve(*instruction.paths[2], "y"), (Floats{1}));
    EXPECT_EQ(curve(*instruction.paths[2], "z"), (Floats{4}));
}

TEST_F(AnimationReader, NodesWithoutTransformKeysGiveNoAnimation)
{
    // Visibility keys are not transform keys, so this node gives no animation.
    host::createTransform("hidden");
    host::createAnimCurve("vis", "hidden.visibility", {{0, 1}, {1, 0}});
    host::createTransform("still");
    host::createTransform("unkeyed");
    // A curve with no keys counts as no animation.
    host::createAnimCurve("empty", "unkeyed.translateX", {});
    auto joint = host::createJoint("joint1");
    host::createAnimCurve("jointVis", "joint1.visibility", {{0, 1}, {1, 0}});
    NodePtr root = sceneRoot();
    sceneNode("|hidden", root);
    sceneNode("|still", root);
    sceneNode("|unkeyed", root);
    // This scene node's path names no host node.
    sceneNode("|nowhere", root);
    // A skin joint whose only keys are on visibility gives no skin animation either.
    addSkin(root, sceneNode("|joint1", root));

    EXPECT_TRUE(createAnimations(root).empty());
}

// One row per rotate order: the attribute value, 0 to 5, goes with the axis letters in the row's
// name.
struct RotationOrderRow {
    const char* name;
    int rotateOrder;
};

class RotationComposition : public AnimationReader, public ::testing::WithParamInterface<RotationOrderRow> {};

// Every rotation sample is the rotate orientation, then the Euler rotation in the joint's order,
// then the joint orient: the rotation the host's own matrix of the joint holds at that time.
TEST_P(RotationComposition, SamplesEqualTheHostRotationAtEachKey)
{
    // The joint carries a rotate order, a joint orient and a rotate axis, so a sample is right
    // only if each of them is composed in its place.
    host::createJoint("arm");
    host::setAttr("arm.rotateOrder", static_cast<double>(GetParam().rotateOrder));
    host::setAttr("arm.jointOrient", host::Double3{0.3, -0.2, 0.5});
    host::setAttr("arm.rotateAxis", host::Double3{0.1, 0.4, -0.3});
    // All three axes change between the same two keys.
    host::createAnimCurve("rx", "arm.rotateX", {{0, 0.2}, {1, -0.7}});
    host::createAnimCurve("ry", "arm.rotateY", {{0, 1.1}, {1, 0.4}});
    host::createAnimCurve("rz", "arm.rotateZ", {{0, -0.5}, {1, 0.9}});
    NodePtr root = sceneRoot();
    addSkin(root, sceneNode("|arm", root));

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animationNames(animations), std::vector<std::string>{"Skin:arm"});
    ASSERT_EQ(animations[0]->instructions.size(), 1u);
    const ovo::AnimationInstruction& instruction = *animations[0]->instructions[0];
    ASSERT_EQ(pathNames(instruction), std::vector<std::string>{"rotation"});
    const ovo::AnimationPath& rotation = *instruction.paths[0];
    // Turning on three axes at once, the rotation gets samples between its keys too.
    const Floats times = curve(rotation, "k");
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(times.front(), 0.0f);
    EXPECT_EQ(times.back(), 1.0f);

    for (size_t k = 0; k < times.size(); ++k) {
        // Sets the host time to the sample's time, so that the host's local matrix and the sample
        // are compared at the same instant.
        host::currentScene().currentTime = static_cast<double>(times[k]);
        const host::Matrix local = host::currentScene().localMatrix(*host::node("arm"));
        glm::mat3 expected;
        // Host element i*4+j goes to glm column i, row j, so each host row becomes a glm column.
        // Only the upper-left 3x3 is read, which leaves translation out.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) expected[i][j] = static_cast<float>(local[static_cast<size_t>(i * 4 + j)]);
        const glm::quat q(curve(rotation, "w")[k], curve(rotation, "x")[k], curve(rotation, "y")[k],
                          curve(rotation, "z")[k]);
        // Each sample must be a unit quaternion within 1e-5; mat3_cast of a non-unit quaternion
        // does not give a rotation.
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        // Comparing matrices instead of components accepts q and -q alike, since both give the
        // same rotation.
        const glm::mat3 got = glm::mat3_cast(q);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], expected[i][j], 1e-5f) << "key " << k;
    }
}

// Test names end in the row name, as in
// Orders/RotationComposition.SamplesEqualTheHostRotationAtEachKey/zxy.
INSTANTIATE_TEST_SUITE_P(Orders, RotationComposition,
                         ::testing::Values(RotationOrderRow{"xyz", 0}, RotationOrderRow{"yzx", 1},
                                           RotationOrderRow{"zxy", 2}, RotationOrderRow{"xzy", 3},
                                           RotationOrderRow{"yxz", 4}, RotationOrderRow{"zyx", 5}),
                         [](const ::testing::TestParamInfo<RotationOrderRow>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AnimationReader, KeyedJointsOfASkinAreOneAnimationInSourcePathOrder)
{
    auto rootJoint = host::createJoint("root");
    // b is created before a, yet the instructions expected below run root, a, b, which is
    // source-path order, not creation order.
    host::createJoint("b", rootJoint);
    host::createJoint("a", rootJoint);
    // still has no keys and gets no instruction, so four joints give three instructions.
    host::createJoint("still", rootJoint);
    for (const char* joint : {"root", "b", "a"})
        host::createAnimCurve(std::string(joint) + "_ty", std::string(joint) + ".translateY", {{0, 0}, {1, 1}});
    // prop is outside the skin and gets a Transform animation of its own.
    host::createTransform("prop");
    host::createAnimCurve("prop_tx", "prop.translateX", {{0, 0}, {1, 1}});
    NodePtr root = sceneRoot();
    NodePtr rootNode = sceneNode("|root", root);
    NodePtr b = sceneNode("|root|b", rootNode);
    NodePtr a = sceneNode("|root|a", rootNode);
    sceneNode("|root|still", rootNode);
    addSkin(root, rootNode);
    NodePtr prop = sceneNode("|prop", root);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animationNames(animations), (std::vector<std::string>{"Skin:root", "Transform:prop"}));
    const auto& instructions = animations[0]->instructions;
    ASSERT_EQ(instructions.size(), 3u);
    EXPECT_EQ(instructions[0]->targets, NodeList{rootNode});
    EXPECT_EQ(instructions[1]->targets, NodeList{a});
    EXPECT_EQ(instructions[2]->targets, NodeList{b});
    EXPECT_EQ(animations[1]->instructions.at(0)->targets, NodeList{prop});
}

// A mesh split by material gives part nodes that share the source path of the mesh's transform.
TEST_F(AnimationReader, PartsOfASplitMeshFollowTheirTransform)
{
    host::createTransform("box");
    host::createAnimCurve("box_tx", "box.translateX", {{0, 0}, {1, 1}});
    // hat is a plain transform parented under the joint, and addSkin's subtree walk makes it a
    // member of the joint's skin.
    auto joint = host::createJoint("joint1");
    host::createTransform("hat", joint);
    host::createAnimCurve("hat_tx", "hat.translateX", {{0, 0}, {1, 1}});

    NodePtr root = sceneRoot();
    // Both box parts carry the source path |box, and each part gets its own animation, named after
    // the part.
    NodePtr box1 = sceneNode("|box_1", root, "|box");
    NodePtr box2 = sceneNode("|box_2", root, "|box");
    NodePtr jointNode = sceneNode("|joint1", root);
    // The hat parts share the source path |joint1|hat and sit under the joint node, so they fall
    // inside the skin.
    NodePtr hat1 = sceneNode("|joint1|hat_1", jointNode, "|joint1|hat");
    NodePtr hat2 = sceneNode("|joint1|hat_2", jointNode, "|joint1|hat");
    addSkin(root, jointNode);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animationNames(animations), (std::vector<std::string>{"Transform:box_1", "Transform:box_2", "Skin:joint1"}));
    EXPECT_EQ(animations[0]->instructions.at(0)->targets, NodeList{box1});
    EXPECT_EQ(animations[1]->instructions.at(0)->targets, NodeList{box2});
    ASSERT_EQ(animations[2]->instructions.size(), 1u);
    // One instruction targets both hat parts, because both stand for the one keyed host transform.
    EXPECT_EQ(animations[2]->instructions[0]->targets, (NodeList{hat1, hat2}));
}

// ---- Blend-shape weights ----

host::MeshGeometry triangle(double z = 0.0) { return mesh_test::triangle({{0, 0, z}, {1, 0, z}, {0, 1, z}}); }

// Creates a transform and a mesh shape named name + "Shape": a triangle lifted to height z, so it
// differs from the base triangle at z 0. Returns the shape, which is what a blend target takes.
host::NodePtr target(const std::string& name, double z)
{
    return host::createMesh(name + "Shape", host::createTransform(name), triangle(z));
}

// The scene node of a mesh with as many morph targets as the reader made for it.
NodePtr morphNode(const NodePtr& root, const std::string& path, size_t targetCount)
{
    // Gives the scene node a mesh with targetCount empty morph targets. The reader compares this
    // count with the host's target shapes, as the mismatch row further down shows.
    NodePtr n = sceneNode(path, root);
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
    for (size_t i = 0; i < targetCount; ++i) mesh->morphTargets->targets.push_back(std::make_shared<ovo::MorphTarget>());
    n->setMesh(mesh);
    return n;
}

TEST_F(AnimationReader, WeightsAreKeyMajorWithUnkeyedTargetsAtZero)
{
    auto shape = host::createMesh("faceShape", host::createTransform("face"), triangle());
    // The static weights are 0.7, 0 and 0.5, and only element 1 is keyed below.
    host::createBlendShape("blendShape1", shape,
                           {host::BlendTarget{{target("a", 1)}, {}, 0.7}, host::BlendTarget{{target("b", 2)}, {}, 0},
                            host::BlendTarget{{target("c", 3)}, {}, 0.5}});
    host::createAnimCurve("w1", "blendShape1.weight[1]", {{0, 0.25}, {1, 0.75}});
    NodePtr root = sceneRoot();
    NodePtr face = morphNode(root, "|face", 3);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animationNames(animations), std::vector<std::string>{"Morph:face"});
    ASSERT_EQ(animations[0]->instructions.size(), 1u);
    const ovo::AnimationInstruction& instruction = *animations[0]->instructions[0];
    EXPECT_EQ(instruction.targets, NodeList{face});
    ASSERT_EQ(pathNames(instruction), std::vector<std::string>{"weights"});
    EXPECT_EQ(curve(*instruction.paths[0], "k"), (Floats{0, 1}));
    // Weights are laid out key by key, three per key: 0, 0.25, 0 at time 0 and 0, 0.75, 0 at time
    // 1. Targets 0 and 2 get 0 even though their static weights are 0.7 and 0.5.
    EXPECT_EQ(curve(*instruction.paths[0], "w"), (Floats{0, 0.25f, 0, 0, 0.75f, 0}));
}

// The mesh has one morph target per target shape, in-betweens included, so each key carries a
// weight for every one of them: the weight of the element the shape belongs to.
TEST_F(AnimationReader, InBetweenShapesTakeTheirElementsWeight)
{
    auto shape = host::createMesh("faceShape", host::createTransform("face"), triangle());
    // Element 0 has one shape and element 1 has two in-between shapes at 0.5 and 1.0, so the mesh
    // has three morph targets.
    host::createBlendShape("blendShape1", shape,
                           {host::BlendTarget{{target("blink", 1)}, {}, 0},
                            host::BlendTarget{{target("aHalf", 1), target("aFull", 2)}, {0.5, 1.0}, 0}});
    // The two elements' key times pool to 0 and 0.5.
    host::createAnimCurve("w0", "blendShape1.weight[0]", {{0, 1}, {0.5, 0}});
    host::createAnimCurve("w1", "blendShape1.weight[1]", {{0.5, 0.5}});
    NodePtr root = sceneRoot();
    morphNode(root, "|face", 3);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animations.size(), 1u);
    const ovo::AnimationPath& weights = *animations[0]->instructions.at(0)->paths.at(0);
    EXPECT_EQ(curve(weights, "k"), (Floats{0, 0.5f}));
    // At time 0, blink is 1, and element 1, before its only key, holds 0.5 for both of its shapes.
    // At 0.5, blink is 0 and both in-betweens stay at 0.5.
    EXPECT_EQ(curve(weights, "w"), (Floats{1, 0.5f, 0.5f, 0, 0.5f, 0.5f}));
}

// Weight elements are found by the indices that hold target shapes, not by counting elements:
// with targets at indices 0 and 3 and a bare element at 5, each key carries two weights, the
// second following element 3; the keys of element 5 have no target to drive and pool no time.
TEST_F(AnimationReader, SparseWeightIndicesFollowTheirTargets)
{
    auto shape = host::createMesh("faceShape", host::createTransform("face"), triangle());
    // Element 0 holds target a.
    host::createBlendShape("blendShape1", shape, {host::BlendTarget{{target("a", 1)}, {}, 0}});
    target("d", 2);
    // Connects d as a target of group 3 and leaves groups 1 and 2 empty.
    host::connect("dShape.worldMesh[0]",
                  "blendShape1.inputTarget[0].inputTargetGroup[3].inputTargetItem[6000].inputGeomTarget");
    host::createAnimCurve("w3", "blendShape1.weight[3]", {{0, 0.2}, {1, 0.6}});
    // Element 5 has keys but no target shape.
    host::createAnimCurve("w5", "blendShape1.weight[5]", {{0.5, 1}, {2, 0}});
    NodePtr root = sceneRoot();
    // The scene mesh gets two morph targets, one for element 0 and one for element 3.
    morphNode(root, "|face", 2);

    const AnimationList animations = createAnimations(root);
    ASSERT_EQ(animationNames(animations), std::vector<std::string>{"Morph:face"});
    const ovo::AnimationPath& weights = *animations[0]->instructions.at(0)->paths.at(0);
    // Only element 3's times are pooled; element 5's 0.5 and 2 are left out.
    EXPECT_EQ(curve(weights, "k"), (Floats{0, 1}));
    // For each key, element 0 is unkeyed at 0, and element 3 carries its keyed 0.2, then 0.6.
    EXPECT_EQ(curve(weights, "w"), (Floats{0, 0.2f, 0, 0.6f}));
}

TEST_F(AnimationReader, BlendShapesThatGiveNoWeightAnimation)
{
    struct Row {
        const char* name;
        std::function<void(const host::NodePtr& shape)> build;
        // How many morph targets the scene node's mesh gets.
        size_t sceneTargets;
    };
    const std::vector<Row> rows = {
        {"unkeyed weights",
         [](const host::NodePtr& shape) { host::createBlendShape("blendShape1", shape, {{{target("a", 1)}, {}, 1}}); }, 1},
        {"weight curve without keys",
         [](const host::NodePtr& shape) {
             host::createBlendShape("blendShape1", shape, {{{target("a", 1)}, {}, 1}});
             // The curve exists but holds no keys.
             host::createAnimCurve("w0", "blendShape1.weight[0]", {});
         },
         1},
        {"empty weight array", [](const host::NodePtr& shape) { host::createBlendShape("blendShape1", shape, {}); }, 0},
        {"skin cluster over the blend shape",
         [](const host::NodePtr& shape) {
             // The weight is keyed, but a skin cluster is then created on the same shape, and with
             // it the reader gives no weights animation.
             host::createBlendShape("blendShape1", shape, {{{target("a", 1)}, {}, 1}});
             host::createAnimCurve("w0", "blendShape1.weight[0]", {{0, 0}, {1, 1}});
             // One weight of 1 for the single joint at each of the triangle's three vertices.
             host::createSkinCluster("skinCluster1", shape, {host::createJoint("joint1")}, {{1}, {1}, {1}});
         },
         1},
        {"mesh with another number of targets",
         [](const host::NodePtr& shape) {
             // The host has one target while the scene mesh is given two, so the counts disagree.
             host::createBlendShape("blendShape1", shape, {{{target("a", 1)}, {}, 1}});
             host::createAnimCurve("w0", "blendShape1.weight[0]", {{0, 0}, {1, 1}});
         },
         2},
    };
    for (const Row& row : rows) {
        // Each row builds into a freshly reset host.
        mesh_test::resetHostAndSettings();
        row.build(host::createMesh("faceShape", host::createTransform("face"), triangle()));
        NodePtr root = sceneRoot();
        morphNode(root, "|face", row.sceneTargets);
        // The row's name is printed when the row fails.
        EXPECT_TRUE(createAnimations(root).empty()) << row.name;
    }
}

}  // namespace
