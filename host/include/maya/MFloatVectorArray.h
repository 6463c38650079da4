/*
 * An array of MFloatVector values built on host::CheckedArray, taking over all its constructors.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MFloatVector.h>
#include <maya/MStatus.h>

class MFloatVectorArray : public host::CheckedArray<MFloatVector> {
public:
    using host::CheckedArray<MFloatVector>::CheckedArray;
    MFloatVectorArray() = default;
};
