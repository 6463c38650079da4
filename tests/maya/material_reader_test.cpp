/*
 * Tests createMaterial, which turns a shading group's dependency node into a material of named
 * floats, integers and textures, along with the helpers readColorAttribute and readColorOrTexture.
 * Each test builds nodes in the host scene through the MaterialReader fixture, which wires a
 * shader into a group's surfaceShader plug and looks the group up by name, and then checks the
 * keys that were written. The expectations trace how each shader type maps onto the common
 * BaseColor, metallic, roughness and Emission keys. They also trace how file nodes become texture
 * records and when the Arnold "ai_" keys appear.
 */
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <host/scene.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MSelectionList.h>

#include "maya/material_reader.h"
#include "mesh_test_scene.h"
#include "model/material.h"
#include "row_names.h"

namespace {

// Resolves a scene node by name through a selection list. Neither the add nor the getDependNode
// status is checked, so an unknown name leaves the returned MObject default-constructed.
MObject dependNode(const std::string& name)
{
    MSelectionList list;
    list.add(MString(name.c_str()));
    MObject object;
    list.getDependNode(0, object);
    return object;
}

// Fixture over the host scene test base. Its helpers only create, set and connect nodes, and
// read() is the one call into the code under test.
class MaterialReader : public mesh_test::HostSceneTest {
protected:
    // A shading group fed on "surfaceShader" by a new shader of the given type.
    void makeGroup(const std::string& shaderType, const std::string& shaderName, const std::string& group = "SG1")
    {
        // The group name defaults to SG1, so a test that needs a second group in the same scene
        // passes another name, as the normal and bump tests do with SG2.
        host::createNode("shadingEngine", group);
        host::createNode(shaderType, shaderName);
        host::connect(shaderName + ".outColor", group + ".surfaceShader");
    }

    void makeFile(const std::string& name, const std::string& fileName)
    {
        // Creates a file node with only its file name set; each test connects its outColor or
        // outAlpha itself.
        host::createNode("file", name);
        host::setAttr(name + ".fileTextureName", fileName);
    }

    // Reads the material of the named group; the default matches the group makeGroup builds when
    // no name is given.
    std::shared_ptr<ovo::Material> read(const std::string& group = "SG1") { return createMaterial(dependNode(group)); }
};

// A group with nothing on surfaceShader still yields a material: it is named defaultMaterial and
// holds only the four white BaseColor channels.
TEST_F(MaterialReader, GroupWithoutShaderGivesTheDefaultValuesOnly)
{
    host::createNode("shadingEngine", "SG1");
    const auto material = read();
    ASSERT_TRUE(material);
    EXPECT_EQ(material->getName(), "defaultMaterial");
    EXPECT_EQ(material->floats, (std::map<std::string, float>{
                                    {"BaseColor.A", 1.0f}, {"BaseColor.B", 1.0f}, {"BaseColor.G", 1.0f}, {"BaseColor.R", 1.0f}}));
    EXPECT_TRUE(material->integers.empty());
    EXPECT_TRUE(material->textures.empty());
}

// One row per lambert-family shader type, with the metallic and roughness factors expected from
// it.
struct LambertKind {
    std::string type;
    float metallic;
    float roughness;
};

class LambertKinds : public MaterialReader, public ::testing::WithParamInterface<LambertKind> {};

TEST_P(LambertKinds, ReadColourTransparencyAndFactors)
{
    const LambertKind& kind = GetParam();
    makeGroup(kind.type, "shader1");
    host::setAttr("shader1.color", host::Double3{0.2, 0.4, 0.6});
    host::setAttr("shader1.transparency", host::Double3{0.25, 0.5, 0.5});
    // Only phongE gets a roughness set. The other types are expected to give fixed factors of 0
    // metallic and 1 roughness, while phongE is expected with 0.5 metallic and its own roughness
    // of 0.3.
    if (kind.type == "phongE") host::setAttr("shader1.roughness", 0.3);

    const auto material = read();
    EXPECT_EQ(material->getName(), "shader1");
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.R"), 0.2f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.G"), 0.4f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.B"), 0.6f);
    // Alpha is expected as one minus the red transparency channel: 1 - 0.25 = 0.75, even though
    // green and blue are 0.5. The colour-from-another-node test below gives 1 - 0.5 = 0.5 in the
    // same way.
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.A"), 0.75f);
    EXPECT_FLOAT_EQ(material->getFloat("metallicFactor"), kind.metallic);
    EXPECT_FLOAT_EQ(material->getFloat("roughnessFactor"), kind.roughness);
    EXPECT_TRUE(material->textures.empty());
}

INSTANTIATE_TEST_SUITE_P(Shaders, LambertKinds,
                         ::testing::Values(LambertKind{"lambert", 0.0f, 1.0f}, LambertKind{"phong", 0.0f, 1.0f},
                                           LambertKind{"blinn", 0.0f, 1.0f}, LambertKind{"phongE", 0.5f, 0.3f}),
                         [](const auto& info) { return info.param.type; });

TEST_F(MaterialReader, LambertColourFromAFileGivesABaseColorTextureWithItsFields)
{
    makeGroup("lambert", "lambert2");
    // The double slash splits the name: only the part after it, wood/oak.png, is kept as the uri.
    // A name without one is taken whole, as the no-project-mark test shows.
    makeFile("file1", "C:/maps//wood/oak.png");
    host::setAttr("file1.filter", 0.0);
    host::setAttr("file1.repeatU", 2.0);
    host::setAttr("file1.repeatV", 3.0);
    host::setAttr("file1.offsetU", 0.5);
    host::setAttr("file1.offsetV", 0.25);
    // wrapU is switched off here and expected as 1 on the texture, while wrapV is left as the node
    // has it and expected as 0.
    host::setAttr("file1.wrapU", 0.0);
    host::connect("file1.outColor", "lambert2.color");

    const auto material = read();
    const auto texture = material->getTexture("BaseColor");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->uri, "wood/oak.png");
    EXPECT_EQ(texture->minFilter, 0);
    EXPECT_EQ(texture->magFilter, 0);
    EXPECT_EQ(texture->repeat, glm::vec2(2.0f, 3.0f));
    EXPECT_EQ(texture->offset, glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(texture->wrapU, 1);
    EXPECT_EQ(texture->wrapV, 0);
    EXPECT_FALSE(texture->isUdim);
    EXPECT_TRUE(texture->exists);
    // Once the colour is textured, the BaseColor channels are white rather than the lambert's own
    // colour.
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.R"), 1.0f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.G"), 1.0f);
}

TEST_F(MaterialReader, LambertColourFromAnotherNodeGivesNeitherTextureNorColour)
{
    makeGroup("lambert", "lambert2");
    host::setAttr("lambert2.color", host::Double3{0.1, 0.1, 0.1});
    host::setAttr("lambert2.transparency", host::Double3{0.5, 0, 0});
    host::createNode("blinn", "other");
    // A connection from a node that is not a file drops the set colour too. There is no texture,
    // and red is expected as 1 rather than 0.1, while alpha still comes from transparency.
    host::connect("other.outColor", "lambert2.color");

    const auto material = read();
    EXPECT_FALSE(material->getTexture("BaseColor"));
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.R"), 1.0f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.A"), 0.5f);
}

TEST_F(MaterialReader, FileNamesWithoutProjectMarkAreTakenWhole)
{
    makeGroup("lambert", "lambert2");
    makeFile("file1", "C:/maps/oak.png");
    host::connect("file1.outColor", "lambert2.color");
    EXPECT_EQ(read()->getTexture("BaseColor")->uri, "C:/maps/oak.png");
}

// One row per uvTilingMode value: whether the texture is read as UDIM tiles, and whether an error
// is printed.
struct TilingCase {
    int mode;
    bool tiled;
    bool message;
};

class TilingModes : public MaterialReader, public ::testing::WithParamInterface<TilingCase> {};

TEST_P(TilingModes, OnlyUdimTilesAndOtherModesAreReported)
{
    makeGroup("lambert", "lambert2");
    makeFile("file1", "C:/t/skin.1001.png");
    // The pattern is set in every row, but only mode 3 is expected to copy it into udimPattern.
    // Modes 1, 2 and 4 print the unsupported-mode error, and mode 0 prints nothing.
    host::setAttr("file1.uvTilingMode", static_cast<double>(GetParam().mode));
    host::setAttr("file1.computedFileTextureNamePattern", "C:/t/skin.<UDIM>.png");
    host::connect("file1.outColor", "lambert2.color");

    // The capture must exist before read() so that the error printed during it is caught.
    mesh_test::CapturedStderr err;
    const auto texture = read()->getTexture("BaseColor");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->isUdim, GetParam().tiled);
    EXPECT_EQ(texture->udimPattern, GetParam().tiled ? "C:/t/skin.<UDIM>.png" : "");
    EXPECT_EQ(err.text(), GetParam().message ? "Error: Not support texture tiling mode.\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Modes, TilingModes,
                         ::testing::Values(TilingCase{0, false, false}, TilingCase{1, false, true}, TilingCase{2, false, true},
                                           TilingCase{3, true, false}, TilingCase{4, false, true}),
    [](const auto& info) { return "mode_" + std::to_string(info.param.mode); });

TEST_F(MaterialReader, NormalTextureThroughABumpNodeOrDirectlyKeepsTheWholeName)
{
    makeGroup("lambert", "lambert2");
    makeFile("bumpFile", "C:/maps//wood/oak_n.png");
    host::createNode("bump2d", "bump1");
    // The bump node's bumpValue is fed from the file's alpha, and the reader is expected to follow
    // it back to the file node.
    host::connect("bumpFile.outAlpha", "bump1.bumpValue");
    host::connect("bump1.outNormal", "lambert2.normalCamera");
    auto normal = read()->getTexture("Normal");
    ASSERT_TRUE(normal);
    // Unlike the base colour, the normal keeps the double slash and the whole name. Its repeat is
    // expected as the zero vector rather than being copied from the node.
    EXPECT_EQ(normal->uri, "C:/maps//wood/oak_n.png");
    EXPECT_EQ(normal->minFilter, 0);
    EXPECT_EQ(normal->repeat, glm::vec2(0.0f));

    makeGroup("lambert", "lambert3", "SG2");
    // The same file also gives a normal when its colour goes straight into normalCamera, without a
    // bump node.
    host::connect("bumpFile.outColor", "lambert3.normalCamera");
    normal = read("SG2")->getTexture("Normal");
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->uri, "C:/maps//wood/oak_n.png");
}

TEST_F(MaterialReader, BumpFedByANonFileNodeOrAnEmptyFileNameGivesNoNormal)
{
    makeGroup("lambert", "lambert2");
    host::createNode("network", "noise1");
    // A plain network node carrying only an outAlpha attribute feeds the bump, so the source is
    // not a file node and no normal is expected.
    host::currentScene().findNode("noise1")->addAttribute("outAlpha", host::AttributeType::Double);
    host::createNode("bump2d", "bump1");
    host::connect("noise1.outAlpha", "bump1.bumpValue");
    host::connect("bump1.outNormal", "lambert2.normalCamera");
    EXPECT_FALSE(read()->getTexture("Normal"));

    makeGroup("lambert", "lambert3", "SG2");
    // A file node with an empty file name gives no normal either, even when it is connected
    // directly.
    makeFile("emptyFile", "");
    host::connect("emptyFile.outColor", "lambert3.normalCamera");
    EXPECT_FALSE(read("SG2")->getTexture("Normal"));
}

TEST_F(MaterialReader, StingrayNodeIsRecognisedAndAddsNothing)
{
    makeGroup("StingrayPBS", "stingray1");
    const auto material = read();
    // A StingrayPBS shader leaves the material as a group without a shader would: the default name
    // and only the four BaseColor floats.
    EXPECT_EQ(material->getName(), "defaultMaterial");
    EXPECT_EQ(material->floats.size(), 4u);
    EXPECT_TRUE(material->textures.empty());
}

TEST_F(MaterialReader, ArnoldShaderPlugWinsOverTheSurfaceShader)
{
    makeGroup("lambert", "lambert2");
    host::createNode("aiStandardSurface", "aiSurface1");
    // With both plugs connected, the shader on aiSurfaceShader is the one read, which the name and
    // an ai_ key confirm.
    host::connect("aiSurface1.outColor", "SG1.aiSurfaceShader");
    const auto material = read();
    EXPECT_EQ(material->getName(), "aiSurface1");
    EXPECT_EQ(material->floats.count("ai_baseWeight"), 1u);
}

class StandardSurface : public MaterialReader {
protected:
    // Every StandardSurface test starts from this one shader with weights below 1, so the combined
    // keys differ from the raw colours.
    void SetUp() override
    {
        MaterialReader::SetUp();
        makeGroup("standardSurface", "surface1");
        host::setAttr("surface1.baseColor", host::Double3{0.5, 0.25, 1.0});
        host::setAttr("surface1.base", 0.8);
        host::setAttr("surface1.transmission", 0.25);
        host::setAttr("surface1.metalness", 0.7);
        host::setAttr("surface1.specularRoughness", 0.35);
        host::setAttr("surface1.emission", 0.5);
        host::setAttr("surface1.emissionColor", host::Double3{1.0, 0.5, 0.0});
        host::setAttr("surface1.coatNormal", host::Double3{0.0, 0.0, 1.0});
    }
};

TEST_F(StandardSurface, CommonKeysCombineColoursWithTheirWeights)
{
    const auto material = read();
    EXPECT_EQ(material->getName(), "surface1");
    // Each base colour channel is baseColor times base: 0.5 * 0.8 = 0.4, 0.25 * 0.8 = 0.2 and 1.0
    // * 0.8 = 0.8. Alpha is 1 - transmission = 0.75.
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.R"), 0.4f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.G"), 0.2f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.B"), 0.8f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.A"), 0.75f);
    EXPECT_FLOAT_EQ(material->getFloat("metallicFactor"), 0.7f);
    EXPECT_FLOAT_EQ(material->getFloat("roughnessFactor"), 0.35f);
    // Emission is emissionColor times emission: 1.0 * 0.5 = 0.5, 0.5 * 0.5 = 0.25 and 0.0 * 0.5 =
    // 0.
    EXPECT_FLOAT_EQ(material->getFloat("Emission.R"), 0.5f);
    EXPECT_FLOAT_EQ(material->getFloat("Emission.G"), 0.25f);
    EXPECT_FLOAT_EQ(material->getFloat("Emission.B"), 0.0f);
    EXPECT_TRUE(material->textures.empty());
}

TEST_F(StandardSurface, LobesGoToArnoldKeys)
{
    const auto material = read();
    // 47 "ai_" floats and 2 integers, plus the common keys.
    int aiFloats = 0;
    // Counts keys that start with ai_; rfind from position 0 matches only at the start.
    for (const auto& entry : material->floats) aiFloats += entry.first.rfind("ai_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(aiFloats, 47);
    EXPECT_EQ(material->integers.size(), 2u);
    EXPECT_FLOAT_EQ(material->getFloat("ai_baseWeight"), 0.8f);
    EXPECT_FLOAT_EQ(material->getFloat("ai_baseColorG"), 0.25f);
    // specularIOR is never set in SetUp, so the 1.5 here and the subsurface type of 1 come from
    // the node's defaults.
    EXPECT_FLOAT_EQ(material->getFloat("ai_specularIOR"), 1.5f);
    EXPECT_FLOAT_EQ(material->getFloat("ai_coatNormalZ"), 1.0f);
    EXPECT_FLOAT_EQ(material->getFloat("ai_transmissionWeight"), 0.25f);
    EXPECT_EQ(material->getInteger("ai_subsurfaceType"), 1);
    EXPECT_EQ(material->integers.count("ai_transmissionAovs"), 1u);
}

TEST_F(StandardSurface, TexturedColoursShareOneRecordBetweenTheirTwoKeys)
{
    makeFile("file1", "C:/maps/base.png");
    makeFile("file2", "C:/maps/glow.png");
    makeFile("file3", "C:/maps/coat.png");
    host::connect("file1.outColor", "surface1.baseColor");
    host::connect("file2.outColor", "surface1.emissionColor");
    host::connect("file3.outColor", "surface1.coatColor");

    const auto material = read();
    // With the colour textured, the base colour is white scaled by base (1 * 0.8), and emission
    // red is 1 * 0.5.
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.R"), 0.8f);
    EXPECT_FLOAT_EQ(material->getFloat("BaseColor.B"), 0.8f);
    ASSERT_TRUE(material->getTexture("BaseColor"));
    // The common key and its ai_ key refer to the same texture object, compared by pointer.
    EXPECT_EQ(material->getTexture("BaseColor"), material->getTexture("ai_baseColor"));
    EXPECT_EQ(material->getTexture("BaseColor")->uri, "C:/maps/base.png");
    ASSERT_TRUE(material->getTexture("Emission"));
    EXPECT_EQ(material->getTexture("Emission"), material->getTexture("ai_emissionColor"));
    EXPECT_FLOAT_EQ(material->getFloat("Emission.R"), 0.5f);
    ASSERT_TRUE(material->getTexture("ai_coatColor"));
    EXPECT_EQ(material->getTexture("ai_coatColor")->uri, "C:/maps/coat.png");
    // There are five records: BaseColor and ai_baseColor, Emission and ai_emissionColor, and
    // ai_coatColor, which has no common key.
    EXPECT_EQ(material->textures.size(), 5u);
}

// A node that has only the five attributes by which a standard surface is recognised: every lobe
// key is written all the same, and an attribute the node lacks reads as 0.
TEST_F(StandardSurface, AttributesTheNodeLacksAreWrittenAsZero)
{
    host::NodePtr partial = host::createNode("network", "partial");
    // Each compound gets R, G and B children of 0.5, so the colour keys read 0.5 while the weights
    // the node lacks read 0.
    for (const char* compound : {"baseColor", "emissionColor", "normalCamera", "outColor"}) {
        partial->addAttribute(compound, host::AttributeType::Compound);
        for (const char* c : {"R", "G", "B"})
            partial->addAttribute(std::string(compound) + c, host::AttributeType::Double, compound, false, 0.5);
    }
    partial->addAttribute("metalness", host::AttributeType::Double, "", false, 0.25);
    partial->addAttribute("specularRoughness", host::AttributeType::Double, "", false, 0.75);
    host::createNode("shadingEngine", "SG2");
    host::connect("partial.outColor", "SG2.surfaceShader");

    const auto material = read("SG2");
    EXPECT_EQ(material->getName(), "partial");
    int aiFloats = 0;
    for (const auto& entry : material->floats) aiFloats += entry.first.rfind("ai_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(aiFloats, 47);
    EXPECT_EQ(material->integers.size(), 2u);
    const struct {
        const char* key;
        float value;
    } rows[] = {
        {"ai_baseWeight", 0.0f},  {"ai_baseColorR", 0.5f},     {"ai_metalness", 0.25f},
        {"ai_specularIOR", 0.0f}, {"ai_coatNormalZ", 0.0f},    {"ai_emissionColorG", 0.5f},
        {"BaseColor.R", 0.0f},    {"BaseColor.A", 1.0f},       {"metallicFactor", 0.25f},
        {"roughnessFactor", 0.75f}, {"Emission.R", 0.0f},
    };
    // BaseColor.R is 0.5 * 0 because base is absent, alpha is 1 - 0 with no transmission, and
    // Emission.R is 0 with no emission weight. specularIOR is 0 here rather than the 1.5 default.
    // The ASSERT stops at the first missing key and names it.
    for (const auto& row : rows) {
        ASSERT_EQ(material->floats.count(row.key), 1u) << row.key;
        EXPECT_FLOAT_EQ(material->getFloat(row.key), row.value) << row.key;
    }
    EXPECT_EQ(material->integers.at("ai_subsurfaceType"), 0);
    EXPECT_EQ(material->integers.at("ai_transmissionAovs"), 0);
}

TEST_F(MaterialReader, ColourAttributeReadsComponentPlugsAndDefaultsTheMissingOnes)
{
    host::createNode("lambert", "lambert2");
    host::setAttr("lambert2.transparency", host::Double3{0.1, 0.2, 0.3});
    MFnDependencyNode shader(dependNode("lambert2"));
    // Reads the compound's R, G and B plugs; alpha is not among them and is expected as 1.
    const MColor transparency = readColorAttribute(shader, "transparency");
    EXPECT_FLOAT_EQ(transparency.r, 0.1f);
    EXPECT_FLOAT_EQ(transparency.b, 0.3f);
    EXPECT_FLOAT_EQ(transparency.a, 1.0f);
    // A colour attribute the node lacks reads as black with alpha 1.
    const MColor missing = readColorAttribute(shader, "noSuchColour");
    EXPECT_EQ(missing, MColor(0.0f, 0.0f, 0.0f, 1.0f));

    std::shared_ptr<ovo::Texture> texture;
    MColor colour(0.3f, 0.3f, 0.3f, 0.3f);
    // For a missing attribute, readColorOrTexture returns false, overwrites the passed colour with
    // opaque white and leaves the texture pointer null.
    EXPECT_FALSE(readColorOrTexture(shader, "noSuchColour", texture, colour));
    EXPECT_EQ(colour, MColor(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(texture);
}

}  // namespace
