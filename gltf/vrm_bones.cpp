#include <algorithm>
#include <map>
#include <utility>

#include "gltf/vrm_extension.h"

namespace ovo::gltf {
namespace {

bool contains(const std::string& text, const char* fragment) { return text.find(fragment) != std::string::npos; }

template <std::size_t N>
bool containsAny(const std::string& text, const std::array<const char*, N>& fragments) {
    return std::any_of(fragments.begin(), fragments.end(), [&](const char* f) { return contains(text, f); });
}

bool passesSideTest(const std::string& bone, const std::string& candidate) {
    if (contains(bone, "left")) return containsAny(candidate, leftSideMarkers);
    if (contains(bone, "right")) return containsAny(candidate, rightSideMarkers);
    return true;
}

// "spine" is a fragment of the chest's and upper chest's usual names (Spine1, Spine2).
bool patternMatches(const std::string& bone, const std::string& pattern, const std::string& candidate) {
    if (candidate.find(pattern) == std::string::npos) return false;
    return !(bone == "spine" && (contains(candidate, "spine1") || contains(candidate, "spine2")));
}

}  // namespace

const std::vector<HumanoidBonePatterns>& humanoidBonePatterns() {
    static const std::vector<HumanoidBonePatterns> table = {
        {"hips", {"hip", "pelvis"}},
        {"leftUpperLeg", {"upperleg", "upleg"}},
        {"rightUpperLeg", {"upperleg", "upleg"}},
        {"leftLowerLeg", {"lowerleg", "leftleg"}},
        {"rightLowerLeg", {"lowerleg", "rightleg"}},
        {"leftFoot", {"foot"}},
        {"rightFoot", {"foot"}},
        {"spine", {"spine"}},
        {"chest", {"chest", "spine1"}},
        {"neck", {"neck"}},
        {"head", {"head"}},
        {"leftShoulder", {"shoulder"}},
        {"rightShoulder", {"shoulder"}},
        {"leftUpperArm", {"upperarm", "leftarm"}},
        {"rightUpperArm", {"upperarm", "rightarm"}},
        {"leftLowerArm", {"lowerarm", "forearm"}},
        {"rightLowerArm", {"lowerarm", "forearm"}},
        {"leftHand", {"hand"}},
        {"rightHand", {"hand"}},
        {"leftToes", {"toe"}},
        {"rightToes", {"toe"}},
        {"leftEye", {"eye"}},
        {"rightEye", {"eye"}},
        {"jaw", {"jaw"}},
        {"leftThumbProximal", {"thumbproximal", "thumb1"}},
        {"leftThumbIntermediate", {"thumbintermediate", "thumb2"}},
        {"leftThumbDistal", {"thumbdistal", "thumb3"}},
        {"leftIndexProximal", {"indexproximal", "index1"}},
        {"leftIndexIntermediate", {"indexintermediate", "index2"}},
        {"leftIndexDistal", {"indexdistal", "index3"}},
        {"leftMiddleProximal", {"middleproximal", "middle1"}},
        {"leftMiddleIntermediate", {"middleintermediate", "middle2"}},
        {"leftMiddleDistal", {"middledistal", "middle3"}},
        {"leftRingProximal", {"ringproximal", "ring1"}},
        {"leftRingIntermediate", {"ringintermediate", "ring2"}},
        {"leftRingDistal", {"ringbdistal", "ring3"}},
        {"leftLittleProximal", {"littleproximal", "little1", "pinky1"}},
        {"leftLittleIntermediate", {"littleintermediate", "little2", "pinky2"}},
        {"leftLittleDistal", {"littledistal", "little3", "pinky3"}},
        {"rightThumbProximal", {"thumbproximal", "thumb1"}},
        {"rightThumbIntermediate", {"thumbintermediate", "thumb2"}},
        {"rightThumbDistal", {"thumbdistal", "thumb3"}},
        {"rightIndexProximal", {"indexproximal", "index1"}},
        {"rightIndexIntermediate", {"indexintermediate", "index2"}},
        {"rightIndexDistal", {"indexdistal", "index3"}},
        {"rightMiddleProximal", {"middleproximal", "middle1"}},
        {"rightMiddleIntermediate", {"middleintermediate", "middle2"}},
        {"rightMiddleDistal", {"middledistal", "middle3"}},
        {"rightRingProximal", {"ringproximal", "ring1"}},
        {"rightRingIntermediate", {"ringintermediate", "ring2"}},
        {"rightRingDistal", {"ringbdistal", "ring3"}},
        {"rightLittleProximal", {"littleproximal", "little1", "pinky1"}},
        {"rightLittleIntermediate", {"littleintermediate", "little2", "pinky2"}},
        {"rightLittleDistal", {"littledistal", "little3", "pinky3"}},
        {"upperChest", {"upperchest", "spine2"}},
    };
    return table;
}

const std::vector<std::string>& humanoidBoneNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& row : humanoidBonePatterns()) result.push_back(row.bone);
        return result;
    }();
    return names;
}

const std::vector<std::pair<std::string, std::string>>& humanoidBoneParents() {
    static const std::vector<std::pair<std::string, std::string>> parents = [] {
        std::vector<std::pair<std::string, std::string>> result = {
            {"hips", ""}, {"spine", "hips"}, {"chest", "spine"}, {"upperChest", "chest"}, {"neck", "upperChest"},
            {"head", "neck"}, {"leftEye", "head"}, {"rightEye", "head"}, {"jaw", "head"},
        };
        for (const char* side : {"left", "right"}) {
            const std::string s(side);
            const std::pair<const char*, const char*> limbs[] = {
                {"Shoulder", nullptr}, {"UpperArm", "Shoulder"}, {"LowerArm", "UpperArm"}, {"Hand", "LowerArm"},
                {"UpperLeg", nullptr}, {"LowerLeg", "UpperLeg"}, {"Foot", "LowerLeg"}, {"Toes", "Foot"},
            };
            for (const auto& [bone, parent] : limbs) {
                const std::string bodyParent = std::string(bone) == "Shoulder" ? "upperChest" : "hips";
                result.emplace_back(s + bone, parent ? s + parent : bodyParent);
            }
            for (const char* finger : {"Thumb", "Index", "Middle", "Ring", "Little"}) {
                result.emplace_back(s + finger + "Proximal", s + "Hand");
                result.emplace_back(s + finger + "Intermediate", s + finger + "Proximal");
                result.emplace_back(s + finger + "Distal", s + finger + "Intermediate");
            }
        }
        return result;
    }();
    return parents;
}

const std::vector<std::string>& requiredHumanoidBones() {
    static const std::vector<std::string> required = {
        "hips",         "spine",         "chest",        "neck",          "head",         "leftUpperArm",
        "leftLowerArm", "leftHand",      "rightUpperArm", "rightLowerArm", "rightHand",   "leftUpperLeg",
        "leftLowerLeg", "leftFoot",      "rightUpperLeg", "rightLowerLeg", "rightFoot",
    };
    return required;
}

namespace {

// The first candidate, in node order, that names the bone and that the filter accepts.
template <typename Filter>
int firstMatchingNode(const std::vector<std::string>& candidateNames, const std::string& bone, Filter accept) {
    const auto& table = humanoidBonePatterns();
    const auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.bone == bone; });
    if (row == table.end()) return -1;
    // Node order decides, not pattern order: the first node that matches any pattern wins.
    for (std::size_t i = 0; i < candidateNames.size(); ++i) {
        const std::string& candidate = candidateNames[i];
        if (!passesSideTest(bone, candidate)) continue;
        for (const auto& pattern : row->patterns) {
            if (patternMatches(bone, pattern, candidate) && accept(static_cast<int>(i))) return static_cast<int>(i);
        }
    }
    return -1;
}

// True when node lies strictly below ancestor. A malformed hierarchy (a loop) ends the walk.
bool isBelow(const std::vector<int>& parents, int node, int ancestor) {
    const int count = static_cast<int>(parents.size());
    if (node < 0 || node >= count) return false;
    int current = parents[static_cast<std::size_t>(node)];
    for (int steps = 0; current >= 0 && current < count && steps < count; ++steps) {
        if (current == ancestor) return true;
        current = parents[static_cast<std::size_t>(current)];
    }
    return false;
}

}  // namespace

int findHumanoidBoneNode(const std::vector<std::string>& candidateNames, const std::string& bone) {
    return firstMatchingNode(candidateNames, bone, [](int) { return true; });
}

std::map<std::string, int> mapHumanoidBones(const std::vector<std::string>& candidateNames,
                                            const std::vector<int>& parents) {
    std::map<std::string, int> nodes;
    for (const auto& bone : humanoidBoneNames()) nodes[bone] = findHumanoidBoneNode(candidateNames, bone);

    // Every other bone is checked against the hips, so a helper joint named like them (an IK
    // target beside the skeleton) would cost the whole humanoid: the hips take the first node of
    // their name with a spine or upper leg below it, when there is one.
    const int hips = firstMatchingNode(candidateNames, "hips", [&](int i) {
        for (const char* bone : {"spine", "leftUpperLeg", "rightUpperLeg"}) {
            if (firstMatchingNode(candidateNames, bone, [&](int j) { return isBelow(parents, j, i); }) >= 0) return true;
        }
        return false;
    });
    if (hips >= 0) nodes["hips"] = hips;

    // Parent bones come before their children in the parent table, so each bone is checked
    // against the final node of the bone above it. A bone whose node does not hang below that
    // node would bend the wrong part of the body: it takes the first node of its name that does,
    // or none. A rig whose bones all sit in order keeps every node the names gave it.
    std::map<std::string, std::string> parentOf(humanoidBoneParents().begin(), humanoidBoneParents().end());
    for (const auto& [bone, ignored] : humanoidBoneParents()) {
        int& node = nodes[bone];
        if (node < 0) continue;
        std::string above = parentOf[bone];
        while (!above.empty() && nodes[above] < 0) above = parentOf[above];
        if (above.empty()) continue;
        const int ancestor = nodes[above];
        if (isBelow(parents, node, ancestor)) continue;
        node = firstMatchingNode(candidateNames, bone, [&](int i) { return isBelow(parents, i, ancestor); });
    }
    return nodes;
}

}  // namespace ovo::gltf
