/*
 * Point array type built on the host's checked array.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MPoint.h>
#include <maya/MStatus.h>

class MPointArray : public host::CheckedArray<MPoint> {
public:
    using host::CheckedArray<MPoint>::CheckedArray;
    MPointArray() = default;
};
