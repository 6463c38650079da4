// Function sets over nodes: dependency node, DAG node, transform, joint, shaders, matrix data.

#include "dag_access.h"
#include "matrix_access.h"
#include "scene/matrix_math.h"
#include "object_kinds.h"
#include "plug_access.h"

#include <maya/MDagPathArray.h>
#include <maya/MFnBlinnShader.h>
#include <maya/MFnDagNode.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnIkJoint.h>
#include <maya/MFnLambertShader.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnPhongEShader.h>
#include <maya/MFnPhongShader.h>
#include <maya/MFnReflectShader.h>
#include <maya/MFnTransform.h>
#include <maya/MPlugArray.h>

#include <algorithm>
#include <set>

namespace {

// Yields null when the MObject holds no host Node, since nodeOf casts the held object; most
// helpers below check for that before use.
host::NodePtr attachedNode(const MObject& object) { return host::nodeOf(object); }

// Reads the attribute's current value through the scene evaluator, addressing the plain plug with
// no array indices; a null node and an unknown attribute both give 0.0, so callers cannot tell a
// missing attribute from a stored zero.
double channel(const host::NodePtr& node, const std::string& attribute)
{
    const int a = node ? node->findAttribute(attribute) : -1;
    return a < 0 ? 0.0 : host::currentScene().evaluateNumber(host::PlugRef{node, host::PlugKey{a, {}}});
}

// A null node fails at once with kFailure; otherwise the result is whatever the named plug's
// setValue reports.
MStatus setChannel(const host::NodePtr& node, const std::string& attribute, double value)
{
    if (!node)
        return MStatus::kFailure;
    MPlug plug = host::findNodePlug(node, attribute);
    return plug.setValue(value);
}

// Builds the attribute names by suffixing X, Y and Z, so "translate" reads translateX, translateY
// and translateZ; any missing component reads as 0.
MVector triple(const host::NodePtr& node, const std::string& attribute)
{
    return MVector(channel(node, attribute + "X"), channel(node, attribute + "Y"), channel(node, attribute + "Z"));
}

// Writes X, then Y, then Z and stops at the first failure, so components already written stay
// changed; a failure on Y leaves X updated and Z untouched.
MStatus setTriple(const host::NodePtr& node, const std::string& attribute, double x, double y, double z)
{
    MStatus s = setChannel(node, attribute + "X", x);
    if (s)
        s = setChannel(node, attribute + "Y", y);
    if (s)
        s = setChannel(node, attribute + "Z", z);
    return s;
}

// Reads the R, G and B suffixed channels and narrows each double to float; like triple, a missing
// channel reads as 0.
MColor colorOf(const host::NodePtr& node, const std::string& attribute)
{
    return MColor(static_cast<float>(channel(node, attribute + "R")), static_cast<float>(channel(node, attribute + "G")),
                  static_cast<float>(channel(node, attribute + "B")));
}

// Sets kFailure on the optional status pointer and returns the fallback value, default-constructed
// unless one is given, so getters can bail out in one line.
template <typename T>
T failed(MStatus* ReturnStatus, T value = T{})
{
    setStatus(ReturnStatus, MStatus::kFailure);
    return value;
}

} // namespace

// ---- MFnDependencyNode ----

MFnDependencyNode::MFnDependencyNode(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

// Routes through attach, which keeps the object only when it has this set's kind and otherwise
// resets it to null.
MStatus MFnDependencyNode::setObject(const MObject& object)
{
    MStatus status;
    attach(object, &status);
    return status;
}

MString MFnDependencyNode::name(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MString>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MString(n->name());
}

MString MFnDependencyNode::typeName(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MString>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MString(n->type());
}

// Unlike the other getters this does not check the node first; it hands the possibly null node to
// findNodePlug and reports kInvalidParameter only when the returned plug is null.
MPlug MFnDependencyNode::findPlug(const MString& attributeName, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    MPlug plug = host::findNodePlug(n, attributeName.str());
    setStatus(ReturnStatus, plug.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
    return plug;
}

// The bool argument is ignored; the lookup is the same as the name-only overload.
MPlug MFnDependencyNode::findPlug(const MString& attributeName, bool, MStatus* ReturnStatus) const
{
    return findPlug(attributeName, ReturnStatus);
}

// Builds the plug straight from the attached object and the attribute object, with no check that
// the attribute belongs to this node beyond what MPlug does.
MPlug MFnDependencyNode::findPlug(const MObject& attribute, bool, MStatus* ReturnStatus) const
{
    MPlug plug(object_, attribute);
    setStatus(ReturnStatus, plug.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess);
    return plug;
}

// A missing node fails with false, but an unknown attribute returns false with kSuccess, so a
// false result alone does not mean failure.
bool MFnDependencyNode::hasAttribute(const MString& attributeName, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<bool>(ReturnStatus, false);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return n->findAttribute(attributeName.str()) >= 0;
}

// Both a missing node and an unknown name give kInvalidParameter and a null MObject; on success
// the object holds the node together with the attribute's index.
MObject MFnDependencyNode::attribute(const MString& attributeName, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    const int a = n ? n->findAttribute(attributeName.str()) : -1;
    if (a < 0) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MObject();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // AttributeObject keeps the node only weakly, as attributeKind locks it, so this MObject does
    // not keep the node alive.
    return MObject(std::make_shared<host::AttributeObject>(n, a));
}

unsigned int MFnDependencyNode::attributeCount(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<unsigned int>(ReturnStatus, 0);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(n->attributes().size());
}

// Valid indices run from 0 to attributeCount() minus 1; with 5 attributes, index 5 fails with
// kInvalidParameter.
MObject MFnDependencyNode::attribute(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n || index >= n->attributes().size()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MObject();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MObject(std::make_shared<host::AttributeObject>(n, static_cast<int>(index)));
}

// The output is cleared first, so a failed call leaves it empty. Keys from the incoming and
// outgoing tables go into one std::set, so a plug that is both a source and a destination is
// listed once, and plugs come out in PlugKey order rather than connection order.
MStatus MFnDependencyNode::getConnections(MPlugArray& plugs) const
{
    plugs.clear();
    auto n = attachedNode(object_);
    if (!n)
        return MStatus::kFailure;
    std::set<host::PlugKey> keys;
    const host::ConnectionTable& table = host::currentScene().connectionTable();
    if (const auto* incoming = table.incomingOf(*n))
        for (const auto& entry : *incoming)
            keys.insert(entry.first);
    if (const auto* outgoing = table.outgoingOf(*n))
        for (const auto& entry : *outgoing)
            keys.insert(entry.first);
    for (const host::PlugKey& k : keys)
        plugs.append(MPlug(n, k.attribute, k.indices));
    return MStatus::kSuccess;
}

// ---- MFnDagNode ----

MFnDagNode::MFnDagNode(const MObject& object, MStatus* ReturnStatus) { MFnDagNode::setObject(object); setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter); }

// The qualified MFnDagNode::setObject call makes sure the stored path is recorded along with the
// object; the status comes from attached().
MFnDagNode::MFnDagNode(const MDagPath& path, MStatus* ReturnStatus)
{
    MFnDagNode::setObject(path);
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

// The base attach decides acceptance; the path is then derived from the node, or reset on failure,
// so path_ and object_ always agree.
MStatus MFnDagNode::setObject(const MObject& object)
{
    const MStatus status = MFnBase::setObject(object);
    path_ = status ? host::pathTo(host::nodeOf(object)) : MDagPath();
    return status;
}

// Attaches the path's node but keeps the given path itself, so path names report this exact path
// rather than one recomputed from the node.
MStatus MFnDagNode::setObject(const MDagPath& path)
{
    const MStatus status = MFnBase::setObject(path.node());
    path_ = status ? path : MDagPath();
    return status;
}

// Reads the flag through boolAttribute with false as its default.
bool MFnDagNode::isIntermediateObject(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<bool>(ReturnStatus, false);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return host::boolAttribute(n, "intermediateObject", false);
}

// Stores the flag as 1.0 or 0.0 through setChannel, so a non-node object fails with kFailure.
MStatus MFnDagNode::setIntermediateObject(bool isIntermediate)
{
    return setChannel(attachedNode(object_), "intermediateObject", isIntermediate ? 1.0 : 0.0);
}

// Nodes here have at most one parent, so the count is always 0 or 1.
unsigned int MFnDagNode::parentCount(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<unsigned int>(ReturnStatus, 0);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return n->parent() ? 1u : 0u;
}

// Only index 0 is valid, and only when a parent exists; shared_from_this recovers an owning
// pointer from the parent, and const_pointer_cast drops its constness so MObject can hold it.
MObject MFnDagNode::parent(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n || index != 0 || !n->parent()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MObject();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MObject(std::const_pointer_cast<host::Node>(n->parent()->shared_from_this()));
}

unsigned int MFnDagNode::childCount(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<unsigned int>(ReturnStatus, 0);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(n->children().size());
}

// Valid indices run from 0 to childCount() minus 1; the child pointer is wrapped directly in the
// returned MObject.
MObject MFnDagNode::child(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n || index >= n->children().size()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MObject();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MObject(n->children()[index]);
}

// Status on success is left to the stored path's own fullPathName.
MString MFnDagNode::fullPathName(MStatus* ReturnStatus) const
{
    if (!attached())
        return failed<MString>(ReturnStatus);
    return path_.fullPathName(ReturnStatus);
}

MString MFnDagNode::partialPathName(MStatus* ReturnStatus) const
{
    if (!attached())
        return failed<MString>(ReturnStatus);
    return path_.partialPathName(ReturnStatus);
}

MStatus MFnDagNode::getPath(MDagPath& path) const
{
    if (!attached())
        return MStatus::kFailure;
    path = path_;
    return MStatus::kSuccess;
}

MDagPath MFnDagNode::dagPath(MStatus* ReturnStatus) const
{
    if (!attached())
        return failed<MDagPath>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return path_;
}

// The output is cleared first; an attached node yields exactly one path, matching isInstanced
// reporting false.
MStatus MFnDagNode::getAllPaths(MDagPathArray& paths) const
{
    paths.clear();
    if (!attached())
        return MStatus::kFailure;
    paths.append(path_);
    return MStatus::kSuccess;
}

// The bool argument is ignored; the result is always false, and the status only reflects whether a
// node is attached.
bool MFnDagNode::isInstanced(bool, MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kFailure);
    return false;
}

// Returns the scene's local matrix for the node, converted to MMatrix; no parent matrices are
// included.
MMatrix MFnDagNode::transformationMatrix(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MMatrix>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return host::toMMatrix(host::currentScene().localMatrix(*n));
}

// ---- MFnTransform ----

MFnTransform::MFnTransform(const MObject& object, MStatus* ReturnStatus)
{
    // Same attach-then-check pattern as the MFnDagNode constructors, so the DAG path is recorded
    // too.
    MFnDagNode::setObject(object);
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MFnTransform::MFnTransform(const MDagPath& path, MStatus* ReturnStatus)
{
    MFnDagNode::setObject(path);
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

// Assembles the matrix from the translate channels, the rotate channels under the node's rotation
// order, the rotateAxis channels as rotation orientation, and the scale channels; no shear or
// pivot is set.
MTransformationMatrix MFnTransform::transformation(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MTransformationMatrix>(ReturnStatus);
    MTransformationMatrix t;
    t.setTranslation(triple(n, "translate"), MSpace::kTransform);
    const MVector r = triple(n, "rotate");
    const double angles[3] = {r.x, r.y, r.z};
    t.setRotation(angles, rotationOrder());
    t.setRotationOrientation(rotateOrientation(MSpace::kTransform));
    const MVector s = triple(n, "scale");
    const double scale[3] = {s.x, s.y, s.z};
    t.setScale(scale, MSpace::kTransform);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return t;
}

// World space reads elements 12, 13 and 14 of the scene's world matrix, its translation part;
// every other space returns the local translate channels.
MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MVector>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    if (space == MSpace::kWorld) {
        const host::Matrix m = host::currentScene().worldMatrix(*n);
        return MVector(m[12], m[13], m[14]);
    }
    return triple(n, "translate");
}

// World space is refused with kNotImplemented before anything is written; every other space writes
// the local translate channels.
MStatus MFnTransform::setTranslation(const MVector& translation, MSpace::Space space)
{
    if (space == MSpace::kWorld)
        return MStatus::kNotImplemented;
    return setTriple(attachedNode(object_), "translate", translation.x, translation.y, translation.z);
}

// The space argument is ignored; the quaternion is converted from the Euler rotation read from the
// channels.
MStatus MFnTransform::getRotation(MQuaternion& rotation, MSpace::Space) const
{
    MEulerRotation e;
    const MStatus s = getRotation(e);
    if (s)
        rotation = e.asQuaternion();
    return s;
}

// Uses the rotate channels under the node's current rotation order, converted to the Euler enum by
// toEulerOrder.
MStatus MFnTransform::getRotation(MEulerRotation& rotation) const
{
    auto n = attachedNode(object_);
    if (!n)
        return MStatus::kFailure;
    const MVector r = triple(n, "rotate");
    rotation = MEulerRotation(r.x, r.y, r.z, MTransformationMatrix::toEulerOrder(rotationOrder()));
    return MStatus::kSuccess;
}

MStatus MFnTransform::getRotation(double rotation[3], MTransformationMatrix::RotationOrder& order) const
{
    MEulerRotation e;
    const MStatus s = getRotation(e);
    if (s) {
        rotation[0] = e.x;
        rotation[1] = e.y;
        rotation[2] = e.z;
        order = rotationOrder();
    }
    return s;
}

// After the angles, the Euler enum value is written as rotateOrder; that is the 0-based encoding
// which rotationOrder() shifts up by one.
MStatus MFnTransform::setRotation(const MEulerRotation& rotation)
{
    auto n = attachedNode(object_);
    MStatus s = setTriple(n, "rotate", rotation.x, rotation.y, rotation.z);
    if (s)
        s = setChannel(n, "rotateOrder", static_cast<double>(rotation.order));
    return s;
}

// Decomposes the quaternion into the node's current rotation order and writes only the angles;
// rotateOrder and the space argument are left alone.
MStatus MFnTransform::setRotation(const MQuaternion& rotation, MSpace::Space)
{
    const MEulerRotation e = MEulerRotation::decompose(rotation.asMatrix(),
                                                       MTransformationMatrix::toEulerOrder(rotationOrder()));
    return setTriple(attachedNode(object_), "rotate", e.x, e.y, e.z);
}

// The channel holds 0 to 5 and is shifted up by one into the matrix enum, so channel value 2 gives
// enum value 3; the cast truncates fractions, so 2.7 also gives 3. Values outside 0 to 5 fall back
// to kXYZ, and a missing channel reads as 0, which is also kXYZ.
MTransformationMatrix::RotationOrder MFnTransform::rotationOrder(MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MTransformationMatrix::RotationOrder>(ReturnStatus, MTransformationMatrix::kInvalid);
    setStatus(ReturnStatus, MStatus::kSuccess);
    const int order = static_cast<int>(channel(n, "rotateOrder"));
    return order < 0 || order > 5 ? MTransformationMatrix::kXYZ
                                  : static_cast<MTransformationMatrix::RotationOrder>(order + 1);
}

// kInvalid, kLast and anything outside that range are rejected. The current rotation is read
// before the order changes so it is still in the old order. Without reorder only the order is
// stored and the same angles then describe a different orientation; with reorder the angles are
// converted so the orientation is kept.
MStatus MFnTransform::setRotationOrder(MTransformationMatrix::RotationOrder order, bool reorder)
{
    if (order <= MTransformationMatrix::kInvalid || order >= MTransformationMatrix::kLast)
        return MStatus::kInvalidParameter;
    auto n = attachedNode(object_);
    MEulerRotation before;
    const MStatus s = getRotation(before);
    // A non-node object fails here, before rotateOrder is written.
    if (!s)
        return s;
    MStatus r = setChannel(n, "rotateOrder", static_cast<double>(order - 1));
    if (r && reorder) {
        const MEulerRotation after = before.reorder(MTransformationMatrix::toEulerOrder(order));
        r = setTriple(n, "rotate", after.x, after.y, after.z);
    }
    return r;
}

// The rotateAxis channels are read with the Euler default order, and the space argument is
// ignored.
MQuaternion MFnTransform::rotateOrientation(MSpace::Space, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MQuaternion>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    const MVector ra = triple(n, "rotateAxis");
    return MEulerRotation(ra.x, ra.y, ra.z).asQuaternion();
}

// Decomposes in XYZ, the same order the getter reads with, so a set followed by a get gives back
// the same orientation; the space and bool arguments are ignored.
MStatus MFnTransform::setRotateOrientation(const MQuaternion& orientation, MSpace::Space, bool)
{
    const MEulerRotation e = MEulerRotation::decompose(orientation.asMatrix(), MEulerRotation::kXYZ);
    return setTriple(attachedNode(object_), "rotateAxis", e.x, e.y, e.z);
}

// The caller's array must hold three values; a non-node object fails without touching it.
MStatus MFnTransform::getScale(double scale[3]) const
{
    auto n = attachedNode(object_);
    if (!n)
        return MStatus::kFailure;
    const MVector s = triple(n, "scale");
    scale[0] = s.x;
    scale[1] = s.y;
    scale[2] = s.z;
    return MStatus::kSuccess;
}

// Writes X, Y, Z in order and stops at the first failure, as setTriple does.
MStatus MFnTransform::setScale(const double scale[3])
{
    return setTriple(attachedNode(object_), "scale", scale[0], scale[1], scale[2]);
}

// ---- MFnIkJoint ----

MFnIkJoint::MFnIkJoint(const MObject& object, MStatus* ReturnStatus)
{
    // Same attach-then-check pattern as the transform constructors, so the DAG path is recorded.
    MFnDagNode::setObject(object);
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MFnIkJoint::MFnIkJoint(const MDagPath& path, MStatus* ReturnStatus)
{
    MFnDagNode::setObject(path);
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kInvalidParameter);
}

MStatus MFnIkJoint::getOrientation(MQuaternion& orientation) const
{
    MEulerRotation e;
    const MStatus s = getOrientation(e);
    if (s)
        orientation = e.asQuaternion();
    return s;
}

// jointOrient is always read as XYZ, whatever the node's rotateOrder is.
MStatus MFnIkJoint::getOrientation(MEulerRotation& orientation) const
{
    auto n = attachedNode(object_);
    if (!n)
        return MStatus::kFailure;
    const MVector jo = triple(n, "jointOrient");
    orientation = MEulerRotation(jo.x, jo.y, jo.z, MEulerRotation::kXYZ);
    return MStatus::kSuccess;
}

// The input is reordered to XYZ first, so an orientation given in, say, ZYX order is stored as the
// equivalent XYZ angles that the getter expects.
MStatus MFnIkJoint::setOrientation(const MEulerRotation& orientation)
{
    const MEulerRotation e = orientation.reorder(MEulerRotation::kXYZ);
    return setTriple(attachedNode(object_), "jointOrient", e.x, e.y, e.z);
}

// ---- shaders ----

MFnLambertShader::MFnLambertShader(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

// Shared by the shader getters in this file: a non-node object fails with a default MColor, while
// a missing attribute gives black with kSuccess.
MColor MFnLambertShader::readColor(const char* attribute, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<MColor>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return colorOf(n, attribute);
}

// Narrows the double channel to float; a missing attribute gives 0 with kSuccess.
float MFnLambertShader::readFloat(const char* attribute, MStatus* ReturnStatus) const
{
    auto n = attachedNode(object_);
    if (!n)
        return failed<float>(ReturnStatus, 0.0f);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<float>(channel(n, attribute));
}

MColor MFnLambertShader::color(MStatus* ReturnStatus) const { return readColor("color", ReturnStatus); }

// Writes R, G, B in order and stops at the first failure, so earlier channels may already be
// changed.
MStatus MFnLambertShader::setColor(const MColor& c)
{
    auto n = attachedNode(object_);
    MStatus s = setChannel(n, "colorR", c.r);
    if (s)
        s = setChannel(n, "colorG", c.g);
    if (s)
        s = setChannel(n, "colorB", c.b);
    return s;
}

MColor MFnLambertShader::transparency(MStatus* ReturnStatus) const { return readColor("transparency", ReturnStatus); }
MColor MFnLambertShader::ambientColor(MStatus* ReturnStatus) const { return readColor("ambientColor", ReturnStatus); }
MColor MFnLambertShader::incandescence(MStatus* ReturnStatus) const { return readColor("incandescence", ReturnStatus); }
// Both coefficient getters read attributes named without the "Coeff" suffix, "diffuse" and
// "translucence".
float MFnLambertShader::diffuseCoeff(MStatus* ReturnStatus) const { return readFloat("diffuse", ReturnStatus); }
float MFnLambertShader::translucenceCoeff(MStatus* ReturnStatus) const { return readFloat("translucence", ReturnStatus); }

MFnReflectShader::MFnReflectShader(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }
// These getters go through readColor and readFloat, so a missing attribute reads as zero with
// kSuccess.
MColor MFnReflectShader::specularColor(MStatus* ReturnStatus) const { return readColor("specularColor", ReturnStatus); }
float MFnReflectShader::reflectivity(MStatus* ReturnStatus) const { return readFloat("reflectivity", ReturnStatus); }
MColor MFnReflectShader::reflectedColor(MStatus* ReturnStatus) const { return readColor("reflectedColor", ReturnStatus); }

MFnPhongShader::MFnPhongShader(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }
// Reads the attribute "cosinePower".
float MFnPhongShader::cosPower(MStatus* ReturnStatus) const { return readFloat("cosinePower", ReturnStatus); }

MFnBlinnShader::MFnBlinnShader(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }
float MFnBlinnShader::eccentricity(MStatus* ReturnStatus) const { return readFloat("eccentricity", ReturnStatus); }
float MFnBlinnShader::specularRollOff(MStatus* ReturnStatus) const { return readFloat("specularRollOff", ReturnStatus); }

MFnPhongEShader::MFnPhongEShader(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }
float MFnPhongEShader::roughness(MStatus* ReturnStatus) const { return readFloat("roughness", ReturnStatus); }
float MFnPhongEShader::highlightSize(MStatus* ReturnStatus) const { return readFloat("highlightSize", ReturnStatus); }
MColor MFnPhongEShader::whiteness(MStatus* ReturnStatus) const { return readColor("whiteness", ReturnStatus); }

// ---- MFnMatrixData ----

MFnMatrixData::MFnMatrixData(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

// Works on the held object itself rather than a node; anything that is not MatrixData fails with a
// default MMatrix.
MMatrix MFnMatrixData::matrix(MStatus* ReturnStatus) const
{
    auto data = std::dynamic_pointer_cast<host::MatrixData>(object_.hostObject());
    if (!data)
        return failed<MMatrix>(ReturnStatus);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return host::toMMatrix(data->matrix);
}

// Writes into the shared MatrixData, so every MObject copy holding the same data sees the new
// matrix.
MStatus MFnMatrixData::set(const MMatrix& matrix)
{
    auto data = std::dynamic_pointer_cast<host::MatrixData>(object_.hostObject());
    if (!data)
        return MStatus::kFailure;
    data->matrix = host::toSceneMatrix(matrix);
    return MStatus::kSuccess;
}

MObject MFnMatrixData::create(const MMatrix& matrix, MStatus* ReturnStatus)
{
    // object_ is replaced directly, without going through attach, with fresh identity data; set
    // cannot then fail, so its status is not checked.
    object_ = MObject(std::make_shared<host::MatrixData>(host::identityMatrix()));
    set(matrix);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return object_;
}
