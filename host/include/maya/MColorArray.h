/*
 * An array of MColor values built on host::CheckedArray, taking over all its constructors.
 */
#pragma once
#include <host/checked_array.h>
#include <maya/MColor.h>
#include <maya/MStatus.h>

class MColorArray : public host::CheckedArray<MColor> {
public:
    using host::CheckedArray<MColor>::CheckedArray;
    MColorArray() = default;
};
