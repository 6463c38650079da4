#pragma once
// The host's scene database: dependency nodes with typed attributes, connections between plugs,
// a DAG of transforms, joints and shapes under one world, and the builder functions that tests
// and the scene-file loader use to make scenes. There is one current scene per process, as the
// host has one; resetScene() clears it.
//
// Builder calls that are given bad input (an unknown node type, a name already taken, a plug that
// does not exist, a value of the wrong type) throw host::SceneError with a one-line message; they
// never leave a half-made node behind.

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace host {

class SceneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Double3 = std::array<double, 3>;
using Float3 = std::array<float, 3>;
// A 4x4 matrix in the host's convention: row-major, points as row vectors (p' = p * M), so the
// translation is in elements 12, 13, 14.
using Matrix = std::array<double, 16>;
Matrix identityMatrix();
Matrix multiply(const Matrix& a, const Matrix& b);  // a * b: a applied first
Matrix inverse(const Matrix& m);                     // identity for a singular matrix
Double3 transformPoint(const Double3& p, const Matrix& m);
Double3 transformNormal(const Double3& n, const Matrix& m);  // by the inverse transpose, normalised

// Polygon geometry as a mesh shape or mesh data holds it. Positions are in the internal length
// unit (centimetres).
struct MeshGeometry {
    std::vector<Double3> points;
    std::vector<int> faceCounts;       // corners per face
    std::vector<int> faceConnects;     // vertex index per face corner
    std::vector<Float3> normals;       // empty: made from the faces (see completeNormals)
    std::vector<int> normalIds;        // normal index per face corner
    std::vector<float> us, vs;         // the current UV set
    std::vector<int> uvIds;            // UV index per face corner, -1 for a corner without one; empty: no UVs

    int numCorners() const { return static_cast<int>(faceConnects.size()); }
};

// Checks the index lists against each other; throws SceneError naming the first fault.
void validateGeometry(const MeshGeometry& geometry);
// Gives a geometry without normals one smooth normal per vertex (area-weighted face normals),
// as the host computes them; a geometry with normals is returned unchanged.
MeshGeometry completeNormals(MeshGeometry geometry);

// Animation-curve keys. Times are in seconds; values in the internal unit of the curve's output
// (centimetres for distance curves, radians for angle curves).
enum class TangentType { Linear, Step, Flat };
struct CurveKey {
    double time = 0.0;
    double value = 0.0;
    // How the span from this key to the next goes: a straight line, held until the next key, or an
    // ease with level tangents at both ends.
    TangentType tangent = TangentType::Linear;
};

// Attribute types. Numbers are stored as double whatever their declared kind.
enum class AttributeType { Bool, Int, Double, String, Matrix, Mesh, Compound, Message };

struct AttributeInfo {
    std::string name;
    AttributeType type = AttributeType::Double;
    int parent = -1;             // index of the compound parent, -1 for a top-level attribute
    bool array = false;          // a multi: elements by logical index
    std::vector<int> children;   // of a compound, in order
    bool computed = false;       // its value is evaluated, never stored
};

class Node;
using NodePtr = std::shared_ptr<Node>;

// Anything an MObject can refer to.
class Object {
public:
    Object();
    virtual ~Object() = default;
    // A number fixed for the object's life, unique in the process, never 0 (MObjectHandle's hash code).
    unsigned int serial() const { return serial_; }

private:
    unsigned int serial_;
};

// A data block held by a plug of type Mesh or Matrix (what MPlug::getValue gives as an MObject).
class MeshData : public Object {
public:
    explicit MeshData(std::shared_ptr<const MeshGeometry> geometry) : geometry(std::move(geometry)) {}
    std::shared_ptr<const MeshGeometry> geometry;
};
class MatrixData : public Object {
public:
    explicit MatrixData(const Matrix& matrix) : matrix(matrix) {}
    Matrix matrix;
};

// A set of component indices (vertices or faces) of one mesh, as MItGeometry hands out.
class ComponentData : public Object {
public:
    enum class Kind { Vertex, Face };
    ComponentData(Kind kind, std::vector<int> indices) : kind(kind), indices(std::move(indices)) {}
    Kind kind;
    std::vector<int> indices;
};

// An attribute of one node, as MFnDependencyNode::attribute hands it out.
class AttributeObject : public Object {
public:
    AttributeObject(std::weak_ptr<Node> node, int index) : node(std::move(node)), index(index) {}
    std::weak_ptr<Node> node;
    int index;
};

// A plug's value. Bool and Int attributes hold their number as double too.
using Value = std::variant<std::monostate, double, std::string, Matrix, std::shared_ptr<const MeshGeometry>>;

// Address of a plug on a node: the attribute, and one logical index for every array attribute on
// the way from the top-level attribute down to it (the attribute itself included). An array
// attribute addressed without its own index is the array plug.
struct PlugKey {
    int attribute = -1;
    std::vector<unsigned> indices;
    bool operator<(const PlugKey& o) const { return attribute != o.attribute ? attribute < o.attribute : indices < o.indices; }
    bool operator==(const PlugKey& o) const { return attribute == o.attribute && indices == o.indices; }
};

// A node's attributes: their descriptions, defaults and index by name. The nodes of one type share
// one table (a scene of thousands of meshes would otherwise hold thousands of identical copies); a
// node that adds an attribute of its own gets a copy first.
struct AttributeTable {
    std::vector<AttributeInfo> attributes;
    std::vector<Value> defaults;
    std::map<std::string, int> byName;
};

class Node : public Object, public std::enable_shared_from_this<Node> {
public:
    Node(std::string type, std::string name);

    const std::string& type() const { return type_; }
    const std::string& name() const { return name_; }
    bool isDag() const { return dag_; }

    // Attributes
    const std::vector<AttributeInfo>& attributes() const { return table_->attributes; }
    int findAttribute(const std::string& name) const;  // -1 when absent
    // Number of array attributes from the top-level attribute down to `attribute`, itself included.
    int arrayDepth(int attribute) const;
    // Adds an attribute; `parent` is the name of an existing compound or empty. Throws on a duplicate name.
    int addAttribute(const std::string& name, AttributeType type, const std::string& parent = "", bool array = false,
                     Value defaultValue = {}, bool computed = false);
    const Value& defaultValue(int attribute) const { return table_->defaults[attribute]; }
    // The table the attributes are kept in (shared with other nodes until this one adds one).
    const std::shared_ptr<const AttributeTable>& attributeTable() const { return table_; }

    // Stored values, by plug; leaf plugs only.
    const std::map<PlugKey, Value>& values() const { return values_; }
    std::map<PlugKey, Value>& values() { return values_; }

    // DAG
    Node* parent() const { return parent_; }
    const std::vector<NodePtr>& children() const { return children_; }

    // Mesh shapes: the geometry the shape holds when nothing feeds its "inMesh", and the
    // shading-group assignment per face of the first instance (-1: no group).
    std::shared_ptr<const MeshGeometry> geometry;
    std::vector<std::weak_ptr<Node>> shadingGroups;
    std::vector<int> faceShadingGroup;
    // The slot of each group in shadingGroups, so that assigning many groups costs no search.
    std::unordered_map<const Node*, int> shadingGroupSlots;

    // Animation curves: keys in ascending time.
    std::vector<CurveKey> keys;

private:
    friend class Scene;
    std::string type_;
    std::string name_;
    bool dag_ = false;
    // Adopts a table other nodes hold too; the first addAttribute copies it.
    void shareAttributeTable(std::shared_ptr<const AttributeTable> table);
    // The table, made this node's own if it is shared.
    AttributeTable& ownAttributeTable();
    std::shared_ptr<const AttributeTable> table_;
    bool tableShared_ = true;
    std::map<PlugKey, Value> values_;
    Node* parent_ = nullptr;
    std::vector<NodePtr> children_;
    // The children by name (names are unique among siblings); the views point at the children's names.
    std::map<std::string_view, Node*> childByName_;
};

// One end of a connection.
struct PlugRef {
    NodePtr node;
    PlugKey key;
    bool operator==(const PlugRef& o) const { return node == o.node && key == o.key; }
};
struct Connection {
    PlugRef source;
    PlugRef destination;
};

// The scene's connections in the order they were made, indexed by both ends, so that the source
// of a plug, the plugs a plug feeds and the connected plugs of one node are found without looking
// at the connections of the rest of the scene.
class ConnectionTable {
public:
    // Adds a connection after the others; one already feeding the same destination is removed.
    void connect(const PlugRef& source, const PlugRef& destination);
    // Removes the connection from source to destination, if there is one.
    void disconnect(const PlugRef& source, const PlugRef& destination);

    // The connection's own source of `destination` (compound parents are not followed); null node when none.
    PlugRef sourceOf(const PlugRef& destination) const;
    // The plugs `source` feeds, in connection order.
    std::vector<PlugRef> destinationsOf(const PlugRef& source) const;

    // The connected plugs of one node by their key, as destination (with the source feeding each) and as
    // source (with each connection's order number, ascending, and the destination); null when the node
    // has no connection at that end.
    using Incoming = std::map<PlugKey, PlugRef>;
    using Outgoing = std::map<PlugKey, std::map<unsigned long long, PlugRef>>;
    const Incoming* incomingOf(const Node& node) const;
    const Outgoing* outgoingOf(const Node& node) const;
    // The number of connections into plugs of one attribute of the node.
    std::size_t incomingCount(const Node& node, int attribute) const;

    // Every connection, in the order made.
    const std::vector<Connection>& all() const;

private:
    struct Ends {
        Incoming incoming;
        Outgoing outgoing;
        std::map<PlugKey, unsigned long long> incomingOrder;  // the order number of each incoming connection
        std::map<int, std::size_t> incomingPerAttribute;
    };
    void remove(const PlugRef& destination);

    std::unordered_map<const Node*, Ends> ends_;
    std::map<unsigned long long, Connection> byOrder_;
    unsigned long long nextOrder_ = 0;
    // The list all() hands out: kept in step while connections are only added, made again from
    // byOrder_ after a removal, when it is next asked for.
    mutable std::vector<Connection> list_;
    mutable bool listStale_ = false;
};

// Linear units, numbered as MDistance::Unit numbers them.
enum class LinearUnit { Inches = 1, Feet, Yards, Miles, Millimeters, Centimeters, Kilometers, Meters };

class Scene {
public:
    Scene();

    // The world: the DAG's root, with no name and no parent. Top-level DAG nodes are its children.
    const NodePtr& world() const { return world_; }
    // Every node but the world, in creation order.
    const std::vector<NodePtr>& nodes() const { return nodes_; }
    const std::vector<Connection>& connections() const { return connections_.all(); }
    // Connected plugs of one node (see ConnectionTable).
    const ConnectionTable& connectionTable() const { return connections_; }

    // Makes a node of a known type (see knownNodeTypes). DAG types (transform, joint, mesh) go
    // under `parent`, or under the world when it is null; a mesh needs a transform or joint parent.
    // Names: a dependency node's name is unique in the scene; a DAG node's name is unique among its
    // siblings and differs from every dependency node's name.
    NodePtr createNode(const std::string& type, const std::string& name, const NodePtr& parent = nullptr);
    void reparent(const NodePtr& node, const NodePtr& newParent);

    // Finds a node by name, by full path ("|a|b") or by partial path ("a|b"); null when none or
    // when the name is ambiguous.
    NodePtr findNode(const std::string& name) const;
    // Whether some node (DAG or dependency node) has this name.
    bool hasNodeNamed(const std::string& name) const;
    // The DAG nodes whose path ends with `components` (top-level side first, each a node name), at
    // most `limit` of them, in no particular order.
    std::vector<NodePtr> dagNodesEndingWith(const std::vector<std::string>& components, std::size_t limit) const;

    // Plug addresses: "attr", "attr[3]", "attr[3].child", "child" (a compound child by its own name).
    PlugKey parsePlug(const Node& node, const std::string& plug) const;  // throws SceneError
    std::string plugName(const Node& node, const PlugKey& key) const;    // "attr[3].child"

    // Stores a value on a leaf plug, or on each child of a compound from an array of numbers.
    void setValue(const NodePtr& node, const PlugKey& key, const Value& value);
    // Connects source to destination; a destination has at most one source, so an earlier
    // connection into the same plug is replaced. Types must match (numbers with numbers).
    void connect(const PlugRef& source, const PlugRef& destination);
    void disconnect(const PlugRef& source, const PlugRef& destination);

    // The source feeding a plug: its own connection, or, for a compound child, the matching child of
    // the source of its parent. Null node when none.
    PlugRef sourceOf(const PlugRef& destination) const;
    // Plugs fed by this plug, in connection order.
    std::vector<PlugRef> destinationsOf(const PlugRef& source) const;

    // Logical indices of the existing elements of an array plug: those holding a value or taking
    // part in a connection anywhere below them, ascending.
    std::vector<unsigned> elementIndices(const Node& node, const PlugKey& arrayPlug) const;
    // Their number: elementIndices(...).size(), counted without listing them where the array is a
    // leaf fed only by connections (a set's members).
    std::size_t elementCount(const Node& node, const PlugKey& arrayPlug) const;

    // Evaluates a leaf plug as the host does: a connected plug reads its source; computed
    // attributes (world matrices, mesh outputs, deformer outputs, curve outputs) are computed at
    // the current time; anything else reads its stored value or the attribute's default.
    Value evaluate(const PlugRef& plug) const;
    double evaluateNumber(const PlugRef& plug) const;   // 0 for a non-number
    // The geometry a mesh shape shows: its "inMesh" source evaluated, else its own geometry.
    std::shared_ptr<const MeshGeometry> meshOutput(const NodePtr& mesh) const;
    // A DAG node's matrix relative to its parent, and from its space to the world.
    Matrix localMatrix(const Node& node) const;
    Matrix worldMatrix(const Node& node) const;
    // A curve's value at a time in seconds.
    static double evaluateCurve(const std::vector<CurveKey>& keys, double time);

    // Units, time and selection
    LinearUnit linearUnit = LinearUnit::Centimeters;  // the user-interface unit
    double currentTime = 0.0;                          // seconds
    std::vector<NodePtr> selection;                    // the active selection, in selection order

    // Drops the DAG parent link of every node, so that scenes made of shared pointers free themselves.
    ~Scene();

    // What the API layer works out from the DAG and keeps for the next call (the paths it handed
    // out), dropped whenever the DAG changes.
    std::shared_ptr<void>& dagCache() const { return dagCache_; }

private:
    NodePtr world_;
    std::vector<NodePtr> nodes_;
    ConnectionTable connections_;
    // Every node by name, in creation order (several only for DAG nodes under different parents).
    std::unordered_map<std::string_view, std::vector<Node*>> nodesByName_;
    mutable std::shared_ptr<void> dagCache_;
};

// The process-wide current scene (the host has one scene), and a fresh empty one in its place.
Scene& currentScene();
void resetScene();

// The node types createNode knows.
std::vector<std::string> knownNodeTypes();

// ---- Builder API over the current scene (the forms tests and the scene-file loader use) ----

NodePtr createNode(const std::string& type, const std::string& name, const NodePtr& parent = nullptr);
NodePtr createTransform(const std::string& name, const NodePtr& parent = nullptr);
NodePtr createJoint(const std::string& name, const NodePtr& parent = nullptr);
// A mesh shape under a transform. The geometry is checked (validateGeometry) and given normals
// when it has none.
NodePtr createMesh(const std::string& name, const NodePtr& parent, MeshGeometry geometry);
// The node named so (name, full or partial path); throws SceneError when there is none.
NodePtr node(const std::string& name);

// "node.plug" addresses, e.g. setAttr("pCube1.translateX", 2.0), connect("file1.outColor", "lambert2.color").
void setAttr(const std::string& nodeDotPlug, double value);
void setAttr(const std::string& nodeDotPlug, const Double3& value);   // a compound of three numbers
void setAttr(const std::string& nodeDotPlug, const std::string& value);
void setAttr(const std::string& nodeDotPlug, const char* value);
void setAttr(const std::string& nodeDotPlug, const Matrix& value);
void setAttr(const std::string& nodeDotPlug, const MeshGeometry& value);
void setAttr(const NodePtr& node, const std::string& plug, const Value& value);
Value getAttr(const std::string& nodeDotPlug);           // evaluated
double getAttrNumber(const std::string& nodeDotPlug);    // evaluated, 0 for a non-number
void connect(const std::string& sourceNodeDotPlug, const std::string& destinationNodeDotPlug);
PlugRef plug(const std::string& nodeDotPlug);

// Assigns faces of a mesh shape to a shading group (type "shadingEngine"); no face list: every face.
void assignShadingGroup(const NodePtr& mesh, const NodePtr& shadingGroup, const std::vector<int>& faces = {});

// An animation curve of the type that fits the plug (animCurveTL for translate channels,
// animCurveTA for rotate channels, animCurveTU otherwise), connected to drive `nodeDotPlug`.
NodePtr createAnimCurve(const std::string& name, const std::string& drivenNodeDotPlug, std::vector<CurveKey> keys);

// Skin cluster over a mesh shape: the shape's current geometry becomes the cluster's input (held by
// a new intermediate shape "<shape>Orig" under the same transform), the cluster's output feeds the
// shape's "inMesh". Influences are joints (or transforms); the bind pre-matrices are the inverses of
// their world matrices now. `weights` holds one row per vertex, one weight per influence.
NodePtr createSkinCluster(const std::string& name, const NodePtr& mesh, const std::vector<NodePtr>& influences,
                          const std::vector<std::vector<double>>& weights);

// Blend shape over a mesh shape, built the same way (the original geometry kept in "<shape>Orig").
struct BlendTarget {
    std::vector<NodePtr> shapes;    // mesh shapes; several: in-betweens, the last one the full target
    std::vector<double> weights;    // the weight at which each shape is reached; empty: evenly up to 1
    double weight = 0.0;            // the current weight of the target
};
NodePtr createBlendShape(const std::string& name, const NodePtr& mesh, const std::vector<BlendTarget>& targets);

// The active selection (by node), replacing what was selected.
void select(const std::vector<NodePtr>& nodes);

} // namespace host
