#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/bound.h"
#include "model/transform.h"

namespace ovo {

class Mesh;
class Material;
class Animation;
class Skin;

// One node of the exported hierarchy. A node owns its children and has no link
// to its parent.
class Node {
public:
    Node();
    // Ends the subtree it alone holds node by node, without a stack frame per level.
    ~Node();
    Node(const Node&) = default;
    Node& operator=(const Node&) = default;

    void setName(const std::string& value);
    const std::string& getName() const;

    // Also fills sourcePath the first time a non-empty path is given.
    void setPath(const std::string& value);
    const std::string& getPath() const;

    void setSourcePath(const std::string& value);
    const std::string& getSourcePath() const;

    void addChild(const std::shared_ptr<Node>& child);
    void clearChildren();
    std::vector<std::shared_ptr<Node>>& getChildren() { return children; }
    const std::vector<std::shared_ptr<Node>>& getChildren() const { return children; }

    std::shared_ptr<Transform>& getTransform() { return transform; }
    const std::shared_ptr<Transform>& getTransform() const { return transform; }

    void setBound(const std::shared_ptr<Bound>& value);
    std::shared_ptr<Bound>& getBound() { return bound; }
    const std::shared_ptr<Bound>& getBound() const { return bound; }

    void setMesh(const std::shared_ptr<Mesh>& value);
    std::shared_ptr<Mesh>& getMesh() { return mesh; }
    const std::shared_ptr<Mesh>& getMesh() const { return mesh; }

    void addMaterial(const std::shared_ptr<Material>& material);
    std::vector<std::shared_ptr<Material>>& getMaterials() { return materials; }
    const std::vector<std::shared_ptr<Material>>& getMaterials() const { return materials; }

    void addAnimation(const std::shared_ptr<Animation>& animation);
    std::vector<std::shared_ptr<Animation>>& getAnimations() { return animations; }
    const std::vector<std::shared_ptr<Animation>>& getAnimations() const { return animations; }

    void addSkin(const std::shared_ptr<Skin>& skin);
    std::vector<std::shared_ptr<Skin>>& getSkins() { return skins; }
    const std::vector<std::shared_ptr<Skin>>& getSkins() const { return skins; }

    void setVisibility(bool visible);
    bool isVisible() const;

    std::string name;
    std::string path;        // full "|"-separated path; the writer's unique key of the node
    std::string sourcePath;  // first non-empty path, or the path of the node this one was split from
    std::vector<std::shared_ptr<Node>> children;
    std::shared_ptr<Transform> transform;  // never null
    std::shared_ptr<Bound> bound;
    std::shared_ptr<Mesh> mesh;
    std::vector<std::shared_ptr<Material>> materials;
    std::vector<std::shared_ptr<Animation>> animations;  // scene root only
    std::vector<std::shared_ptr<Skin>> skins;            // scene root only
    std::map<std::string, int> properties;               // "Visiblity": 1 visible, 0 hidden; absent = visible
};

// The property key is spelled this way in every file and peer that reads it.
inline constexpr const char* kVisibilityKey = "Visiblity";

}  // namespace ovo
