#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace ovo {

class Node;
class SkinWeight;

// One skeleton of the export.
class Skin {
public:
    std::string name;  // root joint node name
    std::vector<std::shared_ptr<SkinWeight>> skinWeights;  // the skin weights that use its joints
    // Every node of the root joint's subtree in pre-order, root joint first; a skin made for a
    // mesh that uses several joint trees holds each tree's nodes so, one tree after another.
    std::vector<std::shared_ptr<Node>> joints;
    // One per joints entry; all zero for a node that is no influence.
    std::vector<glm::mat4> inverseBindMatrices;
};

}  // namespace ovo
