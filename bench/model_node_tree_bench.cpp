// Node-tree assembly of many siblings under one group, and of a deep chain: the cost per node
// should stay the same as the tree grows.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "model/node.h"
#include "model/node_tree.h"

namespace {

std::vector<std::shared_ptr<ovo::Node>> siblings(int count) {
    std::vector<std::shared_ptr<ovo::Node>> nodes;
    auto group = std::make_shared<ovo::Node>();
    group->setPath("|group");
    nodes.push_back(group);
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<ovo::Node>();
        node->setPath("|group|node" + std::to_string(i));
        nodes.push_back(node);
    }
    return nodes;
}

void BM_BuildNodeTreeOfSiblings(benchmark::State& state) {
    const auto nodes = siblings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const auto& node : nodes) node->clearChildren();
        benchmark::DoNotOptimize(ovo::buildNodeTree(nodes));
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_BuildNodeTreeOfSiblings)->RangeMultiplier(4)->Range(2500, 40000)->Unit(benchmark::kMillisecond)->Complexity();
