/*
 * Checks turnSceneHalfAboutY against a half turn about Y applied to what a reader would draw. A
 * Scene builds one instance of each kind of data the turn must reach: TRS, matrix and sheared
 * transforms, a mesh shared by two nodes, bounds, morph targets, a skin with inverse bind
 * matrices, and animation curves. Scene::drawn recomputes scene-space points, normals and joint
 * positions from the node tree. The tests compare them before and after the turn, where each point
 * should only flip the signs of X and Z. Further tests check that the kind of each transform, the
 * bounds and the animation keys are turned to match.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "model/animation.h"
#include "model/half_turn.h"
#include "model/mesh.h"
#include "model/skin.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;

// A half turn about Y maps (x, y, z) to (-x, y, -z); for example (0.5, 10, -1) becomes (-0.5, 10,
// 1).
glm::vec3 halfTurned(const glm::vec3& v) { return {-v.x, v.y, -v.z}; }

// A null parent leaves the node unattached, which is how the root is made.
NodePtr makeNode(const std::string& name, const NodePtr& parent) {
    auto node = std::make_shared<ovo::Node>();
    node->setName(name);
    if (parent) parent->addChild(node);
    return node;
}

// Depth-first search that multiplies each node's matrix onto its parent's world matrix and returns
// the target's world matrix. It returns the all-zero matrix when the target is not below root, and
// that zero is how each branch reports a miss to its caller.
glm::mat4 worldOf(const NodePtr& root, const ovo::Node* target, const glm::mat4& parent = glm::mat4(1.0f)) {
    const glm::mat4 world = parent * root->getTransform()->getMatrix();
    if (root.get() == target) return world;
    for (const auto& child : root->getChildren()) {
        const glm::mat4 found = worldOf(child, target, world);
        if (found != glm::mat4(0.0f)) return found;
    }
    return glm::mat4(0.0f);
}

// A scene with one of everything the turn touches: a turned, unevenly scaled group; a sheared
// matrix node; one mesh drawn by two nodes; a skinned mesh on a two-joint skeleton; a morph target.
struct Scene {
    // The shared_ptrs keep every node and mesh reachable after construction, so drawn and the
    // tests can reach them again after the turn.
    NodePtr root, group, sheared, twin, hips, hand, body;
    std::shared_ptr<ovo::Mesh> prop, skinned;
    std::shared_ptr<ovo::Skin> skin;

    Scene() {
        root = makeNode("root", nullptr);
        group = makeNode("group", root);
        // A rotation about an axis that is not a coordinate axis and an uneven scale, so the turn
        // cannot pass by treating X and Z separately.
        group->getTransform()->setTRS({1, 2, 3}, glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, -0.5f))), {1, 2, 0.5f});
        glm::mat4 shear(1.0f);
        // Column 1, row 0: x picks up 0.4 times y, a shear that no TRS can hold, so this node
        // keeps a plain matrix.
        shear[1][0] = 0.4f;
        shear[3] = glm::vec4(-2, 0.5f, 4, 1);
        sheared = makeNode("sheared", group);
        sheared->getTransform()->setMatrix(shear);
        prop = std::make_shared<ovo::Mesh>();
        prop->positions = {{0, 0, 0}, {1, 0.5f, -2}, {0.3f, 2, 1}};
        prop->normals = {glm::normalize(glm::vec3(1, 1, 1)), {0, 0, 1}, {1, 0, 0}};
        prop->morphTargets = std::make_shared<ovo::MorphTargets>();
        auto target = std::make_shared<ovo::MorphTarget>();
        target->positions = {{0, 1, 0}, {2, 0.5f, -2}, {0.3f, 2, 3}};
        target->normals = prop->normals;
        prop->morphTargets->targets = {target};
        prop->morphTargets->weights = {0.5f};
        prop->morphTargets->names = {"lift"};
        sheared->setMesh(prop);
        // The box is given in the sheared node's frame; the second test expects it turned to (-2,
        // 0, -5)..(1, 1, 3), X and Z negated and their ends swapped.
        sheared->setBound(std::make_shared<ovo::Bound>(glm::vec3(-1, 0, -3), glm::vec3(2, 1, 5)));
        twin = makeNode("twin", root);
        twin->getTransform()->setTRS({0, 0, -6}, glm::angleAxis(1.2f, glm::vec3(0, 1, 0)), {1, 1, 1});
        // The same mesh object on a second node; the turn must move its data once, not once per
        // node that draws it.
        twin->setMesh(prop);

        hips = makeNode("hips", root);
        hips->getTransform()->setTRS({0.5f, 10, -1}, glm::quat(1, 0, 0, 0), {1, 1, 1});
        hand = makeNode("hand", hips);
        hand->getTransform()->setTRS({4, 2, 1}, glm::quat(1, 0, 0, 0), {1, 1, 1});
        skinned = std::make_shared<ovo::Mesh>();
        // The first two points sit at the hips' and the hand's bind positions, (0.5, 10, -1) and
        // (0.5+4, 10+2, -1+1).
        skinned->positions = {{0.5f, 10, -1}, {4.5f, 12, 0}, {3, 11, 2}};
        skinned->normals = {{0, 1, 0}, {1, 0, 0}, glm::normalize(glm::vec3(0, 1, 1))};
        skinned->skinWeight = std::make_shared<ovo::SkinWeight>();
        body = makeNode("body", root);
        body->setMesh(skinned);
        skin = std::make_shared<ovo::Skin>();
        skin->joints = {hips, hand};
        skin->skinWeights = {skinned->skinWeight};
        // Taken while the joints are still at the bind pose, so this must come before the hand is
        // rotated below.
        skin->inverseBindMatrices = {glm::inverse(worldOf(root, hips.get())), glm::inverse(worldOf(root, hand.get()))};
        root->addSkin(skin);
        // The joints posed away from the bind, so that the skin matrices are no identities.
        hand->getTransform()->setTRS({4, 2, 1}, glm::angleAxis(0.5f, glm::vec3(0, 0, 1)), {1, 1, 1});
    }

    // Where a reader draws the points of a drawn thing, in scene space.
    std::vector<glm::vec3> drawn(const std::string& what) const {
        std::vector<glm::vec3> points;
        auto place = [&](const NodePtr& node, const std::vector<glm::vec3>& local) {
            const glm::mat4 world = worldOf(root, node.get());
            // Positions take the full world matrix, translation included (w = 1).
            for (const glm::vec3& p : local) points.push_back(glm::vec3(world * glm::vec4(p, 1)));
        };
        auto facing = [&](const NodePtr& node, const std::vector<glm::vec3>& local) {
            // Normals take the inverse transpose of the linear part and are renormalized, because
            // the shear and the uneven scale would otherwise tilt them off their faces.
            const glm::mat3 m = glm::transpose(glm::inverse(glm::mat3(worldOf(root, node.get()))));
            for (const glm::vec3& n : local) points.push_back(glm::normalize(m * n));
        };
        // A label that matches no branch gives an empty list; the test asserts non-empty to catch
        // that.
        if (what == "sheared prop") place(sheared, prop->positions);
        if (what == "sheared prop normals") facing(sheared, prop->normals);
        if (what == "morph target") place(sheared, prop->morphTargets->targets[0]->positions);
        if (what == "morph target normals") facing(sheared, prop->morphTargets->targets[0]->normals);
        if (what == "same mesh on a second node") place(twin, prop->positions);
        if (what == "skinned mesh") {
            // Each vertex bound to one joint in turn.
            for (size_t v = 0; v < skinned->positions.size(); ++v) {
                // Vertices 0 and 2 follow the hips and vertex 1 the hand.
                const size_t j = v % 2;
                // Skin matrix: the joint's current world matrix times its inverse bind matrix; it
                // would be the identity at the bind pose.
                const glm::mat4 m = worldOf(root, skin->joints[j].get()) * skin->inverseBindMatrices[j];
                points.push_back(glm::vec3(m * glm::vec4(skinned->positions[v], 1)));
            }
        }
        if (what == "joints") {
            // Column 3 of a world matrix is the joint's position.
            for (const auto& joint : skin->joints) points.push_back(glm::vec3(worldOf(root, joint.get())[3]));
        }
        return points;
    }
};

// Everything a reader draws lands half a turn about Y from where it was, each thing once, however
// its node holds its transform and however many nodes share it.
TEST(HalfTurn, EverythingDrawnLandsHalfATurnAboutY) {
    const std::vector<std::string> drawnThings = {"sheared prop",   "sheared prop normals",       "morph target",
                                                  "morph target normals", "same mesh on a second node", "skinned mesh",
                                                  "joints"};
    Scene scene;
    std::vector<std::vector<glm::vec3>> before;
    // Everything is captured before the turn, because the turn rewrites the scene in place.
    for (const std::string& what : drawnThings) before.push_back(scene.drawn(what));
    ovo::turnSceneHalfAboutY(scene.root);
    for (size_t i = 0; i < drawnThings.size(); ++i) {
        SCOPED_TRACE(drawnThings[i]);
        const std::vector<glm::vec3> after = scene.drawn(drawnThings[i]);
        // Equal sizes and a non-empty list guard against a mistyped label passing with nothing
        // compared.
        ASSERT_EQ(after.size(), before[i].size());
        ASSERT_FALSE(after.empty());
        for (size_t p = 0; p < after.size(); ++p) {
            const glm::vec3 expected = halfTurned(before[i][p]);
            // 1e-4 leaves room for float rounding through the chained matrices and inverses.
            EXPECT_LT(glm::length(after[p] - expected), 1e-4f) << "point " << p << " at (" << after[p].x << ", "
                                                               << after[p].y << ", " << after[p].z << ")";
        }
    }
}

// Pure translations stay pure translations (the .vrm's joints), translation-rotation-scale nodes
// stay so, and the box around a node is the turned box.
TEST(HalfTurn, KeepsTheKindOfEveryTransformAndTurnsBounds) {
    Scene scene;
    ovo::turnSceneHalfAboutY(scene.root);
    EXPECT_TRUE(scene.hips->getTransform()->isTRS());
    // The hips' translation (0.5, 10, -1) loses the signs of X and Z; the identity rotation has no
    // X or Z part and stays exactly identity.
    EXPECT_EQ(scene.hips->getTransform()->getTranslation(), glm::vec3(-0.5f, 10, 1));
    EXPECT_EQ(scene.hips->getTransform()->getRotation(), glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(scene.group->getTransform()->isTRS());
    // The scale is unchanged even along X and Z: only translation and rotation change sign.
    EXPECT_EQ(scene.group->getTransform()->getScale(), glm::vec3(1, 2, 0.5f));
    // The sheared node must stay a matrix, not be turned into a TRS.
    EXPECT_FALSE(scene.sheared->getTransform()->isTRS());
    EXPECT_EQ(scene.sheared->getBound()->getMin(), glm::vec3(-2, 0, -5));
    EXPECT_EQ(scene.sheared->getBound()->getMax(), glm::vec3(1, 1, 3));
}

// Keys move as the nodes do: translations and rotation axes lose the signs of X and Z, scales and
// weights stay; a curve shared by two paths is turned once.
TEST(HalfTurn, TurnsTranslationAndRotationKeys) {
    Scene scene;
    auto curve = [](std::vector<float> values) {
        auto c = std::make_shared<ovo::AnimationCurve>();
        c->values = std::move(values);
        return c;
    };
    auto path = [](const std::string& name) {
        auto p = std::make_shared<ovo::AnimationPath>();
        p->name = name;
        return p;
    };
    auto move = path("translation"), turn = path("rotation"), size = path("scale");
    // One curve object serves both translation x and rotation z; turning it once per path would
    // negate it twice and give back {1, -2}.
    const auto shared = curve({1, -2});
    move->setCurve("x", shared);
    move->setCurve("y", curve({3, 4}));
    move->setCurve("z", curve({5, 6}));
    // Rotation y and scale y are left without curves, so the turn must cope with paths that lack
    // channels.
    turn->setCurve("x", curve({0.5f}));
    turn->setCurve("z", shared);
    turn->setCurve("w", curve({0.5f}));
    size->setCurve("x", curve({2, 3}));
    size->setCurve("z", curve({4, 5}));
    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->paths = {move, turn, size};
    instruction->targets = {scene.hand};
    auto animation = std::make_shared<ovo::Animation>();
    animation->instructions = {instruction};
    scene.root->addAnimation(animation);
    ovo::turnSceneHalfAboutY(scene.root);
    EXPECT_EQ(move->curves["x"]->values, (std::vector<float>{-1, 2}));
    EXPECT_EQ(move->curves["y"]->values, (std::vector<float>{3, 4}));
    EXPECT_EQ(move->curves["z"]->values, (std::vector<float>{-5, -6}));
    // Quaternion keys lose the signs of x and z, and w is kept.
    EXPECT_EQ(turn->curves["x"]->values, (std::vector<float>{-0.5f}));
    EXPECT_EQ(turn->curves["w"]->values, (std::vector<float>{0.5f}));
    EXPECT_EQ(size->curves["x"]->values, (std::vector<float>{2, 3}));
    EXPECT_EQ(size->curves["z"]->values, (std::vector<float>{4, 5}));
}

}  // namespace
