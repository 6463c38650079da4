// How createSkins groups the joints of an assembled tree into skins when one mesh's cluster uses
// joints of several separate joint trees: those trees make one skin, so that every joint the mesh
// uses is in the skin it is bound to; rigs of one tree per mesh keep a skin per root joint.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "maya/joint_skin_reader.h"
#include "mesh_test_scene.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/skin.h"
#include "model/transform.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;

struct SkinRow {
    std::string name;
    std::vector<std::string> joints;  // skin joint paths, in order
};

struct GroupingCase {
    const char* name;
    std::vector<std::string> nodes;                // paths, each after its parent; siblings in this order
    std::vector<std::vector<std::string>> meshes;  // each skinned mesh's influence paths, in cluster order
    std::vector<SkinRow> skins;                    // the skins createSkins must give, in order
};

const GroupingCase kCases[] = {
    {"a hair chain at the top of the scene beside the body's skeleton",
     {"|Hips", "|Hips|Spine", "|Hips|Leg", "|HairRoot", "|HairRoot|Hair1"},
     {{"|Hips", "|Hips|Spine", "|HairRoot|Hair1"}, {"|HairRoot|Hair1"}},
     {{"Hips", {"|Hips", "|Hips|Spine", "|Hips|Leg", "|HairRoot|Hair1"}}}},
    {"two skeletons whose common parent joint is no influence",
     {"|Rig", "|Rig|A", "|Rig|A|HandA", "|Rig|B", "|Rig|B|HandB"},
     {{"|Rig|B", "|Rig|A|HandA"}},
     {{"B", {"|Rig|B", "|Rig|B|HandB", "|Rig|A|HandA"}}}},
    {"trees joined through several meshes, in the order the meshes reach them",
     {"|X", "|Y", "|Z"},
     {{"|Y", "|X"}, {"|Z", "|X"}},
     {{"Y", {"|Y", "|X", "|Z"}}}},
    {"a skin nested in a tree stays before the skin that joins that tree with another",
     {"|Hips", "|Hips|Rig", "|Hips|Rig|Arm", "|Hair"},
     {{"|Hair", "|Hips", "|Hips|Rig|Arm"}, {"|Hips|Rig|Arm"}},
     {{"Arm", {"|Hips|Rig|Arm"}}, {"Hair", {"|Hair", "|Hips", "|Hips|Rig", "|Hips|Rig|Arm"}}}},
    {"characters on skeletons of their own keep a skin each",
     {"|HipsA", "|HipsA|SpineA", "|HipsB", "|HipsB|SpineB"},
     {{"|HipsA", "|HipsA|SpineA"}, {"|HipsB|SpineB"}},
     {{"SpineB", {"|HipsB|SpineB"}}, {"HipsA", {"|HipsA", "|HipsA|SpineA"}}}},
};

NodePtr makeNode(const std::string& path, const glm::vec3& t)
{
    auto n = std::make_shared<ovo::Node>();
    n->setPath(path);
    n->setName(path.substr(path.rfind('|') + 1));
    n->getTransform()->setTRS(t, glm::quat(1, 0, 0, 0), glm::vec3(1.0f));
    return n;
}

glm::mat4 bindMatrixOf(const std::string& path)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -static_cast<float>(path.size()), 0.0f));
}

TEST(SkinGrouping, MeshUsingSeveralJointTreesGetsOneSkinHoldingThemAll)
{
    for (const GroupingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        NodePtr root = mesh_test::sceneRoot();
        std::map<std::string, NodePtr> byPath;
        for (const std::string& path : c.nodes) {
            const std::string parent = path.substr(0, path.rfind('|'));
            NodePtr n = makeNode(path, glm::vec3(0.0f, 1.0f, 0.0f));
            (parent.empty() ? root : byPath.at(parent))->addChild(n);
            byPath[path] = n;
        }
        std::vector<std::shared_ptr<ovo::SkinWeight>> skinWeights;
        for (size_t m = 0; m < c.meshes.size(); ++m) {
            auto skinWeight = std::make_shared<ovo::SkinWeight>();
            skinWeight->jointNames = c.meshes[m];
            for (const std::string& path : c.meshes[m]) skinWeight->bindMatrices.push_back(bindMatrixOf(path));
            NodePtr meshNode = makeNode("|mesh" + std::to_string(m), glm::vec3(0.0f));
            auto mesh = std::make_shared<ovo::Mesh>();
            mesh->skinWeight = skinWeight;
            meshNode->setMesh(mesh);
            root->addChild(meshNode);
            skinWeights.push_back(skinWeight);
        }

        const auto skins = createSkins(root);
        ASSERT_EQ(skins.size(), c.skins.size());
        for (size_t s = 0; s < skins.size(); ++s) {
            SCOPED_TRACE(c.skins[s].name);
            EXPECT_EQ(skins[s]->name, c.skins[s].name);
            std::vector<std::string> paths;
            for (const NodePtr& joint : skins[s]->joints) paths.push_back(joint->getPath());
            EXPECT_EQ(paths, c.skins[s].joints);
            ASSERT_EQ(skins[s]->inverseBindMatrices.size(), paths.size());
            for (size_t j = 0; j < paths.size(); ++j) {
                bool influence = false;
                for (const auto& mesh : c.meshes)
                    influence = influence || std::find(mesh.begin(), mesh.end(), paths[j]) != mesh.end();
                if (influence) {
                    EXPECT_EQ(skins[s]->inverseBindMatrices[j], bindMatrixOf(paths[j])) << paths[j];
                }
            }
        }
        // Every mesh is a user of the skin that holds its first joint last, as the writer binds it,
        // and that skin holds every joint the mesh uses.
        for (size_t m = 0; m < c.meshes.size(); ++m) {
            std::shared_ptr<ovo::Skin> bound;
            for (const auto& skin : skins)
                for (const NodePtr& joint : skin->joints)
                    if (joint->getPath() == c.meshes[m].front()) bound = skin;
            ASSERT_TRUE(bound) << "mesh " << m;
            EXPECT_NE(std::find(bound->skinWeights.begin(), bound->skinWeights.end(), skinWeights[m]),
                      bound->skinWeights.end())
                << "mesh " << m;
            for (const std::string& path : c.meshes[m]) {
                bool held = false;
                for (const NodePtr& joint : bound->joints) held = held || joint->getPath() == path;
                EXPECT_TRUE(held) << "mesh " << m << " joint " << path;
            }
        }
    }
}

}  // namespace
