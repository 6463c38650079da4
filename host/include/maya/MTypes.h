#pragma once
// Basic types and constants shared by the host API headers.

#define MAYA_API_VERSION 20180000

// The host library is built with default symbol visibility; these keep plug-in code that
// spells the export macros compiling unchanged.
#ifndef OPENMAYA_EXPORT
#define OPENMAYA_EXPORT
#endif
#ifndef MLL_EXPORT
#define MLL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Sentinel for "the instance named by the path" in MFnMesh calls that take an instance number.
#define kMFnMeshInstanceUnspecified -1

class MSpace {
public:
    enum Space {
        kInvalid = 0,
        kTransform = 1,  // relative to the parent (a transform's own channels)
        kPreTransform = 2,
        kPostTransform = 3,
        kWorld = 4,      // the whole DAG path's matrix applied
        kLast = 5,
        kObject = kPreTransform  // a shape's own space
    };
};
