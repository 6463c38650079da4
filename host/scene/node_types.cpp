// Node types and their attributes. Defaults follow the host's own where the plug-in reads them.

#include "node_types.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace host {

namespace {

// createNode rejects any type missing from this list even when addStandardAttributes handles it;
// the list's order is what knownNodeTypes returns.
const std::vector<std::string>& typeList()
{
    // Built once, on the first call; C++ initialises a function-local static only once, even under
    // concurrent first calls.
    static const std::vector<std::string> types = {
        "transform", "joint", "mesh",
        "shadingEngine", "lambert", "phong", "blinn", "phongE", "standardSurface", "aiStandardSurface",
        "StingrayPBS", "file", "bump2d", "skinCluster", "blendShape",
        "animCurveTL", "animCurveTA", "animCurveTU", "network"};
    return types;
}

// Every numeric kind is stored as a double (booleans as 0 or 1, integers as whole numbers), the
// same form Scene::setValue stores them in.
void number(Node& n, const std::string& name, double value, const std::string& parent = "")
{
    n.addAttribute(name, AttributeType::Double, parent, false, value);
}
void boolean(Node& n, const std::string& name, bool value)
{
    n.addAttribute(name, AttributeType::Bool, "", false, value ? 1.0 : 0.0);
}
void integer(Node& n, const std::string& name, int value)
{
    n.addAttribute(name, AttributeType::Int, "", false, static_cast<double>(value));
}
void text(Node& n, const std::string& name, const std::string& value)
{
    n.addAttribute(name, AttributeType::String, "", false, value);
}
// A compound of three numbers: name + suffix for each child.
void triple(Node& n, const std::string& name, const char* suffixes, double a, double b, double c)
{
    // The compound must come before its children, because addAttribute looks the parent up by
    // name; "translate" with "XYZ" gives translateX, translateY and translateZ.
    n.addAttribute(name, AttributeType::Compound);
    const double values[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        number(n, name + suffixes[i], values[i], name);
}
void color(Node& n, const std::string& name, double r, double g, double b) { triple(n, name, "RGB", r, g, b); }
// A single value fills all three channels, so color 0.5 is (0.5, 0.5, 0.5).
void color(Node& n, const std::string& name, double v) { color(n, name, v, v, v); }
void vector3(Node& n, const std::string& name, double x, double y, double z) { triple(n, name, "XYZ", x, y, z); }

void dagAttributes(Node& n)
{
    boolean(n, "visibility", true);
    boolean(n, "intermediateObject", false);
    // The arguments after the type are parent, array, default and computed: matrix is a single
    // computed value, worldMatrix a computed array, and instObjGroups an array of message plugs.
    n.addAttribute("matrix", AttributeType::Matrix, "", false, {}, true);
    n.addAttribute("worldMatrix", AttributeType::Matrix, "", true, {}, true);
    n.addAttribute("instObjGroups", AttributeType::Message, "", true);
}

void transformAttributes(Node& n)
{
    vector3(n, "translate", 0, 0, 0);
    vector3(n, "rotate", 0, 0, 0);  // radians
    vector3(n, "scale", 1, 1, 1);
    integer(n, "rotateOrder", 0);   // 0 xyz, 1 yzx, 2 zxy, 3 xzy, 4 yxz, 5 zyx
    vector3(n, "rotateAxis", 0, 0, 0);  // the rotate orientation, as xyz angles in radians
}

void lambertAttributes(Node& n)
{
    // Shared by lambert, phong, blinn and phongE, so those types start with the same attributes in
    // the same order before adding their own.
    color(n, "color", 0.5);
    color(n, "transparency", 0.0);
    color(n, "ambientColor", 0.0);
    color(n, "incandescence", 0.0);
    number(n, "diffuse", 0.8);
    number(n, "translucence", 0.0);
    vector3(n, "normalCamera", 0, 0, 0);
    color(n, "outColor", 0.0);
    color(n, "outTransparency", 0.0);
}

void reflectAttributes(Node& n)
{
    // Only ever added on top of lambertAttributes; adding an attribute whose name already exists
    // throws, so these cannot be combined with standardSurfaceAttributes, which has its own
    // specularColor.
    color(n, "specularColor", 0.5);
    number(n, "reflectivity", 0.5);
    color(n, "reflectedColor", 0.0);
}

void standardSurfaceAttributes(Node& n)
{
    number(n, "base", 0.8);
    color(n, "baseColor", 1.0);
    number(n, "diffuseRoughness", 0.0);
    number(n, "metalness", 0.0);
    number(n, "specular", 1.0);
    color(n, "specularColor", 1.0);
    number(n, "specularRoughness", 0.2);
    number(n, "specularIOR", 1.5);
    number(n, "specularRotation", 0.0);
    number(n, "specularAnisotropy", 0.0);
    number(n, "transmission", 0.0);
    color(n, "transmissionColor", 1.0);
    number(n, "transmissionDepth", 0.0);
    color(n, "transmissionScatter", 0.0);
    number(n, "transmissionScatterAnisotropy", 0.0);
    number(n, "transmissionExtraRoughness", 0.0);
    number(n, "transmissionDispersion", 0.0);
    boolean(n, "transmissionAovs", false);
    number(n, "subsurface", 0.0);
    color(n, "subsurfaceColor", 1.0);
    color(n, "subsurfaceRadius", 1.0);
    number(n, "subsurfaceScale", 1.0);
    number(n, "subsurfaceAnisotropy", 0.0);
    integer(n, "subsurfaceType", 1);
    number(n, "coat", 0.0);
    color(n, "coatColor", 1.0);
    number(n, "coatRoughness", 0.1);
    number(n, "coatIOR", 1.5);
    vector3(n, "coatNormal", 0, 0, 0);
    number(n, "emission", 0.0);
    color(n, "emissionColor", 1.0);
    vector3(n, "normalCamera", 0, 0, 0);
    color(n, "outColor", 0.0);
}

void deformerAttributes(Node& n)
{
    // input is an array of compounds, so its children need one element index, as in
    // input[0].inputGeometry; outputGeometry is a computed array.
    n.addAttribute("input", AttributeType::Compound, "", true);
    n.addAttribute("inputGeometry", AttributeType::Mesh, "input");
    n.addAttribute("groupId", AttributeType::Int, "input", false, 0.0);
    n.addAttribute("outputGeometry", AttributeType::Mesh, "", true, {}, true);
    number(n, "envelope", 1.0);
}

} // namespace

// A linear search over the 19 names, cheap at this size.
bool isKnownNodeType(const std::string& type)
{
    const auto& types = typeList();
    return std::find(types.begin(), types.end(), type) != types.end();
}

// These three must also be in typeList, or createNode rejects them before this is asked.
bool isDagNodeType(const std::string& type) { return type == "transform" || type == "joint" || type == "mesh"; }

// Returns a copy, so callers cannot change the shared list.
std::vector<std::string> knownNodeTypes() { return typeList(); }

void addStandardAttributes(Node& n)
{
    // Added first on every node, so message is attribute 0 of every table.
    n.addAttribute("message", AttributeType::Message);
    const std::string& t = n.type();
    if (t == "transform" || t == "joint") {
        dagAttributes(n);
        transformAttributes(n);
        if (t == "joint") {
            vector3(n, "jointOrient", 0, 0, 0);  // radians, xyz
            boolean(n, "segmentScaleCompensate", true);
        }
    } else if (t == "mesh") {
        dagAttributes(n);
        n.addAttribute("inMesh", AttributeType::Mesh);
        n.addAttribute("outMesh", AttributeType::Mesh, "", false, {}, true);
        n.addAttribute("worldMesh", AttributeType::Mesh, "", true, {}, true);
    } else if (t == "shadingEngine") {
        // The shader slots are three-child compounds, so Scene::connect accepts any source
        // compound with three children, such as an outColor.
        color(n, "surfaceShader", 0.0);
        color(n, "aiSurfaceShader", 0.0);
        color(n, "volumeShader", 0.0);
        color(n, "displacementShader", 0.0);
        n.addAttribute("dagSetMembers", AttributeType::Message, "", true);
    } else if (t == "lambert") {
        lambertAttributes(n);
    } else if (t == "phong") {
        lambertAttributes(n);
        reflectAttributes(n);
        number(n, "cosinePower", 20.0);
    } else if (t == "blinn") {
        lambertAttributes(n);
        reflectAttributes(n);
        number(n, "eccentricity", 0.3);
        number(n, "specularRollOff", 0.7);
    } else if (t == "phongE") {
        lambertAttributes(n);
        reflectAttributes(n);
        number(n, "roughness", 0.5);
        number(n, "highlightSize", 0.5);
        color(n, "whiteness", 0.5);
    } else if (t == "standardSurface" || t == "aiStandardSurface") {
        standardSurfaceAttributes(n);
    } else if (t == "StingrayPBS") {
        text(n, "graph", "stingray");
        color(n, "outColor", 0.0);
    } else if (t == "file") {
        text(n, "fileTextureName", "");
        text(n, "computedFileTextureNamePattern", "");
        number(n, "filter", 1.0);
        integer(n, "filterType", 1);
        n.addAttribute("repeatUV", AttributeType::Compound);
        number(n, "repeatU", 1.0, "repeatUV");
        number(n, "repeatV", 1.0, "repeatUV");
        n.addAttribute("offset", AttributeType::Compound);
        number(n, "offsetU", 0.0, "offset");
        number(n, "offsetV", 0.0, "offset");
        boolean(n, "wrapU", true);
        boolean(n, "wrapV", true);
        integer(n, "uvTilingMode", 0);  // 0 off, 1 ZBrush, 2 Mudbox, 3 UDIM, 4 explicit
        color(n, "outColor", 0.5);
        number(n, "outAlpha", 1.0);
    } else if (t == "bump2d") {
        number(n, "bumpValue", 0.0);
        number(n, "bumpDepth", 1.0);
        integer(n, "bumpInterp", 0);
        vector3(n, "outNormal", 0, 0, 1);
    } else if (t == "skinCluster") {
        deformerAttributes(n);
        // This matrix is an array and does not clash with the matrix from dagAttributes, because a
        // skinCluster is not a DAG type and never gets those.
        n.addAttribute("matrix", AttributeType::Matrix, "", true);
        n.addAttribute("bindPreMatrix", AttributeType::Matrix, "", true);
        n.addAttribute("geomMatrix", AttributeType::Matrix);
        n.addAttribute("weightList", AttributeType::Compound, "", true);
        // weights is an array under the array weightList, so a single weight takes two indices, as
        // in weightList[2].weights[5].
        n.addAttribute("weights", AttributeType::Double, "weightList", true, 0.0);
    } else if (t == "blendShape") {
        deformerAttributes(n);
        n.addAttribute("weight", AttributeType::Double, "", true, 0.0);
        n.addAttribute("inputTarget", AttributeType::Compound, "", true);
        n.addAttribute("inputTargetGroup", AttributeType::Compound, "inputTarget", true);
        n.addAttribute("inputTargetItem", AttributeType::Compound, "inputTargetGroup", true);
        // inputGeomTarget lies under three nested arrays, so a plug to it needs three element
        // indices.
        n.addAttribute("inputGeomTarget", AttributeType::Mesh, "inputTargetItem");
    } else if (t == "animCurveTL" || t == "animCurveTA" || t == "animCurveTU") {
        // output is computed, so setValue refuses it and connect refuses it as a destination.
        n.addAttribute("output", AttributeType::Double, "", false, 0.0, true);
    }
    // "network": a plain node; tests add the attributes they need.
}

std::shared_ptr<const AttributeTable> standardAttributeTable(Node& node)
{
    // The lock is held while a type's first table is built, so two threads making the first node
    // of one type cannot both build it.
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const AttributeTable>> tables;
    const std::lock_guard<std::mutex> lock(mutex);
    // operator[] inserts an empty pointer for a type seen for the first time, and that empty
    // pointer marks the table as still to be built.
    auto& table = tables[node.type()];
    if (!table) {
        // Built on the node itself rather than on a stand-alone one, which would take an object
        // serial and shift every later node's.
        addStandardAttributes(node);
        // createNode hands this pointer back to the node through shareAttributeTable, which marks
        // it shared, so a later addAttribute on any node copies the table instead of changing the
        // one every node of the type holds.
        table = node.attributeTable();
    }
    return table;
}

} // namespace host
