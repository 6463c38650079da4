#include <algorithm>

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

int findHumanoidBoneNode(const std::vector<std::string>& candidateNames, const std::string& bone) {
    const auto& table = humanoidBonePatterns();
    const auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.bone == bone; });
    if (row == table.end()) return -1;
    // Node order decides, not pattern order: the first node that matches any pattern wins.
    for (std::size_t i = 0; i < candidateNames.size(); ++i) {
        const std::string& candidate = candidateNames[i];
        if (!passesSideTest(bone, candidate)) continue;
        for (const auto& pattern : row->patterns) {
            if (patternMatches(bone, pattern, candidate)) return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace ovo::gltf
