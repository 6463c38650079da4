#pragma once
#include <maya/MFnBase.h>
#include <maya/MObject.h>
#include <maya/MPlug.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

class MPlugArray;

// Any node: its name, type and attributes.
class MFnDependencyNode : public MFnBase {
public:
    MFnDependencyNode() = default;
    MFnDependencyNode(const MObject& object, MStatus* ReturnStatus = nullptr);

    MFn::Type type() const override { return MFn::kDependencyNode; }
    MStatus setObject(const MObject& object) override;

    MString name(MStatus* ReturnStatus = nullptr) const;
    MString typeName(MStatus* ReturnStatus = nullptr) const;
    MString absoluteName(MStatus* ReturnStatus = nullptr) const { return name(ReturnStatus); }

    // By attribute name; a compound's child is found by its own name ("colorR"). Fails
    // (kInvalidParameter) for a name the node does not have. The flag is accepted and ignored:
    // this host has no distinction between networked and non-networked plugs.
    MPlug findPlug(const MString& attributeName, MStatus* ReturnStatus = nullptr) const;
    MPlug findPlug(const MString& attributeName, bool wantNetworkedPlug, MStatus* ReturnStatus = nullptr) const;
    MPlug findPlug(const MObject& attribute, bool wantNetworkedPlug, MStatus* ReturnStatus = nullptr) const;
    bool hasAttribute(const MString& attributeName, MStatus* ReturnStatus = nullptr) const;
    MObject attribute(const MString& attributeName, MStatus* ReturnStatus = nullptr) const;
    unsigned int attributeCount(MStatus* ReturnStatus = nullptr) const;
    MObject attribute(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    // Every connected plug of this node, in attribute order.
    MStatus getConnections(MPlugArray& plugs) const;
    bool isShared(MStatus* ReturnStatus = nullptr) const { (void)ReturnStatus; return false; }
};
