#include "maya/joint_skin_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <maya/MDagPath.h>

#include "maya/mesh_reader.h"
#include "model/mesh.h"
#include "model/node.h"
#include "model/node_tree.h"
#include "model/skin.h"
#include "model/transform.h"

namespace {

using NodePtr = std::shared_ptr<ovo::Node>;
using SkinWeightList = std::vector<std::shared_ptr<ovo::SkinWeight>>;

// Scene-space matrix of every node of the tree below the root.
void collectGlobalMatrices(std::map<const ovo::Node*, glm::mat4>& out, const NodePtr& node, const glm::mat4& parent)
{
    const glm::mat4 global = parent * node->getTransform()->getMatrix();
    out[node.get()] = global;
    for (const NodePtr& child : node->getChildren()) collectGlobalMatrices(out, child, global);
}

bool isAffineAndFinite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

// A node of a skin that influences no vertex still needs an inverse bind matrix that readers
// accept as a transform: the inverse of where the node stands now, or the identity when that
// has no inverse. Which one it is changes nothing on screen, since no vertex follows the node.
glm::mat4 nonInfluenceInverseBindMatrix(const std::map<const ovo::Node*, glm::mat4>& globals, const ovo::Node* node)
{
    const auto found = globals.find(node);
    if (found == globals.end() || glm::determinant(found->second) == 0.0f) return glm::mat4(1.0f);
    const glm::mat4 inverse = glm::inverse(found->second);
    return isAffineAndFinite(inverse) ? inverse : glm::mat4(1.0f);
}

// The root joints: influence nodes whose parent node is no influence, ordered so that a skin
// nested inside another (a joint below a plain transform below a joint) comes before the skin
// that holds it. The writer gives every node the joint slot of the last skin that lists it, so
// the outer skin, which holds all of the inner one's nodes, must be the last.
std::vector<NodePtr> findRootJoints(const std::set<NodePtr>& jointNodes)
{
    std::set<const ovo::Node*> children;
    for (const NodePtr& joint : jointNodes)
        for (const NodePtr& child : joint->getChildren()) children.insert(child.get());
    std::vector<NodePtr> roots;
    for (const NodePtr& joint : jointNodes)
        if (children.count(joint.get()) == 0) roots.push_back(joint);
    std::sort(roots.begin(), roots.end(),
              [](const NodePtr& a, const NodePtr& b) { return a->getPath() > b->getPath(); });
    return roots;
}

}  // namespace

NodeList createJointNodes(const NodeList& nodes)
{
    NodeList meshNodes;
    for (const NodePtr& node : nodes) collectMeshNodes(meshNodes, node);

    std::vector<std::string> jointPaths;
    for (const NodePtr& node : meshNodes) {
        const auto& skinWeight = node->getMesh()->skinWeight;
        if (skinWeight) jointPaths.insert(jointPaths.end(), skinWeight->jointNames.begin(), skinWeight->jointNames.end());
    }
    std::sort(jointPaths.begin(), jointPaths.end());
    jointPaths.erase(std::unique(jointPaths.begin(), jointPaths.end()), jointPaths.end());

    NodeList result;
    for (const std::string& jointPath : jointPaths) {
        const NodeList chain = createNodeChain(getDagPathsOfPrefixes(jointPath));
        result.insert(result.end(), chain.begin(), chain.end());
    }
    return result;
}

NodeList uniqueNodesByPath(const NodeList& nodes)
{
    std::map<std::string, NodePtr> byPath;
    for (const NodePtr& node : nodes) {
        auto found = byPath.find(node->getPath());
        if (found == byPath.end()) byPath.emplace(node->getPath(), node);
        else if (!found->second->getMesh() && node->getMesh()) found->second = node;
    }
    NodeList result;
    for (const auto& entry : byPath) result.push_back(entry.second);
    return result;
}

std::vector<std::shared_ptr<ovo::Skin>> createSkins(const std::shared_ptr<ovo::Node>& root)
{
    NodeList transformNodes;
    collectTransformNodes(transformNodes, root);
    std::map<std::string, NodePtr> nodeByPath;
    for (const NodePtr& node : transformNodes) nodeByPath[node->getPath()] = node;

    NodeList skinnedNodes;
    collectSkinnedNodes(skinnedNodes, root);
    std::map<std::string, SkinWeightList> jointUsers;
    std::map<std::string, glm::mat4> jointBindMatrix;
    for (const NodePtr& node : skinnedNodes) {
        const auto& skinWeight = node->getMesh()->skinWeight;
        for (size_t j = 0; j < skinWeight->jointNames.size(); ++j) {
            const std::string& name = skinWeight->jointNames[j];
            jointUsers[name].push_back(skinWeight);
            if (j < skinWeight->bindMatrices.size()) jointBindMatrix[name] = skinWeight->bindMatrices[j];
        }
    }

    std::set<NodePtr> jointNodes;
    for (const auto& entry : jointUsers) {
        const auto found = nodeByPath.find(entry.first);
        if (found != nodeByPath.end()) jointNodes.insert(found->second);
    }

    std::map<const ovo::Node*, glm::mat4> globals;
    if (!jointNodes.empty()) collectGlobalMatrices(globals, root, glm::mat4(1.0f));

    std::vector<std::shared_ptr<ovo::Skin>> skins;
    for (const NodePtr& rootJoint : findRootJoints(jointNodes)) {
        auto skin = std::make_shared<ovo::Skin>();
        ovo::collectNodesPreOrder(skin->joints, rootJoint);
        std::set<const ovo::SkinWeight*> users;
        for (const NodePtr& joint : skin->joints) {
            const std::string path = joint->getPath();
            const auto bind = jointBindMatrix.find(path);
            skin->inverseBindMatrices.push_back(bind != jointBindMatrix.end()
                                                    ? bind->second
                                                    : nonInfluenceInverseBindMatrix(globals, joint.get()));
            const auto found = jointUsers.find(path);
            if (found == jointUsers.end()) continue;
            for (const auto& skinWeight : found->second)
                if (users.insert(skinWeight.get()).second) skin->skinWeights.push_back(skinWeight);
        }
        skin->name = rootJoint->getName();
        skins.push_back(skin);
    }
    return skins;
}

void collectMeshNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    for (const auto& child : node->getChildren()) collectMeshNodes(out, child);
    if (node->getMesh()) out.push_back(node);
}

void collectSkinnedNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    if (node->getTransform() && node->getMesh() && node->getMesh()->skinWeight) out.push_back(node);
    for (const auto& child : node->getChildren()) collectSkinnedNodes(out, child);
}

void collectTransformNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    const std::string path = node->getPath();
    if (node->getTransform() && !path.empty() && path[0] == '|') out.push_back(node);
    for (const auto& child : node->getChildren()) collectTransformNodes(out, child);
}

void collectMorphNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    const std::string path = node->getPath();
    if (node->getTransform() && node->getMesh() && node->getMesh()->morphTargets && !path.empty() && path[0] == '|')
        out.push_back(node);
    for (const auto& child : node->getChildren()) collectMorphNodes(out, child);
}
