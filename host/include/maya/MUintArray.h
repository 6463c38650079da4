/*
 * Names host::CheckedArray of unsigned int for the host API, reusing its constructors.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MStatus.h>

class MUintArray : public host::CheckedArray<unsigned int> {
public:
    using host::CheckedArray<unsigned int>::CheckedArray;
    MUintArray() = default;
};
