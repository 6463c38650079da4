#pragma once
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <memory>
#include <vector>

class MAngle;
class MDistance;
class MIntArray;
class MPlugArray;
class MTime;

namespace host {
class Node;
}

// One attribute of one node; for an array attribute either the whole array or one element by
// logical index. Reads evaluate the scene as the host does (connections, deformers, curves).
class MPlug {
public:
    MPlug() = default;
    MPlug(const MObject& node, const MObject& attribute);

    bool isNull(MStatus* ReturnStatus = nullptr) const;
    MObject node(MStatus* ReturnStatus = nullptr) const;
    MObject attribute(MStatus* ReturnStatus = nullptr) const;
    // "node.attribute", with the element and parent names an array element needs:
    // "pCube1.translateX", "skinCluster1.weightList[2].weights[0]".
    MString name(MStatus* ReturnStatus = nullptr) const;
    MString partialName(bool includeNodeName = false) const;

    bool isArray(MStatus* ReturnStatus = nullptr) const;
    bool isElement(MStatus* ReturnStatus = nullptr) const;
    bool isCompound(MStatus* ReturnStatus = nullptr) const;
    bool isChild(MStatus* ReturnStatus = nullptr) const;
    unsigned int numChildren(MStatus* ReturnStatus = nullptr) const;
    MPlug child(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    MPlug parent(MStatus* ReturnStatus = nullptr) const;
    MPlug array(MStatus* ReturnStatus = nullptr) const;
    unsigned int logicalIndex(MStatus* ReturnStatus = nullptr) const;
    // The element at a logical index of an array plug; it need not exist yet.
    MPlug elementByLogicalIndex(unsigned int logicalIndex, MStatus* ReturnStatus = nullptr) const;
    // The element at a position among the existing elements.
    MPlug elementByPhysicalIndex(unsigned int physicalIndex, MStatus* ReturnStatus = nullptr) const;
    // Existing elements: those with a value or a connection.
    unsigned int numElements(MStatus* ReturnStatus = nullptr) const;
    unsigned int evaluateNumElements(MStatus* ReturnStatus = nullptr) const;
    int getExistingArrayAttributeIndices(MIntArray& indices, MStatus* ReturnStatus = nullptr) const;

    // Plugs at the other ends of this plug's connections: its source (asDst) and/or the plugs it feeds (asSrc).
    bool connectedTo(MPlugArray& plugs, bool asDst, bool asSrc, MStatus* ReturnStatus = nullptr) const;
    bool isConnected(MStatus* ReturnStatus = nullptr) const;
    bool isDestination(MStatus* ReturnStatus = nullptr) const;
    bool isSource(MStatus* ReturnStatus = nullptr) const;
    MPlug source(MStatus* ReturnStatus = nullptr) const;

    // Reads fail (kInvalidParameter) on a null plug, an array plug, a compound, or a value of another type.
    MStatus getValue(bool& value) const;
    MStatus getValue(int& value) const;
    MStatus getValue(short& value) const;
    MStatus getValue(float& value) const;
    MStatus getValue(double& value) const;
    MStatus getValue(MString& value) const;
    MStatus getValue(MObject& value) const;  // mesh or matrix data
    MStatus getValue(MDistance& value) const;
    MStatus getValue(MAngle& value) const;
    MStatus getValue(MTime& value) const;

    // The as... forms give 0, false or an empty value when the read fails.
    bool asBool(MStatus* ReturnStatus = nullptr) const;
    int asInt(MStatus* ReturnStatus = nullptr) const;
    short asShort(MStatus* ReturnStatus = nullptr) const;
    float asFloat(MStatus* ReturnStatus = nullptr) const;
    double asDouble(MStatus* ReturnStatus = nullptr) const;
    MString asString(MStatus* ReturnStatus = nullptr) const;
    MObject asMObject(MStatus* ReturnStatus = nullptr) const;
    MTime asMTime(MStatus* ReturnStatus = nullptr) const;
    MDistance asMDistance(MStatus* ReturnStatus = nullptr) const;
    MAngle asMAngle(MStatus* ReturnStatus = nullptr) const;

    // Writes fail on a plug fed by a connection, as the host refuses them.
    MStatus setValue(bool value);
    MStatus setValue(int value);
    MStatus setValue(float value);
    MStatus setValue(double value);
    MStatus setValue(const MString& value);
    MStatus setValue(const char* value) { return setValue(MString(value)); }
    MStatus setValue(const MObject& data);
    MStatus setBool(bool value) { return setValue(value); }
    MStatus setInt(int value) { return setValue(value); }
    MStatus setFloat(float value) { return setValue(value); }
    MStatus setDouble(double value) { return setValue(value); }
    MStatus setString(const MString& value) { return setValue(value); }

    bool operator==(const MPlug& other) const;
    bool operator!=(const MPlug& other) const { return !(*this == other); }

    // The host layer's own form (not part of the plug-in's API).
    MPlug(std::shared_ptr<host::Node> node, int attribute, std::vector<unsigned> indices);
    const std::shared_ptr<host::Node>& hostNode() const { return node_; }
    int hostAttribute() const { return attribute_; }
    const std::vector<unsigned>& hostIndices() const { return indices_; }

private:
    std::shared_ptr<host::Node> node_;
    int attribute_ = -1;
    std::vector<unsigned> indices_;
};
