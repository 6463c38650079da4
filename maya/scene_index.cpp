#include "maya/scene_index.h"

#include <cerrno>
#include <cfloat>
#include <cmath>

#include <glm/glm.hpp>

#include "model/bound.h"
#include "model/node.h"
#include "model/node_tree.h"
#include "platform/staged_file.h"

namespace {

// Coordinates that are not finite are clamped to the largest float so that the file stays JSON
// (the empty box of a node with nothing below it spans an infinite diagonal).
double jsonNumber(float value)
{
    if (std::isnan(value)) return 0.0;
    if (std::isinf(value)) return value > 0 ? FLT_MAX : -FLT_MAX;
    return static_cast<double>(value);
}

picojson::value vectorValue(const glm::vec3& v)
{
    picojson::array a;
    a.emplace_back(jsonNumber(v.x));
    a.emplace_back(jsonNumber(v.y));
    a.emplace_back(jsonNumber(v.z));
    return picojson::value(a);
}

}  // namespace

void makeNodeIndex(picojson::value& entry, const std::shared_ptr<ovo::Node>& node)
{
    if (!entry.is<picojson::object>()) entry = picojson::value(picojson::object());

    picojson::array children;
    for (const std::shared_ptr<ovo::Node>& child : node->getChildren()) {
        picojson::value childEntry{picojson::object()};
        makeNodeIndex(childEntry, child);
        children.push_back(childEntry);
    }

    // A node that no step gave a box (an ancestor or a joint) is described by the box of its
    // subtree, the empty box when nothing below it has one.
    const std::shared_ptr<ovo::Bound> bound = node->getBound() ? node->getBound() : ovo::computeNodeBound(node);
    const glm::vec3 min = bound->getMin();
    const glm::vec3 max = bound->getMax();

    picojson::object& object = entry.get<picojson::object>();
    object["name"] = picojson::value(node->getName());
    object["path"] = picojson::value(node->getPath());
    object["min"] = vectorValue(min);
    object["max"] = vectorValue(max);
    if (!children.empty()) {
        const float dx = max.x - min.x;
        const float dy = max.y - min.y;
        const float dz = max.z - min.z;
        const float radius = std::sqrt((dy * dy + dx * dx) + dz * dz);
        object["childradius"] = picojson::value(jsonNumber(radius));
        object["children"] = picojson::value(children);
    }
}

picojson::value makeSceneIndex(const std::vector<std::shared_ptr<ovo::Node>>& nodes)
{
    picojson::object index;
    index["scene"] = picojson::value(0.0);
    picojson::array scenes;
    for (const std::shared_ptr<ovo::Node>& node : nodes) {
        picojson::value entry{picojson::object()};
        makeNodeIndex(entry, node);
        scenes.push_back(entry);
    }
    index["scenes"] = picojson::value(scenes);
    return picojson::value(index);
}

bool writeSceneIndex(const std::string& path, const picojson::value& index)
{
    const std::string text = index.serialize(true);
    ovo::platform::StagedFile staged(path);
    if (staged.write(text.data(), text.size()) && staged.commit(true)) return true;
    errno = staged.errorNumber() != 0 ? staged.errorNumber() : EIO;
    return false;
}
