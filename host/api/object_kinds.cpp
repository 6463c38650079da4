// MObject's kinds, MObjectHandle and the function-set base.

#include "object_kinds.h"

#include <maya/MFnBase.h>
#include <maya/MObject.h>
#include <maya/MObjectHandle.h>

#include <map>
#include <string>
#include <vector>

namespace host {

namespace {

// apiType is what apiType() reports for a node type; kinds lists the further kinds hasFn accepts.
struct TypeKinds {
    MFn::Type apiType;
    std::vector<MFn::Type> kinds;  // besides kBase and the apiType itself
};

// The table is built once as a function-local static and keyed by node type name; with() puts
// kNamedObject and kDependencyNode in front of the extra kinds, so every entry includes those two.
// For example, "joint" reports kJoint and also accepts kDagNode and kTransform, which lets
// transform function sets attach to joints.
const std::map<std::string, TypeKinds>& nodeKinds()
{
    using K = std::vector<MFn::Type>;
    const K dep{MFn::kNamedObject, MFn::kDependencyNode};
    auto with = [&](K extra) {
        K k = dep;
        k.insert(k.end(), extra.begin(), extra.end());
        return k;
    };
    static const std::map<std::string, TypeKinds> table = {
        {"world", {MFn::kWorld, with({MFn::kDagNode})}},
        {"transform", {MFn::kTransform, with({MFn::kDagNode})}},
        {"joint", {MFn::kJoint, with({MFn::kDagNode, MFn::kTransform})}},
        {"mesh", {MFn::kMesh, with({MFn::kDagNode, MFn::kShape})}},
        {"shadingEngine", {MFn::kShadingEngine, with({MFn::kSet})}},
        {"lambert", {MFn::kLambert, dep}},
        {"phong", {MFn::kPhong, with({MFn::kLambert, MFn::kReflect})}},
        {"blinn", {MFn::kBlinn, with({MFn::kLambert, MFn::kReflect})}},
        {"phongE", {MFn::kPhongExplorer, with({MFn::kLambert, MFn::kReflect})}},
        {"standardSurface", {MFn::kStandardSurface, dep}},
        {"aiStandardSurface", {MFn::kPluginDependNode, dep}},
        {"StingrayPBS", {MFn::kPluginHardwareShader, with({MFn::kPluginDependNode})}},
        {"file", {MFn::kFileTexture, with({MFn::kTexture2d})}},
        {"bump2d", {MFn::kBump, dep}},
        {"skinCluster", {MFn::kSkinClusterFilter, with({MFn::kGeometryFilt, MFn::kWeightGeometryFilt})}},
        {"blendShape", {MFn::kBlendShape, with({MFn::kGeometryFilt})}},
        {"animCurveTL", {MFn::kAnimCurveTimeToDistance, with({MFn::kAnimCurve})}},
        {"animCurveTA", {MFn::kAnimCurveTimeToAngular, with({MFn::kAnimCurve})}},
        {"animCurveTU", {MFn::kAnimCurveTimeToUnitless, with({MFn::kAnimCurve})}},
        {"network", {MFn::kDependencyNode, with({})}},
    };
    return table;
}

// An expired node or an out-of-range index falls back to the generic kAttribute. String and Mesh
// both map to typed attributes, and any other type counts as numeric.
MFn::Type attributeKind(const AttributeObject& a)
{
    auto node = a.node.lock();
    if (!node || a.index < 0 || a.index >= static_cast<int>(node->attributes().size()))
        return MFn::kAttribute;
    switch (node->attributes()[a.index].type) {
    case AttributeType::Compound: return MFn::kCompoundAttribute;
    case AttributeType::Matrix: return MFn::kMatrixAttribute;
    case AttributeType::Message: return MFn::kMessageAttribute;
    case AttributeType::String:
    case AttributeType::Mesh: return MFn::kTypedAttribute;
    default: return MFn::kNumericAttribute;
    }
}

} // namespace

// Null gives kInvalid. Nodes whose type is missing from the table report kDependencyNode, and host
// objects of any unlisted class report kBase.
MFn::Type apiTypeOf(const Object* object)
{
    if (!object)
        return MFn::kInvalid;
    if (auto n = dynamic_cast<const Node*>(object)) {
        auto it = nodeKinds().find(n->type());
        return it == nodeKinds().end() ? MFn::kDependencyNode : it->second.apiType;
    }
    if (dynamic_cast<const MeshData*>(object))
        return MFn::kMeshData;
    if (dynamic_cast<const MatrixData*>(object))
        return MFn::kMatrixData;
    if (auto c = dynamic_cast<const ComponentData*>(object))
        return c->kind == ComponentData::Kind::Vertex ? MFn::kMeshVertComponent : MFn::kMeshPolygonComponent;
    if (auto a = dynamic_cast<const AttributeObject*>(object))
        return attributeKind(*a);
    return MFn::kBase;
}

// kBase and the object's own API type match any non-null object. A node type missing from the
// table also matches kNamedObject and nothing else, so "blinn" matches kReflect, but an unknown
// type does not match kDagNode.
bool hasKind(const Object* object, MFn::Type kind)
{
    if (!object || kind == MFn::kInvalid)
        return false;
    const MFn::Type api = apiTypeOf(object);
    if (kind == MFn::kBase || kind == api)
        return true;
    if (auto n = dynamic_cast<const Node*>(object)) {
        auto it = nodeKinds().find(n->type());
        if (it == nodeKinds().end())
            return kind == MFn::kNamedObject;
        for (MFn::Type k : it->second.kinds)
            if (k == kind)
                return true;
        return false;
    }
    switch (api) {
    // Mesh data works with the mesh function set, as the host's does.
    case MFn::kMeshData: return kind == MFn::kData || kind == MFn::kGeometryData || kind == MFn::kMesh;
    case MFn::kMatrixData: return kind == MFn::kData;
    // Both component kinds also count as kComponent and kSingleIndexedComponent.
    case MFn::kMeshVertComponent:
    case MFn::kMeshPolygonComponent: return kind == MFn::kComponent || kind == MFn::kSingleIndexedComponent;
    // Every attribute subtype also counts as kAttribute.
    case MFn::kNumericAttribute:
    case MFn::kCompoundAttribute:
    case MFn::kTypedAttribute:
    case MFn::kMatrixAttribute:
    case MFn::kMessageAttribute: return kind == MFn::kAttribute;
    default: return false;
    }
}

std::shared_ptr<Node> nodeOf(const MObject& object) { return std::dynamic_pointer_cast<Node>(object.hostObject()); }

// A null node gives a null MObject rather than one holding an empty pointer.
MObject objectOf(const std::shared_ptr<Node>& node) { return node ? MObject(node) : MObject(); }

} // namespace host

// ---- MObject ----

const MObject MObject::kNullObj;

bool MObject::hasFn(MFn::Type type) const { return host::hasKind(object_.get(), type); }

MFn::Type MObject::apiType() const { return host::apiTypeOf(object_.get()); }

// Types without a case fall to "kBase", so attribute kinds such as kNumericAttribute also print
// "kBase".
const char* MObject::apiTypeStr() const
{
    switch (apiType()) {
    case MFn::kInvalid: return "kInvalid";
    case MFn::kWorld: return "kWorld";
    case MFn::kTransform: return "kTransform";
    case MFn::kJoint: return "kJoint";
    case MFn::kMesh: return "kMesh";
    case MFn::kShadingEngine: return "kShadingEngine";
    case MFn::kLambert: return "kLambert";
    case MFn::kPhong: return "kPhong";
    case MFn::kBlinn: return "kBlinn";
    case MFn::kPhongExplorer: return "kPhongExplorer";
    case MFn::kStandardSurface: return "kStandardSurface";
    case MFn::kPluginDependNode: return "kPluginDependNode";
    case MFn::kPluginHardwareShader: return "kPluginHardwareShader";
    case MFn::kFileTexture: return "kFileTexture";
    case MFn::kBump: return "kBump";
    case MFn::kSkinClusterFilter: return "kSkinClusterFilter";
    case MFn::kBlendShape: return "kBlendShape";
    case MFn::kAnimCurveTimeToDistance: return "kAnimCurveTimeToDistance";
    case MFn::kAnimCurveTimeToAngular: return "kAnimCurveTimeToAngular";
    case MFn::kAnimCurveTimeToUnitless: return "kAnimCurveTimeToUnitless";
    case MFn::kMeshData: return "kMeshData";
    case MFn::kMatrixData: return "kMatrixData";
    case MFn::kMeshVertComponent: return "kMeshVertComponent";
    case MFn::kMeshPolygonComponent: return "kMeshPolygonComponent";
    case MFn::kDependencyNode: return "kDependencyNode";
    default: return "kBase";
    }
}

// ---- MObjectHandle ----

unsigned int MObjectHandle::hashCode() const
{
    // Uses the held object's serial; a null object hashes to 0.
    const auto& object = object_.hostObject();
    return object ? object->serial() : 0u;
}

// ---- MFnBase ----

MObject MFnBase::object(MStatus* ReturnStatus) const
{
    // Returns the held object even when nothing is attached, which is then the null object.
    setStatus(ReturnStatus, attached() ? MStatus::kSuccess : MStatus::kFailure);
    return object_;
}

MStatus MFnBase::setObject(const MObject& object)
{
    MStatus status;
    attach(object, &status);
    return status;
}

// Keeps the object only when hasFn accepts this set's own type(); otherwise object_ is reset to
// null so a previous attachment is not kept. A set whose type() is kTransform thus accepts a joint
// node.
MStatus MFnBase::attach(const MObject& object, MStatus* ReturnStatus)
{
    if (object.hasFn(type())) {
        object_ = object;
        setStatus(ReturnStatus, MStatus::kSuccess);
        return MStatus::kSuccess;
    }
    object_ = MObject();
    setStatus(ReturnStatus, MStatus::kInvalidParameter);
    return MStatus::kInvalidParameter;
}
