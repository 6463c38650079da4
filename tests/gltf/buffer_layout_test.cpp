// Several meshes written plain into the one buffer: the views lie back to back in creation order,
// and each view's bytes are its mesh's values, whatever the meshes hold (texture coordinates or
// not, morph targets, a value that is not a number).
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "gltf/object_register.h"
#include "model/mesh.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::makeNode;
using writer_test::makeTriangleMesh;

// Reads back the values an accessor's view covers in the register's first buffer, sized as
// byteLength / sizeof(T); for example a 36-byte view of floats gives 9 values.
template <typename T>
std::vector<T> bytesOf(const ObjectRegister& reg, const std::shared_ptr<Accessor>& accessor) {
    const auto& view = accessor->bufferView;
    EXPECT_TRUE(view);
    // An accessor without a view yields an empty list, so the caller's comparison fails instead of
    // dereferencing null.
    if (!view) return {};
    std::vector<T> values(view->byteLength / sizeof(T));
    std::memcpy(values.data(), reg.buffers.front()->data.data() + view->byteOffset, view->byteLength);
    return values;
}

// The written normals are the source normals made unit length: each has length 1 and the source
// normal's direction, within float rounding (the digest list pins the exact bits).
void expectUnitNormalsAlong(const std::vector<float>& written, const std::vector<glm::vec3>& source) {
    // Stops before indexing if the counts differ; each source normal owns three consecutive
    // floats.
    ASSERT_EQ(written.size(), 3 * source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const glm::vec3 n(written[3 * i], written[3 * i + 1], written[3 * i + 2]);
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-6f) << "normal " << i;
        // For two unit vectors a dot product of 1 means the same direction, so this and the length
        // check together pin direction and length.
        EXPECT_NEAR(glm::dot(n, glm::normalize(source[i])), 1.0f, 1e-6f) << "normal " << i;
    }
}

// Compares float lists bit for bit, so that a NaN is found where it belongs.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // memcmp compares raw bits, so a NaN in the same slot counts as equal, where EXPECT_EQ on the
    // vectors would fail because NaN never equals NaN.
    EXPECT_EQ(std::memcmp(actual.data(), expected.data(), actual.size() * sizeof(float)), 0) << what;
}

TEST(PlainBuffer, MeshesOfEveryKindLieBackToBackWithTheirOwnValues) {
    struct Row {
        const char* name;
        int triangles;
        bool texcoords;
        bool morphTarget;
        bool notANumber;
    };
    // Each row is one mesh: its triangle count, whether it has texture coordinates, a morph
    // target, or a NaN position.
    const Row rows[] = {
        {"small", 1, true, false, false},
        {"without texture coordinates", 40, false, false, false},
        {"with a morph target", 7, true, true, false},
        {"larger", 1500, true, false, true},
        {"last", 3, false, true, false},
    };
    auto root = makeNode("root", "");
    std::vector<std::shared_ptr<ovo::Mesh>> sceneMeshes;
    for (const Row& row : rows) {
        auto node = makeNode(row.name, std::string("|") + row.name);
        auto mesh = makeTriangleMesh(row.name, row.triangles, row.texcoords);
        // z grows with the position's index (0, 0.01, 0.02, ...), which gives known z extremes
        // checked below.
        for (size_t i = 0; i < mesh->positions.size(); ++i) mesh->positions[i].z = 0.01f * static_cast<float>(i);
        // Only the 1500-triangle mesh gets the NaN, in y of its sixth position.
        if (row.notANumber) mesh->positions[5].y = std::numeric_limits<float>::quiet_NaN();
        if (row.morphTarget) {
            mesh->morphTargets = std::make_shared<ovo::MorphTargets>();
            auto target = std::make_shared<ovo::MorphTarget>();
            target->positions = mesh->positions;
            target->normals = mesh->normals;
            // The target is the base shape moved up by 2 in y, so its written offsets from the
            // base should be (0, 2, 0) for every position.
            for (auto& p : target->positions) p.y += 2.0f;
            mesh->morphTargets->targets.push_back(target);
            mesh->morphTargets->names.push_back("up");
            mesh->morphTargets->weights.push_back(0.0f);
        }
        node->setMesh(mesh);
        root->addChild(node);
        sceneMeshes.push_back(mesh);
    }

    ObjectRegister reg;
    // Plain output with no compression declared, as in MeshesFollowTheOutputMode's first row.
    reg.buildAll(root, true, false);
    ASSERT_EQ(reg.meshes.size(), sceneMeshes.size());
    ASSERT_EQ(reg.buffers.size(), 1u);

    size_t offset = 0;
    // Views must be contiguous in creation order: each starts where the previous ended, with no
    // padding, and the buffer's size equals the sum of all view lengths.
    for (const auto& view : reg.bufferViews) {
        EXPECT_EQ(view->byteOffset, offset) << "view " << view->index;
        offset += view->byteLength;
    }
    EXPECT_EQ(reg.buffers.front()->data.size(), offset);

    // reg.meshes[m] is matched with the m-th scene mesh, so meshes must be registered in the order
    // the nodes were added.
    for (size_t m = 0; m < sceneMeshes.size(); ++m) {
        SCOPED_TRACE(rows[m].name);
        const ovo::Mesh& scene = *sceneMeshes[m];
        const auto& mesh = reg.meshes[m];
        // Source indices are widened to 32 bits, the width they are read back with.
        std::vector<uint32_t> indices(scene.positionIndices.begin(), scene.positionIndices.end());
        EXPECT_EQ(bytesOf<uint32_t>(reg, mesh->getIndices()), indices);
        std::vector<float> positions, texcoords;
        for (const auto& p : scene.positions) positions.insert(positions.end(), {p.x, p.y, p.z});
        for (const auto& t : scene.texcoords) texcoords.insert(texcoords.end(), {t.x, t.y});
        // Positions are compared bit for bit so the NaN in the larger mesh must land in its own
        // slot.
        expectSameBits(bytesOf<float>(reg, mesh->getAttribute("POSITION")), positions, "positions");
        expectUnitNormalsAlong(bytesOf<float>(reg, mesh->getAttribute("NORMAL")), scene.normals);
        if (rows[m].texcoords) {
            expectSameBits(bytesOf<float>(reg, mesh->getAttribute("TEXCOORD_0")), texcoords, "texture coordinates");
        } else {
            // A mesh without texture coordinates gets no TEXCOORD_0 attribute at all.
            EXPECT_FALSE(mesh->getAttribute("TEXCOORD_0"));
        }
        // The extremes leave the value that is not a number out.
        const auto& position = mesh->getAttribute("POSITION");
        EXPECT_EQ(position->count, scene.positions.size());
        // Even the mesh whose y holds a NaN must report a y maximum of 1, so the extremes skip
        // NaN.
        EXPECT_EQ(position->max[1], 1.0f);
        EXPECT_EQ(position->min[2], 0.0f);
        // The last position's z is 0.01 times its index; with 3 positions the maximum would be
        // 0.02. EXPECT_FLOAT_EQ allows for float rounding of that product.
        EXPECT_FLOAT_EQ(position->max[2], 0.01f * static_cast<float>(scene.positions.size() - 1));
        EXPECT_EQ(mesh->targets.size(), rows[m].morphTarget ? 1u : 0u);
        if (rows[m].morphTarget) {
            const std::vector<float> up = bytesOf<float>(reg, mesh->targets[0]->attributes.at("POSITION"));
            ASSERT_EQ(up.size(), positions.size());
            // The written target holds differences from the base, not absolute positions: every y
            // is 2 and every x and z is 0.
            for (size_t i = 0; i < up.size(); ++i) EXPECT_EQ(up[i], i % 3 == 1 ? 2.0f : 0.0f) << i;
        }
    }
}

}  // namespace
}  // namespace ovo::gltf
