#pragma once

// Skin weights written and read as one ordered map per vertex (influence path -> weight), the
// plainest form for a test to state and compare them in.

#include <map>
#include <string>
#include <vector>

#include "model/vertex_weights.h"

namespace tarnwick_test {

using WeightMap = std::map<std::string, float>;

inline ovo::VertexWeights weightsFromMaps(const std::vector<WeightMap>& maps) {
    ovo::VertexWeights::Builder builder(maps.size());
    for (std::size_t v = 0; v < maps.size(); ++v)
        for (const auto& [name, weight] : maps[v]) builder.set(v, name, weight);
    return builder.build();
}

inline ovo::VertexWeights weightsFromMaps(std::size_t count, const WeightMap& each) {
    return weightsFromMaps(std::vector<WeightMap>(count, each));
}

inline WeightMap weightMap(const ovo::VertexWeights& weights, std::size_t vertex) {
    WeightMap map;
    for (const auto& entry : weights[vertex]) map.emplace(weights.nameOf(entry), entry.weight);
    return map;
}

inline std::vector<WeightMap> weightMaps(const ovo::VertexWeights& weights) {
    std::vector<WeightMap> maps;
    maps.reserve(weights.size());
    for (std::size_t v = 0; v < weights.size(); ++v) maps.push_back(weightMap(weights, v));
    return maps;
}

}  // namespace tarnwick_test
