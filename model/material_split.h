#pragma once

#include <memory>
#include <vector>

#include "model/node.h"

namespace ovo {

// One node per material slot that has faces, each with a part mesh holding
// that slot's faces (material id 0) and whole copies of the source's vertex
// data, named and pathed source + "_" + k (k = 1, 2, ... over the parts made).
// A node with exactly one slot is returned itself; with no slot the list is
// empty. The source node and its mesh are not changed.
std::vector<std::shared_ptr<Node>> splitByMaterial(const std::shared_ptr<Node>& node);

}  // namespace ovo
