/*
 * Tests the material section builder and its helpers. indexOfString and indexOfPointer find a
 * first match by value or by pointer, and collectMaterialTextures gathers each existing texture
 * object once across materials. collectImagePaths and collectImagePreloadUris then turn those
 * textures into one image per distinct URI. buildMaterialJson writes materials, textures, images
 * and samplers into a document object through an ObjectRegister; the MaterialDocument fixture puts
 * the materials on a fresh root node, runs the builder once and reads the result back through the
 * writer_test helpers.
 */
#include <limits>

#include <gtest/gtest.h>

#include "gltf/material_json.h"
#include "gltf/object_register.h"
#include "writer_test_support.h"

namespace ovo::gltf {
namespace {

using writer_test::at;
using writer_test::keysOf;
using writer_test::num;
using writer_test::numbers;
using writer_test::sizeOf;

// Makes a texture with a URI, a U wrap value that defaults to 0 and an optional preload URI; tests
// that need a missing file clear exists themselves.
std::shared_ptr<ovo::Texture> texture(const std::string& uri, int wrapU = 0, const std::string& preload = "") {
    auto t = std::make_shared<ovo::Texture>();
    t->uri = uri;
    t->wrapU = wrapU;
    t->preloadUri = preload;
    return t;
}

std::shared_ptr<ovo::Material> material(const std::string& name) {
    auto m = std::make_shared<ovo::Material>();
    m->name = name;
    return m;
}

// Runs buildMaterialJson for a root holding the materials.
struct MaterialDocument {
    // The register the builder fills alongside the document.
    ObjectRegister reg;
    // Starts as an empty object, so every section found afterwards came from the builder.
    picojson::value document{picojson::object()};

    explicit MaterialDocument(const std::vector<std::shared_ptr<ovo::Material>>& materials) {
        auto root = std::make_shared<ovo::Node>();
        for (const auto& m : materials) root->addMaterial(m);
        // The builder runs only here, so each test case builds its own fixture for its own
        // material list.
        buildMaterialJson(document, reg, root);
    }
    const picojson::value& operator[](const char* key) const { return at(document, key); }
    // Reads entry i of the "materials" array.
    const picojson::value& material(size_t i) const { return at(at(document, "materials"), i); }
};

TEST(IndexOf, FirstMatchOrMinusOne) {
    EXPECT_EQ(indexOfString({}, "a"), -1);
    // With "a" listed twice, the first position, 0, is returned; "B" finds nothing because
    // matching is case-sensitive.
    EXPECT_EQ(indexOfString({"a", "b", "a"}, "a"), 0);
    EXPECT_EQ(indexOfString({"a", "b"}, "B"), -1);
    auto t = texture("x");
    auto same = texture("x");
    // same has an equal URI but is a different object, so only the pointer t itself matches, at
    // position 1.
    EXPECT_EQ(indexOfPointer({same, t}, t), 1);
    EXPECT_EQ(indexOfPointer({same}, t), -1);
}

TEST(CollectMaterialTextures, ExistingTexturesOncePerObjectInSlotOrder) {
    auto shared = texture("./shared.png");
    auto missing = texture("./missing.png");
    missing->exists = false;
    auto normal = texture("./normal.png");
    auto a = material("a");
    a->setTexture("Normal", normal);
    a->setTexture("BaseColor", shared);
    a->setTexture("Emission", missing);
    auto b = material("b");
    b->setTexture("BaseColor", shared);
    // The result drops the texture whose file does not exist, skips the null material and keeps
    // shared once though two materials hold it. It puts shared before normal although Normal was
    // set first, so the order follows the slots and not the order of setting.
    const auto textures = collectMaterialTextures({a, nullptr, b});
    EXPECT_EQ(textures, (std::vector<std::shared_ptr<ovo::Texture>>{shared, normal}));
}

TEST(CollectImagePaths, DistinctUrisWithTheFirstPreloadUri) {
    const std::vector<std::shared_ptr<ovo::Texture>> textures = {
        texture("./a.png", 0, "./preview/a.png"), texture("./b.png"), texture("./a.png", 0, "./other.png")};
    // The second "./a.png" adds no path, and its preload "./other.png" loses to the first one's;
    // "./b.png", which has no preload, gets an empty string in the parallel list.
    EXPECT_EQ(collectImagePaths(textures), (std::vector<std::string>{"./a.png", "./b.png"}));
    EXPECT_EQ(collectImagePreloadUris(textures), (std::vector<std::string>{"./preview/a.png", ""}));
}

TEST(BuildMaterialJson, SharedTextureObjectGivesOneTextureAndImage) {
    auto shared = texture("./tex/skin.png");
    auto a = material("a");
    a->setTexture("BaseColor", shared);
    auto b = material("b");
    b->setTexture("BaseColor", shared);
    MaterialDocument d({a, b});
    EXPECT_EQ(sizeOf(d["textures"]), 1u);
    EXPECT_EQ(sizeOf(d["images"]), 1u);
    for (size_t i = 0; i < 2; ++i) {
        // Both materials point at texture 0.
        EXPECT_EQ(num(at(at(at(d.material(i), "pbrMetallicRoughness"), "baseColorTexture"), "index")), 0);
    }
    const auto& image = at(d["images"], 0);
    // The image has only name and uri: an empty preload URI adds no extensions entry. The name is
    // the file name without directory or extension, so "./tex/skin.png" gives "skin".
    EXPECT_EQ(keysOf(image), (std::vector<std::string>{"name", "uri"}));
    EXPECT_EQ(at(image, "name").get<std::string>(), "skin");
    EXPECT_EQ(at(image, "uri").get<std::string>(), "./tex/skin.png");
}

TEST(BuildMaterialJson, TexturesOfOneUriShareTheImageAndSamplersAreNumberedOnFirstUse) {
    auto a = material("a");
    a->setTexture("BaseColor", texture("./same.png", 0, "./p1.png"));
    a->setTexture("Normal", texture("./same.png", 1, "./p2.png"));
    auto b = material("b");
    b->setTexture("BaseColor", texture("./third.png", 0));
    MaterialDocument d({a, b});
    ASSERT_EQ(sizeOf(d["textures"]), 3u);
    // Traced: a's BaseColor has wrap 0 and opens sampler 0 and image 0. a's Normal shares
    // "./same.png", so it uses image 0 again, but its wrap 1 opens sampler 1. b's "./third.png"
    // has wrap 0, so it reuses sampler 0 and opens image 1.
    const double expected[3][2] = {{0, 0}, {1, 0}, {0, 1}};  // sampler, source
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(num(at(at(d["textures"], i), "sampler")), expected[i][0]) << i;
        EXPECT_EQ(num(at(at(d["textures"], i), "source")), expected[i][1]) << i;
    }
    // Image 0 carries the preload URI of the first texture seen for it, "./p1.png"; the second
    // texture's "./p2.png" is dropped.
    EXPECT_EQ(at(at(at(at(d["images"], 0), "extensions"), "MVL_preloadUri"), "uri").get<std::string>(), "./p1.png");
    EXPECT_FALSE(at(d["images"], 1).contains("extensions"));
    ASSERT_EQ(sizeOf(d["samplers"]), 2u);
    const auto& clamp = at(d["samplers"], 1);
    // The sampler opened for wrap 1 holds these wrap and filter codes; only this sampler's values
    // are checked.
    EXPECT_EQ(num(at(clamp, "wrapS")), 33071);
    EXPECT_EQ(num(at(clamp, "wrapT")), 10497);
    EXPECT_EQ(num(at(clamp, "minFilter")), 9728);
    EXPECT_EQ(num(at(clamp, "magFilter")), 9728);
    // Texture indices follow creation order, so a's normal is texture 1 and b's base color is
    // texture 2.
    EXPECT_EQ(num(at(at(d.material(0), "normalTexture"), "index")), 1);
    EXPECT_EQ(num(at(at(at(d.material(1), "pbrMetallicRoughness"), "baseColorTexture"), "index")), 2);
}

TEST(BuildMaterialJson, MissingFileGivesNoTextureReference) {
    auto gone = texture("./gone.png");
    gone->exists = false;
    auto m = material("m");
    m->setTexture("BaseColor", gone);
    m->setTexture("Normal", gone);
    MaterialDocument d({m});
    // The same non-existent texture in two slots leaves no section at all and no reference in the
    // material.
    EXPECT_FALSE(d.document.contains("textures"));
    EXPECT_FALSE(d.document.contains("images"));
    EXPECT_FALSE(d.document.contains("samplers"));
    EXPECT_FALSE(d.material(0).contains("normalTexture"));
    EXPECT_FALSE(at(d.material(0), "pbrMetallicRoughness").contains("baseColorTexture"));
}

TEST(BuildMaterialJson, UnreferencedSlotsStillBecomeTexturesAndImages) {
    auto m = material("m");
    m->setTexture("Emission", texture("./glow.png"));
    m->setTexture("ai_specular", texture("./spec.png"));
    MaterialDocument d({m});
    // Neither slot is referenced from the material's JSON, whose keys below show no texture entry,
    // yet each slot still yields a texture and an image.
    EXPECT_EQ(sizeOf(d["textures"]), 2u);
    EXPECT_EQ(sizeOf(d["images"]), 2u);
    EXPECT_EQ(keysOf(d.material(0)),
              (std::vector<std::string>{"alphaMode", "emissiveFactor", "name", "pbrMetallicRoughness"}));
}

TEST(BuildMaterialJson, FactorsAndAlphaMode) {
    const struct {
        const char* name;
        float alpha;
        bool setAlpha;
        const char* mode;
    } rows[] = {{"no value", 0, false, "BLEND"}, {"opaque", 1.0f, true, "OPAQUE"},
                {"above one", 1.5f, true, "OPAQUE"}, {"almost", 0.999f, true, "BLEND"}};
    for (const auto& row : rows) {
        auto m = material(row.name);
        if (row.setAlpha) m->setFloat("BaseColor.A", row.alpha);
        MaterialDocument d({m});
        EXPECT_EQ(at(d.material(0), "alphaMode").get<std::string>(), row.mode) << row.name;
    }

    auto empty = material("empty");
    auto full = material("full");
    const char* keys[] = {"BaseColor.R", "BaseColor.G", "BaseColor.B", "BaseColor.A", "Emission.R",
                          "Emission.G",  "Emission.B",  "metallicFactor", "roughnessFactor"};
    // Steps of 0.0625 from 0.125 are exact in binary, so the keys in order get 0.125, 0.1875,
    // 0.25, 0.3125, 0.375, 0.4375, 0.5, 0.5625 and 0.625, and equality still holds once each float
    // is widened to double.
    float value = 0.125f;
    for (const char* key : keys) {
        full->setFloat(key, value);
        value += 0.0625f;
    }
    MaterialDocument d({empty, full});
    EXPECT_EQ(at(d.material(0), "name").get<std::string>(), "empty");
    // A material with no floats set gets zero for every factor.
    EXPECT_EQ(numbers(at(d.material(0), "emissiveFactor")), (std::vector<double>{0, 0, 0}));
    const auto& pbr0 = at(d.material(0), "pbrMetallicRoughness");
    EXPECT_EQ(numbers(at(pbr0, "baseColorFactor")), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(num(at(pbr0, "metallicFactor")), 0);
    EXPECT_EQ(num(at(pbr0, "roughnessFactor")), 0);
    // Without textures, pbrMetallicRoughness holds only the three factor keys.
    EXPECT_EQ(keysOf(pbr0), (std::vector<std::string>{"baseColorFactor", "metallicFactor", "roughnessFactor"}));

    const auto& pbr1 = at(d.material(1), "pbrMetallicRoughness");
    EXPECT_EQ(numbers(at(pbr1, "baseColorFactor")), (std::vector<double>{0.125, 0.1875, 0.25, 0.3125}));
    EXPECT_EQ(numbers(at(d.material(1), "emissiveFactor")), (std::vector<double>{0.375, 0.4375, 0.5}));
    EXPECT_EQ(num(at(pbr1, "metallicFactor")), 0.5625);
    EXPECT_EQ(num(at(pbr1, "roughnessFactor")), 0.625);
}

TEST(BuildMaterialJson, NoMaterialsStillWritesTheSection) {
    MaterialDocument d({});
    // An empty material list still writes "materials", as an empty array.
    EXPECT_EQ(sizeOf(d["materials"]), 0u);
    EXPECT_TRUE(d["materials"].is<picojson::array>());
}

}  // namespace
}  // namespace ovo::gltf
