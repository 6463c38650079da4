// Deformer function sets: geometry filter, skin cluster, blend shape.

#include "dag_access.h"
#include "object_kinds.h"
#include "plug_access.h"

#include <maya/MFnBlendShapeDeformer.h>
#include <maya/MFnGeometryFilter.h>
#include <maya/MFnSkinCluster.h>

#include <algorithm>

namespace {

using host::NodePtr;
using host::PlugKey;
using host::PlugRef;

// Gives -1 for a null node or a name the node does not have.
int attr(const NodePtr& n, const char* name) { return n ? n->findAttribute(name) : -1; }

// Logical index and shape for every "outputGeometry" element that feeds a mesh shape.
std::vector<std::pair<unsigned, NodePtr>> outputShapes(const NodePtr& deformer)
{
    std::vector<std::pair<unsigned, NodePtr>> result;
    if (!deformer)
        return result;
    const host::Scene& scene = host::currentScene();
    const int out = attr(deformer, "outputGeometry");
    if (out < 0)
        return result;
    // Only the first mesh destination of each element counts, and elements feeding no mesh are
    // skipped. Logical indices can therefore have gaps: elements 0 and 2 feeding meshes, with 1
    // feeding none, give [(0, mesh0), (2, mesh2)].
    for (unsigned i : scene.elementIndices(*deformer, PlugKey{out, {}}))
        for (const PlugRef& d : scene.destinationsOf(PlugRef{deformer, PlugKey{out, {i}}}))
            if (d.node->type() == "mesh") {
                result.emplace_back(i, d.node);
                break;
            }
    return result;
}

// The deformer's output shapes, in the order of their "outputGeometry" elements.
MStatus getOutputShapes(const NodePtr& deformer, MObjectArray& objects)
{
    objects.clear();
    if (!deformer)
        return MStatus::kFailure;
    for (const auto& out : outputShapes(deformer))
        objects.append(MObject(out.second));
    return MStatus::kSuccess;
}

// A number of the deformer, evaluated, as a float; a failure with 0 when there is no deformer.
float numberOf(const NodePtr& n, const char* attribute, std::vector<unsigned> indices, MStatus* ReturnStatus)
{
    if (!n) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return 0.0f;
    }
    // The status reports only whether there is a node. A missing attribute still goes to
    // evaluateNumber, with attribute -1.
    setStatus(ReturnStatus, MStatus::kSuccess);
    return static_cast<float>(
        host::currentScene().evaluateNumber(PlugRef{n, PlugKey{attr(n, attribute), std::move(indices)}}));
}

float envelopeOf(const NodePtr& n, MStatus* ReturnStatus) { return numberOf(n, "envelope", {}, ReturnStatus); }

MStatus setEnvelopeOf(const NodePtr& n, float envelope)
{
    if (!n)
        return MStatus::kFailure;
    // The float is widened to double before being set on the "envelope" plug.
    MPlug plug = host::findNodePlug(n, "envelope");
    return plug.setValue(static_cast<double>(envelope));
}

// Influences of a skin cluster: (logical index of "matrix", the transform feeding it), ascending.
std::vector<std::pair<unsigned, NodePtr>> influencesOf(const NodePtr& cluster)
{
    std::vector<std::pair<unsigned, NodePtr>> result;
    if (!cluster)
        return result;
    const host::Scene& scene = host::currentScene();
    const int matrix = attr(cluster, "matrix");
    // Unconnected elements and non-DAG sources are skipped, so the result can have fewer entries
    // than "matrix" has elements.
    for (unsigned j : scene.elementIndices(*cluster, PlugKey{matrix, {}})) {
        const PlugRef source = scene.sourceOf(PlugRef{cluster, PlugKey{matrix, {j}}});
        if (source.node && source.node->isDag())
            result.emplace_back(j, source.node);
    }
    return result;
}

} // namespace

// ---- MFnGeometryFilter ----

MFnGeometryFilter::MFnGeometryFilter(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

MStatus MFnGeometryFilter::getInputGeometry(MObjectArray& objects) const
{
    objects.clear();
    auto n = host::nodeOf(object_);
    if (!n)
        return MStatus::kFailure;
    const host::Scene& scene = host::currentScene();
    const int in = attr(n, "inputGeometry");
    // Elements are listed from the "input" array, and each one's source is looked up on
    // "inputGeometry" at the same logical index. Elements with no source add nothing.
    for (unsigned i : scene.elementIndices(*n, PlugKey{attr(n, "input"), {}})) {
        const PlugRef source = scene.sourceOf(PlugRef{n, PlugKey{in, {i}}});
        if (source.node)
            objects.append(MObject(source.node));
    }
    return MStatus::kSuccess;
}

MStatus MFnGeometryFilter::getOutputGeometry(MObjectArray& objects) const
{
    return getOutputShapes(host::nodeOf(object_), objects);
}

MObject MFnGeometryFilter::inputShapeAtIndex(unsigned int index, MStatus* ReturnStatus) const
{
    auto n = host::nodeOf(object_);
    // index is a logical index. With no node or no source, the result is null and the status is
    // kInvalidParameter.
    const PlugRef source = n ? host::currentScene().sourceOf(PlugRef{n, PlugKey{attr(n, "inputGeometry"), {index}}})
                             : PlugRef{};
    setStatus(ReturnStatus, source.node ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return host::objectOf(source.node);
}

MObject MFnGeometryFilter::outputShapeAtIndex(unsigned int index, MStatus* ReturnStatus) const
{
    // index is a logical "outputGeometry" index, not a position in the list, so a gap in the
    // indices gives kInvalidParameter.
    for (const auto& out : outputShapes(host::nodeOf(object_)))
        if (out.first == index) {
            setStatus(ReturnStatus, MStatus::kSuccess);
            return MObject(out.second);
        }
    setStatus(ReturnStatus, MStatus::kInvalidParameter);
    return MObject();
}

unsigned int MFnGeometryFilter::numOutputConnections(MStatus* ReturnStatus) const
{
    if (!attached()) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    // Counts only outputs that feed a mesh, so unconnected elements are left out.
    return static_cast<unsigned int>(outputShapes(host::nodeOf(object_)).size());
}

unsigned int MFnGeometryFilter::indexForOutputConnection(unsigned int connectionIndex, MStatus* ReturnStatus) const
{
    const auto outs = outputShapes(host::nodeOf(object_));
    // connectionIndex is a position in the list, and the result is the logical index at that
    // position. For example, outputs at logical 0 and 3 give 3 for connectionIndex 1.
    if (connectionIndex >= outs.size()) {
        setStatus(ReturnStatus, MStatus::kInvalidParameter);
        return 0;
    }
    setStatus(ReturnStatus, MStatus::kSuccess);
    return outs[connectionIndex].first;
}

unsigned int MFnGeometryFilter::indexForOutputShape(const MObject& shape, MStatus* ReturnStatus) const
{
    auto s = host::nodeOf(shape);
    // A null shape never matches, so it gives 0 and kInvalidParameter.
    for (const auto& out : outputShapes(host::nodeOf(object_)))
        if (s && out.second == s) {
            setStatus(ReturnStatus, MStatus::kSuccess);
            return out.first;
        }
    setStatus(ReturnStatus, MStatus::kInvalidParameter);
    return 0;
}

MStatus MFnGeometryFilter::getPathAtIndex(unsigned int index, MDagPath& path) const
{
    for (const auto& out : outputShapes(host::nodeOf(object_)))
        if (out.first == index) {
            path = host::pathTo(out.second);
            return MStatus::kSuccess;
        }
    return MStatus::kInvalidParameter;
}

float MFnGeometryFilter::envelope(MStatus* ReturnStatus) const { return envelopeOf(host::nodeOf(object_), ReturnStatus); }

MStatus MFnGeometryFilter::setEnvelope(float envelope) { return setEnvelopeOf(host::nodeOf(object_), envelope); }

// ---- MFnSkinCluster ----

MFnSkinCluster::MFnSkinCluster(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

unsigned int MFnSkinCluster::influenceObjects(MDagPathArray& paths, MStatus* ReturnStatus) const
{
    paths.clear();
    auto n = host::nodeOf(object_);
    if (!n) {
        setStatus(ReturnStatus, MStatus::kFailure);
        return 0;
    }
    for (const auto& inf : influencesOf(n))
        paths.append(host::pathTo(inf.second));
    setStatus(ReturnStatus, MStatus::kSuccess);
    return paths.length();
}

unsigned int MFnSkinCluster::indexForInfluenceObject(const MDagPath& influence, MStatus* ReturnStatus) const
{
    // An empty path gives null, which matches no influence because influencesOf keeps only
    // non-null sources.
    const NodePtr target = influence.length() ? host::endNode(influence) : nullptr;
    for (const auto& inf : influencesOf(host::nodeOf(object_)))
        if (inf.second == target) {
            setStatus(ReturnStatus, MStatus::kSuccess);
            return inf.first;
        }
    setStatus(ReturnStatus, MStatus::kInvalidParameter);
    return 0;
}

namespace {

// The vertices a component names, or every vertex of the shape for a null component.
bool weightVertices(const NodePtr& cluster, const MDagPath& shape, const MObject& components, std::vector<int>& out)
{
    // The shape must be one of the cluster's mesh outputs. A vertex component gives its indices. A
    // null component gives every point of the shape's evaluated mesh, 0 to count-1. Any other
    // object gives false.
    const NodePtr s = shape.length() ? host::endNode(shape) : nullptr;
    bool deforms = false;
    for (const auto& o : outputShapes(cluster))
        deforms = deforms || o.second == s;
    if (!deforms)
        return false;
    out.clear();
    if (auto c = std::dynamic_pointer_cast<host::ComponentData>(components.hostObject())) {
        if (c->kind != host::ComponentData::Kind::Vertex)
            return false;
        out = c->indices;
        return true;
    }
    if (!components.isNull())
        return false;
    const std::size_t count = host::currentScene().meshOutput(s)->points.size();
    for (std::size_t v = 0; v < count; ++v)
        out.push_back(static_cast<int>(v));
    return true;
}

double weightOf(const NodePtr& cluster, int vertex, unsigned influence)
{
    return host::currentScene().evaluateNumber(
        PlugRef{cluster, PlugKey{attr(cluster, "weights"), {static_cast<unsigned>(vertex), influence}}});
}

// Appends the weights of the vertices for the influences (by logical index, ascending), each as
// evaluating its plug gives it. A weight plug is a stored number or the attribute's default unless a
// connection feeds it (connections into the weight list's elements are not followed down to it), so
// without connections into "weights" each vertex's row is read from its run of stored values rather
// than plug by plug: a row costs its stored weights, not a search per influence.
void appendWeights(const NodePtr& cluster, const std::vector<int>& vertices,
                   const std::vector<std::pair<unsigned, NodePtr>>& influences, MDoubleArray& weights)
{
    const int weightsAttr = attr(cluster, "weights");
    const auto* incoming = host::currentScene().connectionTable().incomingOf(*cluster);
    // The incoming map is ordered by PlugKey, so the lower bound of the bare attribute key is its
    // first entry. If that entry has the weights attribute, some element of "weights" is
    // connected.
    const bool connected = incoming && [&] {
        auto it = incoming->lower_bound(PlugKey{weightsAttr, {}});
        return it != incoming->end() && it->first.attribute == weightsAttr;
    }();
    // With connections, or with no weights attribute, each weight is evaluated on its own plug.
    if (connected || weightsAttr < 0) {
        for (int v : vertices)
            for (const auto& inf : influences)
                weights.append(weightOf(cluster, v, inf.first));
        return;
    }
    const host::Value& fallback = cluster->defaultValue(weightsAttr);
    // Weights that are not stored take the attribute's default when it is a number, else 0.
    const double unset = std::holds_alternative<double>(fallback) ? std::get<double>(fallback) : 0.0;
    std::vector<unsigned> logical;
    for (const auto& inf : influences)
        logical.push_back(inf.first);
    std::vector<double> row;
    const auto& values = cluster->values();
    for (int v : vertices) {
        row.assign(influences.size(), unset);
        const unsigned vertex = static_cast<unsigned>(v);
        // Stored values are ordered by key, so the scan starts at this vertex's first key and
        // stops once the attribute or the first index changes.
        for (auto it = values.lower_bound(PlugKey{weightsAttr, {vertex}});
             it != values.end() && it->first.attribute == weightsAttr && !it->first.indices.empty() &&
             it->first.indices[0] == vertex;
             ++it) {
            // The vertex's own element key has one index and carries no influence, so it is
            // skipped.
            if (it->first.indices.size() != 2)
                continue;
            // logical is ascending, as influencesOf returns it, so a binary search finds each
            // influence's column. Stored weights for influences not listed are ignored. For
            // logical [0, 2, 5] and a stored {v, 2} = 0.7, the row is [unset, 0.7, unset].
            auto at = std::lower_bound(logical.begin(), logical.end(), it->first.indices[1]);
            if (at != logical.end() && *at == it->first.indices[1])
                row[static_cast<std::size_t>(at - logical.begin())] =
                    std::holds_alternative<double>(it->second) ? std::get<double>(it->second) : 0.0;
        }
        for (double w : row)
            weights.append(w);
    }
}

} // namespace

// Weights come out vertex by vertex, so the weight of vertex position v for influence position k
// is weights[v*influenceCount + k].
MStatus MFnSkinCluster::getWeights(const MDagPath& shape, const MObject& components, MDoubleArray& weights,
                                   unsigned int& influenceCount) const
{
    weights.clear();
    auto n = host::nodeOf(object_);
    std::vector<int> vertices;
    if (!n || !weightVertices(n, shape, components, vertices)) {
        influenceCount = 0;
        return MStatus::kInvalidParameter;
    }
    const auto influences = influencesOf(n);
    influenceCount = static_cast<unsigned int>(influences.size());
    appendWeights(n, vertices, influences, weights);
    return MStatus::kSuccess;
}

MStatus MFnSkinCluster::getWeights(const MDagPath& shape, const MObject& components, unsigned int influenceIndex,
                                   MDoubleArray& weights) const
{
    weights.clear();
    auto n = host::nodeOf(object_);
    std::vector<int> vertices;
    if (!n || !weightVertices(n, shape, components, vertices))
        return MStatus::kInvalidParameter;
    const auto influences = influencesOf(n);
    if (influenceIndex >= influences.size())
        return MStatus::kInvalidParameter;
    // influenceIndex is a position in the influence list, not a logical index; one column is
    // returned per vertex.
    appendWeights(n, vertices, {influences[influenceIndex]}, weights);
    return MStatus::kSuccess;
}

// Each influenceIndices entry is a position in the influence list. values is laid out vertex by
// vertex: for two vertices and indices [1, 0], values[0] is v0 with influence 1, values[1] is v0
// with influence 0, and values[2] is v1 with influence 1.
MStatus MFnSkinCluster::setWeights(const MDagPath& shape, const MObject& components, const MIntArray& influenceIndices,
                                   const MDoubleArray& values)
{
    auto n = host::nodeOf(object_);
    std::vector<int> vertices;
    if (!n || !weightVertices(n, shape, components, vertices))
        return MStatus::kInvalidParameter;
    const auto influences = influencesOf(n);
    const unsigned int count = influenceIndices.length();
    if (values.length() != vertices.size() * count)
        return MStatus::kInvalidParameter;
    // All indices are checked before any weight is written, so a bad index leaves every weight
    // unchanged.
    for (unsigned int k = 0; k < count; ++k)
        if (influenceIndices[k] < 0 || static_cast<std::size_t>(influenceIndices[k]) >= influences.size())
            return MStatus::kInvalidParameter;
    host::Scene& scene = host::currentScene();
    const int weightsAttr = attr(n, "weights");
    for (std::size_t v = 0; v < vertices.size(); ++v)
        for (unsigned int k = 0; k < count; ++k)
            scene.setValue(n, PlugKey{weightsAttr, {static_cast<unsigned>(vertices[v]), influences[influenceIndices[k]].first}},
                           host::Value{values[static_cast<unsigned int>(v * count + k)]});
    return MStatus::kSuccess;
}

// ---- MFnBlendShapeDeformer ----

MFnBlendShapeDeformer::MFnBlendShapeDeformer(const MObject& object, MStatus* ReturnStatus) { attach(object, ReturnStatus); }

MStatus MFnBlendShapeDeformer::getBaseObjects(MObjectArray& objects) const
{
    return getOutputShapes(host::nodeOf(object_), objects);
}

MStatus MFnBlendShapeDeformer::getTargets(const MObject& baseObject, int weightIndex, MObjectArray& targetObjects) const
{
    targetObjects.clear();
    auto n = host::nodeOf(object_);
    auto base = host::nodeOf(baseObject);
    if (!n || !base || weightIndex < 0)
        return MStatus::kInvalidParameter;
    const auto outs = outputShapes(n);
    auto found = std::find_if(outs.begin(), outs.end(), [&](const auto& o) { return o.second == base; });
    if (found == outs.end())
        return MStatus::kInvalidParameter;
    // b is the base shape's logical "outputGeometry" index. Each target item k under
    // inputTargetItem[b][w] is read through inputGeomTarget[b][w][k], and only mesh sources are
    // kept.
    const unsigned b = found->first, w = static_cast<unsigned>(weightIndex);
    const host::Scene& scene = host::currentScene();
    const int geom = attr(n, "inputGeomTarget");
    for (unsigned k : scene.elementIndices(*n, PlugKey{attr(n, "inputTargetItem"), {b, w}})) {
        const PlugRef source = scene.sourceOf(PlugRef{n, PlugKey{geom, {b, w, k}}});
        if (source.node && source.node->type() == "mesh")
            targetObjects.append(MObject(source.node));
    }
    return MStatus::kSuccess;
}

unsigned int MFnBlendShapeDeformer::numWeights(MStatus* ReturnStatus) const
{
    MIntArray indices;
    // The count is the number of existing "weight" elements, not the highest index plus one.
    const MStatus s = weightIndexList(indices);
    setStatus(ReturnStatus, s.statusCode());
    return indices.length();
}

MStatus MFnBlendShapeDeformer::weightIndexList(MIntArray& indices) const
{
    indices.clear();
    auto n = host::nodeOf(object_);
    if (!n)
        return MStatus::kFailure;
    for (unsigned i : host::currentScene().elementIndices(*n, PlugKey{attr(n, "weight"), {}}))
        indices.append(static_cast<int>(i));
    return MStatus::kSuccess;
}

float MFnBlendShapeDeformer::weight(unsigned int index, MStatus* ReturnStatus) const
{
    return numberOf(host::nodeOf(object_), "weight", {index}, ReturnStatus);
}

MStatus MFnBlendShapeDeformer::setWeight(unsigned int index, float weight)
{
    auto n = host::nodeOf(object_);
    if (!n)
        return MStatus::kFailure;
    // The plug addresses the weight element by its logical index.
    MPlug plug(n, attr(n, "weight"), {index});
    return plug.setValue(static_cast<double>(weight));
}

float MFnBlendShapeDeformer::envelope(MStatus* ReturnStatus) const { return envelopeOf(host::nodeOf(object_), ReturnStatus); }

MStatus MFnBlendShapeDeformer::setEnvelope(float envelope) { return setEnvelopeOf(host::nodeOf(object_), envelope); }
