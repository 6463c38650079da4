/*
 * Names host::CheckedArray of MVector for the host API, keeping its constructors.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MVector.h>
#include <maya/MStatus.h>

class MVectorArray : public host::CheckedArray<MVector> {
public:
    using host::CheckedArray<MVector>::CheckedArray;
    MVectorArray() = default;
};
