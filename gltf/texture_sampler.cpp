/*
 * Turns a texture's filter flags and wrap modes into glTF sampler codes and returns one shared
 * sampler for each distinct set of four codes, creating it on first use, so samplers never holds
 * two alike and each sampler's index is its position in samplers.
 */
#include "gltf/object_register.h"
#include "model/material.h"

namespace ovo::gltf {

namespace {

// Only modes 0 and 2 get codes of their own; every other value, out-of-range ones included,
// clamps, and sampler matching compares these codes, so such modes share a sampler.
int wrapCode(int wrapMode) {
    switch (wrapMode) {
        case 0: return 10497;  // REPEAT
        case 2: return 33648;  // MIRRORED_REPEAT
        default: return 33071;  // CLAMP_TO_EDGE
    }
}

int filterCode(int filterFlag) { return filterFlag != 0 ? 9729 : 9728; }  // LINEAR : NEAREST

}  // namespace

std::shared_ptr<TextureSampler> ObjectRegister::getTextureSampler(const std::shared_ptr<ovo::Texture>& texture) {
    const int minFilter = filterCode(texture->minFilter);
    const int magFilter = filterCode(texture->magFilter);
    const int wrapS = wrapCode(texture->wrapU);
    const int wrapT = wrapCode(texture->wrapV);
    for (const auto& sampler : samplers) {
        if (sampler->minFilter == minFilter && sampler->magFilter == magFilter && sampler->wrapS == wrapS &&
            sampler->wrapT == wrapT) {
            return sampler;
        }
    }
    auto sampler = std::make_shared<TextureSampler>();
    sampler->index = static_cast<int>(samplers.size());
    sampler->minFilter = minFilter;
    sampler->magFilter = magFilter;
    sampler->wrapS = wrapS;
    sampler->wrapT = wrapT;
    samplers.push_back(sampler);
    return sampler;
}

}  // namespace ovo::gltf
