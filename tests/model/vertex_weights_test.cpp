#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model/vertex_weights.h"
#include "row_names.h"

namespace {

// The reference: one ordered map per vertex, a later weight for the same name replacing the
// earlier one.
using Maps = std::vector<std::map<std::string, float>>;

struct Assignment {
    std::size_t vertex;
    std::string name;
    float weight;
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every vertex's run against the map of the reference: the same names in the same order, and
// the same weights bit for bit (not-a-number included).
void expectSame(const ovo::VertexWeights& weights, const Maps& maps) {
    ASSERT_EQ(weights.size(), maps.size());
    for (std::size_t v = 0; v < maps.size(); ++v) {
        SCOPED_TRACE(::testing::Message() << "vertex " << v);
        const auto run = weights[v];
        ASSERT_EQ(run.size(), maps[v].size());
        auto expected = maps[v].begin();
        for (const auto& entry : run) {
            EXPECT_EQ(weights.nameOf(entry), expected->first);
            EXPECT_TRUE(sameBits(entry.weight, expected->second)) << entry.weight << " vs " << expected->second;
            ++expected;
        }
    }
}

// Influence paths that sort differently by length, by case, by a separator and by bytes above
// 127 (std::map orders them as unsigned bytes), as skeletons with clashing names give them.
const std::vector<std::string> kNames = {
    "|root", "|root|spine", "|root|spine|chest", "|Root", "|root_1", "|rig|root", "|rig|root|spine",
    "|root|spine|chest|neck", "|caf\xc3\xa9", "|cafe", "|z", "|a|b|c|d|e|f",
};

struct Row {
    std::size_t vertices;
    std::size_t assignments;
    std::size_t names;  // how many of kNames are used
    bool inVertexOrder; // as the deformer reader sets them, or in any order
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.vertices << " vertices, " << row.assignments << " weights over " << row.names << " names"
         << (row.inVertexOrder ? ", in vertex order" : ", in any order");
}

class VertexWeightsAgainstMaps : public ::testing::TestWithParam<Row> {};

// Random assignments with repeated names, zero and not-a-number weights and vertices left
// without any weight, in the reader's order or shuffled.
std::vector<Assignment> randomAssignments(std::mt19937& rng, const Row& row) {
    std::uniform_int_distribution<std::size_t> vertex(0, row.vertices - 1);
    std::uniform_int_distribution<std::size_t> name(0, row.names - 1);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    std::vector<Assignment> result;
    for (std::size_t i = 0; i < row.assignments; ++i) {
        const int k = kind(rng);
        const float weight = k == 0 ? 0.0f : k == 1 ? std::numeric_limits<float>::quiet_NaN() : value(rng);
        result.push_back({vertex(rng), kNames[name(rng)], weight});
    }
    if (row.inVertexOrder) {
        std::stable_sort(result.begin(), result.end(),
                         [](const Assignment& a, const Assignment& b) { return a.vertex < b.vertex; });
    }
    return result;
}

TEST_P(VertexWeightsAgainstMaps, BuildResizeKeepAndGatherGiveTheMapsResults) {
    const Row row = GetParam();
    std::mt19937 rng(static_cast<unsigned>(row.vertices * 31 + row.assignments));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const auto assignments = randomAssignments(rng, row);
        Maps maps(row.vertices);
        ovo::VertexWeights::Builder builder(row.vertices);
        for (const auto& a : assignments) {
            maps[a.vertex][a.name] = a.weight;
            builder.set(a.vertex, a.name, a.weight);
        }
        builder.set(row.vertices, "|beyond", 1.0f);  // no vertex there: ignored
        const ovo::VertexWeights built = builder.build();
        expectSame(built, maps);

        // Compaction: keep a random subset, in order; the keep list may be shorter.
        {
            std::vector<int> keep(row.vertices - (round % 2));
            Maps kept;
            for (std::size_t v = 0; v < keep.size(); ++v) {
                keep[v] = rng() % 3 == 0 ? -1 : 0;
                if (keep[v] >= 0) kept.push_back(maps[v]);
            }
            ovo::VertexWeights weights = built;
            weights.keepMarked(keep);
            expectSame(weights, kept);
        }
        // Unification and splitting: vertices gathered from sources in any order, repeated,
        // or outside the table (no weights).
        {
            const std::size_t count = row.vertices * 2;
            std::vector<long> sources(count);
            Maps gathered;
            for (auto& s : sources) {
                s = static_cast<long>(rng() % (row.vertices + 2)) - 1;
                gathered.push_back(s >= 0 && static_cast<std::size_t>(s) < row.vertices ? maps[s]
                                                                                        : std::map<std::string, float>{});
            }
            expectSame(built.gather(count, [&](std::size_t i) { return sources[i]; }), gathered);
        }
        // Conforming to the position count: shorter and longer.
        for (std::size_t size : {row.vertices / 2, row.vertices + 3}) {
            ovo::VertexWeights weights = built;
            weights.resize(size);
            Maps resized = maps;
            resized.resize(size);
            expectSame(weights, resized);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RandomTables, VertexWeightsAgainstMaps,
                         ::testing::Values(Row{1, 3, 2, true}, Row{10, 40, 4, true}, Row{10, 40, 4, false},
                                           Row{100, 500, 12, true}, Row{100, 500, 12, false},
                                           Row{1000, 2000, 7, false}, Row{50, 0, 1, true}),
                         [](const auto& info) { return tarnwick_test::rowName(::testing::PrintToString(info.param)); });

TEST(VertexWeights, AnEmptyTableHasNoVertices) {
    const ovo::VertexWeights weights;
    EXPECT_EQ(weights.size(), 0u);
    EXPECT_TRUE(weights.empty());
    EXPECT_TRUE(ovo::VertexWeights::Builder(0).build().empty());
}

}  // namespace
