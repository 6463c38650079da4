/*
 * An array of floats built on host::CheckedArray, with its constructors inherited.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MStatus.h>

class MFloatArray : public host::CheckedArray<float> {
public:
    using host::CheckedArray<float>::CheckedArray;
    MFloatArray() = default;
};
