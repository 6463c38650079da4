/*
 * Integer array type built on the host's checked array.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MStatus.h>

class MIntArray : public host::CheckedArray<int> {
public:
    using host::CheckedArray<int>::CheckedArray;
    MIntArray() = default;
};
