#pragma once
#include <maya/MString.h>

#include <vector>

class MStringArray {
public:
    MStringArray() = default;
    MStringArray(unsigned int count, const MString& value) : items_(count, value) {}

    unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
    // Out-of-range access is checked: indexing past the end aborts with a clear message
    // rather than reading foreign memory.
    MString& operator[](unsigned int index);
    const MString& operator[](unsigned int index) const;
    MStatus append(const MString& value) { items_.push_back(value); return MStatus::kSuccess; }
    MStatus setLength(unsigned int count) { items_.resize(count); return MStatus::kSuccess; }
    MStatus remove(unsigned int index);
    MStatus insert(const MString& value, unsigned int index);
    MStatus clear() { items_.clear(); return MStatus::kSuccess; }
    int indexOf(const MString& value) const;

private:
    std::vector<MString> items_;
};
