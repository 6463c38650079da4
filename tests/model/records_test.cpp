/*
 * Checks the default state and accessors of the plain model records. Material keeps a name plus
 * separate float, integer and texture maps; its getters return zero or an empty pointer for a
 * missing key and insert nothing. The test also covers Texture's field defaults, AnimationPath's
 * curve map keyed by name, empty Mesh, Skin, AnimationCurve and Animation records, and the
 * one-byte corner count of a mesh face.
 */
#include <gtest/gtest.h>

#include "model/animation.h"
#include "model/material.h"
#include "model/mesh.h"
#include "model/skin.h"

namespace {

TEST(Material, NewMaterialReadsDefaultsWithoutInsertingKeys) {
    ovo::Material material;
    EXPECT_EQ(material.getName(), "defaultMaterial");
    EXPECT_EQ(material.getFloat("metallicFactor"), 0.0f);
    EXPECT_EQ(material.getInteger("ID"), 0);
    EXPECT_FALSE(material.getTexture("BaseColor"));
    EXPECT_TRUE(material.getTextureNames().empty());
    EXPECT_TRUE(material.floats.empty());
    EXPECT_TRUE(material.integers.empty());
    EXPECT_TRUE(material.textures.empty());
}

TEST(Material, SettersInsertOrOverwriteAndKeysAreCaseSensitive) {
    ovo::Material material;
    material.setFloat("BaseColor.R", 0.5f);
    material.setFloat("BaseColor.R", 0.25f);
    material.setInteger("ID", 3);
    material.setInteger("id", 4);
    EXPECT_EQ(material.getFloat("BaseColor.R"), 0.25f);
    EXPECT_EQ(material.getFloat("basecolor.r"), 0.0f);
    EXPECT_EQ(material.getInteger("ID"), 3);
    EXPECT_EQ(material.getInteger("id"), 4);
    // Integers and floats are separate maps.
    EXPECT_EQ(material.getFloat("ID"), 0.0f);
}

// Setting "Normal" a second time replaces t1 with t3, and one texture may fill two slots. The
// names come back in byte order: 'B' (66) and 'N' (78) come before 'a' (97), so "ai_baseColor" is
// last.
TEST(Material, TextureSlotsAreReplacedAndListedInByteOrder) {
    ovo::Material material;
    auto t1 = std::make_shared<ovo::Texture>();
    auto t2 = std::make_shared<ovo::Texture>();
    auto t3 = std::make_shared<ovo::Texture>();
    material.setTexture("Normal", t1);
    material.setTexture("BaseColor", t2);
    material.setTexture("Normal", t3);
    material.setTexture("ai_baseColor", t1);
    EXPECT_EQ(material.getTextureNames(), (std::vector<std::string>{"BaseColor", "Normal", "ai_baseColor"}));
    EXPECT_EQ(material.getTexture("Normal"), t3);
    EXPECT_EQ(material.getTexture("BaseColor"), t2);
}

// A new texture reports exists as true. Its wrap and filter codes are 0, its UDIM list and URIs
// are empty, and repeat and offset are zero vectors.
TEST(Texture, NewTextureDefaults) {
    ovo::Texture t;
    EXPECT_TRUE(t.exists);
    EXPECT_EQ(t.wrapU, 0);
    EXPECT_EQ(t.wrapV, 0);
    EXPECT_EQ(t.minFilter, 0);
    EXPECT_EQ(t.magFilter, 0);
    EXPECT_FALSE(t.isUdim);
    EXPECT_TRUE(t.udimTiles.empty());
    EXPECT_TRUE(t.uri.empty());
    EXPECT_TRUE(t.preloadUri.empty());
    EXPECT_EQ(t.repeat, glm::vec2(0.0f));
    EXPECT_EQ(t.offset, glm::vec2(0.0f));
}

// A second setCurve under "k" replaces c1 with c2, so the map still holds 2 curves and "x" keeps
// c1.
TEST(AnimationPath, SetCurveReplacesTheCurveOfThatName) {
    ovo::AnimationPath path;
    EXPECT_TRUE(path.name.empty());
    EXPECT_TRUE(path.curves.empty());
    auto c1 = std::make_shared<ovo::AnimationCurve>();
    auto c2 = std::make_shared<ovo::AnimationCurve>();
    path.setCurve("k", c1);
    path.setCurve("x", c1);
    path.setCurve("k", c2);
    ASSERT_EQ(path.curves.size(), 2u);
    EXPECT_EQ(path.curves.at("k"), c2);
    EXPECT_EQ(path.curves.at("x"), c1);
}

TEST(Records, NewRecordsStartEmpty) {
    ovo::AnimationCurve curve;
    EXPECT_EQ(curve.interpolation, 0);
    EXPECT_TRUE(curve.values.empty());

    ovo::Mesh mesh;
    EXPECT_TRUE(mesh.name.empty());
    EXPECT_TRUE(mesh.faceVertexCounts.empty());
    EXPECT_TRUE(mesh.positions.empty());
    EXPECT_FALSE(mesh.skinWeight);
    EXPECT_FALSE(mesh.morphTargets);

    ovo::Skin skin;
    EXPECT_TRUE(skin.joints.empty());
    EXPECT_TRUE(skin.inverseBindMatrices.empty());

    ovo::Animation animation;
    EXPECT_TRUE(animation.instructions.empty());
}

// faceVertexCounts holds one byte per face. The cast of 256 wraps around to 0, so a face with more
// than 255 corners cannot record its count.
TEST(Mesh, FaceCornerCountIsOneByte) {
    ovo::Mesh mesh;
    mesh.faceVertexCounts.push_back(static_cast<std::uint8_t>(255));
    mesh.faceVertexCounts.push_back(static_cast<std::uint8_t>(256));
    EXPECT_EQ(mesh.faceVertexCounts[0], 255);
    EXPECT_EQ(mesh.faceVertexCounts[1], 0);
}

}  // namespace
