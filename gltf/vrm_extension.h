// The "VRM" extension that turns a finished glTF document into a VRM avatar: meta data and
// licence terms from the settings, the humanoid bones found by node name, first-person and
// look-at settings, blend-shape groups and per-material properties.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <picojson.h>

namespace ovo {
class Node;
class Options;
}  // namespace ovo

namespace ovo::gltf {

// One humanoid bone with the lower-case name fragments that identify its node, tried in order.
struct HumanoidBonePatterns {
    std::string bone;
    std::vector<std::string> patterns;
};

// The 55 humanoid bones in the order they are matched and written.
const std::vector<HumanoidBonePatterns>& humanoidBonePatterns();
const std::vector<std::string>& humanoidBoneNames();

// A bone whose name contains "left" (or "right") only takes a node whose name holds one of these.
inline const std::array<const char*, 2> leftSideMarkers = {"left", "_l"};
inline const std::array<const char*, 2> rightSideMarkers = {"right", "_r"};

// The blend-shape groups every avatar gets, each empty and with preset "unknown".
inline const std::array<const char*, 6> blendShapeGroupNames = {"Neutral", "A", "I", "U", "E", "O"};

// Adds "VRM" to the document's root "extensions" (replacing an earlier "VRM" entry); returns
// false, leaving the document unchanged, only when the document is not a JSON object. Parts of
// the document that are missing or of the wrong kind read as empty. Humanoid bones are looked
// for only among the joints of the document's skins (nodes without a mesh); when required bones
// are not found, one "Warning: " line on the standard error stream names them. Throws WriteError when a
// material colour is not a finite number, as the rest of the document writer does.
bool buildVrmExtension(picojson::value& document, const std::shared_ptr<ovo::Node>& root,
                       const std::shared_ptr<ovo::Options>& options);

// The position of the first candidate (a lower-cased node name) that names the bone; -1 when
// none does or the bone is not in the table.
int findHumanoidBoneNode(const std::vector<std::string>& candidateNames, const std::string& bone);

// Each humanoid bone with the bone it hangs below in a humanoid skeleton ("" for "hips"), parents
// before their children.
const std::vector<std::pair<std::string, std::string>>& humanoidBoneParents();

// The bones without which readers refuse a VRM humanoid.
const std::vector<std::string>& requiredHumanoidBones();

// The node of every bone of the table (-1 for none): the first candidate that names it, unless
// that node does not lie below the node of the nearest mapped bone above it; then the first
// candidate that names it and does lie there, or none. parents holds each node's parent node
// index (-1 at the top), by node index.
std::map<std::string, int> mapHumanoidBones(const std::vector<std::string>& candidateNames,
                                            const std::vector<int>& parents);

// [r, g, b, a] as JSON numbers.
picojson::value makeColorArray(float r, float g, float b, float a);

}  // namespace ovo::gltf
