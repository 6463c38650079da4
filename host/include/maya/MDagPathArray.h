/*
 * An array of MDagPath values built on host::CheckedArray, taking over all its constructors.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MDagPath.h>
#include <maya/MStatus.h>

class MDagPathArray : public host::CheckedArray<MDagPath> {
public:
    using host::CheckedArray<MDagPath>::CheckedArray;
    MDagPathArray() = default;
};
