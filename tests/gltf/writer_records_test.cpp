/*
 * Checks the writer's record helpers one by one: index formatting, per-component bounds, the
 * defaults and lookups of accessors, nodes, transforms and buffers, and how an ObjectRegister
 * packs buffer views into its single buffer. Most tests are tables of rows whose name or index is
 * attached to any failure.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gltf/object_register.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::bytesAs;

TEST(FormatIndex, PadsToThreeDigits) {
    const struct {
        unsigned index;
        const char* text;
    } rows[] = {{0, "000"}, {7, "007"}, {123, "123"}, {1234, "1234"}};
    // Indices are padded with zeros to three digits, and wider ones such as 1234 stay whole.
    for (const auto& row : rows) EXPECT_EQ(formatIndex(row.index), row.text) << row.index;
}

TEST(ComputeMinMax, ExtremesPerComponent) {
    // NaN compares false with everything, so it can never win a less-than or greater-than test.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> values;
        int n;
        std::vector<float> min, max;
    } rows[] = {
        {"no values keep the sentinels", {}, 3, {1e16f, 1e16f, 1e16f}, {-1e16f, -1e16f, -1e16f}},
        {"a NaN never replaces an extreme", {3.0f, nan, -2.0f}, 1, {-2.0f}, {3.0f}},
        {"a trailing incomplete element is ignored", {1, 2, 3, -4, 5, -6, 100}, 3, {-4, 2, -6}, {1, 5, 3}},
        {"two components interleaved", {0.5f, 9.0f, -0.5f, 1.0f}, 2, {-0.5f, 1.0f}, {0.5f, 9.0f}},
    };
    // The outputs start as n zeros, so the sentinels 1e16 and -1e16 in the empty row are written
    // by computeMinMax itself. In the third row seven values with n of 3 form the elements (1,2,3)
    // and (-4,5,-6), and the leftover 100 changes neither extreme.
    for (const auto& row : rows) {
        std::vector<float> min(row.n), max(row.n);
        computeMinMax(min.data(), max.data(), row.values, row.n);
        EXPECT_EQ(min, row.min) << row.name;
        EXPECT_EQ(max, row.max) << row.name;
    }
}

TEST(WriterRecords, AccessorWithDracoDataHasNoBufferView) {
    Accessor accessor("accessor_000", 0);
    accessor.bufferView = std::make_shared<BufferView>();
    EXPECT_EQ(accessor.getBufferView(), accessor.bufferView);
    const float value = 1.0f;
    // Once dracoBuffer is set the accessor reports no buffer view, though bufferView still holds
    // one; the draco buffer keeps the four bytes of the float.
    accessor.dracoBuffer = std::make_shared<DracoTemporaryBuffer>(&value, sizeof(value));
    EXPECT_EQ(accessor.getBufferView(), nullptr);
    EXPECT_EQ(accessor.getDracoBuffer()->data.size(), 4u);
}

TEST(WriterRecords, NewRecordsHaveTheirDefaults) {
    Accessor accessor("accessor_007", 7);
    EXPECT_EQ(accessor.type, "SCALAR");
    // 5126 is the glTF component type FLOAT.
    EXPECT_EQ(accessor.componentType, 5126);
    EXPECT_EQ(accessor.count, 1u);
    EXPECT_TRUE(accessor.min.empty() && accessor.max.empty());

    Node node("n", 3);
    EXPECT_FALSE(node.transform->isTRS);
    // i % 5 == 0 picks positions 0, 5, 10 and 15, the diagonal of a 4x4 matrix, so the transform
    // starts as identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(node.transform->matrix[i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_TRUE(node.uniqueName.empty());
    EXPECT_FALSE(node.mesh || node.joint || node.skin);

    Buffer buffer;
    buffer.name = "scene";
    EXPECT_EQ(buffer.getUri(), "scene.bin");
}

TEST(WriterRecords, SetTrsComposesTranslationRotationScale) {
    Transform transform;
    transform.setTRS({1, 2, 3}, glm::quat(1, 0, 0, 0), {2, 2, 2});
    EXPECT_TRUE(transform.isTRS);
    // Column-major: scale 2 on the diagonal and the translation in positions 12 to 14.
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(transform.matrix[i], expected[i]) << i;

    // 90 degrees about z after a scale of 2 in x: the x axis goes to 2 along y.
    transform.setTRS({0, 0, 0}, glm::quat(0.70710678f, 0, 0, 0.70710678f), {2, 1, 1});
    EXPECT_NEAR(transform.matrix[0], 0.0f, 1e-6f);
    EXPECT_NEAR(transform.matrix[1], 2.0f, 1e-6f);
    // glm::quat takes w first, so positions 2 and 3 of rotation, both 0.7071, are z and w.
    EXPECT_FLOAT_EQ(transform.rotation[2], 0.70710678f);
    EXPECT_FLOAT_EQ(transform.rotation[3], 0.70710678f);
}

TEST(ObjectRegisterBuffer, ViewsFollowEachOtherWithoutPadding) {
    ObjectRegister reg;
    reg.name = "scene";
    EXPECT_TRUE(reg.buffers.empty());

    auto shorts = reg.addBufferView(std::vector<uint16_t>{1, 2, 0xBEEF}, 34962);
    auto empty = reg.addBufferView(std::vector<float>{}, -1);
    auto ints = reg.addBufferView(std::vector<uint32_t>{0x01020304u}, 34963);
    auto floats = reg.addBufferView(std::vector<float>{1.5f, -2.0f}, -1);

    ASSERT_EQ(reg.buffers.size(), 1u);
    const auto& buffer = reg.buffers[0];
    EXPECT_EQ(buffer->name, "scene");
    EXPECT_EQ(buffer->index, 0);
    // Eighteen bytes: three uint16 values, nothing for the empty view, one uint32 and two floats.
    EXPECT_EQ(buffer->data.size(), 6u + 0u + 4u + 8u);

    const struct {
        std::shared_ptr<BufferView> view;
        int index;
        size_t offset, length;
        int target;
    } rows[] = {{shorts, 0, 0, 6, 34962}, {empty, 1, 6, 0, -1}, {ints, 2, 6, 4, 34963}, {floats, 3, 10, 8, -1}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.view, reg.bufferViews[row.index]);
        EXPECT_EQ(row.view->index, row.index);
        // The expected names hold only for one-digit indices.
        EXPECT_EQ(row.view->name, "bufferView_00" + std::to_string(row.index));
        EXPECT_EQ(row.view->byteOffset, row.offset) << row.index;
        EXPECT_EQ(row.view->byteLength, row.length) << row.index;
        EXPECT_EQ(row.view->target, row.target) << row.index;
        EXPECT_EQ(row.view->buffer, buffer);
    }
    // Little-endian bytes exactly as given.
    const std::vector<uint8_t> expectedStart = {1, 0, 2, 0, 0xEF, 0xBE, 4, 3, 2, 1};
    EXPECT_EQ(std::vector<uint8_t>(buffer->data.begin(), buffer->data.begin() + 10), expectedStart);
    // bytesAs copies with memcpy, so the floats are read from offset 10 even though it is not a
    // multiple of 4.
    EXPECT_EQ(bytesAs<float>(buffer->data, 10, 2), (std::vector<float>{1.5f, -2.0f}));
}

TEST(ObjectRegisterBuffer, GetBufferCreatesOnlyOne) {
    ObjectRegister reg;
    reg.name = "x";
    // getBuffer makes the buffer on its first call and returns the same one afterwards.
    auto first = reg.getBuffer();
    EXPECT_EQ(reg.getBuffer(), first);
    EXPECT_EQ(reg.buffers.size(), 1u);
    EXPECT_EQ(first->getUri(), "x.bin");
}

}  // namespace
}  // namespace ovo::gltf
