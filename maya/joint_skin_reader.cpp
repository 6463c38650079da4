// Placeholder until the joint and skin reader lands: no joint chains and no skins, so every
// export is of unskinned meshes. The node collectors and the merge by path are complete.
#include "maya/joint_skin_reader.h"

#include <map>
#include <string>

#include "model/mesh.h"
#include "model/node.h"
#include "model/skin.h"

NodeList createJointNodes(const NodeList&) { return NodeList(); }

NodeList uniqueNodesByPath(const NodeList& nodes)
{
    std::map<std::string, std::shared_ptr<ovo::Node>> byPath;
    for (const auto& node : nodes) {
        auto found = byPath.find(node->getPath());
        if (found == byPath.end()) byPath.emplace(node->getPath(), node);
        else if (!found->second->getMesh() && node->getMesh()) found->second = node;
    }
    NodeList result;
    for (const auto& entry : byPath) result.push_back(entry.second);
    return result;
}

std::vector<std::shared_ptr<ovo::Skin>> createSkins(const std::shared_ptr<ovo::Node>&)
{
    return std::vector<std::shared_ptr<ovo::Skin>>();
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
