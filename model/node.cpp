#include "model/node.h"

namespace ovo {

Node::Node() : transform(std::make_shared<Transform>()) {}

void Node::setName(const std::string& value) { name = value; }
std::string Node::getName() const { return name; }

void Node::setPath(const std::string& value) {
    path = value;
    if (sourcePath.empty()) sourcePath = value;
}
std::string Node::getPath() const { return path; }

void Node::setSourcePath(const std::string& value) { sourcePath = value; }
std::string Node::getSourcePath() const { return sourcePath; }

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
    return it == properties.end() || it->second != 0;
}

}  // namespace ovo
