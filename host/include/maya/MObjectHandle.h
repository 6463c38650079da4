#pragma once
#include <maya/MObject.h>

// A lasting reference to a node, with a hash code that stays the same for the node's life.
class MObjectHandle {
public:
    MObjectHandle() = default;
    MObjectHandle(const MObject& object) : object_(object) {}

    MObject object() const { return object_; }
    const MObject& objectRef() const { return object_; }
    bool isValid() const { return !object_.isNull(); }
    bool isAlive() const { return !object_.isNull(); }
    // Never 0 for an object (0 is left for "no object") and below 2^31, so it reads as a positive int.
    unsigned int hashCode() const;
    unsigned int objectHashCode() const { return hashCode(); }

    bool operator==(const MObjectHandle& o) const { return object_ == o.object_; }
    bool operator!=(const MObjectHandle& o) const { return object_ != o.object_; }
    MObjectHandle& operator=(const MObject& object) { object_ = object; return *this; }

private:
    MObject object_;
};
