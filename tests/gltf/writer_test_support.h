// Small scenes and document readers shared by the writer tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include "model/scene.h"

namespace writer_test {

// Returns a fresh scene node with only its name and path set.
inline std::shared_ptr<ovo::Node> makeNode(const std::string& name, const std::string& path) {
    auto node = std::make_shared<ovo::Node>();
    node->setName(name);
    node->setPath(path);
    return node;
}

// One triangle per three positions, normals of length 0.95 as mesh preparation leaves them.
inline std::shared_ptr<ovo::Mesh> makeTriangleMesh(const std::string& name, int triangles, bool withTexcoords) {
    auto mesh = std::make_shared<ovo::Mesh>();
    mesh->name = name;
    // Triangle t uses positions 3t to 3t+2, shifted t along x, and each corner indexes its own
    // position, so no vertex is shared between triangles.
    for (int t = 0; t < triangles; ++t) {
        const float x = static_cast<float>(t);
        mesh->positions.push_back({x, 0.0f, 0.0f});
        mesh->positions.push_back({x + 1.0f, 0.0f, 0.0f});
        mesh->positions.push_back({x, 1.0f, 0.0f});
        for (int c = 0; c < 3; ++c) {
            mesh->normals.push_back({0.0f, 0.0f, 0.95f});
            // Texture u runs 0, 0.5, 1.0 over the three corners, at v 0.25.
            if (withTexcoords) mesh->texcoords.push_back({0.5f * static_cast<float>(c), 0.25f});
            mesh->positionIndices.push_back(3 * t + c);
        }
        mesh->faceVertexCounts.push_back(3);
        mesh->faceMaterialIds.push_back(0);
    }
    mesh->normalIndices = mesh->positionIndices;
    // Without texcoords the list stays empty and every texcoord index is -1, one per position
    // index.
    mesh->texcoordIndices = withTexcoords ? mesh->positionIndices : std::vector<int>(mesh->positionIndices.size(), -1);
    return mesh;
}

inline std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline picojson::value parseJson(const std::string& text) {
    picojson::value value;
    // A parse error is recorded as a test failure, and the value is returned anyway so the test
    // keeps running.
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

inline picojson::value readJson(const std::filesystem::path& path) { return parseJson(readFile(path)); }

inline const picojson::value& at(const picojson::value& object, const std::string& key) {
    // Missing keys return a shared static null instead of throwing, so one failure is recorded and
    // chained lookups on the result keep failing softly rather than crashing.
    static const picojson::value kNull;
    if (!object.is<picojson::object>() || !object.contains(key)) {
        ADD_FAILURE() << "missing key " << key;
        return kNull;
    }
    return object.get(key);
}

inline const picojson::value& at(const picojson::value& array, size_t index) {
    static const picojson::value kNull;
    if (!array.is<picojson::array>() || index >= array.get<picojson::array>().size()) {
        ADD_FAILURE() << "missing element " << index;
        return kNull;
    }
    return array.get(index);
}

inline double num(const picojson::value& value) {
    // Numbers may arrive as int64 or double depending on how picojson is configured; both come
    // back as double, and anything else fails and yields 0.
    if (value.is<int64_t>()) return static_cast<double>(value.get<int64_t>());
    if (value.is<double>()) return value.get<double>();
    ADD_FAILURE() << "not a number: " << value.serialize();
    return 0.0;
}

inline size_t sizeOf(const picojson::value& array) {
    // Anything that is not an array counts as empty, which also keeps numbers() from reading a
    // non-array.
    return array.is<picojson::array>() ? array.get<picojson::array>().size() : 0;
}

inline std::vector<double> numbers(const picojson::value& array) {
    std::vector<double> result;
    for (size_t i = 0; i < sizeOf(array); ++i) result.push_back(num(array.get(i)));
    return result;
}

inline std::vector<std::string> keysOf(const picojson::value& object) {
    std::vector<std::string> keys;
    if (object.is<picojson::object>()) {
        for (const auto& entry : object.get<picojson::object>()) keys.push_back(entry.first);
    }
    return keys;
}

template <typename T>
std::vector<T> bytesAs(const std::vector<uint8_t>& bytes, size_t offset, size_t count) {
    std::vector<T> values(count);
    // The caller must keep offset + count * sizeof(T) within bytes; memcpy avoids reading T
    // through a misaligned pointer.
    if (count > 0) std::memcpy(values.data(), bytes.data() + offset, count * sizeof(T));
    return values;
}

// A fresh folder for one test's files, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        // The process id and a per-process counter keep the folders of parallel runs and
        // successive tests apart, and the remove_all first clears anything left under the same
        // name.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("tarnwick_gltf_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace writer_test
