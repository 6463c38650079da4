// MPlug: attribute access with the host's evaluation.

#include "dag_access.h"
#include "object_kinds.h"
#include "plug_access.h"

#include <maya/MAngle.h>
#include <maya/MDistance.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MPlugArray.h>
#include <maya/MTime.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace host {

// Builds an MPlug from the node, attribute index and index path held in a scene-level reference.
// refOf below reverses this, so a round trip keeps all three parts.
MPlug plugOf(const PlugRef& ref) { return MPlug(ref.node, ref.key.attribute, ref.key.indices); }

PlugRef refOf(const MPlug& plug) { return PlugRef{plug.hostNode(), PlugKey{plug.hostAttribute(), plug.hostIndices()}}; }

// Returns a null MPlug rather than throwing for a null node, an unknown name or an address the
// scene cannot parse. Callers test the result with isNull instead of catching.
MPlug findNodePlug(const NodePtr& node, const std::string& name)
{
    if (!node)
        return MPlug();
    // A dot or a bracket marks an address that needs an index path or a child attribute, and only
    // the scene's parser can resolve it. Any SceneError it raises becomes a null plug.
    if (name.find_first_of(".[") != std::string::npos) {
        try {
            const PlugKey key = currentScene().parsePlug(*node, name);
            return MPlug(node, key.attribute, key.indices);
        } catch (const SceneError&) {
            return MPlug();
        }
    }
    // A bare name resolves through the node's own attribute table and gets an empty index path. A
    // negative index means the name is unknown.
    const int attribute = node->findAttribute(name);
    if (attribute < 0)
        return MPlug();
    return MPlug(node, attribute, {});
}

} // namespace host

namespace {

using host::AttributeType;

// Shapes, by how the number of indices given compares with the attribute's array depth. Null means
// no attribute. Incomplete means a count that fits nothing. ArrayPlug is an array attribute one
// index short. Element, Leaf and Compound are fully indexed plugs.
enum class PlugShape { Null, Incomplete, ArrayPlug, Element, Leaf, Compound };

// Gives the single validity test used by every helper and method below. It returns null for a
// missing node or for an attribute index outside the node's attribute table.
const host::AttributeInfo* infoOf(const MPlug& p)
{
    if (!p.hostNode() || p.hostAttribute() < 0 ||
        p.hostAttribute() >= static_cast<int>(p.hostNode()->attributes().size()))
        return nullptr;
    return &p.hostNode()->attributes()[p.hostAttribute()];
}

// Example: an array attribute whose arrayDepth is 2 gives ArrayPlug with 1 index, Element with 2
// indices and Incomplete with 0 indices. If that attribute is a compound, 2 indices give Compound.
PlugShape shapeOf(const MPlug& p)
{
    const host::AttributeInfo* info = infoOf(p);
    if (!info)
        return PlugShape::Null;
    const int levels = p.hostNode()->arrayDepth(p.hostAttribute());
    const int given = static_cast<int>(p.hostIndices().size());
    // This runs before the count check, because an array attribute one index short is the array
    // itself, not an incomplete address.
    if (info->array && given == levels - 1)
        return PlugShape::ArrayPlug;
    if (given != levels)
        return PlugShape::Incomplete;
    // The type test comes after the count test, so a fully indexed element of a compound array
    // reports Compound, not Element.
    if (info->type == AttributeType::Compound)
        return PlugShape::Compound;
    return info->array ? PlugShape::Element : PlugShape::Leaf;
}

bool readable(const MPlug& p)
{
    const PlugShape s = shapeOf(p);
    const host::AttributeInfo* info = infoOf(p);
    // info is dereferenced only when the shape is Leaf or Element, and shapeOf returns Null
    // whenever infoOf is null. Message plugs carry connections, not values, so they are excluded.
    return (s == PlugShape::Leaf || s == PlugShape::Element) && info->type != AttributeType::Message;
}

// Reads the plug's value when it holds a Held (a number, a string).
template <typename Held>
MStatus readHeld(const MPlug& p, Held& out)
{
    if (!readable(p))
        return MStatus::kInvalidParameter;
    // The value comes from the scene's evaluation of the plug, so a connected plug yields what its
    // source produces. A value of a different variant type fails, and out is left untouched.
    const host::Value v = host::currentScene().evaluate(host::refOf(p));
    if (!std::holds_alternative<Held>(v))
        return MStatus::kInvalidParameter;
    out = std::get<Held>(v);
    return MStatus::kSuccess;
}

// Reads a Held as readHeld does and stores it converted; the value is left as it was on failure.
template <typename Held, typename T, typename Convert>
MStatus readConverted(const MPlug& p, T& value, Convert convert)
{
    // Held is read first and converted only on success. A failed read therefore never writes a
    // default into the caller's variable.
    Held held;
    const MStatus s = readHeld(p, held);
    if (s)
        value = convert(held);
    return s;
}

// Truncated toward zero and held to the integer type's range.
template <typename Int>
Int truncatedTo(double v)
{
    // Clamping happens in double before the cast, so out-of-range values saturate instead of
    // overflowing. Example: 3.9 gives 3, -3.9 gives -3, and 1e12 gives 2147483647 for int or 32767
    // for short.
    return static_cast<Int>(std::max(static_cast<double>(std::numeric_limits<Int>::min()),
                                     std::min(static_cast<double>(std::numeric_limits<Int>::max()), std::trunc(v))));
}

// Routes through the getValue overload for T, so the as* accessors follow the same rules. On
// failure the status is reported and a value-initialized T is returned, so asInt gives 0.
template <typename T>
T readAs(const MPlug& p, MStatus* ReturnStatus)
{
    T value{};
    const MStatus status = p.getValue(value);
    setStatus(ReturnStatus, status.statusCode());
    return status ? value : T{};
}

// Writes only to plugs that readable() accepts. A connected plug is refused with kFailure, and a
// scene rejection becomes kInvalidParameter.
MStatus store(MPlug& p, const host::Value& value)
{
    if (!readable(p))
        return MStatus::kInvalidParameter;
    host::Scene& scene = host::currentScene();
    const host::PlugRef ref = host::refOf(p);
    // sourceOf returns a reference with a null node when nothing drives the plug.
    if (scene.sourceOf(ref).node)
        return MStatus::kFailure;  // a connected plug takes its value from its source
    try {
        scene.setValue(ref.node, ref.key, value);
    } catch (const host::SceneError&) {
        return MStatus::kInvalidParameter;
    }
    return MStatus::kSuccess;
}

} // namespace

// Stores the parts as given without checking them. isNull and the other methods validate later
// through infoOf.
MPlug::MPlug(std::shared_ptr<host::Node> node, int attribute, std::vector<unsigned> indices)
    : node_(std::move(node)), attribute_(attribute), indices_(std::move(indices))
{
}

// The attribute object must belong to this very node, compared through its weak pointer. Otherwise
// node_ stays empty and the result reports isNull.
MPlug::MPlug(const MObject& node, const MObject& attribute)
{
    auto n = host::nodeOf(node);
    auto a = std::dynamic_pointer_cast<host::AttributeObject>(attribute.hostObject());
    if (n && a && a->node.lock() == n) {
        node_ = n;
        attribute_ = a->index;
    }
}

// Always reports success; the answer itself carries the validity.
bool MPlug::isNull(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, MStatus::kSuccess);
    return infoOf(*this) == nullptr;
}

MObject MPlug::node(MStatus* ReturnStatus) const
{
    // objectOf is still called when node_ is empty, so the returned object comes with a kFailure
    // status.
    setStatus(ReturnStatus, node_ ? MStatus::kSuccess : MStatus::kFailure);
    return host::objectOf(node_);
}

MObject MPlug::attribute(MStatus* ReturnStatus) const
{
    if (!infoOf(*this)) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return MObject();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // A new AttributeObject is made on each call from the node and the attribute index.
    return MObject(std::make_shared<host::AttributeObject>(node_, attribute_));
}

MString MPlug::name(MStatus* ReturnStatus) const
{
    if (!infoOf(*this)) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return MString();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // DAG nodes are named by their partial path, so the name stays unique among instances. Other
    // nodes use their plain name. The scene then renders the attribute and indices after the dot.
    const std::string nodeName = node_->isDag() ? host::partialPathOf(*node_) : node_->name();
    return MString(nodeName + "." + host::currentScene().plugName(*node_, host::PlugKey{attribute_, indices_}));
}

// Unlike name(), this reports no status. An invalid plug simply yields an empty string.
MString MPlug::partialName(bool includeNodeName) const
{
    if (!infoOf(*this))
        return MString();
    const std::string attr = host::currentScene().plugName(*node_, host::PlugKey{attribute_, indices_});
    if (!includeNodeName)
        return MString(attr);
    return MString((node_->isDag() ? host::partialPathOf(*node_) : node_->name()) + "." + attr);
}

bool MPlug::isArray(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, infoOf(*this) ? MStatus::kSuccess : MStatus::kFailure);
    // Only the array level itself counts. A fully indexed element of the same attribute returns
    // false.
    return shapeOf(*this) == PlugShape::ArrayPlug;
}

bool MPlug::isElement(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, infoOf(*this) ? MStatus::kSuccess : MStatus::kFailure);
    const host::AttributeInfo* info = infoOf(*this);
    // Any shape of an array attribute other than ArrayPlug counts, including a fully indexed
    // compound element.
    return info && info->array && shapeOf(*this) != PlugShape::ArrayPlug;
}

bool MPlug::isCompound(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, infoOf(*this) ? MStatus::kSuccess : MStatus::kFailure);
    const host::AttributeInfo* info = infoOf(*this);
    // Decided by the attribute type alone. The array plug of a compound array also returns true.
    return info && info->type == AttributeType::Compound;
}

bool MPlug::isChild(MStatus* ReturnStatus) const
{
    setStatus(ReturnStatus, infoOf(*this) ? MStatus::kSuccess : MStatus::kFailure);
    const host::AttributeInfo* info = infoOf(*this);
    return info && info->parent >= 0;
}

unsigned int MPlug::numChildren(MStatus* ReturnStatus) const
{
    const host::AttributeInfo* info = infoOf(*this);
    if (!info || info->type != AttributeType::Compound) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // The count of child attributes in the attribute's definition, not of any stored values.
    return static_cast<unsigned int>(info->children.size());
}

MPlug MPlug::child(unsigned int index, MStatus* ReturnStatus) const
{
    const host::AttributeInfo* info = infoOf(*this);
    // The array level of a compound array has no children of its own. An element must be chosen
    // first, since the child reuses this plug's indices to address the same element.
    if (!info || info->type != AttributeType::Compound || index >= info->children.size() ||
        shapeOf(*this) == PlugShape::ArrayPlug) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MPlug();
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MPlug(node_, info->children[index], indices_);
}

MPlug MPlug::parent(MStatus* ReturnStatus) const
{
    const host::AttributeInfo* info = infoOf(*this);
    if (!info || info->parent < 0) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MPlug();
    }
    std::vector<unsigned> indices = indices_;
    // An array attribute's own last index belongs to this level, not to the parent. Example:
    // indices {2, 5} on an array child of an array compound give the parent indices {2}.
    if (info->array && shapeOf(*this) != PlugShape::ArrayPlug && !indices.empty())
        indices.pop_back();
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MPlug(node_, info->parent, indices);
}

MPlug MPlug::array(MStatus* ReturnStatus) const
{
    if (!isElement()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MPlug();
    }
    std::vector<unsigned> indices = indices_;
    // isElement guarantees an array attribute not at the array level, so there is an index to pop
    // here.
    indices.pop_back();
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MPlug(node_, attribute_, indices);
}

unsigned int MPlug::logicalIndex(MStatus* ReturnStatus) const
{
    if (!isElement()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // The logical index is the sparse index the element is stored under, not its position among
    // existing elements.
    return indices_.back();
}

MPlug MPlug::elementByLogicalIndex(unsigned int logicalIndex, MStatus* ReturnStatus) const
{
    if (shapeOf(*this) != PlugShape::ArrayPlug) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MPlug();
    }
    std::vector<unsigned> indices = indices_;
    // The element's existence is not checked, so any logical index yields an address.
    indices.push_back(logicalIndex);
    setStatus(ReturnStatus, MStatus::kSuccess);
    return MPlug(node_, attribute_, indices);
}

MPlug MPlug::elementByPhysicalIndex(unsigned int physicalIndex, MStatus* ReturnStatus) const
{
    if (shapeOf(*this) != PlugShape::ArrayPlug) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MPlug();
    }
    // Physical indices are positions in the scene's list of existing logical indices. Example:
    // with existing {0, 3, 7}, physical 1 gives logical 3, and physical 3 is rejected.
    const auto existing = host::currentScene().elementIndices(*node_, host::PlugKey{attribute_, indices_});
    if (physicalIndex >= existing.size()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return MPlug();
    }
    // The status comes from elementByLogicalIndex.
    return elementByLogicalIndex(existing[physicalIndex], ReturnStatus);
}

unsigned int MPlug::numElements(MStatus* ReturnStatus) const
{
    if (shapeOf(*this) != PlugShape::ArrayPlug) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // The count comes from the scene's stored elements; no evaluation is forced.
    return static_cast<unsigned int>(host::currentScene().elementCount(*node_, host::PlugKey{attribute_, indices_}));
}

unsigned int MPlug::evaluateNumElements(MStatus* ReturnStatus) const { return numElements(ReturnStatus); }

int MPlug::getExistingArrayAttributeIndices(MIntArray& indices, MStatus* ReturnStatus) const
{
    // The output is cleared before the shape check, so a failed call leaves the array empty.
    indices.clear();
    if (shapeOf(*this) != PlugShape::ArrayPlug) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    for (unsigned i : host::currentScene().elementIndices(*node_, host::PlugKey{attribute_, indices_}))
        indices.append(static_cast<int>(i));
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<int>(indices.length());
}

bool MPlug::connectedTo(MPlugArray& plugs, bool asDst, bool asSrc, MStatus* ReturnStatus) const
{
    // plugs is emptied first. The destination side contributes at most one source, and the source
    // side contributes every destination. The return value tells whether anything was found.
    plugs.clear();
    if (!infoOf(*this)) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return false;
    }
    const host::Scene& scene = host::currentScene();
    const host::PlugRef self = host::refOf(*this);
    if (asDst) {
        const host::PlugRef source = scene.sourceOf(self);
        if (source.node)
            plugs.append(host::plugOf(source));
    }
    if (asSrc)
        for (const host::PlugRef& d : scene.destinationsOf(self))
            plugs.append(host::plugOf(d));
    setStatus(ReturnStatus, MStatus::kSuccess);
    return plugs.length() > 0;
}

bool MPlug::isConnected(MStatus* ReturnStatus) const
{
    MPlugArray plugs;
    return connectedTo(plugs, true, true, ReturnStatus);
}

bool MPlug::isDestination(MStatus* ReturnStatus) const
{
    MPlugArray plugs;
    return connectedTo(plugs, true, false, ReturnStatus);
}

bool MPlug::isSource(MStatus* ReturnStatus) const
{
    MPlugArray plugs;
    return connectedTo(plugs, false, true, ReturnStatus);
}

MPlug MPlug::source(MStatus* ReturnStatus) const
{
    MPlugArray plugs;
    connectedTo(plugs, true, false, ReturnStatus);
    // Only the destination side is queried, so the array holds at most the one source plug.
    return plugs.length() ? plugs[0] : MPlug();
}

MStatus MPlug::getValue(bool& value) const
{
    // Any nonzero value reads as true. Example: 0.5 gives true.
    return readConverted<double>(*this, value, [](double v) { return v != 0.0; });
}

MStatus MPlug::getValue(int& value) const { return readConverted<double>(*this, value, truncatedTo<int>); }

MStatus MPlug::getValue(short& value) const { return readConverted<double>(*this, value, truncatedTo<short>); }

MStatus MPlug::getValue(float& value) const
{
    return readConverted<double>(*this, value, [](double v) { return static_cast<float>(v); });
}

// Numbers are held as double, so this read needs no conversion.
MStatus MPlug::getValue(double& value) const { return readHeld(*this, value); }

MStatus MPlug::getValue(MString& value) const
{
    return readConverted<std::string>(*this, value, [](const std::string& v) { return MString(v); });
}

MStatus MPlug::getValue(MObject& value) const
{
    if (!readable(*this))
        return MStatus::kInvalidParameter;
    const host::AttributeInfo* info = infoOf(*this);
    const host::Value v = host::currentScene().evaluate(host::refOf(*this));
    // A missing or empty geometry still succeeds, but yields a null MObject.
    if (info->type == AttributeType::Mesh) {
        const auto* g = std::get_if<std::shared_ptr<const host::MeshGeometry>>(&v);
        value = g && *g ? MObject(std::make_shared<host::MeshData>(*g)) : MObject();
        return MStatus::kSuccess;
    }
    if (info->type == AttributeType::Matrix) {
        const auto* m = std::get_if<host::Matrix>(&v);
        // A value that is not a matrix reads as the identity matrix rather than failing.
        value = MObject(std::make_shared<host::MatrixData>(m ? *m : host::identityMatrix()));
        return MStatus::kSuccess;
    }
    // Attribute types other than mesh and matrix cannot be read as MObject.
    return MStatus::kInvalidParameter;
}

MStatus MPlug::getValue(MDistance& value) const
{
    // The stored double is taken as centimeters here, as radians for MAngle below, and as seconds
    // for MTime.
    return readConverted<double>(*this, value, [](double v) { return MDistance(v, MDistance::kCentimeters); });
}

MStatus MPlug::getValue(MAngle& value) const
{
    return readConverted<double>(*this, value, [](double v) { return MAngle(v, MAngle::kRadians); });
}

MStatus MPlug::getValue(MTime& value) const
{
    return readConverted<double>(*this, value, [](double v) { return MTime(v, MTime::kSeconds); });
}

// Every as* accessor goes through getValue, so a failure returns a default-constructed value with
// the status set.
bool MPlug::asBool(MStatus* ReturnStatus) const { return readAs<bool>(*this, ReturnStatus); }
int MPlug::asInt(MStatus* ReturnStatus) const { return readAs<int>(*this, ReturnStatus); }
short MPlug::asShort(MStatus* ReturnStatus) const { return readAs<short>(*this, ReturnStatus); }
float MPlug::asFloat(MStatus* ReturnStatus) const { return readAs<float>(*this, ReturnStatus); }
double MPlug::asDouble(MStatus* ReturnStatus) const { return readAs<double>(*this, ReturnStatus); }
MString MPlug::asString(MStatus* ReturnStatus) const { return readAs<MString>(*this, ReturnStatus); }
MObject MPlug::asMObject(MStatus* ReturnStatus) const { return readAs<MObject>(*this, ReturnStatus); }
MTime MPlug::asMTime(MStatus* ReturnStatus) const { return readAs<MTime>(*this, ReturnStatus); }
MDistance MPlug::asMDistance(MStatus* ReturnStatus) const { return readAs<MDistance>(*this, ReturnStatus); }
MAngle MPlug::asMAngle(MStatus* ReturnStatus) const { return readAs<MAngle>(*this, ReturnStatus); }

// Each numeric setter stores a double, and a bool becomes 1.0 or 0.0. This matches how the readers
// above convert back.
MStatus MPlug::setValue(bool value) { return store(*this, host::Value{value ? 1.0 : 0.0}); }
MStatus MPlug::setValue(int value) { return store(*this, host::Value{static_cast<double>(value)}); }
MStatus MPlug::setValue(float value) { return store(*this, host::Value{static_cast<double>(value)}); }
MStatus MPlug::setValue(double value) { return store(*this, host::Value{value}); }
MStatus MPlug::setValue(const MString& value) { return store(*this, host::Value{value.str()}); }

MStatus MPlug::setValue(const MObject& data)
{
    // Only mesh and matrix data are accepted. Any other MObject is refused before the scene is
    // touched.
    if (auto mesh = std::dynamic_pointer_cast<host::MeshData>(data.hostObject()))
        return store(*this, host::Value{mesh->geometry});
    if (auto matrix = std::dynamic_pointer_cast<host::MatrixData>(data.hostObject()))
        return store(*this, host::Value{matrix->matrix});
    return MStatus::kInvalidParameter;
}

bool MPlug::operator==(const MPlug& other) const
{
    // Identity, not value: the same node pointer, attribute index and index path.
    return node_ == other.node_ && attribute_ == other.attribute_ && indices_ == other.indices_;
}
