/*
 * Checks how ObjectRegister turns a scene tree into glTF objects: the order and naming of nodes
 * from buildAll, how transforms are stored, skins whose inverse-bind accessors are written before
 * mesh data, animations split into samplers and channels, texture samplers shared between equal
 * settings, and which meshes each output mode keeps. The helpers build the input: curve and path
 * make animation curves with predictable values, skinnedScene hangs two joint chains under a root,
 * and AnimationFixture registers two nodes first, because addSkin and addAnimation throw
 * WriteError for any node the register has not seen.
 */
#include <functional>

#include <gtest/gtest.h>

#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::makeNode;
using writer_test::makeTriangleMesh;

// The interpolation code defaults to 0; only the key-time curve of a path passes another code.
std::shared_ptr<ovo::AnimationCurve> curve(std::vector<float> values, int interpolation = 0) {
    auto c = std::make_shared<ovo::AnimationCurve>();
    c->values = std::move(values);
    c->interpolation = interpolation;
    return c;
}

// The key curve "k" holds times 0 and 0.5 and carries the path's interpolation code; components
// get values starting 10 apart, so x is {1, 2}, y is {11, 12} and z is {21, 22}, which the
// interleaving check below relies on.
std::shared_ptr<ovo::AnimationPath> path(const std::string& name, int interpolation,
                                         std::initializer_list<const char*> components) {
    auto p = std::make_shared<ovo::AnimationPath>();
    p->name = name;
    p->setCurve("k", curve({0.0f, 0.5f}, interpolation));
    float value = 1.0f;
    for (const char* component : components) {
        p->setCurve(component, curve({value, value + 1.0f}));
        value += 10.0f;
    }
    return p;
}

TEST(BuildAll, RootWithoutChildrenIsTheOnlyNode) {
    ObjectRegister reg;
    // A root without children or meshes is still registered as node 0, and no buffer is created
    // when there is nothing to store.
    reg.buildAll(makeNode("root", "scene.gltf"), true, false);
    ASSERT_EQ(reg.nodes.size(), 1u);
    EXPECT_EQ(reg.nodes[0]->index, 0);
    EXPECT_TRUE(reg.nodes[0]->children.empty());
    EXPECT_TRUE(reg.buffers.empty());
}

TEST(BuildAll, NodesInDepthFirstPreOrder) {
    auto root = makeNode("root", "");
    auto a = makeNode("A", "|A");
    auto a1 = makeNode("A1", "|A|A1");
    auto b = makeNode("B", "|B");
    a->addChild(a1);
    root->addChild(a);
    root->addChild(b);

    ObjectRegister reg;
    reg.buildAll(root, true, false);
    // Depth-first pre-order gives root 0, A 1, A1 2, B 3, and children point at the registered
    // nodes, not the scene nodes.
    ASSERT_EQ(reg.nodes.size(), 4u);
    const char* names[] = {"root", "A", "A1", "B"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reg.nodes[i]->name, names[i]);
        EXPECT_EQ(reg.nodes[i]->index, i);
    }
    EXPECT_EQ(reg.nodes[0]->children, (std::vector<std::shared_ptr<Node>>{reg.nodes[1], reg.nodes[3]}));
    EXPECT_EQ(reg.nodes[1]->children, (std::vector<std::shared_ptr<Node>>{reg.nodes[2]}));
    // nodesByName is keyed by the full path, not the short name.
    EXPECT_EQ(reg.nodesByName.at("|A|A1"), reg.nodes[2]);
    EXPECT_EQ(reg.nodes[2]->uniqueName, "|A|A1");
}

TEST(BuildAll, LaterNodeOfTheSamePathTakesTheName) {
    auto root = makeNode("root", "");
    root->addChild(makeNode("twin", "|twin"));
    root->addChild(makeNode("twin", "|twin"));
    ObjectRegister reg;
    // Both nodes with path "|twin" are registered, but the name map keeps only the later one,
    // index 2.
    reg.buildAll(root, true, false);
    EXPECT_EQ(reg.nodes.size(), 3u);
    EXPECT_EQ(reg.nodesByName.at("|twin"), reg.nodes[2]);
}

TEST(AddNode, TransformKindAndValues) {
    auto trsNode = makeNode("trs", "|trs");
    // With the identity rotation the stored matrix has the scale 2 on its diagonal and the
    // translation in elements 12 to 14, column-major.
    trsNode->getTransform()->setTRS({1, 2, 3}, glm::quat(1, 0, 0, 0), {2, 2, 2});
    auto matrixNode = makeNode("m", "|m");
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(4, 5, 6, 1);
    // Column 0, row 1 becomes flattened element 1; this shear means the node is stored as a plain
    // matrix with isTRS false.
    m[0][1] = 0.5f;
    matrixNode->getTransform()->setMatrix(m);

    ObjectRegister reg;
    auto trs = reg.addNode(trsNode);
    EXPECT_TRUE(trs->transform->isTRS);
    const float diagonal[4] = {trs->transform->matrix[0], trs->transform->matrix[5], trs->transform->matrix[10],
                               trs->transform->matrix[15]};
    EXPECT_EQ(std::vector<float>(diagonal, diagonal + 4), (std::vector<float>{2, 2, 2, 1}));
    EXPECT_EQ(std::vector<float>(trs->transform->matrix + 12, trs->transform->matrix + 15),
              (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(trs->transform->scale, trs->transform->scale + 3), (std::vector<float>{2, 2, 2}));

    auto mat = reg.addNode(matrixNode);
    EXPECT_FALSE(mat->transform->isTRS);
    EXPECT_EQ(mat->transform->matrix[1], 0.5f);
    EXPECT_EQ(std::vector<float>(mat->transform->matrix + 12, mat->transform->matrix + 16),
              (std::vector<float>{4, 5, 6, 1}));
}

// Two skins of 3 and 2 joints and one mesh below the root.
std::shared_ptr<ovo::Node> skinnedScene() {
    // Each joint is added as a child of the previous joint, so a skeleton forms a chain under the
    // root.
    auto root = makeNode("root", "");
    auto meshNode = makeNode("body", "|body");
    meshNode->setMesh(makeTriangleMesh("bodyShape", 1, false));
    root->addChild(meshNode);
    std::vector<std::vector<std::string>> skeletons = {{"|hip", "|hip|leg", "|hip|leg|foot"}, {"|arm", "|arm|hand"}};
    for (const auto& joints : skeletons) {
        auto skin = std::make_shared<ovo::Skin>();
        std::shared_ptr<ovo::Node> parent = root;
        for (const auto& p : joints) {
            // The node's short name is the part of the path after the last '|', for example "foot"
            // from "|hip|leg|foot".
            auto joint = makeNode(p.substr(p.rfind('|') + 1), p);
            parent->addChild(joint);
            parent = joint;
            skin->joints.push_back(joint);
            glm::mat4 inverse(1.0f);
            // The inverse bind matrix is identity with y translation minus the joint's number in
            // its skin: -1, -2, -3 for the first skin, -1, -2 for the second.
            inverse[3][1] = -static_cast<float>(skin->joints.size());
            skin->inverseBindMatrices.push_back(inverse);
        }
        // The skin is named after its first joint's path without the leading '|', for example
        // "hip".
        skin->name = joints.front().substr(1);
        root->addSkin(skin);
    }
    return root;
}

TEST(BuildAll, SkinsComeBeforeMeshData) {
    ObjectRegister reg;
    reg.buildAll(skinnedScene(), true, false);
    ASSERT_EQ(reg.skins.size(), 2u);
    for (int s = 0; s < 2; ++s) {
        auto matrices = reg.skins[s]->getAttribute("inverseBindMatrices");
        // The two skins take accessors and views 0 and 1, so the mesh's index accessor gets index
        // 2; their views have no buffer target (-1) and their accessors no bounds.
        EXPECT_EQ(matrices, reg.accessors[s]);
        EXPECT_EQ(matrices->type, "MAT4");
        EXPECT_EQ(matrices->bufferView, reg.bufferViews[s]);
        EXPECT_EQ(matrices->bufferView->target, -1);
        EXPECT_TRUE(matrices->min.empty());
    }
    EXPECT_EQ(reg.accessors[0]->count, 3u);
    EXPECT_EQ(reg.accessors[1]->count, 2u);
    EXPECT_EQ(reg.meshes.at(0)->getIndices()->index, 2);
    // The second skin's matrices start after three 4x4 float matrices: 3 x 16 x 4 = 192 bytes.
    EXPECT_EQ(reg.bufferViews[1]->byteOffset, 3u * 64u);

    // Matrices lie column-major, one after another.
    const auto matrices = writer_test::bytesAs<float>(reg.buffers[0]->data, 0, 48);
    EXPECT_EQ(matrices[13], -1.0f);
    EXPECT_EQ(matrices[16 + 13], -2.0f);
    // Element 13 (column 3, row 1) holds the y translation: -1 for the first matrix, -2 for the
    // second; element 47 is the third matrix's last entry, 1.
    EXPECT_EQ(matrices[32 + 15], 1.0f);
}

TEST(AddSkin, JointsPointToTheirNodesAndSkin) {
    ObjectRegister reg;
    reg.buildAll(skinnedScene(), true, false);
    const auto joints = reg.skins[0]->getJoints();
    ASSERT_EQ(joints.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Joint indexes are positions within their skin; each joint points back to its skin and
        // its node points back to it, and the first joint is the skeleton.
        EXPECT_EQ(joints[i]->index, i);
        EXPECT_EQ(joints[i]->skin.lock(), reg.skins[0]);
        EXPECT_EQ(joints[i]->getNode()->joint, joints[i]);
    }
    EXPECT_EQ(joints[2]->getNode(), reg.nodesByName.at("|hip|leg|foot"));
    EXPECT_EQ(reg.skins[0]->getSkeleton(), joints[0]);
}

TEST(AddSkin, WithoutInverseBindMatricesStillGetsAnAccessor) {
    ObjectRegister reg;
    auto joint = makeNode("j", "|j");
    reg.addNode(joint);
    auto skin = std::make_shared<ovo::Skin>();
    skin->joints.push_back(joint);
    // A skin with no inverse bind matrices still gets the accessor, with count 0 and a zero-length
    // view.
    auto written = reg.addSkin(skin);
    auto matrices = written->getAttribute("inverseBindMatrices");
    ASSERT_TRUE(matrices);
    EXPECT_EQ(matrices->count, 0u);
    EXPECT_EQ(matrices->bufferView->byteLength, 0u);
}

TEST(AddSkin, JointOutsideTheTreeIsAnError) {
    ObjectRegister reg;
    auto skin = std::make_shared<ovo::Skin>();
    skin->name = "lost";
    skin->joints.push_back(makeNode("j", "|never|added"));
    // The joint's node was never added to the register, so the skin cannot be written.
    EXPECT_THROW(reg.addSkin(skin), WriteError);
}

struct AnimationFixture {
    ObjectRegister reg;
    std::shared_ptr<ovo::Node> first = makeNode("first", "|first");
    std::shared_ptr<ovo::Node> second = makeNode("second", "|second");
    // Registers both nodes as indexes 0 and 1 so animations may target them.
    AnimationFixture() {
        reg.addNode(first);
        reg.addNode(second);
    }
};

TEST(AddAnimation, WithoutInstructionsAddsNothing) {
    AnimationFixture f;
    auto animation = std::make_shared<ovo::Animation>();
    animation->name = "Transform:none";
    // With no instructions nothing is written: no animation, accessor or view.
    f.reg.addAnimation(animation);
    EXPECT_TRUE(f.reg.animations.empty());
    EXPECT_TRUE(f.reg.accessors.empty());
    EXPECT_TRUE(f.reg.bufferViews.empty());
}

// translation (code 1) gives input and VEC3 output; the unknown path visibility still writes its
// SCALAR input but gets no output or sampler; rotation (code 3) gives input and VEC4 output, 5
// accessors in all. Sampler indexes skip the unknown path.
TEST(AddAnimation, UnknownPathKeepsItsInputButNoSampler) {
    AnimationFixture f;
    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->paths = {path("translation", 1, {"x", "y", "z"}), path("visibility", 0, {"x"}),
                          path("rotation", 3, {"x", "y", "z", "w"})};
    instruction->targets = {f.first};
    auto animation = std::make_shared<ovo::Animation>();
    animation->name = "Transform:first";
    animation->instructions = {instruction};
    f.reg.addAnimation(animation);

    ASSERT_EQ(f.reg.animations.size(), 1u);
    const auto& written = *f.reg.animations[0];
    ASSERT_EQ(f.reg.accessors.size(), 5u);
    const char* types[] = {"SCALAR", "VEC3", "SCALAR", "SCALAR", "VEC4"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.reg.accessors[i]->type, types[i]) << i;
        EXPECT_EQ(f.reg.accessors[i]->bufferView->target, -1) << i;
        EXPECT_FALSE(f.reg.accessors[i]->min.empty()) << i;
    }
    ASSERT_EQ(written.samplers.size(), 2u);
    EXPECT_EQ(written.samplers[0]->index, 0);
    EXPECT_EQ(written.samplers[0]->interpolation, "STEP");
    EXPECT_EQ(written.samplers[0]->input, f.reg.accessors[0]);
    EXPECT_EQ(written.samplers[0]->output, f.reg.accessors[1]);
    EXPECT_EQ(written.samplers[1]->index, 1);
    EXPECT_EQ(written.samplers[1]->path, "rotation");
    EXPECT_EQ(written.samplers[1]->getInterpolation(), "LINEAR");  // code 3
    EXPECT_EQ(written.samplers[1]->input, f.reg.accessors[3]);

    // Outputs interleave the component curves key by key.
    const auto& translation = f.reg.accessors[1];
    EXPECT_EQ(translation->count, 2u);
    EXPECT_EQ(writer_test::bytesAs<float>(f.reg.buffers[0]->data, translation->bufferView->byteOffset, 6),
              (std::vector<float>{1, 11, 21, 2, 12, 22}));
    EXPECT_EQ(translation->min, (std::vector<float>{1, 11, 21}));
    EXPECT_EQ(translation->max, (std::vector<float>{2, 12, 22}));
    EXPECT_EQ(f.reg.accessors[0]->max, std::vector<float>{0.5f});
}

TEST(AddAnimation, ChannelsPerTargetAndSamplerContinueAcrossInstructions) {
    AnimationFixture f;
    auto both = std::make_shared<ovo::AnimationInstruction>();
    // Each path gets one sampler however many targets it has; channels run target by target, then
    // path by path: (0,0), (0,1), (1,0), (1,1).
    both->paths = {path("translation", 0, {"x", "y", "z"}), path("scale", 2, {"x", "y", "z"})};
    both->targets = {f.first, f.second};
    auto weights = std::make_shared<ovo::AnimationInstruction>();
    weights->paths = {path("weights", 0, {"w"})};
    // The weights path becomes sampler 2 and a fifth channel for node 1.
    weights->targets = {f.second};
    auto untargeted = std::make_shared<ovo::AnimationInstruction>();
    // The untargeted rotation path still becomes sampler 3, numbered after the others, but gets no
    // channel.
    untargeted->paths = {path("rotation", 0, {"x", "y", "z", "w"})};

    auto animation = std::make_shared<ovo::Animation>();
    animation->name = "Skin:rig";
    animation->instructions = {both, weights, untargeted};
    f.reg.addAnimation(animation);

    const auto& written = *f.reg.animations.at(0);
    EXPECT_EQ(written.name, "Skin:rig");
    ASSERT_EQ(written.channels.size(), 5u);
    const struct {
        int node;
        int sampler;
    } expected[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(written.channels[i]->index, i);
        // Every channel carries the animation's name.
        EXPECT_EQ(written.channels[i]->name, "Skin:rig");
        EXPECT_EQ(written.channels[i]->node->index, expected[i].node) << i;
        EXPECT_EQ(written.channels[i]->sampler->index, expected[i].sampler) << i;
    }
    ASSERT_EQ(written.samplers.size(), 4u);
    // Interpolation code 2 on the scale path gives CUBICSPLINE.
    EXPECT_EQ(written.samplers[1]->interpolation, "CUBICSPLINE");
    EXPECT_EQ(written.samplers[2]->path, "weights");
    // A single component gives a SCALAR output.
    EXPECT_EQ(written.samplers[2]->output->type, "SCALAR");
    EXPECT_EQ(written.samplers[3]->index, 3);  // kept though no channel uses it
}

TEST(AddAnimation, MissingOrShortCurvesAreErrors) {
    const struct {
        const char* name;
        std::function<void(ovo::AnimationPath&)> damage;
    } rows[] = {
        {"no key times", [](ovo::AnimationPath& p) { p.curves.erase("k"); }},
        {"no z curve", [](ovo::AnimationPath& p) { p.curves.erase("z"); }},
        {"fewer y than x values", [](ovo::AnimationPath& p) { p.curves["y"]->values.pop_back(); }},
    };
    for (const auto& row : rows) {
        // A fresh fixture per row keeps the rows from sharing register state.
        AnimationFixture f;
        auto p = path("translation", 0, {"x", "y", "z"});
        // Removing the key times, removing a component's curve, or making one component shorter
        // than another must each throw WriteError.
        row.damage(*p);
        auto instruction = std::make_shared<ovo::AnimationInstruction>();
        instruction->paths = {p};
        instruction->targets = {f.first};
        auto animation = std::make_shared<ovo::Animation>();
        animation->instructions = {instruction};
        EXPECT_THROW(f.reg.addAnimation(animation), WriteError) << row.name;
    }
}

TEST(AddAnimation, TargetOutsideTheTreeIsAnError) {
    AnimationFixture f;
    auto instruction = std::make_shared<ovo::AnimationInstruction>();
    instruction->paths = {path("scale", 0, {"x", "y", "z"})};
    // The ghost node is never registered, so the animation's target cannot be resolved.
    instruction->targets = {makeNode("ghost", "|ghost")};
    auto animation = std::make_shared<ovo::Animation>();
    animation->instructions = {instruction};
    EXPECT_THROW(f.reg.addAnimation(animation), WriteError);
}

TEST(GetTextureSampler, SharedByEqualSettingsAndNumberedOnFirstUse) {
    ObjectRegister reg;
    // Builds a texture from wrap and filter codes; separate objects with equal codes must share
    // one sampler.
    auto texture = [](int wrapU, int wrapV, int minFilter, int magFilter) {
        auto t = std::make_shared<ovo::Texture>();
        t->wrapU = wrapU;
        t->wrapV = wrapV;
        t->minFilter = minFilter;
        t->magFilter = magFilter;
        return t;
    };
    const struct {
        std::shared_ptr<ovo::Texture> texture;
        int index, minFilter, magFilter, wrapS, wrapT;
    } rows[] = {
        {texture(0, 0, 0, 0), 0, 9728, 9728, 10497, 10497},
        {texture(0, 0, 0, 0), 0, 9728, 9728, 10497, 10497},
        {texture(1, 0, 0, 0), 1, 9728, 9728, 33071, 10497},
        {texture(2, 7, 1, 5), 2, 9729, 9729, 33648, 33071},
        {texture(1, 0, 0, 0), 1, 9728, 9728, 33071, 10497},
    };
    for (const auto& row : rows) {
        auto sampler = reg.getTextureSampler(row.texture);
        EXPECT_EQ(sampler->index, row.index);
        EXPECT_EQ(sampler->minFilter, row.minFilter);
        EXPECT_EQ(sampler->magFilter, row.magFilter);
        EXPECT_EQ(sampler->wrapS, row.wrapS);
        EXPECT_EQ(sampler->wrapT, row.wrapT);
    }
    EXPECT_EQ(reg.samplers.size(), 3u);
}

TEST(BuildAll, MeshesFollowTheOutputMode) {
    const struct {
        bool writePlain, dracoDeclared;
        size_t meshes;
        bool compressed;
    } rows[] = {{true, false, 1, false}, {false, true, 1, true}, {true, true, 1, false}, {false, false, 0, false}};
    for (const auto& row : rows) {
        auto root = makeNode("root", "");
        auto node = makeNode("n", "|n");
        node->setMesh(makeTriangleMesh("nShape", 2, true));
        root->addChild(node);
        ObjectRegister reg;
        reg.buildAll(root, row.writePlain, row.dracoDeclared);
        ASSERT_EQ(reg.meshes.size(), row.meshes);
        if (row.meshes) {
            EXPECT_EQ(reg.meshes[0]->getBufferView("draco") != nullptr, row.compressed);
        }
    }
}

}  // namespace
}  // namespace ovo::gltf
