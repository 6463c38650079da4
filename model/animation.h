#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ovo {

class Node;

// One stream of floats.
class AnimationCurve {
public:
    int interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
    std::vector<float> values;
};

// One animated property: "translation", "rotation", "scale" or "weights".
// Curves: "k" key times in seconds; "x", "y", "z" (and "w" for rotation) one
// stream per component; for "weights" only "w", key-major.
class AnimationPath {
public:
    // Inserts, or replaces the curve stored under that name.
    void setCurve(const std::string& curveName, const std::shared_ptr<AnimationCurve>& curve);

    std::string name;
    std::map<std::string, std::shared_ptr<AnimationCurve>> curves;
};

// The properties animated on a set of nodes.
class AnimationInstruction {
public:
    std::vector<std::shared_ptr<AnimationPath>> paths;
    std::vector<std::shared_ptr<Node>> targets;
};

class Animation {
public:
    std::string name;  // "Skin:", "Transform:" or "Morph:" followed by a name
    std::vector<std::shared_ptr<AnimationInstruction>> instructions;
};

}  // namespace ovo
