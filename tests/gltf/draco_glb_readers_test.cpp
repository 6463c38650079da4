// Draco output checked by real readers: the .glb passes the Khronos validator, and every
// compressed primitive decodes with Draco's own decoder (the library and the draco_decoder
// command) to the mesh the plain output of the same scene holds, within quantization error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <draco/compression/decode.h>
#include <picojson.h>

#include "../conformance/glb_scene_fixture.h"
#include "gltf/glb.h"
#include "gltf/gltf_writer.h"
#include "gltf_validator.h"
#include "model/options.h"
#include "test_folder.h"

namespace fs = std::filesystem;

namespace {

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint32_t uint32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

struct Document {
    picojson::value json;
    std::string bin;
};

Document readGlb(const fs::path& path) {
    const std::string bytes = readBytes(path);
    Document d;
    const std::uint32_t jsonLength = uint32At(bytes, 12);
    EXPECT_EQ(picojson::parse(d.json, bytes.substr(20, jsonLength)), "");
    d.bin = bytes.substr(28 + jsonLength, uint32At(bytes, 20 + jsonLength));
    return d;
}

Document readGltf(const fs::path& path) {
    Document d;
    EXPECT_EQ(picojson::parse(d.json, readBytes(path)), "");
    d.bin = readBytes(path.parent_path() / d.json.get("buffers").get(0).get("uri").get<std::string>());
    return d;
}

int integer(const picojson::value& v) { return static_cast<int>(v.get<double>()); }

// An accessor's elements of the plain output, widened to double.
std::vector<double> accessorValues(const Document& d, int accessorIndex) {
    const auto& accessor = d.json.get("accessors").get(accessorIndex);
    const auto& view = d.json.get("bufferViews").get(integer(accessor.get("bufferView")));
    const std::size_t offset = view.contains("byteOffset") ? integer(view.get("byteOffset")) : 0;
    const std::string type = accessor.get("type").get<std::string>();
    const int components = type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 1;
    const std::size_t count = integer(accessor.get("count")) * components;
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        switch (integer(accessor.get("componentType"))) {
            case 5123: { std::uint16_t v; std::memcpy(&v, d.bin.data() + offset + 2 * i, 2); values.push_back(v); break; }
            case 5125: { std::uint32_t v; std::memcpy(&v, d.bin.data() + offset + 4 * i, 4); values.push_back(v); break; }
            default: { float v; std::memcpy(&v, d.bin.data() + offset + 4 * i, 4); values.push_back(v); break; }
        }
    }
    return values;
}

class DracoGlbReaders : public tarnwick_test::TestFolder {
protected:
    void SetUp() override {
        makeFolder("tarnwick_draco_readers_" + std::to_string(::getpid()));
        fs::create_directories(folder / "plain");
        fs::create_directories(folder / "draco");
    }
    fs::path write(const std::string& kind, int outputBuffer) {
        const auto scene = conformance::makeHumanoidScene(folder / kind, true);
        auto options = std::make_shared<ovo::Options>();
        options->setString("generator_name", "Tarnwick");
        options->setInt("output_buffer", outputBuffer);
        const fs::path gltf = folder / kind / "avatar.gltf";
        EXPECT_TRUE(ovo::gltf::writeGltfFiles(gltf.string(), scene.root, options, false));
        return gltf;
    }
};

TEST_F(DracoGlbReaders, EveryCompressedPrimitiveDecodesToThePlainMesh) {
    const Document plain = readGltf(write("plain", 0));
    const fs::path glb = folder / "avatar.glb";
    ASSERT_TRUE(ovo::gltf::convertGltfToGlb(write("draco", 1).string(), glb.string()));
    const auto validation = tarnwick_test::validateWithKhronos(glb.string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    const Document packed = readGlb(glb);

    const auto& meshes = packed.json.get("meshes").get<picojson::array>();
    ASSERT_EQ(meshes.size(), 2u);
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const auto& primitive = meshes[m].get("primitives").get(0);
        const auto& plainPrimitive = plain.json.get("meshes").get(m).get("primitives").get(0);
        ASSERT_TRUE(primitive.contains("extensions"));
        const auto& draco = primitive.get("extensions").get("KHR_draco_mesh_compression");
        const auto& view = packed.json.get("bufferViews").get(integer(draco.get("bufferView")));
        const std::string stream = packed.bin.substr(integer(view.get("byteOffset")), integer(view.get("byteLength")));

        draco::DecoderBuffer buffer;
        buffer.Init(stream.data(), stream.size());
        draco::Decoder decoder;
        auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
        ASSERT_TRUE(decoded.ok()) << decoded.status().error_msg_string();
        const auto& mesh = *decoded.value();

        const auto indices = accessorValues(plain, integer(plainPrimitive.get("indices")));
        const auto positions = accessorValues(plain, integer(plainPrimitive.get("attributes").get("POSITION")));
        EXPECT_EQ(mesh.num_faces(), indices.size() / 3);
        EXPECT_EQ(mesh.num_points(), positions.size() / 3);

        // Quantization step of each attribute over its range in this scene (positions span 170 cm).
        struct Check { const char* name; double tolerance; bool direction; };
        const Check checks[] = {{"POSITION", 170.0 / ((1 << 14) - 1), false}, {"NORMAL", 0.01, true},
                                {"TEXCOORD_0", 1.0 / ((1 << 12) - 1), false}, {"JOINTS_0", 0.0, false},
                                {"WEIGHTS_0", 1.0 / ((1 << 14) - 1), false}};
        const auto* decodedPosition = mesh.GetAttributeByUniqueId(integer(draco.get("attributes").get("POSITION")));
        ASSERT_NE(decodedPosition, nullptr);
        int checkedAttributes = 0;
        for (const Check& check : checks) {
            if (!plainPrimitive.get("attributes").contains(check.name)) continue;
            SCOPED_TRACE(check.name);
            ++checkedAttributes;
            ASSERT_TRUE(draco.get("attributes").contains(check.name));
            const auto* attribute = mesh.GetAttributeByUniqueId(integer(draco.get("attributes").get(check.name)));
            ASSERT_NE(attribute, nullptr);
            const auto expected = accessorValues(plain, integer(plainPrimitive.get("attributes").get(check.name)));
            const int n = attribute->num_components();
            int mismatches = 0;
            for (draco::PointIndex p(0); p < mesh.num_points(); ++p) {
                // Draco reorders points: find the plain vertex through the decoded position.
                float xyz[3];
                decodedPosition->ConvertValue<float>(decodedPosition->mapped_index(p), 3, xyz);
                std::size_t vertex = 0;
                double best = 1e30;
                for (std::size_t v = 0; v < positions.size() / 3; ++v) {
                    const double dx = xyz[0] - positions[3 * v], dy = xyz[1] - positions[3 * v + 1], dz = xyz[2] - positions[3 * v + 2];
                    const double d2 = dx * dx + dy * dy + dz * dz;
                    if (d2 < best) best = d2, vertex = v;
                }
                double value[4] = {};
                attribute->ConvertValue<double>(attribute->mapped_index(p), static_cast<std::int8_t>(n), value);
                if (check.direction) {
                    double dot = 0, length = 0;
                    for (int c = 0; c < n; ++c) dot += value[c] * expected[n * vertex + c], length += expected[n * vertex + c] * expected[n * vertex + c];
                    if (dot / std::sqrt(length) < 1.0 - check.tolerance) ++mismatches;
                } else {
                    for (int c = 0; c < n; ++c)
                        if (std::abs(value[c] - expected[n * vertex + c]) > check.tolerance * 1.001) ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
        EXPECT_EQ(checkedAttributes, m == 0 ? 5 : 3);

        // The command-line decoder of Debian's draco package reads the same stream.
        const fs::path drc = folder / ("mesh" + std::to_string(m) + ".drc");
        conformance::writeFile(drc, stream);
        const std::string command = "draco_decoder -i " + tarnwick_test::shellQuote(drc.string()) + " -o " +
                                    tarnwick_test::shellQuote((folder / "out.ply").string()) + " >/dev/null 2>&1";
        if (std::system("command -v draco_decoder >/dev/null 2>&1") == 0) {
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }
}

}  // namespace
