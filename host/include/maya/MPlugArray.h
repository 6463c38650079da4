/*
 * Plug array built on the host's checked array, as connectedTo fills.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>

class MPlugArray : public host::CheckedArray<MPlug> {
public:
    using host::CheckedArray<MPlug>::CheckedArray;
    MPlugArray() = default;
};
