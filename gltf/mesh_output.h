#pragma once

#include <utility>
#include <vector>

namespace ovo::gltf {

// One skin influence of a vertex: (joint index, weight).
using Influence = std::pair<int, float>;

// Sorts the influences in place, greatest weight first; equal weights come out in no
// particular order. A weight that is not a number sorts after every other.
void sortInfluencesByWeight(std::vector<Influence>::iterator first, std::vector<Influence>::iterator last);

}  // namespace ovo::gltf
