// Host scene evaluation on a skinned grid: the deformed mesh output, and the per-vertex weight
// read that the skin reader makes (MItGeometry over the shape, MFnSkinCluster::getWeights per vertex).

#include <host/scene.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MItGeometry.h>
#include <maya/MPointArray.h>

#include <benchmark/benchmark.h>

namespace {

// A side x side grid of vertices, skinned to a chain of four joints with two influences per vertex.
host::NodePtr makeSkinnedGrid(int side)
{
    // Clears the scene first, so each call builds the only grid and the later lookup of
    // skinCluster1 finds this one.
    host::resetScene();
    host::MeshGeometry g;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            g.points.push_back({double(x), double(y), 0.0});
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int v = y * side + x;
            g.faceCounts.push_back(4);
            // Quads wind v, v+1, v+side+1, v+side; a side of 3 gives (3-1)^2 = 4 quads.
            g.faceConnects.insert(g.faceConnects.end(), {v, v + 1, v + side + 1, v + side});
        }
    std::vector<host::NodePtr> joints;
    host::NodePtr parent;
    for (int j = 0; j < 4; ++j) {
        // Each new joint takes the previous one as its parent, so the four joints form a chain.
        parent = host::createJoint("joint" + std::to_string(j + 1), parent);
        // A translateY of side/4 per joint makes the chain about as long as the grid is tall.
        host::setAttr(parent, "translateY", host::Value{double(side) / 4.0});
        joints.push_back(parent);
    }
    auto shape = host::createMesh("gridShape", host::createTransform("grid"), std::move(g));
    std::vector<std::vector<double>> weights(static_cast<std::size_t>(side) * side, std::vector<double>(4, 0.0));
    for (std::size_t v = 0; v < weights.size(); ++v) {
        // Rows fall into four bands, one per joint: row y gets joint floor(4y/side). With side
        // 100, row 60 gives joint index 2 at 0.75 and 3 at 0.25, and row 99 gives 3 at 0.75 with
        // 0.25 wrapping round to 0.
        const std::size_t j = (v / side) * 4 / side;
        weights[v][j] = 0.75;
        weights[v][(j + 1) % 4] = 0.25;
    }
    host::createSkinCluster("skinCluster1", shape, joints, weights);
    // The second joint is rotated after binding, so the skin moves the points away from their bind
    // positions.
    host::setAttr(joints[1], "rotateZ", host::Value{0.3});
    return shape;
}

MDagPath pathOf(const host::NodePtr& node)
{
    MDagPath p;
    MDagPath::getAPathTo(MObject(node), p);
    return p;
}

void BM_DeformedMeshOutput(benchmark::State& state)
{
    const MDagPath path = pathOf(makeSkinnedGrid(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        MPointArray points;
        // Reads the shape's object-space points on every iteration.
        MFnMesh(path).getPoints(points, MSpace::kObject);
        benchmark::DoNotOptimize(points.length());
    }
    state.counters["vertices"] = double(state.range(0) * state.range(0));
}

void BM_ReadSkinWeightsPerVertex(benchmark::State& state)
{
    const MDagPath path = pathOf(makeSkinnedGrid(static_cast<int>(state.range(0))));
    MFnSkinCluster cluster(MObject(host::node("skinCluster1")));
    for (auto _ : state) {
        double sum = 0.0;
        for (MItGeometry it(path); !it.isDone(); it.next()) {
            MDoubleArray weights;
            unsigned int count = 0;
            // One getWeights call per vertex, as the skin reader makes them; count receives the
            // number of influences.
            cluster.getWeights(path, it.currentItem(), weights, count);
            // Only the first weight is summed, which is enough to keep the reads from being
            // optimized away.
            sum += weights[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["vertices"] = double(state.range(0) * state.range(0));
}

// Sides of 100 and 316 give 10 000 and 99 856 vertices.
BENCHMARK(BM_DeformedMeshOutput)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSkinWeightsPerVertex)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
