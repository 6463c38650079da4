/*
 * Loads a glTF document and replays it on the CPU. The document is either the binary container or
 * JSON with an external buffer file. load parses the JSON, records each node's parent in parent_
 * and decodes every mesh primitive, from plain accessors or Draco, into geometries_ up front. pose
 * gathers node transforms and can sample animation channels at a time; worldMatrices chains them
 * through parent_. play applies morph weights and skinning to the primitives of the scene's mesh
 * nodes and returns world-space positions. The other methods read json_, bin_, parent_ and
 * geometries_ as load left them.
 */
#include "gltf_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include <draco/compression/decode.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace tarnwick_test {

namespace {

// Gives the array under key, or a shared static empty array when v is no object, lacks the key or
// holds something else there. Callers can therefore loop without checking, and the returned
// reference stays valid after the call in both cases.
const picojson::array& list(const picojson::value& v, const char* key)
{
    static const picojson::array none;
    return v.is<picojson::object>() && v.contains(key) && v.get(key).is<picojson::array>()
               ? v.get(key).get<picojson::array>()
               : none;
}

// Gives the number under key, or otherwise when the key is absent or holds no number; the JSON
// parser hands integers over as double.
double number(const picojson::value& v, const char* key, double otherwise = 0.0)
{
    return v.is<picojson::object>() && v.contains(key) && v.get(key).is<double>() ? v.get(key).get<double>() : otherwise;
}

// An absent or non-numeric index reads as -1, which callers treat as no reference; a fractional
// number is truncated by the cast.
int index(const picojson::value& v, const char* key) { return static_cast<int>(number(v, key, -1.0)); }

std::string text(const picojson::value& v, const char* key)
{
    return v.is<picojson::object>() && v.contains(key) && v.get(key).is<std::string>() ? v.get(key).get<std::string>()
                                                                                       : std::string();
}

// Non-numeric elements become 0.0, so the result keeps the array's length and positions.
std::vector<double> numbers(const picojson::value& v, const char* key)
{
    std::vector<double> out;
    for (const auto& e : list(v, key)) out.push_back(e.is<double>() ? e.get<double>() : 0.0);
    return out;
}

// Rotations are kept as x, y, z, w vectors, while the dquat constructor is given w first;
// components turns a quaternion back into the x, y, z, w order.
glm::dquat quaternion(const glm::dvec4& v) { return glm::dquat(v.w, v.x, v.y, v.z); }
glm::dvec4 components(const glm::dquat& q) { return {q.x, q.y, q.z, q.w}; }

// The value of a sampler at time t, each element `width` numbers.
std::vector<double> sample(const std::vector<double>& times, const std::vector<std::vector<double>>& values,
                           const std::string& interpolation, bool rotation, double t)
{
    const size_t n = times.size();
    // No keys give an empty result; the size checks in pose then leave translation, rotation and
    // scale untouched.
    if (n == 0) return {};
    const bool cubic = interpolation == "CUBICSPLINE";
    // A cubic spline stores in-tangent, value and out-tangent for each key.
    auto value = [&](size_t k) { return values.at(cubic ? 3 * k + 1 : k); };
    // Rotations are normalised at the clamped ends and after a cubic spline, because blending
    // quaternion components need not give unit length.
    auto normalised = [&](std::vector<double> v) {
        if (rotation) {
            const glm::dquat q = glm::normalize(quaternion({v[0], v[1], v[2], v[3]}));
            const glm::dvec4 c = components(q);
            v = {c.x, c.y, c.z, c.w};
        }
        return v;
    };
    // Before the first key or after the last, the end value is held; there is no extrapolation.
    if (t <= times.front()) return normalised(value(0));
    if (t >= times.back()) return normalised(value(n - 1));
    // k is the last key whose time is not above t. Because t lies strictly inside the range here,
    // k + 1 exists. Example: times {0, 1, 2} and t = 1.5 give upper_bound at index 2, so k = 1,
    // span = 1 and s = 0.5.
    const size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
    const double span = times[k + 1] - times[k];
    // Guards the division when two neighbouring keys share a time.
    const double s = span > 0.0 ? (t - times[k]) / span : 0.0;
    if (interpolation == "STEP") return value(k);
    const std::vector<double> a = value(k), b = value(k + 1);
    std::vector<double> out(a.size());
    // Cubic Hermite blend whose tangents are scaled by the span. It uses key k's out-tangent (slot
    // 3k + 2) and key k + 1's in-tangent (slot 3(k + 1)). At s = 0 the blend gives a, at s = 1 it
    // gives b.
    if (cubic) {
        const std::vector<double>& outTangent = values.at(3 * k + 2);
        const std::vector<double>& inTangent = values.at(3 * (k + 1));
        const double s2 = s * s, s3 = s2 * s;
        for (size_t c = 0; c < a.size(); ++c)
            out[c] = (2 * s3 - 3 * s2 + 1) * a[c] + (s3 - 2 * s2 + s) * span * outTangent[c] +
                     (-2 * s3 + 3 * s2) * b[c] + (s3 - s2) * span * inTangent[c];
        return normalised(out);
    }
    if (rotation) {
        const glm::dquat qa = quaternion({a[0], a[1], a[2], a[3]});
        glm::dquat qb = quaternion({b[0], b[1], b[2], b[3]});
        // q and -q are the same rotation; flipping qb when the dot product is negative makes slerp
        // take the shorter arc.
        if (glm::dot(qa, qb) < 0.0) qb = -qb;
        const glm::dvec4 c = components(glm::slerp(qa, qb, s));
        return {c.x, c.y, c.z, c.w};
    }
    // Linear blend per component. Example: a = 2, b = 6 and s = 0.25 give 3.
    for (size_t c = 0; c < a.size(); ++c) out[c] = a[c] + (b[c] - a[c]) * s;
    return out;
}

// Maps integers stored under the normalized flag back to unit range by their type's maximum. The
// code reads 5120 as signed bytes and 5122 as signed shorts, and for these the max clamps the most
// negative value, so -128 / 127 becomes -1. Codes 5121 and 5123, read as unsigned, land in 0 to 1.
// Any other code passes through unchanged.
double normalisedInteger(double v, int componentType)
{
    switch (componentType) {
    case 5120: return std::max(v / 127.0, -1.0);
    case 5121: return v / 255.0;
    case 5122: return std::max(v / 32767.0, -1.0);
    case 5123: return v / 65535.0;
    default: return v;
    }
}

}  // namespace

bool GltfPlayer::load(const std::filesystem::path& file, std::string* error)
{
    // Prefixes the reason with the file name when error is given, and returns false so that each
    // check can end with return fail(...).
    auto fail = [&](const std::string& why) {
        if (error) *error = file.string() + ": " + why;
        return false;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot be opened");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads a 4-byte field at a byte offset via memcpy, which avoids unaligned access; the value
    // is taken in host byte order.
    auto word = [&](size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // A file of at least 12 bytes that starts with the container's magic is read as a header
    // followed by chunks; anything else is parsed as plain JSON. The total length stored at byte 8
    // must equal the file size.
    if (bytes.size() >= 12 && word(0) == 0x46546C67u) {
        if (word(8) != bytes.size() || bytes.size() < 20) return fail("container length is wrong");
        // The first chunk's length is at byte 12, its type at 16 and its data from 20; that data
        // must be the JSON and must fit in the file.
        const std::uint32_t jsonLength = word(12);
        if (word(16) != 0x4E4F534Au || 20 + static_cast<size_t>(jsonLength) > bytes.size())
            return fail("no JSON chunk");
        const std::string problem = picojson::parse(json_, bytes.substr(20, jsonLength));
        if (!problem.empty()) return fail("bad JSON: " + problem);
        const size_t at = 20 + static_cast<size_t>(jsonLength);
        // An optional second chunk of the BIN type holds the binary buffer: its length is at at,
        // and its data starts 8 bytes later.
        if (at + 8 <= bytes.size() && word(at + 4) == 0x004E4942u) {
            if (at + 8 + word(at) > bytes.size()) return fail("BIN chunk runs past the file");
            bin_ = bytes.substr(at + 8, word(at));
        }
    } else {
        const std::string problem = picojson::parse(json_, bytes);
        if (!problem.empty()) return fail("bad JSON: " + problem);
        const picojson::array& buffers = list(json_, "buffers");
        // Only buffer 0 is loaded, from the file its uri names relative to the document's folder.
        if (!buffers.empty()) {
            const std::string uri = text(buffers[0], "uri");
            if (uri.empty()) return fail("buffer 0 has no uri");
            std::ifstream data(file.parent_path() / uri, std::ios::binary);
            if (!data) return fail("buffer file " + uri + " cannot be opened");
            bin_.assign((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
        }
    }
    // Checked after either branch, so the reads below always work on an object.
    if (!json_.is<picojson::object>()) return fail("the document is no object");

    const picojson::array& nodes = list(json_, "nodes");
    // Every node starts as a root (-1). A child index past the nodes, or a node already given a
    // parent, fails the load, so each node has at most one parent.
    parent_.assign(nodes.size(), -1);
    for (size_t i = 0; i < nodes.size(); ++i)
        for (const auto& c : list(nodes[i], "children")) {
            const size_t child = static_cast<size_t>(c.get<double>());
            if (child >= nodes.size() || parent_[child] >= 0) return fail("node " + std::to_string(child) + " has two parents");
            parent_[child] = static_cast<int>(i);
        }

    // Cleared so that loading a second file does not append to the first one's geometry.
    geometries_.clear();
    geometryIndex_.clear();
    for (const auto& mesh : list(json_, "meshes")) {
        // One entry per mesh, in mesh order, holding the indices in geometries_ of that mesh's
        // primitives; play looks them up by mesh index.
        geometryIndex_.emplace_back();
        for (const auto& primitive : list(mesh, "primitives")) {
            std::string why;
            Geometry g = geometry(primitive, &why);
            // A single unreadable primitive fails the whole load, with its mesh number in the
            // message.
            if (!g.ok) return fail("mesh " + std::to_string(geometryIndex_.size() - 1) + ": " + why);
            geometryIndex_.back().push_back(static_cast<int>(geometries_.size()));
            geometries_.push_back(std::move(g));
        }
    }
    return true;
}

// Reads accessor i into one row of doubles per element, with the row width taken from the type
// (VEC3 gives 3, MAT4 gives 16). An unknown index, type or component code, or data running past
// bin_, gives an empty result.
std::vector<std::vector<double>> GltfPlayer::accessor(int i) const
{
    const picojson::array& accessors = list(json_, "accessors");
    if (i < 0 || static_cast<size_t>(i) >= accessors.size()) return {};
    const picojson::value& a = accessors[static_cast<size_t>(i)];
    static const std::map<std::string, size_t> widths = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    const auto width = widths.find(text(a, "type"));
    if (width == widths.end()) return {};
    const int type = index(a, "componentType");
    // Bytes per component: the codes read below as float and uint32 take 4, the 16-bit ones 2, the
    // rest 1.
    const size_t size = type == 5126 || type == 5125 ? 4 : type == 5122 || type == 5123 ? 2 : 1;
    const size_t count = static_cast<size_t>(number(a, "count"));
    std::vector<std::vector<double>> out(count, std::vector<double>(width->second, 0.0));
    const int viewIndex = index(a, "bufferView");
    if (viewIndex < 0) return out;  // all zeros, as a reader takes an accessor without data
    const picojson::value& view = list(json_, "bufferViews").at(static_cast<size_t>(viewIndex));
    // An element's start adds the view's byteOffset and the accessor's own.
    const size_t offset = static_cast<size_t>(number(view, "byteOffset") + number(a, "byteOffset"));
    // Without byteStride the elements are packed; a float VEC3, for example, steps 3 * 4 = 12
    // bytes.
    const size_t stride = view.contains("byteStride") ? static_cast<size_t>(number(view, "byteStride")) : width->second * size;
    const bool normalized = a.contains("normalized") && a.get("normalized").is<bool>() && a.get("normalized").get<bool>();
    for (size_t e = 0; e < count; ++e)
        for (size_t c = 0; c < width->second; ++c) {
            // Example: offset 8, stride 12 and size 4 put element 2's component 2 at 8 + 24 + 8 =
            // 40.
            const size_t at = offset + e * stride + c * size;
            // Any read past the buffer discards everything instead of returning part of the
            // accessor.
            if (at + size > bin_.size()) return {};
            const char* p = bin_.data() + at;
            double v = 0.0;
            switch (type) {
            case 5126: { float f; std::memcpy(&f, p, 4); v = f; break; }
            case 5125: { std::uint32_t u; std::memcpy(&u, p, 4); v = u; break; }
            case 5123: { std::uint16_t u; std::memcpy(&u, p, 2); v = u; break; }
            case 5122: { std::int16_t u; std::memcpy(&u, p, 2); v = u; break; }
            case 5121: v = static_cast<unsigned char>(*p); break;
            case 5120: v = static_cast<signed char>(*p); break;
            default: return {};
            }
            out[e][c] = normalized ? normalisedInteger(v, type) : v;
        }
    return out;
}

// Builds one primitive's vertex data. On any problem it writes *error, so error must not be null,
// and it returns g with ok still false.
GltfPlayer::Geometry GltfPlayer::geometry(const picojson::value& primitive, std::string* error) const
{
    Geometry g;
    const picojson::value& attributes = primitive.get("attributes");
    auto vec3s = [](const std::vector<std::vector<double>>& rows) {
        std::vector<glm::dvec3> out;
        for (const auto& r : rows) out.emplace_back(r.at(0), r.at(1), r.at(2));
        return out;
    };
    auto vec4s = [](const std::vector<std::vector<double>>& rows) {
        std::vector<glm::dvec4> out;
        for (const auto& r : rows) out.emplace_back(r.at(0), r.at(1), r.at(2), r.at(3));
        return out;
    };
    auto vec2s = [](const std::vector<std::vector<double>>& rows) {
        std::vector<glm::dvec2> out;
        for (const auto& r : rows) out.emplace_back(r.at(0), r.at(1));
        return out;
    };

    const picojson::value* draco = nullptr;
    if (primitive.contains("extensions") && primitive.get("extensions").contains("KHR_draco_mesh_compression"))
        draco = &primitive.get("extensions").get("KHR_draco_mesh_compression");
    // With the Draco extension, the vertex data comes from one compressed buffer view decoded as a
    // whole mesh. The extension's attributes map each name to a Draco unique id, not to an
    // accessor.
    if (draco) {
        const int viewIndex = index(*draco, "bufferView");
        const picojson::array& views = list(json_, "bufferViews");
        if (viewIndex < 0 || static_cast<size_t>(viewIndex) >= views.size()) {
            *error = "Draco extension without a buffer view";
            return g;
        }
        const picojson::value& view = views[static_cast<size_t>(viewIndex)];
        const size_t offset = static_cast<size_t>(number(view, "byteOffset"));
        const size_t length = static_cast<size_t>(number(view, "byteLength"));
        if (offset + length > bin_.size()) {
            *error = "Draco buffer view runs past the buffer";
            return g;
        }
        draco::DecoderBuffer buffer;
        buffer.Init(bin_.data() + offset, length);
        draco::Decoder decoder;
        auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
        if (!decoded.ok()) {
            *error = "Draco decoder: " + decoded.status().error_msg_string();
            return g;
        }
        const std::unique_ptr<draco::Mesh> mesh = std::move(decoded).value();
        const picojson::value& ids = draco->get("attributes");
        // Reads one row of width doubles per Draco point. A name missing from the extension, or an
        // id the mesh does not know, gives no rows.
        auto decodedRows = [&](const char* name, int width) {
            std::vector<std::vector<double>> rows;
            const int id = index(ids, name);
            if (id < 0) return rows;
            const draco::PointAttribute* attribute = mesh->GetAttributeByUniqueId(static_cast<std::uint32_t>(id));
            if (!attribute) return rows;
            for (draco::PointIndex p(0); p < mesh->num_points(); ++p) {
                std::vector<double> v(static_cast<size_t>(width), 0.0);
                attribute->ConvertValue<double>(attribute->mapped_index(p), static_cast<std::int8_t>(width), v.data());
                rows.push_back(v);
            }
            return rows;
        };
        g.positions = vec3s(decodedRows("POSITION", 3));
        g.texcoords = vec2s(decodedRows("TEXCOORD_0", 2));
        g.joints = vec4s(decodedRows("JOINTS_0", 4));
        g.weights = vec4s(decodedRows("WEIGHTS_0", 4));
        // A decoded mesh holds integer weights as stored; as accessors they are normalized.
        if (ids.contains("WEIGHTS_0")) {
            const int accessorIndex = index(attributes, "WEIGHTS_0");
            const picojson::array& accessors = list(json_, "accessors");
            if (accessorIndex >= 0 && static_cast<size_t>(accessorIndex) < accessors.size()) {
                const picojson::value& a = accessors[static_cast<size_t>(accessorIndex)];
                const int type = index(a, "componentType");
                // Float weights stay as they are. Integer weights are scaled using the component
                // type of the primitive's own WEIGHTS_0 accessor; for the code read as unsigned
                // bytes, 255 becomes 1.0.
                if (type != 5126)
                    for (auto& w : g.weights)
                        for (int c = 0; c < 4; ++c) w[c] = normalisedInteger(w[c], type);
            }
        }
    } else {
        // POSITION is read even when absent; index -1 makes accessor return nothing, so positions
        // stay empty.
        g.positions = vec3s(accessor(index(attributes, "POSITION")));
        if (attributes.contains("TEXCOORD_0")) g.texcoords = vec2s(accessor(index(attributes, "TEXCOORD_0")));
        if (attributes.contains("JOINTS_0")) g.joints = vec4s(accessor(index(attributes, "JOINTS_0")));
        if (attributes.contains("WEIGHTS_0")) g.weights = vec4s(accessor(index(attributes, "WEIGHTS_0")));
    }
    // A target without POSITION counts as zero displacement per vertex, so target indices stay
    // aligned with the morph weights.
    for (const auto& target : list(primitive, "targets")) {
        if (!target.contains("POSITION")) {
            g.targets.emplace_back(g.positions.size(), glm::dvec3(0.0));
            continue;
        }
        g.targets.push_back(vec3s(accessor(index(target, "POSITION"))));
        if (g.targets.back().size() != g.positions.size()) {
            *error = "a morph target's length differs from the positions'";
            return g;
        }
    }
    // Empty positions fail only when the POSITION accessor claims elements; a primitive with no
    // vertices at all is accepted.
    if (g.positions.empty() && index(attributes, "POSITION") >= 0 &&
        number(list(json_, "accessors").at(static_cast<size_t>(index(attributes, "POSITION"))), "count") > 0) {
        *error = "positions cannot be read";
        return g;
    }
    // Skinning needs both joints and weights, one of each per vertex; having only one of the two
    // also fails here.
    if ((!g.joints.empty() || !g.weights.empty()) &&
        (g.joints.size() != g.positions.size() || g.weights.size() != g.positions.size())) {
        *error = "joints or weights are not one per vertex";
        return g;
    }
    if (!g.texcoords.empty() && g.texcoords.size() != g.positions.size()) {
        *error = "texture coordinates are not one per vertex";
        return g;
    }
    g.ok = true;
    return g;
}

// Starts from each node's static transform. When animate is set, the animated properties are
// overwritten with their values at time; otherwise time is unused.
GltfPlayer::Pose GltfPlayer::pose(bool animate, double time) const
{
    const picojson::array& nodes = list(json_, "nodes");
    Pose p;
    const size_t n = nodes.size();
    // Defaults are the identity transform: no translation, unit scale and the identity quaternion
    // in x, y, z, w order.
    p.translation.assign(n, glm::dvec3(0.0));
    p.scale.assign(n, glm::dvec3(1.0));
    p.rotation.assign(n, glm::dvec4(0, 0, 0, 1));
    p.hasMatrix.assign(n, false);
    p.matrix.assign(n, glm::dmat4(1.0));
    p.weights.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
        const picojson::value& node = nodes[i];
        if (node.contains("matrix")) {
            const std::vector<double> m = numbers(node, "matrix");
            if (m.size() == 16) {
                p.hasMatrix[i] = true;
                // The 16 numbers are column-major: k / 4 picks glm's column and k % 4 the row.
                // Example: k = 12, 13 and 14 fill column 3, the translation.
                for (int k = 0; k < 16; ++k) p.matrix[i][k / 4][k % 4] = m[static_cast<size_t>(k)];
            }
        }
        const std::vector<double> t = numbers(node, "translation"), r = numbers(node, "rotation"), s = numbers(node, "scale");
        if (t.size() == 3) p.translation[i] = {t[0], t[1], t[2]};
        if (r.size() == 4) p.rotation[i] = {r[0], r[1], r[2], r[3]};
        if (s.size() == 3) p.scale[i] = {s[0], s[1], s[2]};
        p.weights[i] = numbers(node, "weights");
    }
    if (!animate) return p;
    // Channels apply in document order, so a later channel on the same node and path overwrites an
    // earlier one.
    for (const auto& animation : list(json_, "animations")) {
        const picojson::array& samplers = list(animation, "samplers");
        for (const auto& channel : list(animation, "channels")) {
            const picojson::value& target = channel.get("target");
            const int node = index(target, "node");
            const int samplerIndex = index(channel, "sampler");
            // Channels with a missing or out-of-range node or sampler are skipped.
            if (node < 0 || static_cast<size_t>(node) >= n || samplerIndex < 0 ||
                static_cast<size_t>(samplerIndex) >= samplers.size())
                continue;
            const picojson::value& sampler = samplers[static_cast<size_t>(samplerIndex)];
            std::vector<double> times;
            for (const auto& row : accessor(index(sampler, "input"))) times.push_back(row.at(0));
            const std::vector<std::vector<double>> rows = accessor(index(sampler, "output"));
            const std::string interpolation = sampler.contains("interpolation") ? text(sampler, "interpolation") : "LINEAR";
            const std::string path = text(target, "path");
            const size_t u = static_cast<size_t>(node);
            if (path == "weights") {
                // Weights come as one scalar row per morph target and key.
                const size_t keys = times.size() * (interpolation == "CUBICSPLINE" ? 3 : 1);
                // Rows that do not split evenly over the keys cannot be grouped by target, so the
                // channel is skipped.
                if (keys == 0 || rows.size() % keys != 0) continue;
                const size_t width = rows.size() / keys;
                std::vector<std::vector<double>> grouped(keys);
                for (size_t k = 0; k < keys; ++k)
                    for (size_t c = 0; c < width; ++c) grouped[k].push_back(rows[k * width + c].at(0));
                // Weights are sampled as plain numbers, with rotation false, so they are never
                // normalised.
                p.weights[u] = sample(times, grouped, interpolation, false, time);
                continue;
            }
            // Only a result of the right length is stored, so an empty or mis-sized sample leaves
            // the static value in place.
            const std::vector<double> v = sample(times, rows, interpolation, path == "rotation", time);
            if (path == "translation" && v.size() == 3) p.translation[u] = {v[0], v[1], v[2]};
            if (path == "rotation" && v.size() == 4) p.rotation[u] = {v[0], v[1], v[2], v[3]};
            if (path == "scale" && v.size() == 3) p.scale[u] = {v[0], v[1], v[2]};
        }
    }
    return p;
}

// Expects a Pose from pose(), with one entry per node, the same count as parent_.
std::vector<glm::dmat4> GltfPlayer::worldMatrices(const Pose& p) const
{
    const size_t n = parent_.size();
    std::vector<glm::dmat4> local(n), world(n);
    for (size_t i = 0; i < n; ++i) {
        if (p.hasMatrix[i]) {
            local[i] = p.matrix[i];
            continue;
        }
        const glm::dquat q = glm::normalize(quaternion(p.rotation[i]));
        // T * R * S: scale applies first, then rotation, then translation.
        local[i] = glm::translate(glm::dmat4(1.0), p.translation[i]) * glm::mat4_cast(q) *
                   glm::scale(glm::dmat4(1.0), p.scale[i]);
    }
    std::vector<bool> done(n, false);
    // For each node, the chain climbs until it reaches a node already done or a root, then fills
    // top-down. Each parent's world matrix is thus ready before its child's, whatever the node
    // order. Example: chain 0 <- 1 <- 2 visited from 2 first gives chain {2, 1, 0}, filled as 0,
    // 1, 2; later visits to 0 and 1 stop at once.
    for (size_t i = 0; i < n; ++i) {
        std::vector<size_t> chain;
        for (int k = static_cast<int>(i); k >= 0 && !done[static_cast<size_t>(k)]; k = parent_[static_cast<size_t>(k)])
            chain.push_back(static_cast<size_t>(k));
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const int up = parent_[*it];
            world[*it] = up >= 0 ? world[static_cast<size_t>(up)] * local[*it] : local[*it];
            done[*it] = true;
        }
    }
    return world;
}

// Computes the whole pose to get one node's matrix; an out-of-range node gives identity.
glm::dmat4 GltfPlayer::worldMatrix(int node, bool animate, double time) const
{
    const std::vector<glm::dmat4> world = worldMatrices(pose(animate, time));
    return node >= 0 && static_cast<size_t>(node) < world.size() ? world[static_cast<size_t>(node)] : glm::dmat4(1.0);
}

std::vector<PlayedPrimitive> GltfPlayer::play(bool animate, double time) const
{
    const Pose p = pose(animate, time);
    const std::vector<glm::dmat4> world = worldMatrices(p);
    const picojson::array& nodes = list(json_, "nodes");
    const picojson::array& meshes = list(json_, "meshes");
    const picojson::array& skins = list(json_, "skins");

    // The nodes of the default scene (all nodes when the document names no scene).
    std::vector<bool> shown(nodes.size(), list(json_, "scenes").empty());
    const picojson::array& scenes = list(json_, "scenes");
    if (!scenes.empty()) {
        // A missing scene property reads as -1 and is raised to scene 0.
        const int sceneIndex = std::max(0, index(json_, "scene"));
        std::vector<int> stack;
        for (double r : numbers(scenes.at(static_cast<size_t>(sceneIndex)), "nodes")) stack.push_back(static_cast<int>(r));
        // Depth-first walk from the scene's root nodes through children; the shown check skips
        // nodes already reached, so a node listed twice is visited once.
        while (!stack.empty()) {
            const int k = stack.back();
            stack.pop_back();
            if (k < 0 || static_cast<size_t>(k) >= nodes.size() || shown[static_cast<size_t>(k)]) continue;
            shown[static_cast<size_t>(k)] = true;
            for (double c : numbers(nodes[static_cast<size_t>(k)], "children")) stack.push_back(static_cast<int>(c));
        }
    }

    std::vector<PlayedPrimitive> out;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int meshIndex = index(nodes[i], "mesh");
        if (!shown[i] || meshIndex < 0 || static_cast<size_t>(meshIndex) >= meshes.size()) continue;
        const picojson::value& mesh = meshes[static_cast<size_t>(meshIndex)];
        std::vector<double> weights = p.weights[i];
        // The node's own or animated weights win; only when these are empty are the mesh's default
        // weights used.
        if (weights.empty()) weights = numbers(mesh, "weights");

        const int skinIndex = index(nodes[i], "skin");
        std::vector<glm::dmat4> jointMatrices;
        if (skinIndex >= 0 && static_cast<size_t>(skinIndex) < skins.size()) {
            const picojson::value& skin = skins[static_cast<size_t>(skinIndex)];
            const std::vector<std::vector<double>> inverseBinds = accessor(index(skin, "inverseBindMatrices"));
            const std::vector<double> joints = numbers(skin, "joints");
            // Each joint matrix is the joint node's world matrix times its inverse bind matrix. A
            // missing inverse bind defaults to identity, and a joint index past the nodes uses
            // identity for the world part.
            for (size_t j = 0; j < joints.size(); ++j) {
                glm::dmat4 ibm(1.0);
                if (j < inverseBinds.size())
                    for (int k = 0; k < 16; ++k) ibm[k / 4][k % 4] = inverseBinds[j][static_cast<size_t>(k)];
                const size_t joint = static_cast<size_t>(joints[j]);
                jointMatrices.push_back((joint < world.size() ? world[joint] : glm::dmat4(1.0)) * ibm);
            }
        }

        const std::vector<int>& primitives = geometryIndex_.at(static_cast<size_t>(meshIndex));
        for (size_t k = 0; k < primitives.size(); ++k) {
            const Geometry& g = geometries_[static_cast<size_t>(primitives[k])];
            PlayedPrimitive played;
            played.node = static_cast<int>(i);
            played.mesh = meshIndex;
            played.primitive = static_cast<int>(k);
            played.nodeName = text(nodes[i], "name");
            played.meshName = text(mesh, "name");
            played.texcoords = g.texcoords;
            played.skinned = !jointMatrices.empty() && !g.joints.empty();
            for (size_t v = 0; v < g.positions.size(); ++v) {
                glm::dvec3 position = g.positions[v];
                // Morph targets add weight times displacement before skinning, up to the shorter
                // of the two lists. Example: weight 0.5 and target offset (0, 2, 0) raise the
                // vertex by 1.
                for (size_t t = 0; t < g.targets.size() && t < weights.size(); ++t) position += weights[t] * g.targets[t][v];
                // A skinned vertex goes only through the weighted sum of joint matrices; the
                // node's own world matrix is not applied on top.
                if (played.skinned) {
                    glm::dmat4 sum(0.0);
                    for (int c = 0; c < 4; ++c) {
                        const double w = g.weights[v][c];
                        // Zero-weight slots are skipped, so their joint index is never looked at;
                        // a weighted index past the joints adds a zero matrix.
                        if (w == 0.0) continue;
                        const size_t j = static_cast<size_t>(g.joints[v][c]);
                        sum += w * (j < jointMatrices.size() ? jointMatrices[j] : glm::dmat4(0.0));
                    }
                    played.positions.push_back(glm::dvec3(sum * glm::dvec4(position, 1.0)));
                } else {
                    played.positions.push_back(glm::dvec3(world[i] * glm::dvec4(position, 1.0)));
                }
            }
            out.push_back(std::move(played));
        }
    }
    return out;
}

// Gathers the key times of every sampler, sorted and with duplicates removed. Example: inputs {0,
// 1} and {0.5, 1} give {0, 0.5, 1}.
std::vector<double> GltfPlayer::keyTimes() const
{
    std::vector<double> times;
    for (const auto& animation : list(json_, "animations"))
        for (const auto& sampler : list(animation, "samplers"))
            for (const auto& row : accessor(index(sampler, "input"))) times.push_back(row.at(0));
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

}  // namespace tarnwick_test
