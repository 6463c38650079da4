/*
 * An array of doubles built on host::CheckedArray, with its constructors inherited.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MStatus.h>

class MDoubleArray : public host::CheckedArray<double> {
public:
    using host::CheckedArray<double>::CheckedArray;
    MDoubleArray() = default;
};
