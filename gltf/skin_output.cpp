#include <algorithm>
#include <map>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "gltf/accessor_creation.h"
#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "model/node.h"
#include "model/skin.h"

namespace ovo::gltf {

namespace {

// The node itself and then its ancestors up to the top of the written tree.
std::vector<const Node*> ancestry(const std::map<const Node*, const Node*>& parents, const Node* node) {
    std::vector<const Node*> chain;
    for (; node; ) {
        chain.push_back(node);
        const auto up = parents.find(node);
        node = up != parents.end() ? up->second : nullptr;
    }
    return chain;
}

// The nearest node above (or at) every joint of the skin, when that is not its first joint; the
// joints of one tree have their root joint first, those of several trees only share an ancestor.
std::shared_ptr<Node> findCommonRoot(const std::vector<std::shared_ptr<Node>>& nodes, const Skin& skin) {
    if (skin.joints.size() < 2) return nullptr;
    const auto first = skin.joints.front()->getNode();
    if (!first) return nullptr;
    std::map<const Node*, const Node*> parents;
    for (const auto& node : nodes)
        for (const auto& child : node->children)
            if (child) parents[child.get()] = node.get();

    std::vector<std::vector<const Node*>> chains;
    bool firstIsAbove = true;
    for (const auto& joint : skin.joints) {
        const auto node = joint->getNode();
        if (!node) continue;
        chains.push_back(ancestry(parents, node.get()));
        const auto& chain = chains.back();
        if (std::find(chain.begin(), chain.end(), first.get()) == chain.end()) firstIsAbove = false;
    }
    if (firstIsAbove) return nullptr;

    // Walk the first joint's chain upwards to the first node that every chain passes.
    for (const Node* candidate : chains.front()) {
        const bool sharedByAll = std::all_of(chains.begin(), chains.end(), [&](const std::vector<const Node*>& chain) {
            return std::find(chain.begin(), chain.end(), candidate) != chain.end();
        });
        if (!sharedByAll) continue;
        for (const auto& node : nodes)
            if (node.get() == candidate) return node;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<Skin> ObjectRegister::addSkin(const std::shared_ptr<ovo::Skin>& sceneSkin) {
    auto skin = std::make_shared<Skin>();
    skin->name = sceneSkin->name;
    skin->index = static_cast<int>(skins.size());

    for (size_t i = 0; i < sceneSkin->joints.size(); ++i) {
        const auto& sceneJoint = sceneSkin->joints[i];
        const std::string path = sceneJoint ? sceneJoint->getPath() : std::string();
        auto it = nodesByName.find(path);
        if (it == nodesByName.end()) {
            // JOINTS_0 and the inverse bind matrices count joints by position, so a joint cannot be
            // dropped without corrupting the skin.
            throw WriteError("Joint \"" + path + "\" of skin \"" + sceneSkin->name +
                             "\" is not in the exported node tree.");
        }
        auto joint = std::make_shared<Joint>();
        joint->index = static_cast<int>(i);
        joint->node = it->second;
        joint->skin = skin;
        it->second->joint = joint;
        skin->joints.push_back(joint);
    }

    skin->commonRoot = findCommonRoot(nodes, *skin);

    std::vector<float> matrices;
    matrices.reserve(sceneSkin->inverseBindMatrices.size() * 16);
    for (const auto& m : sceneSkin->inverseBindMatrices) {
        const float* values = glm::value_ptr(m);
        matrices.insert(matrices.end(), values, values + 16);
    }
    skin->attributes["inverseBindMatrices"] =
        createAccessor(*this, matrices, AccessorLayout{"MAT4", kComponentFloat, 16, kTargetNone}, false);

    skins.push_back(skin);
    return skin;
}

}  // namespace ovo::gltf
