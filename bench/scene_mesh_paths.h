// The mesh shapes of the loaded scene that an export of everything takes, in DAG order.
#pragma once

#include <vector>

#include <maya/MDagPath.h>
#include <maya/MFn.h>
#include <maya/MFnDagNode.h>
#include <maya/MItDag.h>

namespace tarnwick_bench {

inline std::vector<MDagPath> meshPaths()
{
    std::vector<MDagPath> paths;
    for (MItDag it(MItDag::kBreadthFirst); !it.isDone(); it.next()) {
        MDagPath path;
        it.getPath(path);
        if (path.hasFn(MFn::kMesh) && !path.hasFn(MFn::kTransform) && !MFnDagNode(path).isIntermediateObject())
            paths.push_back(path);
    }
    return paths;
}

}  // namespace tarnwick_bench
