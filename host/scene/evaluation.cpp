// Evaluation of plugs as the host does it: connections are followed, and computed attributes
// (matrices, mesh outputs, deformer outputs, animation curves) are computed at the current time.

#include "host/scene.h"

#include "large_blocks.h"
#include "matrix_math.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Guards against connection cycles (a.out -> b.in -> a.out): evaluation deeper than this gives
// no value instead of running out of stack.
constexpr int maxEvaluationDepth = 200;
thread_local int evaluationDepth = 0;

struct DepthGuard {
    DepthGuard() { ++evaluationDepth; }
    ~DepthGuard() { --evaluationDepth; }
    bool exceeded() const { return evaluationDepth > maxEvaluationDepth; }
};

double number(const Scene& scene, const NodePtr& node, const std::string& attr, std::vector<unsigned> indices = {})
{
    return scene.evaluateNumber(PlugRef{node, PlugKey{node->findAttribute(attr), std::move(indices)}});
}

Double3 triple(const Scene& scene, const NodePtr& node, const std::string& attr)
{
    const char* suffix[3] = {"X", "Y", "Z"};
    Double3 r{};
    for (int i = 0; i < 3; ++i)
        r[i] = number(scene, node, attr + suffix[i]);
    return r;
}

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
    std::size_t hi = 0;
    while (hi < items.size() && items[hi].first < weight)
        ++hi;
    for (std::size_t v = 0; v < n; ++v) {
        Double3 d{};
        if (hi == 0 || hi == items.size()) {
            // Below the first in-between (or past the last): scale that shape's delta.
            const std::size_t k = hi == 0 ? 0 : items.size() - 1;
            const double w = items[k].first;
            const Double3 dk = delta(k, v);
            for (int c = 0; c < 3; ++c)
                d[c] = w != 0.0 ? dk[c] * weight / w : 0.0;
        } else {
            const double w0 = items[hi - 1].first, w1 = items[hi].first;
            const double t = w1 != w0 ? (weight - w0) / (w1 - w0) : 1.0;
            const Double3 d0 = delta(hi - 1, v), d1 = delta(hi, v);
            for (int c = 0; c < 3; ++c)
                d[c] = d0[c] + (d1[c] - d0[c]) * t;
        }
        for (int c = 0; c < 3; ++c)
            points[v][c] += scale * d[c];
    }
}

// A deformer's output keeps its input's topology, UVs and normal ids, as the host's deformers do:
// only the points and the normals themselves change.
std::shared_ptr<const MeshGeometry> withPointsAndNormals(const MeshGeometry& input, std::vector<Double3> points,
                                                         std::vector<Float3> normals)
{
    MeshGeometry out = input;
    out.points = std::move(points);
    out.normals = std::move(normals);
    return std::make_shared<const MeshGeometry>(std::move(out));
}

double length(const Double3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

Double3 cross(const Double3& a, const Double3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Double3& a, const Double3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Double3 asDouble3(const Float3& n) { return {n[0], n[1], n[2]}; }

// Normals summed per normal id (each corner adds the normal it deforms to), made unit length. A
// normal no corner names, or whose sum vanishes, keeps its input value.
class NormalSums {
public:
    explicit NormalSums(const MeshGeometry& input) : input_(input), sums_(input.normals.size(), Double3{0, 0, 0}) {}

    void add(std::size_t corner, const Double3& normal)
    {
        const int id = input_.normalIds[corner];
        for (int c = 0; c < 3; ++c)
            sums_[static_cast<std::size_t>(id)][c] += normal[c];
    }

    std::vector<Float3> result() const
    {
        std::vector<Float3> normals = input_.normals;
        for (std::size_t k = 0; k < normals.size(); ++k) {
            const double len = length(sums_[k]);
            if (len > 0.0 && std::isfinite(len))
                for (int c = 0; c < 3; ++c)
                    normals[k][c] = static_cast<float>(sums_[k][c] / len);
        }
        return normals;
    }

private:
    const MeshGeometry& input_;
    std::vector<Double3> sums_;
};

bool hasCornerNormals(const MeshGeometry& g)
{
    return !g.normals.empty() && g.normalIds.size() == g.faceConnects.size();
}

// Newell's normal of one face (area-weighted, also for a face that is not flat), unit length, or
// zero for a face without area.
Double3 faceNormal(const std::vector<Double3>& points, const MeshGeometry& g, std::size_t start, int count)
{
    Double3 n{0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const Double3& a = points[g.faceConnects[start + i]];
        const Double3& b = points[g.faceConnects[start + (i + 1) % count]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    const double len = length(n);
    if (!(len > 0.0) || !std::isfinite(len))
        return {0, 0, 0};
    return {n[0] / len, n[1] / len, n[2] / len};
}

// v turned by the shortest rotation that carries the unit vector a onto the unit vector b.
Double3 turnLike(const Double3& v, const Double3& a, const Double3& b)
{
    const double c = dot(a, b);
    if (c < -1.0 + 1e-12) {
        // Turned right round: half a turn about an axis across a.
        Double3 axis = cross(a, std::abs(a[0]) < 0.9 ? Double3{1, 0, 0} : Double3{0, 1, 0});
        const double len = length(axis);
        for (double& x : axis)
            x /= len;
        const double d = 2.0 * dot(axis, v);
        return {d * axis[0] - v[0], d * axis[1] - v[1], d * axis[2] - v[2]};
    }
    // Rodrigues' formula with k = a x b (|k| = sin), written without the angle.
    const Double3 k = cross(a, b);
    const Double3 kv = cross(k, v);
    const double f = dot(k, v) / (1.0 + c);
    return {v[0] * c + kv[0] + k[0] * f, v[1] * c + kv[1] + k[1] * f, v[2] * c + kv[2] + k[2] * f};
}

// The blend shape's output normals. The host keeps the base's per-face-vertex normals (hard and
// soft edges as they were authored) and adjusts them to the new shape; here each corner's normal
// turns with its face: by the rotation that carries the face's normal before the blend onto its
// normal after it. A normal shared by several corners takes the mean of their turned normals. A
// hard-edged face thus keeps a normal that is its face normal, and a smooth vertex follows the
// faces around it.
std::vector<Float3> blendedNormals(const MeshGeometry& input, const std::vector<Double3>& points)
{
    if (!hasCornerNormals(input))
        return input.normals;
    NormalSums sums(input);
    std::size_t start = 0;
    for (int count : input.faceCounts) {
        const Double3 before = faceNormal(input.points, input, start, count);
        const Double3 after = faceNormal(points, input, start, count);
        const bool turns = length(before) > 0.0 && length(after) > 0.0;
        for (int i = 0; i < count; ++i) {
            const std::size_t corner = start + static_cast<std::size_t>(i);
            const Double3 n = asDouble3(input.normals[static_cast<std::size_t>(input.normalIds[corner])]);
            sums.add(corner, turns ? turnLike(n, before, after) : n);
        }
        start += static_cast<std::size_t>(count);
    }
    return sums.result();
}

// The deformer's input mesh at the index and its envelope. False when there is nothing to deform:
// no input (input is null), or an envelope of 0 (the output is the input).
bool readDeformerInput(const Scene& scene, const NodePtr& node, unsigned index,
                       std::shared_ptr<const MeshGeometry>& input, double& envelope)
{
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
    if (!readDeformerInput(scene, node, index, input, envelope))
        return input;
    std::vector<Double3> points = input->points;
    bool changed = false;
    const int weightAttr = node->findAttribute("weight");
    const int groupAttr = node->findAttribute("inputTargetGroup");
    const int itemAttr = node->findAttribute("inputTargetItem");
    const int geomAttr = node->findAttribute("inputGeomTarget");
    for (unsigned w : scene.elementIndices(*node, PlugKey{groupAttr, {index}})) {
        const double weight = scene.evaluateNumber(PlugRef{node, PlugKey{weightAttr, {w}}});
        std::vector<std::pair<double, std::shared_ptr<const MeshGeometry>>> items;
        for (unsigned k : scene.elementIndices(*node, PlugKey{itemAttr, {index, w}})) {
            auto target = meshValue(scene.evaluate(PlugRef{node, PlugKey{geomAttr, {index, w, k}}}));
            // A target of another vertex count cannot blend with this base; it is passed over.
            if (target && target->points.size() == input->points.size())
                items.emplace_back((static_cast<double>(k) - 5000.0) / 1000.0, target);
        }
        if (!items.empty() && weight != 0.0) {
            addTargetDelta(items, *input, weight, envelope, points);
            changed = true;
        }
    }
    if (!changed)
        return input;
    std::vector<Float3> normals = blendedNormals(*input, points);
    return withPointsAndNormals(*input, std::move(points), std::move(normals));
}

// A normal carried by a skinning matrix: by the inverse transpose of its linear part (given
// here as the matrix's inverse), made unit length; zero when it vanishes.
Double3 skinnedNormal(const Double3& n, const Matrix& inverseMatrix)
{
    Double3 r;
    for (int j = 0; j < 3; ++j)
        r[j] = n[0] * inverseMatrix[j * 4 + 0] + n[1] * inverseMatrix[j * 4 + 1] + n[2] * inverseMatrix[j * 4 + 2];
    const double len = length(r);
    if (!(len > 0.0) || !std::isfinite(len))
        return {0, 0, 0};
    return {r[0] / len, r[1] / len, r[2] / len};
}

// A DAG node's full path ("|a|b"), built from its parents.
std::string fullPathOf(const Node& node)
{
    std::string path;
    for (const Node* n = &node; n && n->parent(); n = n->parent())
        path = "|" + n->name() + path;
    return path;
}

struct Influence {
    std::string path;  // the full DAG path of the node feeding the matrix, empty when none does
    unsigned index = 0;
    Matrix matrix{};   // geom * bindPre * world * geom^-1: the shape's own points, moved with the joint
    Matrix inverse{};  // for the normals
};

struct VertexWeight {
    std::size_t influence = 0;  // into the influence list
    double weight = 0.0;
};

std::shared_ptr<const MeshGeometry> skinClusterOutput(const Scene& scene, const NodePtr& node, unsigned index)
{
    std::shared_ptr<const MeshGeometry> input;
    double envelope = 0.0;
    if (!readDeformerInput(scene, node, index, input, envelope))
        return input;
    const int matrixAttr = node->findAttribute("matrix");
    const int bindAttr = node->findAttribute("bindPreMatrix");
    // The joints move the geometry in scene space, from where it stood at the bind (geomMatrix);
    // the inverse of that matrix takes the result back into the shape's own space, so that the
    // shape's transform places it once rather than on top of the scene-space result.
    const Value geomValue = scene.evaluate(PlugRef{node, PlugKey{node->findAttribute("geomMatrix"), {}}});
    const Matrix geom = std::holds_alternative<Matrix>(geomValue) ? std::get<Matrix>(geomValue) : identityMatrix();
    const Matrix geomInverse = inverse(geom);
    std::vector<Influence> influences;
    bool moved = false;
    for (unsigned j : scene.elementIndices(*node, PlugKey{matrixAttr, {}})) {
        const Value world = scene.evaluate(PlugRef{node, PlugKey{matrixAttr, {j}}});
        const Value bind = scene.evaluate(PlugRef{node, PlugKey{bindAttr, {j}}});
        const Matrix w = std::holds_alternative<Matrix>(world) ? std::get<Matrix>(world) : identityMatrix();
        const Matrix b = std::holds_alternative<Matrix>(bind) ? std::get<Matrix>(bind) : identityMatrix();
        const Matrix jointMove = multiply(b, w);
        // At the bind pose every product is the identity up to rounding; the output then is the input.
        if (!nearlyIdentity(jointMove, 1e-9))
            moved = true;
        const Matrix m = multiply(multiply(geom, jointMove), geomInverse);
        const PlugRef feeding = scene.sourceOf(PlugRef{node, PlugKey{matrixAttr, {j}}});
        influences.push_back(Influence{feeding.node ? fullPathOf(*feeding.node) : std::string(), j, m, inverse(m)});
    }
    if (!moved)
        return input;
    // The influence nearest the top of the joint tree: the shortest full path, of equal lengths the
    // first by name. A vertex without weight follows it, as exported files bind such a vertex.
    std::size_t rootInfluence = influences.size();
    for (std::size_t i = 0; i < influences.size(); ++i) {
        if (influences[i].path.empty())
            continue;
        if (rootInfluence == influences.size() || influences[i].path.size() < influences[rootInfluence].path.size() ||
            (influences[i].path.size() == influences[rootInfluence].path.size() &&
             influences[i].path < influences[rootInfluence].path))
            rootInfluence = i;
    }
    // Weights count as the host's normalised skin counts them: each row scaled to add up to 1, so
    // that a row adding up to more or less moves its point continuously from the bind pose on.
    const int weightsAttr = node->findAttribute("weights");
    std::vector<std::vector<VertexWeight>> weights(input->points.size());
    for (std::size_t v = 0; v < weights.size(); ++v) {
        double total = 0.0;
        for (std::size_t i = 0; i < influences.size(); ++i) {
            const double w = scene.evaluateNumber(
                PlugRef{node, PlugKey{weightsAttr, {static_cast<unsigned>(v), influences[i].index}}});
            if (w != 0.0) {
                weights[v].push_back(VertexWeight{i, w});
                total += w;
            }
        }
        if (total != 0.0 && std::isfinite(total)) {
            for (VertexWeight& vw : weights[v])
                vw.weight /= total;
        } else {
            weights[v].clear();
            if (rootInfluence < influences.size())
                weights[v].push_back(VertexWeight{rootInfluence, 1.0});
        }
    }

    std::vector<Double3> points = input->points;
    for (std::size_t v = 0; v < points.size(); ++v) {
        Double3 sum{};
        double total = 0.0;
        for (const VertexWeight& vw : weights[v]) {
            const Double3 p = transformPoint(input->points[v], influences[vw.influence].matrix);
            for (int c = 0; c < 3; ++c)
                sum[c] += vw.weight * p[c];
            total += vw.weight;
        }
        if (total == 0.0) {
            weights[v].clear();  // an unweighted vertex stays where it is, normals included
            continue;
        }
        for (int c = 0; c < 3; ++c)
            points[v][c] = input->points[v][c] + envelope * (sum[c] - input->points[v][c]);
    }

    // Normals keep their ids and move with their vertex: each influence turns the normal by its
    // matrix, the results are summed by the vertex's weights, blended with the input normal by
    // the envelope and made unit length again. An unweighted vertex keeps its normals.
    std::vector<Float3> normals = input->normals;
    if (hasCornerNormals(*input)) {
        NormalSums sums(*input);
        for (std::size_t corner = 0; corner < input->faceConnects.size(); ++corner) {
            const std::size_t v = static_cast<std::size_t>(input->faceConnects[corner]);
            const Double3 n = asDouble3(input->normals[static_cast<std::size_t>(input->normalIds[corner])]);
            if (weights[v].empty()) {
                sums.add(corner, n);
                continue;
            }
            Double3 blended{};
            for (const VertexWeight& vw : weights[v]) {
                const Double3 d = skinnedNormal(n, influences[vw.influence].inverse);
                for (int c = 0; c < 3; ++c)
                    blended[c] += vw.weight * d[c];
            }
            Double3 out;
            for (int c = 0; c < 3; ++c)
                out[c] = n[c] + envelope * (blended[c] - n[c]);
            const double len = length(out);
            if (len > 0.0 && std::isfinite(len))
                for (double& c : out)
                    c /= len;
            sums.add(corner, len > 0.0 && std::isfinite(len) ? out : n);
        }
        normals = sums.result();
    }
    return withPointsAndNormals(*input, std::move(points), std::move(normals));
}

} // namespace

Matrix Scene::localMatrix(const Node& node) const
{
    if (!node.isDag() || node.type() == "world" || node.findAttribute("translate") < 0)
        return identityMatrix();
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

Matrix Scene::worldMatrix(const Node& node) const
{
    Matrix m = localMatrix(node);
    for (const Node* p = node.parent(); p && p != world_.get(); p = p->parent())
        m = multiply(m, localMatrix(*p));
    return m;
}

double Scene::evaluateCurve(const std::vector<CurveKey>& keys, double time)
{
    if (keys.empty())
        return 0.0;
    if (time <= keys.front().time)
        return keys.front().value;
    if (time >= keys.back().time)
        return keys.back().value;
    const auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                       [](double t, const CurveKey& k) { return t < k.time; });
    const CurveKey& a = *(next - 1);
    const CurveKey& b = *next;
    const double span = b.time - a.time;
    const double u = span > 0.0 ? (time - a.time) / span : 1.0;
    switch (a.tangent) {
    case TangentType::Step: return a.value;
    case TangentType::Flat: {
        const double h = u * u * (3.0 - 2.0 * u);  // level at both keys
        return a.value + (b.value - a.value) * h;
    }
    case TangentType::Linear: break;
    }
    return a.value + (b.value - a.value) * u;
}

std::shared_ptr<const MeshGeometry> Scene::meshOutput(const NodePtr& mesh) const
{
    static const auto empty = std::make_shared<const MeshGeometry>();
    if (!mesh || mesh->type() != "mesh")
        return empty;
    const PlugRef inMesh{mesh, PlugKey{mesh->findAttribute("inMesh"), {}}};
    const PlugRef source = sourceOf(inMesh);
    if (source.node) {
        auto g = meshValue(evaluate(source));
        return g ? g : empty;
    }
    auto stored = mesh->values().find(inMesh.key);
    if (stored != mesh->values().end())
        if (auto g = meshValue(stored->second))
            return g;
    return mesh->geometry ? mesh->geometry : empty;
}

Value Scene::evaluate(const PlugRef& plug) const
{
    DepthGuard guard;
    if (guard.exceeded() || !plug.node || plug.key.attribute < 0 ||
        plug.key.attribute >= static_cast<int>(plug.node->attributes().size()))
        return Value{};
    const Node& node = *plug.node;
    const AttributeInfo& info = node.attributes()[plug.key.attribute];
    const PlugRef source = sourceOf(plug);
    if (source.node) {
        Value v = evaluate(source);
        // Numbers arriving at a boolean or integer plug take that plug's form.
        if (std::holds_alternative<double>(v)) {
            if (info.type == AttributeType::Bool)
                v = std::get<double>(v) != 0.0 ? 1.0 : 0.0;
            else if (info.type == AttributeType::Int)
                v = std::trunc(std::get<double>(v));
        }
        return v;
    }
    if (info.computed) {
        const std::string& name = info.name;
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
    return node.defaultValue(plug.key.attribute);
}

// ---- geometry ----

void validateGeometry(const MeshGeometry& g)
{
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
    if (!g.normals.empty() || g.faceConnects.empty())
        return g;
    std::vector<Double3> sums;
    reserveLarge(sums, g.points.size());
    sums.assign(g.points.size(), Double3{0, 0, 0});
    std::size_t start = 0;
    for (int count : g.faceCounts) {
        // Newell's method: the face's area-weighted normal, also for non-planar faces.
        Double3 n{0, 0, 0};
        const int* corner = g.faceConnects.data() + start;
        for (int i = 0; i < count; ++i) {
            const Double3& a = g.points[corner[i]];
            const Double3& b = g.points[corner[i + 1 == count ? 0 : i + 1]];
            n[0] += (a[1] - b[1]) * (a[2] + b[2]);
            n[1] += (a[2] - b[2]) * (a[0] + b[0]);
            n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        }
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                sums[corner[i]][c] += n[c];
        start += static_cast<std::size_t>(count);
    }
    reserveLarge(g.normals, sums.size());
    g.normals.resize(sums.size());
    for (std::size_t v = 0; v < sums.size(); ++v) {
        const double len = std::sqrt(sums[v][0] * sums[v][0] + sums[v][1] * sums[v][1] + sums[v][2] * sums[v][2]);
        for (int c = 0; c < 3; ++c)
            g.normals[v][c] = len > 0.0 ? static_cast<float>(sums[v][c] / len) : (c == 2 ? 1.0f : 0.0f);
    }
    reserveLarge(g.normalIds, g.faceConnects.size());
    g.normalIds.assign(g.faceConnects.begin(), g.faceConnects.end());
    return g;
}

} // namespace host
