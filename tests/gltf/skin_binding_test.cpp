// Which skin a skinned mesh is bound to and what its JOINTS_0 and WEIGHTS_0 hold: every joint
// index counts inside that skin and names the joint the weight came from; a vertex without any
// weight is carried wholly by the mesh's first influence; a skin of several joint trees names
// the joints' nearest common ancestor as its skeleton.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "model/skin.h"
#include "vertex_weight_maps.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::bytesAs;
using writer_test::makeNode;
using writer_test::makeTriangleMesh;

// |rig > |rig|A > |rig|A|a1 and |rig > |rig|B > |rig|B|b1, and a mesh |m beside the rig.
struct TwoTrees {
    std::shared_ptr<ovo::Node> root = makeNode("scene", "");
    std::shared_ptr<ovo::Node> rig = makeNode("rig", "|rig");
    std::shared_ptr<ovo::Node> a = makeNode("A", "|rig|A");
    std::shared_ptr<ovo::Node> a1 = makeNode("a1", "|rig|A|a1");
    std::shared_ptr<ovo::Node> b = makeNode("B", "|rig|B");
    std::shared_ptr<ovo::Node> b1 = makeNode("b1", "|rig|B|b1");
    std::shared_ptr<ovo::Node> meshNode = makeNode("m", "|m");
    ObjectRegister reg;

    TwoTrees()
    {
        root->addChild(rig);
        rig->addChild(a);
        a->addChild(a1);
        rig->addChild(b);
        b->addChild(b1);
        root->addChild(meshNode);
    }
    void addSkin(const std::string& name, const std::vector<std::shared_ptr<ovo::Node>>& joints)
    {
        auto skin = std::make_shared<ovo::Skin>();
        skin->name = name;
        skin->joints = joints;
        skin->inverseBindMatrices.assign(joints.size(), glm::mat4(1.0f));
        root->addSkin(skin);
    }
    std::shared_ptr<Node> writerNodeOf(const std::shared_ptr<ovo::Node>& node) { return reg.nodesByName.at(node->getPath()); }
    std::vector<uint16_t> joints() const { return values<uint16_t>("JOINTS_0"); }
    std::vector<float> weights() const { return values<float>("WEIGHTS_0"); }
    template <typename T>
    std::vector<T> values(const char* attribute) const
    {
        const auto accessor = reg.nodesByName.at("|m")->mesh->getAttribute(attribute);
        if (!accessor) return {};
        return bytesAs<T>(reg.buffers.at(0)->data, accessor->bufferView->byteOffset,
                          accessor->bufferView->byteLength / sizeof(T));
    }
};

std::shared_ptr<ovo::Mesh> meshWeighted(const std::vector<std::string>& jointNames,
                                        const std::vector<std::map<std::string, float>>& vertexWeights)
{
    auto mesh = makeTriangleMesh("mShape", 1, false);
    auto skinWeight = std::make_shared<ovo::SkinWeight>();
    skinWeight->jointNames = jointNames;
    skinWeight->vertexWeights = tarnwick_test::weightsFromMaps(vertexWeights);
    mesh->skinWeight = skinWeight;
    return mesh;
}

TEST(SkinBinding, JointIndicesCountInsideTheSkinThatHoldsEveryJointOfTheMesh)
{
    TwoTrees t;
    // The skin of both trees comes first, so each joint's last skin is that of its own tree:
    // the mesh's first joint leads to a skin without B, and the skin of both is taken instead.
    t.addSkin("both", {t.a, t.a1, t.b, t.b1});
    t.addSkin("treeA", {t.a, t.a1});
    t.addSkin("treeB", {t.b, t.b1});
    t.meshNode->setMesh(meshWeighted({"|rig|A", "|rig|B|b1"}, {{{"|rig|A", 1.0f}},
                                                                 {{"|rig|A", 0.25f}, {"|rig|B|b1", 0.75f}},
                                                                 {{"|rig|B|b1", 1.0f}, {"|rig|A|a1", 0.0f}}}));
    t.reg.buildAll(t.root, true, false);

    EXPECT_EQ(t.reg.nodesByName.at("|m")->skin, t.reg.skins.at(0));
    // The zero weight on a1 leaves its slot to joint 0, as every unused slot.
    EXPECT_EQ(t.joints(), (std::vector<uint16_t>{0, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(t.weights(), (std::vector<float>{1, 0, 0, 0, 0.75f, 0.25f, 0, 0, 1, 0, 0, 0}));

    // The skin of one tree is rooted at its first joint; that of both at the rig above them.
    EXPECT_EQ(t.reg.skins.at(0)->commonRoot.lock(), t.writerNodeOf(t.rig));
    EXPECT_FALSE(t.reg.skins.at(1)->commonRoot.lock());
    EXPECT_FALSE(t.reg.skins.at(2)->commonRoot.lock());
}

TEST(SkinBinding, MeshWhoseJointsNoSkinHoldsTogetherIsAWriteError)
{
    TwoTrees t;
    t.addSkin("treeA", {t.a, t.a1});
    t.addSkin("treeB", {t.b, t.b1});
    t.meshNode->setMesh(meshWeighted({"|rig|A", "|rig|B"}, {{{"|rig|A", 0.5f}, {"|rig|B", 0.5f}}, {}, {}}));
    try {
        t.reg.buildAll(t.root, true, false);
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_STREQ(e.what(), "Mesh \"mShape\" uses joints of several skins: \"|rig|B\" is not in skin \"treeA\".");
    }
}

TEST(SkinBinding, VertexWithoutWeightIsCarriedWhollyByTheFirstInfluence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::map<std::string, float> weights;
    } rows[] = {
        {"no influence", {}},
        {"only zero weights", {{"|rig|A", 0.0f}, {"|rig|A|a1", 0.0f}, {"|rig|B", 0.0f}}},
        {"only a path outside the skins", {{"|elsewhere", 1.0f}}},
        {"weights that add up to almost nothing", {{"|rig|A", 1e-20f}, {"|rig|B|b1", 1e-20f}}},
        {"a weight that is not a number", {{"|rig|A|a1", nan}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TwoTrees t;
        t.addSkin("both", {t.a, t.a1, t.b, t.b1});
        // The first influence, B, is joint 2 of the skin; the other vertices are weighted as usual.
        t.meshNode->setMesh(meshWeighted({"|rig|B", "|rig|A", "|rig|A|a1", "|rig|B|b1"},
                                         {row.weights, {{"|rig|A|a1", 2.0f}}, {{"|rig|B|b1", 0.5f}}}));
        t.reg.buildAll(t.root, true, false);
        EXPECT_EQ(t.joints(), (std::vector<uint16_t>{2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));
        EXPECT_EQ(t.weights(), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    }
}

}  // namespace
}  // namespace ovo::gltf
