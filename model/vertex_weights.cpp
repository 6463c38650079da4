/*
 * Builds and edits the flat skin-weight table. The builder maps each influence name to an id in
 * first-seen order and queues (vertex, id, weight) triples. build() then swaps ids for
 * ascending-name ranks, groups the triples by vertex with a counting sort, and sorts each run by
 * name, keeping only the last entry of a repeated name. build() moves the names out and empties
 * the pending list, so it uses up the builder. resize and keepMarked edit the table in place,
 * keeping offsets_ one longer than the vertex count.
 */
#include "model/vertex_weights.h"

#include <algorithm>
#include <numeric>

namespace ovo {

std::uint32_t VertexWeights::Builder::idOf(const std::string& name) {
    // The guess is checked before the hash lookup: after names a, b, c, asking for b sets the
    // guess to 2, so a following c needs no lookup.
    std::uint32_t id = guess_;
    if (id >= names_.size() || names_[id] != name) {
        const auto found = ids_.find(name);
        if (found != ids_.end()) {
            id = found->second;
        } else {
            id = static_cast<std::uint32_t>(names_.size());
            names_.push_back(name);
            ids_.emplace(name, id);
        }
    }
    // After the last name the guess wraps to 0, so the next vertex's cycle of names starts again.
    guess_ = id + 1 < names_.size() ? id + 1 : 0;
    return id;
}

void VertexWeights::Builder::set(std::size_t vertex, const std::string& name, float weight) {
    if (vertex >= vertexCount_) return;
    pending_.push_back({vertex, idOf(name), weight});
}

VertexWeights VertexWeights::Builder::build() {
    VertexWeights result;

    // Names in ascending order; rank[id] is the place of the name first seen as id.
    std::vector<std::uint32_t> byName(names_.size());
    std::iota(byName.begin(), byName.end(), 0u);
    std::sort(byName.begin(), byName.end(),
              [&](std::uint32_t a, std::uint32_t b) { return names_[a] < names_[b]; });
    std::vector<std::uint32_t> rank(names_.size());
    result.names_.reserve(names_.size());
    for (std::uint32_t r = 0; r < byName.size(); ++r) {
        rank[byName[r]] = r;
        result.names_.push_back(std::move(names_[byName[r]]));
    }

    // Entries grouped by vertex, each vertex's in the order they were set (a stable counting
    // sort; the readers set the vertices in ascending order, which leaves it nothing to do).
    auto& offsets = result.offsets_;
    offsets.assign(vertexCount_ + 1, 0);
    // Counting at vertex + 1 lets the prefix sum give run starts: counts [0, 2, 0, 1] become
    // offsets [0, 2, 2, 3].
    for (const Pending& p : pending_) ++offsets[p.vertex + 1];
    for (std::size_t v = 1; v < offsets.size(); ++v) offsets[v] += offsets[v - 1];
    auto& entries = result.entries_;
    entries.resize(pending_.size());
    {
        // The starts are copied, so offsets still hold the run bounds that the next pass reads.
        std::vector<std::size_t> fill(offsets.begin(), offsets.end() - 1);
        for (const Pending& p : pending_) entries[fill[p.vertex]++] = {rank[p.name], p.weight};
    }
    pending_.clear();
    pending_.shrink_to_fit();

    // Each run by ascending name; of several entries for one name the last set stays.
    std::size_t write = 0;
    for (std::size_t v = 0; v < vertexCount_; ++v) {
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(offsets[v]);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(offsets[v + 1]);
        // A stable sort keeps one name's entries in set order, so the check below keeps the last
        // one set.
        std::stable_sort(first, last, [](const Entry& a, const Entry& b) { return a.name < b.name; });
        // write never passes first, so packing the runs in place never overwrites an entry not yet
        // read.
        offsets[v] = write;
        for (auto it = first; it != last; ++it) {
            if (it + 1 != last && (it + 1)->name == it->name) continue;
            entries[write++] = *it;
        }
    }
    offsets[vertexCount_] = write;
    entries.resize(write);
    return result;
}

void VertexWeights::resize(std::size_t vertexCount) {
    // Growing pads offsets with the entry count, which gives the new vertices empty runs.
    if (vertexCount < size()) entries_.resize(offsets_[vertexCount]);
    offsets_.resize(vertexCount + 1, entries_.size());
}

void VertexWeights::keepMarked(const std::vector<int>& keep) {
    const std::size_t count = std::min(keep.size(), size());
    std::size_t vertexWrite = 0;
    std::size_t entryWrite = 0;
    for (std::size_t v = 0; v < count; ++v) {
        if (keep[v] < 0) continue;
        const std::size_t first = offsets_[v];
        const std::size_t last = offsets_[v + 1];
        // vertexWrite never passes v and entryWrite never passes first, so writes stay behind the
        // reads.
        offsets_[vertexWrite++] = entryWrite;
        for (std::size_t e = first; e < last; ++e) entries_[entryWrite++] = entries_[e];
    }
    offsets_[vertexWrite] = entryWrite;
    offsets_.resize(vertexWrite + 1);
    entries_.resize(entryWrite);
}

}  // namespace ovo
