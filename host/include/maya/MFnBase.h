#pragma once
#include <maya/MFn.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

// Base of the function sets. A function set is attached to an object of a kind it works on; made
// over any other object it stays unattached, its constructor status is kInvalidParameter, and its
// calls fail (status kFailure; values 0, false or empty).
class MFnBase {
public:
    virtual ~MFnBase() = default;

    // The kind of object this function set works on.
    virtual MFn::Type type() const { return MFn::kBase; }
    bool hasObj(MFn::Type kind) const { return object_.hasFn(kind); }
    bool hasObj(const MObject& object) const { return object.hasFn(type()); }
    MObject object(MStatus* ReturnStatus = nullptr) const;
    virtual MStatus setObject(const MObject& object);

protected:
    MFnBase() = default;
    // Attaches when `object` has this set's kind.
    MStatus attach(const MObject& object, MStatus* ReturnStatus);
    bool attached() const { return !object_.isNull(); }

    MObject object_;
};
