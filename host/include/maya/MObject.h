#pragma once
#include <maya/MFn.h>
#include <maya/MTypes.h>

#include <memory>

namespace host {
class Object;
}

// Handle to a host object: a node, a data block (mesh data, matrix data) or a component.
// A default-made MObject is the null object.
class MObject {
public:
    MObject() = default;
    explicit MObject(std::shared_ptr<host::Object> object) : object_(std::move(object)) {}

    bool hasFn(MFn::Type type) const;
    MFn::Type apiType() const;
    const char* apiTypeStr() const;
    bool isNull() const { return object_ == nullptr; }

    bool operator==(const MObject& other) const { return object_ == other.object_; }
    bool operator!=(const MObject& other) const { return object_ != other.object_; }

    static const MObject kNullObj;

    // The host layer's own access to what the handle refers to (not part of the plug-in's API).
    const std::shared_ptr<host::Object>& hostObject() const { return object_; }

private:
    std::shared_ptr<host::Object> object_;
};
