// Evaluation of plugs as the host does it: connections are followed, and computed attributes
// (matrices, mesh outputs, deformer outputs, animation curves) are computed at the current time.

#include "host/scene.h"

#include "matrix_math.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Guards against connection cycles (a.out -> b.in -> a.out): evaluation deeper than this gives
// no value instead of running out of stack.
constexpr int maxEvaluationDepth = 200;
// Thread-local, so each thread counts its own nesting of evaluate calls.
thread_local int evaluationDepth = 0;

// The constructor counts one more level and the destructor undoes it on every return path, early
// ones included. exceeded() turns true once more than 200 levels are nested.
struct DepthGuard {
    DepthGuard() { ++evaluationDepth; }
    ~DepthGuard() { --evaluationDepth; }
    bool exceeded() const { return evaluationDepth > maxEvaluationDepth; }
};

// An absent attribute gives index -1, which evaluate rejects with an empty value, so the number
// read is 0.
double number(const Scene& scene, const NodePtr& node, const std::string& attr, std::vector<unsigned> indices = {})
{
    return scene.evaluateNumber(PlugRef{node, PlugKey{node->findAttribute(attr), std::move(indices)}});
}

// Reads three children by suffixed names; for example, "translate" reads translateX, translateY
// and translateZ.
Double3 triple(const Scene& scene, const NodePtr& node, const std::string& attr)
{
    const char* suffix[3] = {"X", "Y", "Z"};
    Double3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = number(scene, node, attr + suffix[i]);
    return r;
}

// Null for any value that does not hold mesh geometry, the empty value included.
std::shared_ptr<const MeshGeometry> meshValue(const Value& v)
{
    if (auto p = std::get_if<std::shared_ptr<const MeshGeometry>>(&v))
        return *p;
    return nullptr;
}

// One target's piecewise-linear contribution: through (0, no change) and (w_k, target_k - base)
// for each in-between k, extended past the last one along its own direction.
void addTargetDelta(const std::vector<std::pair<double, std::shared_ptr<const MeshGeometry>>>& items,
                    const MeshGeometry& base, double weight, double scale, std::vector<Double3>& points)
{
    // The search below needs items in ascending weight order. blendShapeOutput supplies them that
    // way, because elementIndices ascends and the item weight grows with its index.
    if (items.empty() || weight == 0.0)
        return;
    const std::size_t n = base.points.size();
    auto delta = [&](std::size_t item, std::size_t v) {
        const MeshGeometry& t = *items[item].second;
        Double3 d;
        for (int c = 0; c < 3; ++c)
            d[c] = t.points[v][c] - base.points[v][c];
        return d;
    };
    // hi becomes the first item whose weight is at least `weight`. A value of 0 means at or below
    // the first item; items.size() means above the last.
    std::size_t hi = 0;
    while (hi < items.size() && items[hi].first < weight)
        ++hi;
    for (std::size_t v = 0; v < n; ++v) {
        Double3 d{};
        // With items at 0.5 and 1.0, weight 0.25 gives hi 0 and half of the 0.5 shape's delta.
        // Weight 1.5 gives hi 2 and 1.5 times the 1.0 shape's delta.
        if (hi == 0 || hi == items.size()) {
            // Below the first in-between (or past the last): scale that shape's delta.
            const std::size_t k = hi == 0 ? 0 : items.size() - 1;
            const double w = items[k].first;
            const Double3 dk = delta(k, v);
            for (int c = 0; c < 3; ++c)
                d[c] = w != 0.0 ? dk[c] * weight / w : 0.0;
        } else {
            const double w0 = items[hi - 1].first, w1 = items[hi].first;
            // With items at 0.5 and 1.0 and weight 0.75, t is 0.5, halfway between the two deltas.
            // Equal item weights take the later item.
            const double t = w1 != w0 ? (weight - w0) / (w1 - w0) : 1.0;
            const Double3 d0 = delta(hi - 1, v), d1 = delta(hi, v);
            for (int c = 0; c < 3; ++c)
                d[c] = d0[c] + (d1[c] - d0[c]) * t;
        }
        // scale is the envelope. The deltas of every target add up on the same points.
        for (int c = 0; c < 3; ++c)
            points[v][c] += scale * d[c];
    }
}

// The normals are cleared so that completeNormals rebuilds them from the moved points; it returns
// a geometry that still has normals unchanged.
std::shared_ptr<const MeshGeometry> withPoints(const MeshGeometry& input, std::vector<Double3> points)
{
    MeshGeometry out = input;
    out.points = std::move(points);
    out.normals.clear();
    out.normalIds.clear();
    return std::make_shared<const MeshGeometry>(completeNormals(std::move(out)));
}

// The deformer's input mesh at the index and its envelope. False when there is nothing to deform:
// no input (input is null), or an envelope of 0 (the output is the input).
bool readDeformerInput(const Scene& scene, const NodePtr& node, unsigned index,
                       std::shared_ptr<const MeshGeometry>& input, double& envelope)
{
    // The deformer's input is read at the same element index as the output being evaluated.
    input = meshValue(scene.evaluate(PlugRef{node, PlugKey{node->findAttribute("inputGeometry"), {index}}}));
    if (!input)
        return false;
    envelope = number(scene, node, "envelope");
    return envelope != 0.0;
}

std::shared_ptr<const MeshGeometry> blendShapeOutput(const Scene& scene, const NodePtr& node, unsigned index)
{
    std::shared_ptr<const MeshGeometry> input;
    double envelope = 0.0;
    // When this is false, input is either null or the unchanged input mesh, and it is returned as
    // the output.
    if (!readDeformerInput(scene, node, index, input, envelope))
        return input;
    std::vector<Double3> points = input->points;
    bool changed = false;
    const int weightAttr = node->findAttribute("weight");
    const int groupAttr = node->findAttribute("inputTargetGroup");
    const int itemAttr = node->findAttribute("inputTargetItem");
    const int geomAttr = node->findAttribute("inputGeomTarget");
    // A target group's index w is also its index into weight, so group w is scaled by weight[w].
    for (unsigned w : scene.elementIndices(*node, PlugKey{groupAttr, {index}})) {
        const double weight = scene.evaluateNumber(PlugRef{node, PlugKey{weightAttr, {w}}});
        std::vector<std::pair<double, std::shared_ptr<const MeshGeometry>>> items;
        for (unsigned k : scene.elementIndices(*node, PlugKey{itemAttr, {index, w}})) {
            auto target = meshValue(scene.evaluate(PlugRef{node, PlugKey{geomAttr, {index, w, k}}}));
            // A target of another vertex count cannot blend with this base; it is passed over.
            if (target && target->points.size() == input->points.size())
                items.emplace_back((static_cast<double>(k) - 5000.0) / 1000.0, target);
        }
        // A zero weight, or no target of matching vertex count, leaves the points as they are.
        if (!items.empty() && weight != 0.0) {
            addTargetDelta(items, *input, weight, envelope, points);
            changed = true;
        }
    }
    // When nothing moved, the input object itself is returned, so no geometry is copied and no
    // normals are recomputed.
    return changed ? withPoints(*input, std::move(points)) : input;
}

std::shared_ptr<const MeshGeometry> skinClusterOutput(const Scene& scene, const NodePtr& node, unsigned index)
{
    std::shared_ptr<const MeshGeometry> input;
    double envelope = 0.0;
    if (!readDeformerInput(scene, node, index, input, envelope))
        return input;
    const int matrixAttr = node->findAttribute("matrix");
    const int bindAttr = node->findAttribute("bindPreMatrix");
    std::vector<std::pair<unsigned, Matrix>> influences;  // index, bindPre * world
    bool moved = false;
    // The influences are the existing elements of matrix; bindPreMatrix is read at the same index.
    for (unsigned j : scene.elementIndices(*node, PlugKey{matrixAttr, {}})) {
        const Value world = scene.evaluate(PlugRef{node, PlugKey{matrixAttr, {j}}});
        const Value bind = scene.evaluate(PlugRef{node, PlugKey{bindAttr, {j}}});
        // A missing or non-matrix value counts as the identity.
        const Matrix w = std::holds_alternative<Matrix>(world) ? std::get<Matrix>(world) : identityMatrix();
        const Matrix b = std::holds_alternative<Matrix>(bind) ? std::get<Matrix>(bind) : identityMatrix();
        // With row vectors, b applies first: the bind pre-matrix takes the point into the
        // influence's bind-time space, then the current world matrix takes it out again.
        const Matrix m = multiply(b, w);
        // At the bind pose every product is the identity up to rounding; the output then is the input.
        if (!nearlyIdentity(m, 1e-9))
            moved = true;
        influences.emplace_back(j, m);
    }
    // At the bind pose the input object is returned as it is.
    if (!moved)
        return input;
    const int weightsAttr = node->findAttribute("weights");
    std::vector<Double3> points = input->points;
    for (std::size_t v = 0; v < points.size(); ++v) {
        Double3 sum{};
        double total = 0.0;
        for (const auto& inf : influences) {
            // Weights are addressed by vertex, then by influence index. A weight that reads 0
            // skips that influence.
            const double w =
                scene.evaluateNumber(PlugRef{node, PlugKey{weightsAttr, {static_cast<unsigned>(v), inf.first}}});
            if (w == 0.0)
                continue;
            const Double3 p = transformPoint(input->points[v], inf.second);
            for (int c = 0; c < 3; ++c)
                sum[c] += w * p[c];
            total += w;
        }
        // total only serves to find unweighted vertices; the weighted sum below is not divided by
        // it.
        if (total == 0.0)
            continue;  // an unweighted vertex stays where it is
        // The envelope blends from the input point toward the skinned one; for example, envelope
        // 0.5 lands halfway.
        for (int c = 0; c < 3; ++c)
            points[v][c] = input->points[v][c] + envelope * (sum[c] - input->points[v][c]);
    }
    return withPoints(*input, std::move(points));
}

} // namespace

// With row vectors, the factors apply left to right: scale, then rotate axis (order 0), then the
// rotation in rotateOrder, then joint orient for joints, and translation last. Non-DAG nodes, the
// world, and nodes without translate give the identity.
Matrix Scene::localMatrix(const Node& node) const
{
    if (!node.isDag() || node.type() == "world" || node.findAttribute("translate") < 0)
        return identityMatrix();
    // The helpers need a NodePtr to build plug references. shared_from_this requires that the node
    // is owned by a shared_ptr.
    const NodePtr self = std::const_pointer_cast<Node>(node.shared_from_this());
    const Double3 t = triple(*this, self, "translate");
    const Double3 r = triple(*this, self, "rotate");
    const Double3 s = triple(*this, self, "scale");
    const Double3 ra = triple(*this, self, "rotateAxis");
    const int order = static_cast<int>(number(*this, self, "rotateOrder"));
    Matrix m = scaleMatrix(s[0], s[1], s[2]);
    m = multiply(m, eulerMatrix(ra[0], ra[1], ra[2], 0));
    m = multiply(m, eulerMatrix(r[0], r[1], r[2], order));
    if (node.type() == "joint") {
        const Double3 jo = triple(*this, self, "jointOrient");
        m = multiply(m, eulerMatrix(jo[0], jo[1], jo[2], 0));
    }
    return multiply(m, translationMatrix(t[0], t[1], t[2]));
}

// Each parent's local matrix is multiplied on the right, so the node's own transform applies
// first. The walk stops before the world.
Matrix Scene::worldMatrix(const Node& node) const
{
    Matrix m = localMatrix(node);
    for (const Node* p = node.parent(); p && p != world_.get(); p = p->parent())
        m = multiply(m, localMatrix(*p));
    return m;
}

double Scene::evaluateCurve(const std::vector<CurveKey>& keys, double time)
{
    // No keys read 0. Outside the keyed range, the curve holds its first or last value.
    if (keys.empty())
        return 0.0;
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    // Here time lies strictly inside the keyed range, so next is neither the first key nor the
    // end.
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](double t, const CurveKey& k) { return t < k.time; });
    const CurveKey& a = *(next - 1);
    const CurveKey& b = *next;
    const double span = b.time - a.time;
    const double u = span > 0.0 ? (time - a.time) / span : 1.0;
    switch (a.tangent) {
    // The tangent of the span's first key decides the shape of the span; the second key's tangent
    // does not matter here.
    case TangentType::Step: return a.value;
    case TangentType::Flat: {
        // Smoothstep: u 0.5 gives h 0.5 and u 0.25 gives 0.15625, with zero slope at u 0 and u 1.
        const double h = u * u * (3.0 - 2.0 * u);  // level at both keys
        return a.value + (b.value - a.value) * h;
    }
    case TangentType::Linear: break;
    }
    return a.value + (b.value - a.value) * u;
}

std::shared_ptr<const MeshGeometry> Scene::meshOutput(const NodePtr& mesh) const
{
    // One shared empty geometry, so callers never receive null.
    static const auto empty = std::make_shared<const MeshGeometry>();
    if (!mesh || mesh->type() != "mesh")
        return empty;
    const PlugRef inMesh{mesh, PlugKey{mesh->findAttribute("inMesh"), {}}};
    const PlugRef source = sourceOf(inMesh);
    // A connected inMesh takes precedence. If its source gives no mesh, the result is the empty
    // geometry, not the shape's own geometry.
    if (source.node) {
        auto g = meshValue(evaluate(source));
        return g ? g : empty;
    }
    // Without a connection, a mesh value stored on inMesh comes first, then the geometry the shape
    // holds.
    auto stored = mesh->values().find(inMesh.key);
    if (stored != mesh->values().end())
        if (auto g = meshValue(stored->second))
            return g;
    return mesh->geometry ? mesh->geometry : empty;
}

Value Scene::evaluate(const PlugRef& plug) const
{
    // The guard comes first, so every nested call, including the recursion through connections,
    // counts toward the depth limit.
    DepthGuard guard;
    // An out-of-range attribute index, such as -1 from findAttribute for an absent name, gives an
    // empty value.
    if (guard.exceeded() || !plug.node || plug.key.attribute < 0 ||
        plug.key.attribute >= static_cast<int>(plug.node->attributes().size()))
        return Value{};
    const Node& node = *plug.node;
    const AttributeInfo& info = node.attributes()[plug.key.attribute];
    const PlugRef source = sourceOf(plug);
    if (source.node) {
        // Evaluation follows a chain of connections recursively; a cycle ends at the depth limit
        // with an empty value.
        Value v = evaluate(source);
        // Numbers arriving at a boolean or integer plug take that plug's form.
        if (std::holds_alternative<double>(v)) {
            // For example, 2.7 arriving at a Bool plug becomes 1, and at an Int plug becomes 2;
            // -2.7 at an Int plug becomes -2.
            if (info.type == AttributeType::Bool)
                v = std::get<double>(v) != 0.0 ? 1.0 : 0.0;
            else if (info.type == AttributeType::Int)
                v = std::trunc(std::get<double>(v));
        }
        return v;
    }
    if (info.computed) {
        const std::string& name = info.name;
        // The last logical index picks the deformer's output element; a plug without indices is
        // element 0.
        const unsigned element = plug.key.indices.empty() ? 0u : plug.key.indices.back();
        if (name == "worldMatrix")
            return worldMatrix(node);
        if (name == "matrix")
            return localMatrix(node);
        if (name == "outMesh" || name == "worldMesh")
            return meshOutput(plug.node);
        if (name == "outputGeometry") {
            if (node.type() == "blendShape")
                return blendShapeOutput(*this, plug.node, element);
            if (node.type() == "skinCluster")
                return skinClusterOutput(*this, plug.node, element);
            return Value{};
        }
        if (name == "output")
            return evaluateCurve(node.keys, currentTime);
        return Value{};
    }
    auto it = node.values().find(plug.key);
    if (it != node.values().end())
        return it->second;
    // Neither connected nor stored: the attribute's default from the node's table.
    return node.defaultValue(plug.key.attribute);
}

// ---- geometry ----

void validateGeometry(const MeshGeometry& g)
{
    // The checks run in order: face sizes, corner total, vertex indices, normals, then UVs. The
    // first failure throws.
    std::size_t corners = 0;
    for (std::size_t f = 0; f < g.faceCounts.size(); ++f) {
        if (g.faceCounts[f] < 3)
            throw SceneError("face " + std::to_string(f) + " has " + std::to_string(g.faceCounts[f]) +
                             " corners (at least 3 needed)");
        corners += static_cast<std::size_t>(g.faceCounts[f]);
    }
    if (corners != g.faceConnects.size())
        throw SceneError("the face counts add up to " + std::to_string(corners) + " corners but " +
                         std::to_string(g.faceConnects.size()) + " vertex indices are given");
    for (std::size_t i = 0; i < g.faceConnects.size(); ++i)
        if (g.faceConnects[i] < 0 || static_cast<std::size_t>(g.faceConnects[i]) >= g.points.size())
            throw SceneError("corner " + std::to_string(i) + " names vertex " + std::to_string(g.faceConnects[i]) +
                             " of " + std::to_string(g.points.size()));
    // Normals are checked only when either list is present; when both are empty, completeNormals
    // will make them.
    if (!g.normals.empty() || !g.normalIds.empty()) {
        if (g.normalIds.size() != corners)
            throw SceneError("normal ids: " + std::to_string(g.normalIds.size()) + " given for " +
                             std::to_string(corners) + " corners");
        for (std::size_t i = 0; i < g.normalIds.size(); ++i)
            if (g.normalIds[i] < 0 || static_cast<std::size_t>(g.normalIds[i]) >= g.normals.size())
                throw SceneError("corner " + std::to_string(i) + " names normal " + std::to_string(g.normalIds[i]) +
                                 " of " + std::to_string(g.normals.size()));
    }
    if (g.us.size() != g.vs.size())
        throw SceneError("UVs: " + std::to_string(g.us.size()) + " u values but " + std::to_string(g.vs.size()) +
                         " v values");
    if (!g.uvIds.empty()) {
        if (g.uvIds.size() != corners)
            throw SceneError("UV ids: " + std::to_string(g.uvIds.size()) + " given for " + std::to_string(corners) +
                             " corners");
        for (std::size_t i = 0; i < g.uvIds.size(); ++i)
            if (g.uvIds[i] < -1 || g.uvIds[i] >= static_cast<int>(g.us.size()))
                throw SceneError("corner " + std::to_string(i) + " names UV " + std::to_string(g.uvIds[i]) + " of " +
                                 std::to_string(g.us.size()));
    }
}

MeshGeometry completeNormals(MeshGeometry g)
{
    // Faces without normals get one normal per vertex, shared by every corner through normalIds =
    // faceConnects.
    if (!g.normals.empty() || g.faceConnects.empty())
        return g;
    std::vector<Double3> sums(g.points.size(), Double3{0, 0, 0});
    std::size_t start = 0;
    for (int count : g.faceCounts) {
        // Newell's method: the face's area-weighted normal, also for non-planar faces.
        Double3 n{0, 0, 0};
        for (int i = 0; i < count; ++i) {
            const Double3& a = g.points[g.faceConnects[start + i]];
            const Double3& b = g.points[g.faceConnects[start + (i + 1) % count]];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        // The face normals are added unnormalised at each corner's vertex, so larger faces weigh
        // more.
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                sums[g.faceConnects[start + i]][c] += n[c];
        start += static_cast<std::size_t>(count);
    }
    g.normals.resize(sums.size());
    for (std::size_t v = 0; v < sums.size(); ++v) {
        const double len = std::sqrt(sums[v][0] * sums[v][0] + sums[v][1] * sums[v][1] + sums[v][2] * sums[v][2]);
        for (int c = 0; c < 3; ++c)
            g.normals[v][c] = len > 0.0 ? static_cast<float>(sums[v][c] / len) : (c == 2 ? 1.0f : 0.0f);
    }
    g.normalIds = g.faceConnects;
    return g;
}

} // namespace host
