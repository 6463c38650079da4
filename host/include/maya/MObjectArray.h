/*
 * MObject handle array built on the host's checked array.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

class MObjectArray : public host::CheckedArray<MObject> {
public:
    using host::CheckedArray<MObject>::CheckedArray;
    MObjectArray() = default;
};
