/*
 * Wraps a std::vector with the host's array API. Element access through operator[] prints the bad
 * index and length and then aborts the process, while set, remove and insert answer kFailure for
 * an index out of range. append, setLength, clear, copy and get answer kSuccess unconditionally.
 * items() gives direct access to the vector.
 */
#pragma once
// The storage behind the host's array classes (MIntArray, MPointArray, ...): a vector with
// index checks, since an index past the end is a caller's fault that must not read foreign memory.

#include <maya/MStatus.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host {

// Reports to stderr and aborts. Because it never returns, operator[] needs no value after the
// call.
[[noreturn]] inline void arrayIndexFault(unsigned int index, std::size_t size)
{
    std::fprintf(stderr, "host array index %u out of range (length %zu)\n", index, size);
    std::abort();
}

template <typename T>
class CheckedArray {
public:
    CheckedArray() = default;
    CheckedArray(unsigned int count, const T& value) : items_(count, value) {}
    // values must point at count readable elements.
    CheckedArray(const T* values, unsigned int count) : items_(values, values + count) {}
    explicit CheckedArray(std::vector<T> items) : items_(std::move(items)) {}

    unsigned int length() const { return static_cast<unsigned int>(items_.size()); }
    T& operator[](unsigned int index)
    {
        if (index >= items_.size())
            arrayIndexFault(index, items_.size());
        return items_[index];
    }
    const T& operator[](unsigned int index) const
    {
        if (index >= items_.size())
            arrayIndexFault(index, items_.size());
        return items_[index];
    }
    MStatus append(const T& value) { items_.push_back(value); return MStatus::kSuccess; }
    MStatus setLength(unsigned int count) { items_.resize(count); return MStatus::kSuccess; }
    MStatus set(const T& value, unsigned int index)
    {
        if (index >= items_.size())
            return MStatus::kFailure;
        items_[index] = value;
        return MStatus::kSuccess;
    }
    MStatus remove(unsigned int index)
    {
        if (index >= items_.size())
            return MStatus::kFailure;
        items_.erase(items_.begin() + index);
        return MStatus::kSuccess;
    }
    MStatus insert(const T& value, unsigned int index)
    {
        // index == length is accepted and appends. On a 3-element array, inserting at 3 succeeds
        // and at 4 fails.
        if (index > items_.size())
            return MStatus::kFailure;
        items_.insert(items_.begin() + index, value);
        return MStatus::kSuccess;
    }
    MStatus clear() { items_.clear(); return MStatus::kSuccess; }
    MStatus copy(const CheckedArray& other) { items_ = other.items_; return MStatus::kSuccess; }
    // out must have room for length() elements; nothing here checks it.
    MStatus get(T* out) const
    {
        for (std::size_t i = 0; i < items_.size(); ++i)
            out[i] = items_[i];
        return MStatus::kSuccess;
    }

    const std::vector<T>& items() const { return items_; }
    // Access through this reference bypasses the index checks.
    std::vector<T>& items() { return items_; }

private:
    std::vector<T> items_;
};

} // namespace host
