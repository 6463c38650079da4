/*
 * Implements the hierarchy node: plain accessors over its fields, visibility kept as an integer
 * property, and a destructor that ends deep child chains in a loop.
 */
#include "model/node.h"

namespace ovo {

Node::Node() : transform(std::make_shared<Transform>()) {}

Node::~Node() {
    // Moving the children out first leaves this node's vector empty, so the member destruction
    // after the body has nothing left to recurse into.
    std::vector<std::shared_ptr<Node>> pending = std::move(children);
    while (!pending.empty()) {
        std::shared_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        // A child others hold too lives on with its subtree; one held here alone is ended now,
        // its children taken over first so that its own end reaches no further.
        if (node.use_count() != 1) continue;
        // The grandchildren leave node before node drops out of scope, so its own destructor
        // starts with an empty list; a chain of 10000 single-child nodes takes 10000 loop turns,
        // not 10000 nested destructor calls.
        for (auto& child : node->children) pending.push_back(std::move(child));
        node->children.clear();
    }
}

void Node::setName(const std::string& value) { name = value; }
const std::string& Node::getName() const { return name; }

void Node::setPath(const std::string& value) {
    path = value;
    // sourcePath is filled only while empty, so later paths leave the first one, or one given
    // through setSourcePath, in place.
    if (sourcePath.empty()) sourcePath = value;
}
const std::string& Node::getPath() const { return path; }

void Node::setSourcePath(const std::string& value) { sourcePath = value; }
const std::string& Node::getSourcePath() const { return sourcePath; }

void Node::addChild(const std::shared_ptr<Node>& child) { children.push_back(child); }
void Node::clearChildren() { children.clear(); }

void Node::setBound(const std::shared_ptr<Bound>& value) { bound = value; }
void Node::setMesh(const std::shared_ptr<Mesh>& value) { mesh = value; }

void Node::addMaterial(const std::shared_ptr<Material>& material) { materials.push_back(material); }
void Node::addAnimation(const std::shared_ptr<Animation>& animation) { animations.push_back(animation); }
void Node::addSkin(const std::shared_ptr<Skin>& skin) { skins.push_back(skin); }

void Node::setVisibility(bool visible) { properties[kVisibilityKey] = visible ? 1 : 0; }
bool Node::isVisible() const {
    auto it = properties.find(kVisibilityKey);
    // A missing key reads as visible, and so does any nonzero stored value.
    return it == properties.end() || it->second != 0;
}

}  // namespace ovo
