#include "maya/joint_skin_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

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
    // Its own stack of pending nodes with their parents' matrices: no stack frame per level.
    std::vector<std::pair<const ovo::Node*, glm::mat4>> pending{{node.get(), parent}};
    while (!pending.empty()) {
        const auto [at, above] = pending.back();
        pending.pop_back();
        const glm::mat4 global = above * at->getTransform()->getMatrix();
        out[at] = global;
        const auto& children = at->getChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(child->get(), global);
    }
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

// Joint trees that the skin cluster of one mesh spans together, as places in the root-joint list.
// Only trees whose root lies in no other root's subtree take part: a nested root's nodes already
// belong to the tree around it. A group's trees come in the order the meshes' influence lists
// first reach them, so the mesh's first influence, through which the writer finds the mesh's skin,
// usually opens the skin. The group's skin takes the place of the last of its trees in the
// root-joint list, which keeps it after every skin nested in one of them.
struct JointTreeGroup {
    std::vector<size_t> trees;
    size_t emitAt = 0;
};

std::vector<JointTreeGroup> groupJointTrees(const std::vector<NodePtr>& rootJoints, const NodeList& skinnedNodes,
                                            const std::unordered_map<std::string_view, NodePtr>& nodeByPath)
{
    // The outermost root joint above every node of the joint trees.
    std::map<const ovo::Node*, size_t> treeOfNode;
    std::vector<NodeList> subtrees(rootJoints.size());
    for (size_t r = 0; r < rootJoints.size(); ++r) ovo::collectNodesPreOrder(subtrees[r], rootJoints[r]);
    std::set<const ovo::Node*> belowARoot;
    for (const NodeList& subtree : subtrees)
        for (size_t i = 1; i < subtree.size(); ++i) belowARoot.insert(subtree[i].get());
    std::vector<bool> outermost(rootJoints.size());
    for (size_t r = 0; r < rootJoints.size(); ++r) outermost[r] = belowARoot.count(rootJoints[r].get()) == 0;
    for (size_t r = 0; r < rootJoints.size(); ++r)
        if (outermost[r])
            for (const NodePtr& node : subtrees[r]) treeOfNode[node.get()] = r;

    // Trees joined by a mesh, merged transitively; firstReached ranks the trees.
    std::vector<size_t> parent(rootJoints.size());
    for (size_t r = 0; r < parent.size(); ++r) parent[r] = r;
    auto top = [&](size_t r) {
        while (parent[r] != r) r = parent[r] = parent[parent[r]];
        return r;
    };
    std::vector<size_t> firstReached(rootJoints.size(), rootJoints.size());
    size_t reached = 0;
    for (const NodePtr& node : skinnedNodes) {
        size_t first = rootJoints.size();
        for (const std::string& name : node->getMesh()->skinWeight->jointNames) {
            const auto found = nodeByPath.find(name);
            if (found == nodeByPath.end()) continue;
            const auto tree = treeOfNode.find(found->second.get());
            if (tree == treeOfNode.end()) continue;
            if (firstReached[tree->second] == rootJoints.size()) firstReached[tree->second] = reached++;
            if (first == rootJoints.size()) first = tree->second;
            else parent[top(tree->second)] = top(first);
        }
    }

    std::map<size_t, JointTreeGroup> byTop;
    for (size_t r = 0; r < rootJoints.size(); ++r) {
        if (!outermost[r]) continue;
        JointTreeGroup& group = byTop[top(r)];
        group.trees.push_back(r);
        group.emitAt = r;
    }
    std::vector<JointTreeGroup> groups;
    for (auto& entry : byTop) {
        JointTreeGroup& group = entry.second;
        if (group.trees.size() < 2) continue;
        std::stable_sort(group.trees.begin(), group.trees.end(),
                         [&](size_t a, size_t b) { return firstReached[a] < firstReached[b]; });
        groups.push_back(std::move(group));
    }
    return groups;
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

NodeList firstNodeOfEachPath(const NodeList& nodes)
{
    // Keyed by views of the nodes' own paths: a copy of every path would cost as much again as
    // the paths of a deep hierarchy, which grow with the square of its depth.
    std::unordered_map<std::string_view, size_t> byPath;
    byPath.reserve(nodes.size());
    NodeList result;
    for (const NodePtr& node : nodes) {
        const auto [found, added] = byPath.emplace(node->getPath(), result.size());
        if (added) result.push_back(node);
        else if (!result[found->second]->getMesh() && node->getMesh()) result[found->second] = node;
    }
    return result;
}

NodeList uniqueNodesByPath(const NodeList& nodes)
{
    NodeList result = firstNodeOfEachPath(nodes);
    std::sort(result.begin(), result.end(),
              [](const NodePtr& a, const NodePtr& b) { return a->getPath() < b->getPath(); });
    return result;
}

std::vector<std::shared_ptr<ovo::Skin>> createSkins(const std::shared_ptr<ovo::Node>& root)
{
    NodeList transformNodes;
    collectTransformNodes(transformNodes, root);
    // Keyed by views of the nodes' and the skin weights' own paths, which outlive the maps: copies
    // would cost as much again as the paths of a deep hierarchy.
    std::unordered_map<std::string_view, NodePtr> nodeByPath;
    for (const NodePtr& node : transformNodes) nodeByPath[node->getPath()] = node;

    NodeList skinnedNodes;
    collectSkinnedNodes(skinnedNodes, root);
    std::unordered_map<std::string_view, SkinWeightList> jointUsers;
    std::unordered_map<std::string_view, glm::mat4> jointBindMatrix;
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

    const std::vector<NodePtr> rootJoints = findRootJoints(jointNodes);
    const std::vector<JointTreeGroup> groups = groupJointTrees(rootJoints, skinnedNodes, nodeByPath);

    std::vector<const JointTreeGroup*> groupOfTree(rootJoints.size(), nullptr);
    for (const JointTreeGroup& group : groups)
        for (const size_t tree : group.trees) groupOfTree[tree] = &group;

    std::vector<std::shared_ptr<ovo::Skin>> skins;
    for (size_t r = 0; r < rootJoints.size(); ++r) {
        // Trees that share a mesh make one skin together, in the place of the last of them.
        const JointTreeGroup* group = groupOfTree[r];
        if (group && group->emitAt != r) continue;

        auto skin = std::make_shared<ovo::Skin>();
        if (group) {
            for (const size_t tree : group->trees) ovo::collectNodesPreOrder(skin->joints, rootJoints[tree]);
        } else {
            ovo::collectNodesPreOrder(skin->joints, rootJoints[r]);
        }
        std::set<const ovo::SkinWeight*> users;
        for (const NodePtr& joint : skin->joints) {
            const std::string& path = joint->getPath();
            const auto bind = jointBindMatrix.find(path);
            skin->inverseBindMatrices.push_back(bind != jointBindMatrix.end()
                                                    ? bind->second
                                                    : nonInfluenceInverseBindMatrix(globals, joint.get()));
            const auto found = jointUsers.find(path);
            if (found == jointUsers.end()) continue;
            for (const auto& skinWeight : found->second)
                if (users.insert(skinWeight.get()).second) skin->skinWeights.push_back(skinWeight);
        }
        skin->name = skin->joints.front()->getName();
        skins.push_back(skin);
    }
    return skins;
}

namespace {

// The nodes of the subtree that pass the test, appended in pre-order or post-order; the walks keep
// their own stack, so a hierarchy of any depth needs no stack frame per level.
template <typename Test>
void collectWhere(NodeList& out, const std::shared_ptr<ovo::Node>& node, bool postOrder, Test passes)
{
    NodeList all;
    if (postOrder) ovo::collectNodesPostOrder(all, node);
    else ovo::collectNodesPreOrder(all, node);
    for (NodePtr& each : all)
        if (passes(*each)) out.push_back(std::move(each));
}

bool hasFullPath(const ovo::Node& node)
{
    const std::string& path = node.getPath();
    return !path.empty() && path[0] == '|';
}

}  // namespace

void collectMeshNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    collectWhere(out, node, true, [](const ovo::Node& n) { return n.getMesh() != nullptr; });
}

void collectSkinnedNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    collectWhere(out, node, false, [](const ovo::Node& n) {
        return n.getTransform() && n.getMesh() && n.getMesh()->skinWeight;
    });
}

void collectTransformNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    collectWhere(out, node, false, [](const ovo::Node& n) { return n.getTransform() && hasFullPath(n); });
}

void collectMorphNodes(NodeList& out, const std::shared_ptr<ovo::Node>& node)
{
    collectWhere(out, node, false, [](const ovo::Node& n) {
        return n.getTransform() && n.getMesh() && n.getMesh()->morphTargets && hasFullPath(n);
    });
}
