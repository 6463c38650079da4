// VRM joint normalisation of a skin that holds several joint trees one after another (a mesh
// weighted to the body's skeleton and to a hair chain beside it): every joint's inverse bind
// matrix is the inverse of that joint's own scene-space matrix, tree by tree.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "model/node.h"
#include "model/skeleton.h"
#include "model/skin.h"

namespace {

std::shared_ptr<ovo::Node> joint(const std::string& name, const glm::mat4& local, const std::shared_ptr<ovo::Node>& parent)
{
    auto node = std::make_shared<ovo::Node>();
    node->setName(name);
    node->getTransform()->setMatrix(local);
    parent->addChild(node);
    return node;
}

glm::mat4 translation(float x, float y, float z) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z)); }

TEST(NormalizeJointTransforms, SkinOfSeveralTreesGetsEachJointsOwnInverse)
{
    auto root = std::make_shared<ovo::Node>();
    auto hips = joint("Hips", translation(0, 90, 0), root);
    auto spine = joint("Spine", glm::rotate(translation(0, 10, 0), 0.5f, glm::vec3(0, 0, 1)), hips);
    auto group = joint("HairGroup", translation(0, 150, 5), root);
    auto hairRoot = joint("HairRoot", translation(1, 0, 0), group);
    auto hair1 = joint("Hair1", translation(0, 5, 0), hairRoot);
    auto skin = std::make_shared<ovo::Skin>();
    skin->joints = {hips, spine, hairRoot, hair1};
    skin->inverseBindMatrices.assign(4, glm::mat4(1.0f));
    root->addSkin(skin);

    EXPECT_TRUE(ovo::normalizeJointTransforms(root));
    const glm::vec3 expected[] = {{0, 90, 0}, {0, 100, 0}, {1, 150, 5}, {1, 155, 5}};
    ASSERT_EQ(skin->inverseBindMatrices.size(), 4u);
    for (size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(skin->joints[j]->getName());
        const glm::mat4 want = translation(-expected[j].x, -expected[j].y, -expected[j].z);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(skin->inverseBindMatrices[j][c][r], want[c][r], 1e-4f);
    }
}

}  // namespace
