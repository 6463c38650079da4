/*
 * Tests of the Draco mesh encoder, checked by decoding its streams with the Draco library. The
 * tests build grid meshes with `makeGridMeshData` and `makeKeptMesh` and encode them with
 * `encodeDracoMesh`. They then check the attribute ids the encoder records in `dracoAttributeIds`,
 * the stream header and quantization bits, and the decoded geometry against the input. Further
 * cases cover the inputs the encoder must refuse, the `dracoQuantisationOf` range check, and how
 * `ObjectRegister::addDracoBufferView` appends streams to the shared buffer. Each test works on
 * its own fresh meshes, so they share no state and need no order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <map>
#include <set>
#include <vector>

#include <draco/attributes/attribute_quantization_transform.h>
#include <draco/compression/decode.h>

#include "draco_test_mesh.h"
#include "gltf/draco_encoder.h"
#include "gltf/object_register.h"

namespace {

using ovo::gltf::encodeDracoMesh;
using tarnwick_test::GridMeshParts;
using tarnwick_test::makeGridMeshData;
using tarnwick_test::makeKeptAccessor;
using tarnwick_test::makeKeptMesh;

// Decodes a stream and records a test failure when decoding fails, then returns null. With
// `keepQuantized`, the attribute transforms of the four listed types are skipped, so decoded
// attributes keep their quantized integers and their transform parameters stay readable.
std::unique_ptr<draco::Mesh> decode(const std::vector<std::uint8_t>& stream, bool keepQuantized = false) {
    draco::DecoderBuffer buffer;
    buffer.Init(reinterpret_cast<const char*>(stream.data()), stream.size());
    draco::Decoder decoder;
    if (keepQuantized) {
        for (auto type : {draco::GeometryAttribute::POSITION, draco::GeometryAttribute::TEX_COORD,
                          draco::GeometryAttribute::NORMAL, draco::GeometryAttribute::GENERIC})
            decoder.SetSkipAttributeTransform(type);
    }
    // The result is a StatusOr: the status is reported on failure, and the mesh is moved out only
    // on success.
    auto result = decoder.DecodeMeshFromBuffer(&buffer);
    EXPECT_TRUE(result.ok()) << result.status().error_msg_string();
    return result.ok() ? std::move(result).value() : nullptr;
}

// The mesh encoded and its stream decoded again; null, with a failure, when either step fails.
std::unique_ptr<draco::Mesh> encodeAndDecode(const std::shared_ptr<ovo::gltf::Mesh>& mesh) {
    std::vector<std::uint8_t> stream;
    if (!encodeDracoMesh(stream, mesh)) {
        ADD_FAILURE() << "encodeDracoMesh failed";
        return nullptr;
    }
    return decode(stream);
}

// Copies the value that a point maps to. `GetMappedValue` copies the stored bytes without
// conversion, so `T` must match the attribute's data type: float for DT_FLOAT32 attributes and
// `std::uint16_t` for the joints.
template <int N, typename T>
std::array<T, N> valueAt(const draco::PointAttribute& attribute, draco::PointIndex point) {
    std::array<T, N> value{};
    attribute.GetMappedValue(point, value.data());
    return value;
}

TEST(DracoAttributeTables, TypesAndComponentCounts) {
    using T = draco::GeometryAttribute;
    // Name matching is case-sensitive: "position" and the empty name fall through to GENERIC, as
    // do the glTF semantics with no Draco type of their own.
    const std::pair<const char*, T::Type> types[] = {
        {"POSITION", T::POSITION}, {"NORMAL", T::NORMAL},   {"COLOR_0", T::COLOR},    {"TEXCOORD_0", T::TEX_COORD},
        {"TEXCOORD_1", T::TEX_COORD}, {"JOINTS_0", T::GENERIC}, {"WEIGHTS_0", T::GENERIC}, {"TANGENT", T::GENERIC},
        {"position", T::GENERIC}, {"", T::GENERIC},
    };
    for (const auto& [name, type] : types) EXPECT_EQ(ovo::gltf::getDracoAttributeType(name), type) << name;
    // Any type string other than VECn gives 1 component, including "MAT4" and the lower-case
    // "vec3".
    const std::pair<const char*, int> counts[] = {{"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"SCALAR", 1}, {"MAT4", 1}, {"vec3", 1}};
    for (const auto& [type, count] : counts) EXPECT_EQ(ovo::gltf::getComponentCount(type), count) << type;
}

TEST(DracoSettings, FixedQuantizationAndLevel) {
    const ovo::gltf::DracoSettings s;
    EXPECT_EQ(s.positionBits, 14);
    EXPECT_EQ(s.texcoordBits, 12);
    EXPECT_EQ(s.normalBits, 10);
    EXPECT_EQ(s.colorBits, 10);
    EXPECT_EQ(s.genericBits, 14);
    EXPECT_EQ(s.compressionLevel, 7);
}

// The ids that Draco hands out follow the fixed attribute order, whichever attributes are present.
TEST(DracoEncode, AttributeIdsFollowTheFixedOrder) {
    const auto data = makeGridMeshData(5);
    struct Row { GridMeshParts parts; std::map<std::string, int> ids; };
    // As the expected ids show, the first flag of `GridMeshParts` adds TEXCOORD_0 and the second
    // adds JOINTS_0 and WEIGHTS_0. NORMAL always comes after TEXCOORD_0, and the ids stay
    // contiguous from 0 whichever parts are left out.
    const Row rows[] = {
        {{false, false}, {{"POSITION", 0}, {"NORMAL", 1}}},
        {{true, false}, {{"POSITION", 0}, {"TEXCOORD_0", 1}, {"NORMAL", 2}}},
        {{true, true}, {{"POSITION", 0}, {"TEXCOORD_0", 1}, {"NORMAL", 2}, {"JOINTS_0", 3}, {"WEIGHTS_0", 4}}},
        {{false, true}, {{"POSITION", 0}, {"NORMAL", 1}, {"JOINTS_0", 2}, {"WEIGHTS_0", 3}}},
    };
    for (const Row& row : rows) {
        auto mesh = makeKeptMesh(data, row.parts);
        std::vector<std::uint8_t> stream;
        ASSERT_TRUE(encodeDracoMesh(stream, mesh));
        // The ids are written into the mesh by the encode call itself, before any decoding.
        EXPECT_EQ(mesh->dracoAttributeIds, row.ids);
        auto decoded = decode(stream);
        ASSERT_TRUE(decoded);
        // The decoded mesh holds exactly the recorded attributes, and each unique id leads to the
        // Draco type its glTF name maps to.
        EXPECT_EQ(decoded->num_attributes(), static_cast<int>(row.ids.size()));
        for (const auto& [name, id] : row.ids) {
            const auto* attribute = decoded->GetAttributeByUniqueId(id);
            ASSERT_NE(attribute, nullptr) << name;
            EXPECT_EQ(attribute->attribute_type(), ovo::gltf::getDracoAttributeType(name)) << name;
        }
    }
}

TEST(DracoEncode, AttributeLayoutOfASkinnedMesh) {
    auto mesh = makeKeptMesh(makeGridMeshData(4), {true, true});
    auto decoded = encodeAndDecode(mesh);
    ASSERT_TRUE(decoded);
    struct Row { const char* name; draco::GeometryAttribute::Type type; draco::DataType dataType; int components; bool normalized; };
    const Row rows[] = {
        {"POSITION", draco::GeometryAttribute::POSITION, draco::DT_FLOAT32, 3, false},
        {"TEXCOORD_0", draco::GeometryAttribute::TEX_COORD, draco::DT_FLOAT32, 2, false},
        {"NORMAL", draco::GeometryAttribute::NORMAL, draco::DT_FLOAT32, 3, true},
        {"JOINTS_0", draco::GeometryAttribute::GENERIC, draco::DT_UINT16, 4, false},
        {"WEIGHTS_0", draco::GeometryAttribute::GENERIC, draco::DT_FLOAT32, 4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // `at` throws when the encoder did not record the name, so a missing attribute fails the
        // test instead of reading a default id.
        const auto* attribute = decoded->GetAttributeByUniqueId(mesh->dracoAttributeIds.at(row.name));
        ASSERT_NE(attribute, nullptr);
        EXPECT_EQ(attribute->attribute_type(), row.type);
        EXPECT_EQ(attribute->data_type(), row.dataType);
        EXPECT_EQ(attribute->num_components(), row.components);
        // Only NORMAL is marked normalized, and the joints keep their 16-bit unsigned integers
        // rather than being turned into floats.
        EXPECT_EQ(attribute->normalized(), row.normalized);
    }
}

// The stream carries the quantization bits and the method the speed options select.
TEST(DracoEncode, StreamUsesTheFixedQuantizationAndEdgebreaker) {
    auto mesh = makeKeptMesh(makeGridMeshData(6), {true, true});
    std::vector<std::uint8_t> stream;
    ASSERT_TRUE(encodeDracoMesh(stream, mesh));
    ASSERT_GT(stream.size(), 8u);
    // The stream starts with the five magic bytes "DRACO". Byte 7 holds the geometry type and byte
    // 8 the encoding method, and both are expected to be 1 here.
    EXPECT_EQ(std::string(stream.begin(), stream.begin() + 5), "DRACO");
    EXPECT_EQ(stream[7], 1) << "mesh geometry";
    EXPECT_EQ(stream[8], 1) << "edgebreaker method";

    // The stream is decoded with the transforms skipped, so that `InitFromAttribute` can read the
    // quantization parameters that travel with each attribute.
    auto decoded = decode(stream, true);
    ASSERT_TRUE(decoded);
    const std::pair<const char*, int> bits[] = {{"POSITION", 14}, {"TEXCOORD_0", 12}, {"WEIGHTS_0", 14}};
    for (const auto& [name, expected] : bits) {
        draco::AttributeQuantizationTransform transform;
        // `InitFromAttribute` fails on an attribute that carries no quantization transform, which
        // would mean the attribute was stored without quantization.
        ASSERT_TRUE(transform.InitFromAttribute(*decoded->GetAttributeByUniqueId(mesh->dracoAttributeIds.at(name)))) << name;
        EXPECT_EQ(transform.quantization_bits(), expected) << name;
    }
}

// Decoded values match the input within the quantization step, point by point. Draco reorders
// points and faces, so each decoded point is matched to its grid vertex through its position.
TEST(DracoEncode, DecodedMeshMatchesTheInput) {
    const int side = 24;
    const auto data = makeGridMeshData(side);
    auto mesh = makeKeptMesh(data, {true, true});
    auto decoded = encodeAndDecode(mesh);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->num_faces(), data.indices.size() / 3);
    EXPECT_EQ(decoded->num_points(), static_cast<std::uint32_t>(side * side));

    const auto& ids = mesh->dracoAttributeIds;
    const auto& position = *decoded->GetAttributeByUniqueId(ids.at("POSITION"));
    const auto& normal = *decoded->GetAttributeByUniqueId(ids.at("NORMAL"));
    const auto& texcoord = *decoded->GetAttributeByUniqueId(ids.at("TEXCOORD_0"));
    const auto& joints = *decoded->GetAttributeByUniqueId(ids.at("JOINTS_0"));
    const auto& weights = *decoded->GetAttributeByUniqueId(ids.at("WEIGHTS_0"));

    // Largest extent of each attribute over the quantization steps.
    const float positionStep = 2.3f / float((1 << 14) - 1), texcoordStep = 1.0f / float((1 << 12) - 1);
    const float weightStep = 1.0f / float((1 << 14) - 1);
    // Maps each decoded point to its grid vertex, so that faces can be translated back into input
    // indices afterwards. A value of -1 means the point has not been mapped.
    std::vector<int> vertexOfPoint(decoded->num_points(), -1);
    std::set<int> seen;
    for (draco::PointIndex p(0); p < decoded->num_points(); ++p) {
        const auto xyz = valueAt<3, float>(position, p);
        // The grid cell is recovered by rounding position / 0.1. For example, x = 0.7001 gives i =
        // 7. This works only while the quantization error stays far below half the spacing.
        const int i = static_cast<int>(std::lround(xyz[0] / 0.1f)), j = static_cast<int>(std::lround(xyz[1] / 0.1f));
        ASSERT_TRUE(i >= 0 && i < side && j >= 0 && j < side);
        // Vertices are numbered row by row, so the vertex in column i and row j is j × side + i.
        const int v = j * side + i;
        vertexOfPoint[p.value()] = v;
        seen.insert(v);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(xyz[c], data.positions[3 * v + c], positionStep);

        const auto n = valueAt<3, float>(normal, p);
        float dot = 0;
        // The 0.95 divisor brings input normals of length 0.95 to unit length. The decoded normal
        // is unit length, so a dot product above cos(0.01) means the two directions differ by less
        // than 0.01 radians.
        for (int c = 0; c < 3; ++c) dot += n[c] * data.normals[3 * v + c] / 0.95f;
        EXPECT_GT(dot, std::cos(0.01f)) << "normal direction at vertex " << v;

        const auto uv = valueAt<2, float>(texcoord, p);
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(uv[c], data.texcoords[2 * v + c], texcoordStep);
        const auto jt = valueAt<4, std::uint16_t>(joints, p);
        // Joint indices must come back exactly, because they are not quantized.
        for (int c = 0; c < 4; ++c) EXPECT_EQ(jt[c], data.joints[4 * v + c]);
        const auto w = valueAt<4, float>(weights, p);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(w[c], data.weights[4 * v + c], weightStep);
    }
    // Every grid vertex must be hit by some decoded point. Together with `num_points` equal to
    // side × side, this makes the point-to-vertex mapping one to one.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(side * side));

    // Every decoded face is one of the input triangles, with its winding.
    auto canonical = [](std::array<int, 3> t) {
        // Rotating the smallest index to the front keeps the cyclic order, so winding is
        // preserved. For example, {5,2,7} becomes {2,7,5}, while the reversed {7,2,5} becomes
        // {2,5,7} and does not match.
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        return t;
    };
    std::set<std::array<int, 3>> inputFaces;
    for (std::size_t f = 0; f < data.indices.size(); f += 3)
        inputFaces.insert(canonical({int(data.indices[f]), int(data.indices[f + 1]), int(data.indices[f + 2])}));
    for (draco::FaceIndex f(0); f < decoded->num_faces(); ++f) {
        const auto& face = decoded->face(f);
        const auto t = canonical({vertexOfPoint[face[0].value()], vertexOfPoint[face[1].value()], vertexOfPoint[face[2].value()]});
        EXPECT_TRUE(inputFaces.count(t)) << "face " << f.value();
    }
}

TEST(DracoEncode, IndexEntriesBeyondTheLastTriangleAreIgnored) {
    auto data = makeGridMeshData(3);
    // Seven indices make two full triangles plus one leftover entry. The leftover is dropped, so 2
    // faces are expected.
    data.indices.resize(7);
    auto mesh = makeKeptMesh(data);
    auto decoded = encodeAndDecode(mesh);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->num_faces(), 2u);
}

TEST(DracoEncode, EqualVerticesAreMerged) {
    auto data = makeGridMeshData(3);
    // The centre vertex once more, used by one of the faces around it in place of the original.
    const std::uint32_t copy = static_cast<std::uint32_t>(data.positions.size() / 3);
    auto appendCopyOf = [](std::vector<float>& v, int components, int vertex) {
        for (int c = 0; c < components; ++c) v.push_back(v[vertex * components + c]);
    };
    // The comma operator only chains the three appends. The copy gets a position, a normal and a
    // texture coordinate, so every attribute value matches vertex 4.
    appendCopyOf(data.positions, 3, 4), appendCopyOf(data.normals, 3, 4), appendCopyOf(data.texcoords, 2, 4);
    // Index 4 is the middle corner of the second triangle. The assertion checks that it really is
    // the centre before that corner is redirected to the copy.
    ASSERT_EQ(data.indices[3 + 1], 4u);
    data.indices[3 + 1] = copy;
    auto mesh = makeKeptMesh(data);
    auto decoded = encodeAndDecode(mesh);
    ASSERT_TRUE(decoded);
    // The duplicate has values equal to vertex 4 in every attribute, so it is merged and the point
    // count stays at the grid's 9.
    EXPECT_EQ(decoded->num_points(), 9u);
}

// Data the encoder cannot use gives no stream, no ids and no view.
TEST(DracoEncode, InconsistentMeshesAreNotEncoded) {
    const auto data = makeGridMeshData(4);
    struct Row { const char* what; std::function<void(ovo::gltf::Mesh&)> spoil; };
    const Row rows[] = {
        {"index past the last point", [&](ovo::gltf::Mesh& m) {
             auto indices = data.indices;
             // A 4 by 4 grid has vertices 0 to 15, so index 16 points one past the end.
             indices[4] = 16;
             m.setAttribute("indices", makeKeptAccessor(indices, "SCALAR", 5125, 1));
         }},
        {"fewer index bytes than the count", [](ovo::gltf::Mesh& m) { m.getIndices()->count += 3; }},
        {"fewer position bytes than the count", [](ovo::gltf::Mesh& m) { m.getAttribute("POSITION")->count += 1; }},
        {"normal count differs from the point count", [&](ovo::gltf::Mesh& m) {
             auto normals = data.normals;
             normals.resize(normals.size() - 3);
             m.setAttribute("NORMAL", makeKeptAccessor(normals, "VEC3", 5126, 3));
         }},
        {"attribute without kept data", [](ovo::gltf::Mesh& m) { m.getAttribute("NORMAL")->dracoBuffer.reset(); }},
        {"no indices", [](ovo::gltf::Mesh& m) { m.attributes.erase("indices"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto mesh = makeKeptMesh(data);
        row.spoil(*mesh);
        // The stream is pre-filled so that the check can see a failed encode leave the caller's
        // buffer untouched rather than cleared.
        std::vector<std::uint8_t> stream = {1, 2, 3};
        EXPECT_FALSE(encodeDracoMesh(stream, mesh));
        EXPECT_EQ(stream, (std::vector<std::uint8_t>{1, 2, 3}));
        EXPECT_TRUE(mesh->dracoAttributeIds.empty());

        ovo::gltf::ObjectRegister reg;
        reg.name = "scene";
        // One float is added first so the buffer already holds 4 bytes and one view. The checks
        // below then show that a refused mesh adds neither a view nor bytes.
        reg.addBufferView(std::vector<float>{1.0f}, 34962);
        EXPECT_EQ(reg.addDracoBufferView(mesh), nullptr);
        EXPECT_EQ(reg.bufferViews.size(), 1u);
        EXPECT_EQ(reg.getBuffer()->data.size(), 4u);
    }
    std::vector<std::uint8_t> stream;
    // A null mesh is refused too.
    EXPECT_FALSE(encodeDracoMesh(stream, nullptr));
}

// Draco finds its quantisation step from each attribute's range; values it cannot quantise are
// never handed to it (its encoder read out of bounds on them), and ranges it can still encode.
TEST(DracoEncode, OnlyValuesDracoCanQuantiseAreEncoded) {
    using Q = ovo::gltf::DracoQuantisation;
    // Any range whose ends are ±kHuge has a width of 3.42e38, which exceeds the float maximum of
    // about 3.40e38. The ranges marked Possible stay below it: 2e38 and 3e38.
    constexpr float kHuge = 1.71e38f;  // twice of it is beyond the largest float
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* what;
        const char* attribute;
        int component;
        float low, high;  // the first point's value and the last one's; the others keep theirs
        Q expected;
    } rows[] = {
        {"quad from -1.71e38 to +1.71e38", "POSITION", 0, -kHuge, kHuge, Q::RangeTooWide},
        {"heights from -1.71e38 to +1.71e38", "POSITION", 2, -kHuge, kHuge, Q::RangeTooWide},
        {"texture coordinates as far apart", "TEXCOORD_0", 1, -kHuge, kHuge, Q::RangeTooWide},
        {"positions up to infinity", "POSITION", 1, 0.0f, inf, Q::NotFinite},
        {"a weight that is not a number", "WEIGHTS_0", 3, nan, 0.5f, Q::NotFinite},
        {"quad from -1e38 to +1e38", "POSITION", 0, -1e38f, 1e38f, Q::Possible},
        {"quad from 0 to 3e38", "POSITION", 0, 0.0f, 3e38f, Q::Possible},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto data = makeGridMeshData(4);
        const std::string attribute = row.attribute;
        // Selects the float array for the attribute under test. Any name other than POSITION and
        // TEXCOORD_0 selects the weights.
        std::vector<float>& values = attribute == "POSITION"     ? data.positions
                                     : attribute == "TEXCOORD_0" ? data.texcoords
                                                                 : data.weights;
        // The 4 by 4 grid has 16 vertices, so dividing by 16 gives components per vertex. The low
        // value goes to vertex 0 and the high value to vertex 15.
        const std::size_t components = values.size() / 16;
        values[row.component] = row.low;
        values[15 * components + row.component] = row.high;
        auto mesh = makeKeptMesh(data, GridMeshParts{true, true});
        EXPECT_EQ(ovo::gltf::dracoQuantisationOf(*mesh), row.expected);
        std::vector<std::uint8_t> stream;
        const bool encoded = encodeDracoMesh(stream, mesh);
        // Encoding must succeed exactly when the range check reports Possible. A refused encode
        // leaves the empty stream and the ids untouched.
        EXPECT_EQ(encoded, row.expected == Q::Possible);
        if (!encoded) {
            EXPECT_TRUE(stream.empty());
            EXPECT_TRUE(mesh->dracoAttributeIds.empty());
            continue;
        }
        // What Draco can take comes back to within its quantisation step of the range.
        const auto decoded = decode(stream);
        ASSERT_TRUE(decoded);
        // Only POSITION is read back, because every row expected to encode changes a position
        // component.
        const auto* position = decoded->GetNamedAttribute(draco::GeometryAttribute::POSITION);
        ASSERT_TRUE(position);
        float smallest = std::numeric_limits<float>::max(), largest = std::numeric_limits<float>::lowest();
        for (draco::PointIndex p(0); p < decoded->num_points(); ++p) {
            const auto value = valueAt<3, float>(*position, p);
            smallest = std::min(smallest, value[row.component]);
            largest = std::max(largest, value[row.component]);
        }
        // The tolerance is one 14-bit step of the widened range. For example, from 0 to 3e38 the
        // step is 3e38 / 16383, about 1.8e34.
        const float step = (row.high - row.low) / 16383.0f;
        EXPECT_NEAR(smallest, row.low, step);
        EXPECT_NEAR(largest, row.high, step);
    }
}

TEST(DracoEncode, AttributeOfAnUnknownComponentTypeIsLeftOut) {
    auto mesh = makeKeptMesh(makeGridMeshData(4));
    // A component type the encoder does not handle makes it leave out that one attribute, but it
    // still encodes the rest of the mesh.
    mesh->getAttribute("TEXCOORD_0")->componentType = 5127;
    std::vector<std::uint8_t> stream;
    ASSERT_TRUE(encodeDracoMesh(stream, mesh));
    EXPECT_EQ(mesh->dracoAttributeIds, (std::map<std::string, int>{{"POSITION", 0}, {"NORMAL", 1}}));
}

TEST(DracoBufferView, StreamsAreAppendedPaddedToFourBytes) {
    ovo::gltf::ObjectRegister reg;
    reg.name = "scene";
    bool sawUnaligned = false;
    std::size_t expectedOffset = 0;
    // Sides 3 to 11 give streams of varying length, and every even side adds the skin attributes.
    for (int side = 3; side < 12; ++side) {
        SCOPED_TRACE(side);
        auto mesh = makeKeptMesh(makeGridMeshData(side), {true, side % 2 == 0});
        std::vector<std::uint8_t> stream;
        // A separate, identical mesh is encoded to learn the bytes and length that
        // `addDracoBufferView` will append, since that call encodes `mesh` itself.
        ASSERT_TRUE(encodeDracoMesh(stream, makeKeptMesh(makeGridMeshData(side), {true, side % 2 == 0})));
        // Records whether any stream length is not a multiple of 4, so that the padding path is
        // known to run.
        sawUnaligned = sawUnaligned || stream.size() % 4 != 0;

        const auto view = reg.addDracoBufferView(mesh);
        ASSERT_NE(view, nullptr);
        const int index = side - 3;
        // Views are numbered in order of addition. This register starts empty, so the view for
        // side s gets index s − 3.
        EXPECT_EQ(view->index, index);
        EXPECT_EQ(view->name, "bufferView_" + ovo::gltf::formatIndex(index));
        EXPECT_EQ(reg.bufferViews.back(), view);
        EXPECT_EQ(view->buffer, reg.getBuffer());
        EXPECT_EQ(view->target, 34962);
        // Each view starts where the previous padded stream ended. Its `byteLength` is the
        // unpadded stream length, so the padding belongs to no view.
        EXPECT_EQ(view->byteOffset, expectedOffset);
        EXPECT_EQ(view->byteLength, stream.size());
        const auto& bytes = reg.getBuffer()->data;
        // The buffer grows to the next multiple of 4. For example, offset 0 with a 401-byte stream
        // gives 404 bytes.
        ASSERT_EQ(bytes.size(), (expectedOffset + stream.size() + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(stream.begin(), stream.end(), bytes.begin() + expectedOffset));
        // The padding bytes after the stream must all be zero.
        EXPECT_TRUE(std::all_of(bytes.begin() + expectedOffset + stream.size(), bytes.end(), [](auto b) { return b == 0; }));
        EXPECT_FALSE(mesh->dracoAttributeIds.empty());
        expectedOffset = bytes.size();
    }
    // Without at least one unaligned stream, the padding checks above would prove nothing.
    EXPECT_TRUE(sawUnaligned) << "no stream needed padding; pick other sizes";
    EXPECT_EQ(reg.buffers.size(), 1u);
}

}  // namespace
