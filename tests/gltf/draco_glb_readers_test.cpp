// Draco output checked by real readers: the .glb passes the Khronos validator, and every
// compressed primitive decodes with Draco's own decoder (the library and the draco_decoder
// command) to the mesh the plain output of the same scene holds, within quantization error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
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

// Reads a whole file as raw bytes. A missing file gives an empty string.
std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian 32-bit value at byte offset `at`, most significant byte last. `at` throws
// if the four bytes run past the end.
std::uint32_t uint32At(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
}

// A glTF document in parsed form: its JSON and the bytes of its single binary buffer.
struct Document {
    picojson::value json;
    std::string bin;
};

// Reads the GLB layout. The 12-byte header is followed by the JSON chunk: its length at 12 and its
// text from 20. The binary chunk's length is at 20 + jsonLength and its data at 28 + jsonLength. A
// parse failure is recorded through the EXPECT.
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
    // Only the first buffer is loaded. Its uri is taken relative to the .gltf file's folder.
    d.bin = readBytes(path.parent_path() / d.json.get("buffers").get(0).get("uri").get<std::string>());
    return d;
}

// JSON numbers parse as doubles, so indices and counts are truncated back to int.
int integer(const picojson::value& v) { return static_cast<int>(v.get<double>()); }

// An accessor's elements of the plain output, widened to double.
std::vector<double> accessorValues(const Document& d, int accessorIndex) {
    // Elements are read as tightly packed from the view's byteOffset. Component type 5123 is read
    // as 16-bit unsigned, 5125 as 32-bit unsigned and every other type as 32-bit float.
    const auto& accessor = d.json.get("accessors").get(accessorIndex);
    const auto& view = d.json.get("bufferViews").get(integer(accessor.get("bufferView")));
    const std::size_t offset = view.contains("byteOffset") ? integer(view.get("byteOffset")) : 0;
    const std::string type = accessor.get("type").get<std::string>();
    // Any type other than VECn counts as one component.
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
        // The folder name includes the process id, so concurrent runs use separate folders.
        makeFolder("tarnwick_draco_readers_" + std::to_string(::getpid()));
        fs::create_directories(folder / "plain");
        fs::create_directories(folder / "draco");
    }
    // Writes the humanoid scene as a .gltf into the folder for `kind`. The test passes 0 as
    // `output_buffer` for the plain output and 1 for the Draco output.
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
    // The Draco .gltf is packed into a .glb, which is what the validator and the checks below
    // read.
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
        // The compressed stream is the byte range of the view named by the primitive's Draco
        // extension.
        const std::string stream = packed.bin.substr(integer(view.get("byteOffset")), integer(view.get("byteLength")));

        draco::DecoderBuffer buffer;
        buffer.Init(stream.data(), stream.size());
        draco::Decoder decoder;
        auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
        ASSERT_TRUE(decoded.ok()) << decoded.status().error_msg_string();
        const auto& mesh = *decoded.value();

        // The plain primitive at the same mesh and primitive position supplies the reference
        // indices and positions.
        const auto indices = accessorValues(plain, integer(plainPrimitive.get("indices")));
        const auto positions = accessorValues(plain, integer(plainPrimitive.get("attributes").get("POSITION")));
        EXPECT_EQ(mesh.num_faces(), indices.size() / 3);
        EXPECT_EQ(mesh.num_points(), positions.size() / 3);
        // The extension's attribute map gives the Draco unique id of each glTF attribute.
        const auto* decodedPosition = mesh.GetAttributeByUniqueId(integer(draco.get("attributes").get("POSITION")));
        ASSERT_NE(decodedPosition, nullptr);
        // Draco reorders points: each decoded point is the plain vertex nearest to its position.
        const auto nearestPlainVertex = [&positions](const double xyz[3]) {
            // A linear search over all plain vertices. On ties the strict comparison keeps the
            // lowest-indexed vertex.
            std::size_t nearest = 0;
            double best = 1e30;
            for (std::size_t v = 0; v < positions.size() / 3; ++v) {
                const double dx = xyz[0] - positions[3 * v], dy = xyz[1] - positions[3 * v + 1], dz = xyz[2] - positions[3 * v + 2];
                const double d2 = dx * dx + dy * dy + dz * dz;
                if (d2 < best) best = d2, nearest = v;
            }
            return nearest;
        };
        std::vector<std::size_t> plainVertexOf(mesh.num_points());
        for (draco::PointIndex p(0); p < mesh.num_points(); ++p) {
            double xyz[3];
            // `ConvertValue` turns the stored value into doubles, so the lookup works whatever
            // type the attribute was decoded to.
            decodedPosition->ConvertValue<double>(decodedPosition->mapped_index(p), 3, xyz);
            plainVertexOf[p.value()] = nearestPlainVertex(xyz);
        }

        // The decoded triangles are the plain ones, each with its corners in the same order up to
        // a rotation (so facing the same way). Vertices at one position stand for each other.
        std::vector<std::size_t> samePlace(positions.size() / 3);
        // Each vertex maps to the lowest-indexed vertex with exactly equal coordinates, or to
        // itself. Triangles are then compared by place rather than by index, which ignores
        // vertices Draco merged.
        for (std::size_t v = 0; v < samePlace.size(); ++v) {
            samePlace[v] = v;
            for (std::size_t w = 0; w < v; ++w) {
                if (positions[3 * w] == positions[3 * v] && positions[3 * w + 1] == positions[3 * v + 1] &&
                    positions[3 * w + 2] == positions[3 * v + 2]) {
                    samePlace[v] = w;
                    break;
                }
            }
        }
        using Triangle = std::array<std::size_t, 3>;
        const auto turnedToLeastCorner = [](Triangle t) {
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            return t;
        };
        const auto sameTriangles = [](const std::multiset<Triangle>& expected, const std::multiset<Triangle>& decoded) {
            std::vector<Triangle> missing, extra;
            // On sorted multisets, `set_difference` counts repeats. A triangle held twice in one
            // mesh and once in the other is reported as missing or extra.
            std::set_difference(expected.begin(), expected.end(), decoded.begin(), decoded.end(), std::back_inserter(missing));
            std::set_difference(decoded.begin(), decoded.end(), expected.begin(), expected.end(), std::back_inserter(extra));
            EXPECT_EQ(missing.size(), 0u) << "plain triangles not decoded (or decoded facing the other way)";
            EXPECT_EQ(extra.size(), 0u) << "decoded triangles the plain mesh does not have";
        };
        std::multiset<Triangle> plainTriangles, decodedTriangles;
        // The `i + 2` bound skips any trailing indices that do not form a whole triangle.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
            plainTriangles.insert(turnedToLeastCorner({samePlace[std::size_t(indices[i])], samePlace[std::size_t(indices[i + 1])],
                                                       samePlace[std::size_t(indices[i + 2])]}));
        for (draco::FaceIndex f(0); f < mesh.num_faces(); ++f) {
            const auto& face = mesh.face(f);
            decodedTriangles.insert(turnedToLeastCorner({samePlace[plainVertexOf[face[0].value()]],
                                                         samePlace[plainVertexOf[face[1].value()]],
                                                         samePlace[plainVertexOf[face[2].value()]]}));
        }
        sameTriangles(plainTriangles, decodedTriangles);

        // Quantization step of each attribute over its range in this scene (positions span 170 cm).
        struct Check { const char* name; double tolerance; bool direction; };
        // Position tolerance is one 14-bit step over 170 cm, about 0.0104. Normals are compared by
        // direction, allowing a cosine down to 0.99. Joints must match exactly.
        const Check checks[] = {{"POSITION", 170.0 / ((1 << 14) - 1), false}, {"NORMAL", 0.01, true},
                                {"TEXCOORD_0", 1.0 / ((1 << 12) - 1), false}, {"JOINTS_0", 0.0, false},
                                {"WEIGHTS_0", 1.0 / ((1 << 14) - 1), false}};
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
                const std::size_t vertex = plainVertexOf[p.value()];
                double value[4] = {};
                attribute->ConvertValue<double>(attribute->mapped_index(p), static_cast<std::int8_t>(n), value);
                if (check.direction) {
                    double dot = 0, length = 0;
                    for (int c = 0; c < n; ++c) dot += value[c] * expected[n * vertex + c], length += expected[n * vertex + c] * expected[n * vertex + c];
                    // The dot product is divided by the plain normal's length only, so the decoded
                    // normal is taken to be unit length.
                    if (dot / std::sqrt(length) < 1.0 - check.tolerance) ++mismatches;
                } else {
                    for (int c = 0; c < n; ++c)
                        if (std::abs(value[c] - expected[n * vertex + c]) > check.tolerance * 1.001) ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0);
        }
        // Mesh 0 is expected to carry all five checked attributes, and mesh 1 three of them.
        EXPECT_EQ(checkedAttributes, m == 0 ? 5 : 3);

        // The command-line decoder of Debian's draco package reads the same stream.
        const fs::path drc = folder / ("mesh" + std::to_string(m) + ".drc");
        conformance::writeFile(drc, stream);
        // scripts/setup installs it: a machine without it is not set up, which fails here.
        ASSERT_EQ(std::system("command -v draco_decoder >/dev/null 2>&1"), 0) << "no draco_decoder (run scripts/setup)";
        const fs::path obj = folder / ("mesh" + std::to_string(m) + ".obj");
        const std::string command = "draco_decoder -i " + tarnwick_test::shellQuote(drc.string()) + " -o " +
                                    tarnwick_test::shellQuote(obj.string()) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Its triangles are the plain ones too, facing the same way. Its faces name positions
        // ("v" lines, counted from 1).
        std::ifstream decodedText(obj);
        std::vector<std::size_t> plainVertexOfPosition;
        std::multiset<Triangle> commandTriangles;
        for (std::string line; std::getline(decodedText, line);) {
            // The first two characters, "v " or "f ", are cut off so that the stream starts at the
            // numbers.
            std::istringstream words(line.substr(std::min<std::size_t>(2, line.size())));
            if (line.rfind("v ", 0) == 0) {
                double xyz[3] = {};
                words >> xyz[0] >> xyz[1] >> xyz[2];
                // Each position line is mapped at once to the place of its nearest plain vertex.
                // Face corners can then be looked up by their 1-based position number.
                plainVertexOfPosition.push_back(samePlace[nearestPlainVertex(xyz)]);
            } else if (line.rfind("f ", 0) == 0) {
                Triangle t{};
                for (std::size_t& corner : t) {
                    std::string word;
                    words >> word;
                    // A face word may read "p", "p/t" or "p/t/n", and only the position number
                    // before the first slash is used.
                    const std::size_t position = std::stoul(word.substr(0, word.find('/')));
                    ASSERT_GE(position, 1u) << line;
                    // An out-of-range position number fails the test before it can index past the
                    // table.
                    ASSERT_LE(position, plainVertexOfPosition.size()) << line;
                    corner = plainVertexOfPosition[position - 1];
                }
                commandTriangles.insert(turnedToLeastCorner(t));
            }
        }
        SCOPED_TRACE("draco_decoder");
        sameTriangles(plainTriangles, commandTriangles);
    }
}

}  // namespace
