#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/node.h"

namespace ovo {

// One node per material slot that has faces, each with a part mesh holding
// that slot's faces (material id 0) and whole copies of the source's vertex
// data, named and pathed source + "_" + k (k = 1, 2, ... over the parts made).
// A node with exactly one slot is returned itself; with no slot the list is
// empty. The source node and its mesh are not changed.
//
// isPathTaken, when given, tells which paths other nodes of the scene hold: a
// number k whose path source + "_" + k is taken is passed over, so that a part
// never takes the place of another node (|box beside a real |box_1 gives the
// parts |box_2 and |box_3).
using PathTakenTest = std::function<bool(const std::string& path)>;
std::vector<std::shared_ptr<Node>> splitByMaterial(const std::shared_ptr<Node>& node,
                                                   const PathTakenTest& isPathTaken = nullptr);

}  // namespace ovo
