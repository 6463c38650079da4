#pragma once

#include <memory>
#include <string>
#include <vector>

#include <picojson.h>

namespace ovo {
class Node;
}

// Describe one node and, nested, its children: name, path, bounding box and, when it has
// children, their entries and the length of its box diagonal.
void makeNodeIndex(picojson::value& entry, const std::shared_ptr<ovo::Node>& node);

// The index of the per-mesh mode: "scene" 0 and one entry per node of the list, in list order.
picojson::value makeSceneIndex(const std::vector<std::shared_ptr<ovo::Node>>& nodes);

// Write the index pretty-printed, under a temporary name moved into place once it is whole (a
// link at the path is replaced, never written through); false when the file could not be
// written, with errno telling why.
bool writeSceneIndex(const std::string& path, const picojson::value& index);
