// Reading a written .glb back as a glTF reader does: accessors as floats, node world matrices,
// mesh positions placed in the scene, and animation channels sampled at any time (linear, step,
// and rotations along the shortest path).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <picojson.h>

namespace tarnwick_test {

// Reads a written glTF file back the way a reader would, so tests can check what was written. load
// (for a .glb container) or loadGltf (for a .gltf and its first buffer file) fills json and bin,
// and every other method reads only those two members. accessor decodes float data from bin.
// local, world and scenePositions place meshes in the scene by node transforms alone. track and
// Track::at sample one animation channel at any time.
struct GlbReadBack {
    picojson::value json;
    std::string bin;

    // False when the file is no well-formed container.
    bool load(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        // The whole file is read into memory; a missing file gives an empty string, which the size
        // check below rejects.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto word = [&](size_t at) {
            std::uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        // The size check comes first because word reads four bytes at a fixed offset. The header
        // must carry the container magic, and its stored total length must equal the real file
        // size.
        if (bytes.size() < 20 || word(0) != 0x46546C67u || word(8) != bytes.size()) return false;
        const std::uint32_t jsonLength = word(12);
        // The first chunk must be the JSON chunk, and its declared length must fit inside the
        // file.
        if (word(16) != 0x4E4F534Au || 20 + jsonLength > bytes.size()) return false;
        if (!picojson::parse(json, bytes.substr(20, jsonLength)).empty()) return false;
        const size_t at = 20 + jsonLength;
        // The binary chunk is optional; it is taken only when its 8-byte chunk header fits after
        // the JSON and carries the BIN type. A declared length past the end is clamped by substr.
        if (at + 8 <= bytes.size() && word(at + 4) == 0x004E4942u) bin = bytes.substr(at + 8, word(at));
        return true;
    }

    // A .gltf and the buffer file it names; false when either cannot be read.
    bool loadGltf(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!picojson::parse(json, text).empty() || !json.is<picojson::object>()) return false;
        const picojson::array& buffers = list("buffers");
        // A file with no buffers is valid; bin stays empty.
        if (buffers.empty()) return true;
        if (!buffers[0].contains("uri")) return false;
        // Only the first buffer is read, and its uri is resolved against the folder of the .gltf.
        std::ifstream data(file.parent_path() / buffers[0].get("uri").get<std::string>(), std::ios::binary);
        if (!data) return false;
        bin.assign((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
        return true;
    }

    const picojson::array& list(const picojson::value& v, const char* key) const
    {
        // A shared static empty array is returned for a missing or non-array key, so callers can
        // loop over absent lists with no check. The reference stays valid for the whole program.
        static const picojson::array none;
        return v.is<picojson::object>() && v.contains(key) && v.get(key).is<picojson::array>()
                   ? v.get(key).get<picojson::array>()
                   : none;
    }
    const picojson::array& list(const char* key) const { return list(json, key); }

    static size_t index(const picojson::value& v, const char* key)
    {
        return static_cast<size_t>(v.get(key).get<double>());
    }

    // Every element of a float accessor (componentType 5126), its components in order.
    std::vector<std::vector<float>> accessor(size_t i) const
    {
        const picojson::value& a = list("accessors").at(i);
        // A wrong component type records a non-fatal failure, but the bytes are still read as
        // floats.
        EXPECT_EQ(a.get("componentType").get<double>(), 5126.0) << "accessor " << i;
        const picojson::value& view = list("bufferViews").at(index(a, "bufferView"));
        static const std::map<std::string, size_t> widths = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
        const size_t width = widths.at(a.get("type").get<std::string>());
        const size_t count = index(a, "count");
        // The byte offset is the sum of the view's offset and the accessor's offset; either one
        // defaults to 0.
        const size_t offset = (view.contains("byteOffset") ? index(view, "byteOffset") : 0) +
                              (a.contains("byteOffset") ? index(a, "byteOffset") : 0);
        // Without byteStride, elements are packed tightly. For example, VEC3 gives stride 12, so
        // element 2, component 1 starts at offset + 28.
        const size_t stride = view.contains("byteStride") ? index(view, "byteStride") : width * 4;
        std::vector<std::vector<float>> elements(count, std::vector<float>(width));
        for (size_t e = 0; e < count; ++e)
            for (size_t c = 0; c < width; ++c) {
                const size_t at = offset + e * stride + c * 4;
                // Reading stops at the first float that would run past bin, and the result is
                // empty rather than partly filled.
                if (at + 4 > bin.size()) {
                    ADD_FAILURE() << "accessor " << i << " runs past the BIN chunk";
                    return {};
                }
                std::memcpy(&elements[e][c], bin.data() + at, 4);
            }
        return elements;
    }

    glm::mat4 local(size_t node) const
    {
        const picojson::value& n = list("nodes").at(node);
        if (n.contains("matrix")) {
            glm::mat4 m;
            const auto& a = n.get("matrix").get<picojson::array>();
            // glTF matrices are column-major, so k / 4 picks the glm column and k % 4 the row.
            for (int k = 0; k < 16; ++k) m[k / 4][k % 4] = static_cast<float>(a.at(static_cast<size_t>(k)).get<double>());
            return m;
        }
        auto vec3 = [&](const char* key, glm::vec3 otherwise) {
            if (!n.contains(key)) return otherwise;
            const auto& a = n.get(key).get<picojson::array>();
            return glm::vec3(a.at(0).get<double>(), a.at(1).get<double>(), a.at(2).get<double>());
        };
        glm::quat q(1, 0, 0, 0);
        if (n.contains("rotation")) {
            const auto& r = n.get("rotation").get<picojson::array>();
            // glTF stores quaternions as x, y, z, w, but glm's constructor takes w first.
            q = glm::quat(static_cast<float>(r.at(3).get<double>()), static_cast<float>(r.at(0).get<double>()),
                          static_cast<float>(r.at(1).get<double>()), static_cast<float>(r.at(2).get<double>()));
        }
        // The node's local matrix is translation times rotation times scale, with identity
        // defaults for any missing part.
        return glm::translate(glm::mat4(1.0f), vec3("translation", glm::vec3(0.0f))) * glm::mat4_cast(q) *
               glm::scale(glm::mat4(1.0f), vec3("scale", glm::vec3(1.0f)));
    }

    glm::mat4 world(size_t node) const
    {
        const size_t count = list("nodes").size();
        // The parent table is rebuilt on every call from the children lists. A node that no node
        // lists as a child keeps -1, so it counts as a root.
        std::vector<long> parent(count, -1);
        for (size_t i = 0; i < count; ++i)
            for (const auto& c : list(list("nodes")[i], "children")) parent.at(static_cast<size_t>(c.get<double>())) = static_cast<long>(i);
        glm::mat4 m = local(node);
        // Each ancestor's local matrix is multiplied on the left, walking up until a root is
        // reached.
        for (long p = parent[node]; p >= 0; p = parent[static_cast<size_t>(p)]) m = local(static_cast<size_t>(p)) * m;
        return m;
    }

    // Nodes are taken in index order, whether or not the scene reaches them.
    std::vector<size_t> meshNodes() const
    {
        std::vector<size_t> found;
        for (size_t i = 0; i < list("nodes").size(); ++i)
            if (list("nodes")[i].contains("mesh")) found.push_back(i);
        return found;
    }

    std::string name(size_t node) const
    {
        const picojson::value& n = list("nodes").at(node);
        return n.contains("name") ? n.get("name").get<std::string>() : std::string();
    }

    // The positions of the node's mesh (every primitive), placed by the node's world matrix.
    std::vector<glm::vec3> scenePositions(size_t node) const
    {
        std::vector<glm::vec3> positions;
        // Only node transforms are applied; skins, morph targets and animations do not move these
        // positions.
        const glm::mat4 m = world(node);
        const picojson::value& mesh = list("meshes").at(index(list("nodes").at(node), "mesh"));
        for (const auto& primitive : list(mesh, "primitives"))
            for (const auto& p : accessor(index(primitive.get("attributes"), "POSITION")))
                positions.push_back(glm::vec3(m * glm::vec4(p[0], p[1], p[2], 1.0f)));
        return positions;
    }

    // One channel's sampler as a reader plays it.
    struct Track {
        std::string interpolation;
        std::vector<float> times;
        std::vector<std::vector<float>> values;

        // The value at time t: held before the first and after the last key; between keys
        // linear (rotations along the shortest path) or, for "STEP", the earlier key's.
        std::vector<float> at(float t, bool rotation) const
        {
            if (times.empty()) return {};
            // Times outside the key range are held at the first or last value.
            if (t <= times.front()) return values.front();
            if (t >= times.back()) return values.back();
            // upper_bound finds the first key later than t, so k is the last key at or before t.
            // Because t lies strictly inside the range, k + 1 exists. For example, with times {0,
            // 1, 2} and t = 1.5, k is 1 and s is 0.5.
            const size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
            if (interpolation == "STEP") return values[k];
            const float s = (t - times[k]) / (times[k + 1] - times[k]);
            const std::vector<float>& a = values[k];
            const std::vector<float>& b = values[k + 1];
            if (rotation) {
                const glm::quat qa(a[3], a[0], a[1], a[2]);
                const glm::quat qb(b[3], b[0], b[1], b[2]);
                // A negative dot product means the two quaternions lie more than half a turn
                // apart, so qb is negated to slerp along the shorter way.
                const glm::quat q = glm::slerp(qa, glm::dot(qa, qb) < 0.0f ? -qb : qb, s);
                return {q.x, q.y, q.z, q.w};
            }
            std::vector<float> v(a.size());
            for (size_t c = 0; c < a.size(); ++c) v[c] = a[c] + (b[c] - a[c]) * s;
            return v;
        }
    };

    // The track of the first channel that drives the named node's property; empty when none does.
    Track track(const std::string& nodeName, const std::string& property) const
    {
        Track result;
        for (const auto& animation : list("animations"))
            for (const auto& channel : list(animation, "channels")) {
                const picojson::value& target = channel.get("target");
                // Channels are searched in animation order, then channel order. The node is
                // matched by name, so the first node with that name wins.
                if (target.get("path").get<std::string>() != property) continue;
                if (name(index(target, "node")) != nodeName) continue;
                const picojson::value& sampler = list(animation, "samplers").at(index(channel, "sampler"));
                result.interpolation =
                    sampler.contains("interpolation") ? sampler.get("interpolation").get<std::string>() : "LINEAR";
                for (const auto& t : accessor(index(sampler, "input"))) result.times.push_back(t[0]);
                result.values = accessor(index(sampler, "output"));
                return result;
            }
        // When no channel matches, the Track is empty, and its at returns an empty vector.
        return result;
    }
};

}  // namespace tarnwick_test
