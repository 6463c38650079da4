/*
 * Turns one scene animation into a glTF animation in the object register. Each path of an
 * instruction becomes a sampler: its "k" curve gives the key times, and the component curves named
 * by the path, interleaved, give the output values. Each target of the instruction then gets one
 * channel per kept sampler. Every accessor goes through createAccessor, so accessor indices follow
 * the order of these calls. A missing curve, a short curve or an unknown target throws WriteError,
 * which buildGltfJson turns into an error message and a false result.
 */
#include "gltf/accessor_creation.h"
#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "model/animation.h"
#include "model/node.h"

namespace ovo::gltf {

namespace {

// Any code other than 1 or 2, including 0 and negative codes, is written as LINEAR.
std::string interpolationName(int code) {
    switch (code) {
        case 1: return "STEP";
        case 2: return "CUBICSPLINE";
        default: return "LINEAR";
    }
}

std::string describePath(const ovo::Animation& animation, const ovo::AnimationPath& path) {
    return "path \"" + path.name + "\" of animation \"" + animation.name + "\"";
}

// A name missing from the map and a name mapped to a null curve both throw, with a message naming
// the path and its animation.
const ovo::AnimationCurve& requireCurve(const ovo::Animation& animation, const ovo::AnimationPath& path,
                                        const char* curveName) {
    auto it = path.curves.find(curveName);
    if (it == path.curves.end() || !it->second) {
        throw WriteError("The " + describePath(animation, path) + " has no curve \"" + curveName + "\".");
    }
    return *it->second;
}

// Interleaves one element per value of the first curve: (c0[i], c1[i], ...).
std::vector<float> interleave(const ovo::Animation& animation, const ovo::AnimationPath& path,
                              std::initializer_list<const char*> curveNames) {
    std::vector<const std::vector<float>*> streams;
    for (const char* curveName : curveNames) streams.push_back(&requireCurve(animation, path, curveName).values);
    // The first curve sets the element count; later curves may be longer and their extra values
    // are dropped, but a shorter one throws. For x, y, z of 3, 5 and 3 values the result is 9
    // floats, with y's last two left out.
    const size_t count = streams.front()->size();
    for (size_t c = 1; c < streams.size(); ++c) {
        if (streams[c]->size() < count) {
            throw WriteError("The " + describePath(animation, path) + " has fewer \"" + *(curveNames.begin() + c) +
                             "\" values than \"" + *curveNames.begin() + "\" values.");
        }
    }
    std::vector<float> values;
    values.reserve(count * streams.size());
    for (size_t i = 0; i < count; ++i) {
        for (const auto* stream : streams) values.push_back((*stream)[i]);
    }
    return values;
}

std::shared_ptr<Accessor> addKeyAccessor(ObjectRegister& reg, const std::vector<float>& values, const char* type,
                                         int components) {
    // Key data never goes to Draco here, and it gets no buffer-view target.
    auto accessor = createAccessor(reg, values, AccessorLayout{type, kComponentFloat, components, kTargetNone}, false);
    setMinMax(*accessor, values, components);
    return accessor;
}

// The output accessor of a path, or empty for a path name outside the four glTF animates.
std::shared_ptr<Accessor> addOutputAccessor(ObjectRegister& reg, const ovo::Animation& animation,
                                            const ovo::AnimationPath& path) {
    if (path.name == "translation" || path.name == "scale") {
        return addKeyAccessor(reg, interleave(animation, path, {"x", "y", "z"}), "VEC3", 3);
    }
    if (path.name == "rotation") {
        return addKeyAccessor(reg, interleave(animation, path, {"x", "y", "z", "w"}), "VEC4", 4);
    }
    if (path.name == "weights") {
        // Morph weights are read from one curve named "w" and written as scalars, one per key.
        return addKeyAccessor(reg, requireCurve(animation, path, "w").values, "SCALAR", 1);
    }
    return nullptr;
}

}  // namespace

void ObjectRegister::addAnimation(const std::shared_ptr<ovo::Animation>& sceneAnimation) {
    // A null animation or one without instructions adds nothing to the register, not even an empty
    // animation.
    if (!sceneAnimation || sceneAnimation->instructions.empty()) return;
    const ovo::Animation& source = *sceneAnimation;

    auto animation = std::make_shared<Animation>();
    animation->name = source.name;
    int samplerNumber = 0;
    int channelNumber = 0;

    for (const auto& instruction : source.instructions) {
        if (!instruction) continue;
        std::vector<std::shared_ptr<AnimationSampler>> kept;
        for (const auto& path : instruction->paths) {
            if (!path) continue;
            const ovo::AnimationCurve& keys = requireCurve(source, *path, "k");
            auto sampler = std::make_shared<AnimationSampler>();
            sampler->name = source.name;
            // Only samplers with an output raise the count, and they are appended to the animation
            // in the same order, so each sampler's index equals its place in the animation's
            // sampler list, which buildAnimation relies on.
            sampler->index = samplerNumber;
            sampler->path = path->name;
            sampler->interpolation = interpolationName(keys.interpolation);
            sampler->input = addKeyAccessor(*this, keys.values, "SCALAR", 1);
            sampler->output = addOutputAccessor(*this, source, *path);
            if (sampler->output) {
                kept.push_back(sampler);
                ++samplerNumber;
            }
        }

        std::vector<std::shared_ptr<AnimationChannel>> channels;
        // Every target gets a channel for every kept sampler of this instruction, numbered across
        // the whole animation; two targets and three samplers give six channels, all of the first
        // target before the second.
        for (const auto& target : instruction->targets) {
            // A null target is looked up by an empty path and throws unless a node has an empty
            // unique name.
            const std::string targetPath = target ? target->getPath() : std::string();
            auto it = nodesByName.find(targetPath);
            if (it == nodesByName.end()) {
                throw WriteError("Target \"" + targetPath + "\" of animation \"" + source.name +
                                 "\" is not in the exported node tree.");
            }
            for (const auto& sampler : kept) {
                auto channel = std::make_shared<AnimationChannel>(source.name, channelNumber++);
                channel->node = it->second;
                channel->sampler = sampler;
                channels.push_back(channel);
            }
        }
        animation->channels.insert(animation->channels.end(), channels.begin(), channels.end());
        animation->samplers.insert(animation->samplers.end(), kept.begin(), kept.end());
    }

    // The animation joins the register only here, so a throw above leaves no entry for it in the
    // animations list.
    animations.push_back(animation);
}

}  // namespace ovo::gltf
