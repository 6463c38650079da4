// Shader values beyond what a glTF material holds (an over-bright colour, metalness or roughness
// above 1, an emission of 3, a negative colour, a transparency above 1) are written clamped to
// 0..1, with one warning per material; values within the range are written as they are. The
// file goes through the Khronos validator.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <host/scene.h>

#include "export_fixture.h"
#include "gltf_read_back.h"
#include "gltf_validator.h"

namespace {

using namespace tarnwick_test;

// Reads a JSON array of numbers as doubles in array order.
std::vector<double> numbersOf(const picojson::value& v)
{
    std::vector<double> numbers;
    for (const auto& n : v.get<picojson::array>()) numbers.push_back(n.get<double>());
    return numbers;
}

// On a miss it records a non-fatal failure and returns a static null value, so callers can still
// call get() on it and the test goes on.
const picojson::value& materialNamed(const GlbReadBack& glb, const std::string& name)
{
    for (const auto& m : glb.list("materials"))
        if (m.get("name").get<std::string>() == name) return m;
    static const picojson::value none;
    ADD_FAILURE() << "no material " << name;
    return none;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Each search restarts one past the last match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Names follow fixed patterns, shader + "SG" and cube + "Shape", which later tests use to look up
// the shading group and shape.
void shadeCube(const std::string& cube, const std::string& shaderType, const std::string& shader)
{
    addCube(cube);
    host::createNode(shaderType, shader);
    host::NodePtr group = host::createNode("shadingEngine", shader + "SG");
    host::connect(shader + ".outColor", shader + "SG.surfaceShader");
    host::assignShadingGroup(host::node(cube + "Shape"), group);
}

class MaterialFactorRange : public ExportTest {};

TEST_F(MaterialFactorRange, FactorsOutsideAreClampedWithOneWarningPerMaterial)
{
    shadeCube("hotCube", "standardSurface", "hot");
    host::setAttr("hot.base", 1.0);
    host::setAttr("hot.baseColor", host::Double3{2, 0.5, 2});
    host::setAttr("hot.metalness", 1.5);
    host::setAttr("hot.specularRoughness", 2.0);
    host::setAttr("hot.emissionColor", host::Double3{1, 0.1, 1});
    host::setAttr("hot.emission", 3.0);

    shadeCube("darkCube", "lambert", "dark");
    host::setAttr("dark.color", host::Double3{-0.5, 0.25, 0.75});
    host::setAttr("dark.transparency", host::Double3{1.5, 1.5, 1.5});

    shadeCube("plainCube", "standardSurface", "plain");
    host::setAttr("plain.base", 0.5);
    host::setAttr("plain.baseColor", host::Double3{1, 0.5, 0.25});
    host::setAttr("plain.metalness", 0.25);
    host::setAttr("plain.specularRoughness", 0.75);
    host::setAttr("plain.transmission", 0.5);

    ASSERT_EQ(exportScene(1, "shaded.glb", "output_buffer=0;"), MStatus::kSuccess) << errors;
    const ValidatorResult validation = validateWithKhronos((out / "shaded.glb").string());
    EXPECT_TRUE(validation.ok()) << validation.output;
    // Any clamp the exporter misses would show as VALUE_NOT_IN_RANGE in the validator output.
    EXPECT_EQ(validation.output.find("VALUE_NOT_IN_RANGE"), std::string::npos) << validation.output;

    GlbReadBack glb;
    ASSERT_TRUE(glb.load(out / "shaded.glb"));
    const picojson::value& hot = materialNamed(glb, "hot");
    const picojson::value& hotPbr = hot.get("pbrMetallicRoughness");
    // baseColor (2, 0.5, 2) clamps to (1, 0.5, 1), with alpha 1.
    EXPECT_EQ(numbersOf(hotPbr.get("baseColorFactor")), (std::vector<double>{1, 0.5, 1, 1}));
    EXPECT_EQ(hotPbr.get("metallicFactor").get<double>(), 1.0);
    EXPECT_EQ(hotPbr.get("roughnessFactor").get<double>(), 1.0);
    // The expected values equal emissionColor times emission 3, giving (3, 0.3, 3), clamped to (1,
    // 0.3, 1); the middle value is compared with a tolerance because 0.1 × 3 is inexact.
    const std::vector<double> hotEmission = numbersOf(hot.get("emissiveFactor"));
    ASSERT_EQ(hotEmission.size(), 3u);
    EXPECT_EQ(hotEmission[0], 1.0);
    EXPECT_NEAR(hotEmission[1], 0.3, 1e-6);
    EXPECT_EQ(hotEmission[2], 1.0);
    EXPECT_EQ(hot.get("alphaMode").get<std::string>(), "OPAQUE");

    const picojson::value& dark = materialNamed(glb, "dark");
    // The red -0.5 clamps to 0; transparency 1.5 clamps to 1, leaving alpha 0, and the material is
    // written as BLEND.
    EXPECT_EQ(numbersOf(dark.get("pbrMetallicRoughness").get("baseColorFactor")), (std::vector<double>{0, 0.25, 0.75, 0}));
    EXPECT_EQ(dark.get("alphaMode").get<std::string>(), "BLEND");

    const picojson::value& plain = materialNamed(glb, "plain");
    const picojson::value& plainPbr = plain.get("pbrMetallicRoughness");
    // base 0.5 scales (1, 0.5, 0.25) to (0.5, 0.25, 0.125); the alpha 0.5 matches transmission
    // 0.5, and all of it passes unclamped.
    EXPECT_EQ(numbersOf(plainPbr.get("baseColorFactor")), (std::vector<double>{0.5, 0.25, 0.125, 0.5}));
    EXPECT_EQ(plainPbr.get("metallicFactor").get<double>(), 0.25);
    EXPECT_EQ(plainPbr.get("roughnessFactor").get<double>(), 0.75);

    // hot clamps several factors yet gets a single warning, which lists the factor names together.
    EXPECT_EQ(countOf(errors, "Warning: Material \"hot\""), 1u) << errors;
    EXPECT_EQ(countOf(errors, "Warning: Material \"dark\""), 1u) << errors;
    EXPECT_EQ(countOf(errors, "Warning: Material \"plain\""), 0u) << errors;
    EXPECT_NE(errors.find("(baseColorFactor, metallicFactor, roughnessFactor, emissiveFactor)"), std::string::npos)
        << errors;
}

// In the per-mesh mode a material shared by two meshes is written into two documents, and still
// warned of once.
TEST_F(MaterialFactorRange, SharedMaterialWarnsOnceAcrossPartDocuments)
{
    shadeCube("left", "standardSurface", "hot");
    host::setAttr("hot.metalness", 1.5);
    addCube("right");
    // right reuses the hotSG group made by shadeCube, so both cubes share the material.
    host::assignShadingGroup(host::node("rightShape"), host::node("hotSG"));

    ASSERT_EQ(exportScene(0, "parts.gltf", "output_buffer=0;output_onefile=0;transform_space=0;"), MStatus::kSuccess)
        << errors;
    // The same material is written into both documents, yet it is warned about once.
    EXPECT_EQ(countOf(errors, "Warning: Material \"hot\""), 1u) << errors;
    size_t documents = 0;
    // Each .gltf under out/parts is one document; each must validate and hold metalness 1.5
    // clamped to 1.0.
    for (const auto& entry : fs::recursive_directory_iterator(out / "parts")) {
        if (entry.path().extension() != ".gltf") continue;
        ++documents;
        const ValidatorResult validation = validateWithKhronos(entry.path().string());
        EXPECT_TRUE(validation.ok()) << validation.output;
        GlbReadBack part;
        ASSERT_TRUE(part.loadGltf(entry.path()));
        EXPECT_EQ(materialNamed(part, "hot").get("pbrMetallicRoughness").get("metallicFactor").get<double>(), 1.0);
    }
    // One document per cube.
    EXPECT_EQ(documents, 2u);
}

}  // namespace
