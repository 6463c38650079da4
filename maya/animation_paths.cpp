/*
 * Turns sampled property values into animation paths: one key-time curve "k" plus one float curve
 * per vector or quaternion component, all indexed alike, so the i-th entry of each curve belongs
 * to the i-th time. Doubles are narrowed to float. Every curve starts with interpolation 0, and
 * stepPathIfHeld switches a whole path to the stepped code when holdFromKeyToKey reports that the
 * host curves hold.
 */
#include "maya/animation_paths.h"

#include "maya/transform_channels.h"
#include "model/rotation_keys.h"

namespace {

// Written for every curve of a path whose host curves hold; makeCurve's 0 is the interpolated
// default.
constexpr int kStepInterpolation = 1;

}  // namespace

std::shared_ptr<ovo::AnimationCurve> makeCurve(std::vector<float> values)
{
    auto curve = std::make_shared<ovo::AnimationCurve>();
    curve->interpolation = 0;
    curve->values = std::move(values);
    return curve;
}

std::vector<float> asFloats(const std::vector<double>& values)
{
    return std::vector<float>(values.begin(), values.end());
}

std::shared_ptr<ovo::AnimationPath> makeVectorPath(const std::string& name, const std::vector<double>& times,
                                                   const std::vector<glm::dvec3>& samples)
{
    std::vector<float> x, y, z;
    // The components are split into parallel arrays whose order matches the times given.
    for (const glm::dvec3& v : samples) {
        x.push_back(static_cast<float>(v.x));
        y.push_back(static_cast<float>(v.y));
        z.push_back(static_cast<float>(v.z));
    }
    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = name;
    path->setCurve("k", makeCurve(asFloats(times)));
    path->setCurve("x", makeCurve(std::move(x)));
    path->setCurve("y", makeCurve(std::move(y)));
    path->setCurve("z", makeCurve(std::move(z)));
    return path;
}

std::shared_ptr<ovo::AnimationPath> makeRotationPath(const std::vector<double>& times,
                                                     const std::vector<glm::dquat>& samples, bool interpolated)
{
    std::vector<glm::quat> rotations;
    for (const glm::dquat& q : samples)
        rotations.push_back(glm::quat(static_cast<float>(q.w), static_cast<float>(q.x), static_cast<float>(q.y),
                                      static_cast<float>(q.z)));
    // keepInOneHemisphere works on whole quaternions, so it runs before they are split into
    // component curves; stepped samples keep their sampled signs.
    if (interpolated) ovo::keepInOneHemisphere(rotations);
    std::vector<float> x, y, z, w;
    for (const glm::quat& q : rotations) {
        x.push_back(q.x);
        y.push_back(q.y);
        z.push_back(q.z);
        w.push_back(q.w);
    }
    auto path = std::make_shared<ovo::AnimationPath>();
    path->name = "rotation";
    path->setCurve("k", makeCurve(asFloats(times)));
    path->setCurve("x", makeCurve(std::move(x)));
    path->setCurve("y", makeCurve(std::move(y)));
    path->setCurve("z", makeCurve(std::move(z)));
    path->setCurve("w", makeCurve(std::move(w)));
    return path;
}

void stepPathIfHeld(ovo::AnimationPath& path, const std::vector<MObject>& curves)
{
    if (!holdFromKeyToKey(curves)) return;
    // Null curve entries are skipped; every other curve of the path, including "k", gets the
    // stepped code.
    for (auto& entry : path.curves)
        if (entry.second) entry.second->interpolation = kStepInterpolation;
}
