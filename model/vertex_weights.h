#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace ovo {

// The skin weights of every vertex of a mesh, in three flat tables: the influence names (each
// once, in ascending byte order), one run of (name, weight) entries per vertex in one array, and
// the offset of every vertex's run. Inside a run the names ascend and are unique, so a run reads
// like an ordered map from name to weight; zero and not-a-number weights are kept as given, and a
// vertex without weights has an empty run.
class VertexWeights {
public:
    struct Entry {
        std::uint32_t name;  // index into names()
        float weight;
    };

    // The entries of one vertex, by ascending name.
    class Run {
    public:
        Run(const Entry* first, const Entry* last) : first_(first), last_(last) {}
        const Entry* begin() const { return first_; }
        const Entry* end() const { return last_; }
        std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
        bool empty() const { return first_ == last_; }

    private:
        const Entry* first_;
        const Entry* last_;
    };

    // Collects weights in any order and makes the table; a later weight for the same vertex and
    // name replaces the earlier one.
    class Builder {
    public:
        explicit Builder(std::size_t vertexCount) : vertexCount_(vertexCount) {}
        // A vertex at or beyond the count given to the builder has no place and is ignored.
        void set(std::size_t vertex, const std::string& name, float weight);
        // Room for this many set() calls, so that collecting millions of weights does not copy them
        // over and over as the list grows.
        void reserve(std::size_t weights) { pending_.reserve(weights); }
        VertexWeights build();

    private:
        struct Pending {
            std::size_t vertex;
            std::uint32_t name;  // in first-seen order
            float weight;
        };
        std::size_t vertexCount_;
        std::vector<std::string> names_;
        std::vector<Pending> pending_;
        // The readers give the influences of a cluster in the same order at every vertex, so the
        // name after the last one is tried before the lookup.
        std::uint32_t idOf(const std::string& name);
        std::unordered_map<std::string, std::uint32_t> ids_;
        std::uint32_t guess_ = 0;
    };

    VertexWeights() = default;

    std::size_t size() const { return offsets_.size() - 1; }  // vertex count
    bool empty() const { return size() == 0; }
    Run operator[](std::size_t vertex) const {
        return Run(entries_.data() + offsets_[vertex], entries_.data() + offsets_[vertex + 1]);
    }
    const std::vector<std::string>& names() const { return names_; }
    const std::string& nameOf(const Entry& entry) const { return names_[entry.name]; }
    // Entries of all vertices together.
    const std::vector<Entry>& entries() const { return entries_; }

    // Vertices added at the end have no weights; vertices beyond the new count are dropped.
    void resize(std::size_t vertexCount);
    void clear() { *this = VertexWeights(); }

    // Keeps, in their order, the vertices whose keep entry is not negative (vertices beyond the
    // keep list are dropped).
    void keepMarked(const std::vector<int>& keep);

    // A new table of count vertices whose vertex i holds the weights of vertex sourceOf(i) of this
    // one (none when that index is outside this table); the names table is copied as it is.
    template <typename SourceOf>
    VertexWeights gather(std::size_t count, SourceOf&& sourceOf) const {
        VertexWeights result;
        result.names_ = names_;
        result.offsets_.resize(count + 1);
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t source = sourceIndex(sourceOf(i));
            if (source < size()) total += offsets_[source + 1] - offsets_[source];
        }
        result.entries_.reserve(total);
        result.offsets_[0] = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t source = sourceIndex(sourceOf(i));
            if (source < size()) {
                // Runs are a few entries long: a plain loop beats a block copy per run.
                for (std::size_t e = offsets_[source]; e < offsets_[source + 1]; ++e) result.entries_.push_back(entries_[e]);
            }
            result.offsets_[i + 1] = result.entries_.size();
        }
        return result;
    }

private:
    template <typename Index>
    std::size_t sourceIndex(Index i) const {
        if constexpr (std::is_signed_v<Index>) {
            if (i < 0) return size();
        }
        return static_cast<std::size_t>(i);
    }
    std::vector<std::string> names_;
    std::vector<std::size_t> offsets_{0};  // size() + 1 entries
    std::vector<Entry> entries_;
};

}  // namespace ovo
