#pragma once

#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <maya/MObject.h>

#include "model/animation.h"

// The animation records of one property, from samples taken at the times given (seconds).
std::shared_ptr<ovo::AnimationPath> makeVectorPath(const std::string& name, const std::vector<double>& times,
                                                   const std::vector<glm::dvec3>& samples);

// Rotation samples; an interpolated path keeps its neighbouring quaternions in one hemisphere,
// a stepped one is left as sampled.
std::shared_ptr<ovo::AnimationPath> makeRotationPath(const std::vector<double>& times,
                                                     const std::vector<glm::dquat>& samples, bool interpolated);

std::shared_ptr<ovo::AnimationCurve> makeCurve(std::vector<float> values);

std::vector<float> asFloats(const std::vector<double>& values);

// A path whose curves all hold from key to key is written with stepped interpolation: its
// samples are the key values, and a stepped sampler holds each until the next. A path that mixes
// held and interpolated curves stays linear.
void stepPathIfHeld(ovo::AnimationPath& path, const std::vector<MObject>& curves);
