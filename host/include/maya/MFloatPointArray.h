/*
 * An array of MFloatPoint values built on host::CheckedArray, taking over all its constructors.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MFloatPoint.h>
#include <maya/MStatus.h>

class MFloatPointArray : public host::CheckedArray<MFloatPoint> {
public:
    using host::CheckedArray<MFloatPoint>::CheckedArray;
    MFloatPointArray() = default;
};
