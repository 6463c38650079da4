// The runner warns about option pieces the plug-in cannot use; its knowledge of the keys must be
// the plug-in's own: every key the writer parses is known to it with the writer's default, and
// the keys the output kind decides are told apart.
#include <gtest/gtest.h>

#include <maya/MString.h>

#include "maya/export_options.h"
#include "maya/plugin_entry.h"
#include "maya/translator.h"
#include "model/options.h"
#include "option_string.h"

namespace {

ovo::Options storedFor(const std::string& options)
{
    ovo::Options store;
    storeExportSettings(parseExportOptions(MString(options.c_str()), kExportGltf, "Tarnwick"), store);
    return store;
}

std::string onlyWarning(const std::string& given)
{
    const std::vector<std::string> warnings = checkOptionString(given, given);
    return warnings.size() == 1 ? warnings[0] : "(" + std::to_string(warnings.size()) + " warnings)";
}

TEST(RunnerOptionKeys, EveryKeyTheWriterStoresIsKnownWithTheWritersDefault)
{
    const ovo::Options defaults = storedFor("");
    ASSERT_EQ(defaults.intValues.size() + defaults.stringValues.size(), 24u);
    for (const auto& [key, value] : defaults.intValues) {
        SCOPED_TRACE(key);
        if (key == "output_glb" || key == "vrm_export") {
            EXPECT_EQ(onlyWarning(key + "=1;"), "options: \"" + key + "=1\" has no effect: " + key + " follows the output kind");
            continue;
        }
        // The writer parses the key, and the runner names the value a bare piece leaves.
        EXPECT_EQ(storedFor(key + "=7;").getInt(key, -1), 7);
        EXPECT_EQ(onlyWarning(key + ";"), "options: \"" + key + "\" gives no value (key=value;) and is ignored; the export uses " +
                                              key + "=" + std::to_string(value));
        EXPECT_TRUE(checkOptionString(key + "=0;", key + "=0;").empty());
    }
    for (const auto& [key, value] : defaults.stringValues) {
        SCOPED_TRACE(key);
        if (key == "vrm_license_license_type") {
            EXPECT_EQ(value, "CC_BY");
            EXPECT_EQ(storedFor(key + "=CC0;").getString(key, ""), "CC0");
            EXPECT_TRUE(checkOptionString(key + "=CC BY-NC;", "").empty());
            EXPECT_NE(onlyWarning(key + "=CC_BY_NC;").find("is not a licence name"), std::string::npos);
            continue;
        }
        EXPECT_EQ(storedFor(key + "=zz;").getString(key, ""), "zz");
        EXPECT_TRUE(checkOptionString(key + "=zz;", key + "=zz;").empty());
        // The licence address falls back once the export runs; the others keep the writer's default.
        if (key != "vrm_license_other_license_url") {
            EXPECT_EQ(onlyWarning(key + ";"),
                      "options: \"" + key + "\" gives no value (key=value;) and is ignored; the export uses " + key + "=" + value);
        }
    }
    EXPECT_EQ(onlyWarning("generator_version=9;"),
              "options: \"generator_version=9\" has no effect: generator_version is set when the module loads");
}

TEST(RunnerOptionKeys, KeysThePluginDoesNotReadAreUnknown)
{
    for (const char* key : {"vrm_product_titel", "Recalc_normals", "output_gltf"}) {
        SCOPED_TRACE(key);
        const std::string piece = std::string(key) + "=1";
        const ovo::Options stored = storedFor(piece + ";");
        EXPECT_EQ(stored.intValues.count(key) + stored.stringValues.count(key), 0u);
        EXPECT_EQ(onlyWarning(piece + ";"), "options: \"" + piece + "\": unknown key \"" + key + "\"; the piece is ignored");
    }
}

// The keys an output kind fixes warn when a piece asks for another value, in the writer's own
// sense of the value (a switch is on above 0), and say what the kind uses; the others stay quiet.
TEST(RunnerOptionKeys, KeysTheOutputKindFixesWarnWhenSetOtherwise)
{
    struct Row {
        OutputKind kind;
        const char* piece;
        const char* warning;  // "" for none
    } rows[] = {
        {OutputKind::Vrm, "output_buffer=2", "\"output_buffer=2\" has no effect: .vrm output always uses output_buffer=0"},
        {OutputKind::Vrm, "output_buffer=1", "\"output_buffer=1\" has no effect: .vrm output always uses output_buffer=0"},
        {OutputKind::Vrm, "output_buffer=0", ""},
        {OutputKind::Vrm, "output_buffer=yes", "\"output_buffer=yes\" has no effect: .vrm output always uses output_buffer=0"},
        {OutputKind::Vrm, "output_animations=1", "\"output_animations=1\" has no effect: .vrm output always uses output_animations=0"},
        {OutputKind::Vrm, "output_animations=-1", ""},
        {OutputKind::Vrm, "freeze_skinned_mesh_transform=0",
         "\"freeze_skinned_mesh_transform=0\" has no effect: .vrm output always uses freeze_skinned_mesh_transform=1"},
        {OutputKind::Vrm, "freeze_skinned_mesh_transform=3", ""},
        {OutputKind::Vrm, "make_preload_texture=1", "\"make_preload_texture=1\" has no effect: .vrm output always uses make_preload_texture=0"},
        {OutputKind::Vrm, "output_onefile=0", "\"output_onefile=0\" has no effect: .vrm output always uses output_onefile=1"},
        {OutputKind::BinaryGltf, "output_onefile=0", "\"output_onefile=0\" has no effect: .glb output always uses output_onefile=1"},
        {OutputKind::BinaryGltf, "make_preload_texture=1", "\"make_preload_texture=1\" has no effect: .glb output always uses make_preload_texture=0"},
        {OutputKind::BinaryGltf, "output_buffer=0", ""},
        {OutputKind::BinaryGltf, "output_animations=0", ""},
        {OutputKind::BinaryGltf, "freeze_skinned_mesh_transform=0", ""},
        {OutputKind::BinaryGltf, "output_buffer=2",
         "\"output_buffer=2\": output_buffer takes 0 or 1; with 2 plain buffers are written and Draco is still declared"},
        {OutputKind::PlainGltf, "output_onefile=0", ""},
        {OutputKind::PlainGltf, "make_preload_texture=1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.piece);
        const std::string given = std::string(row.piece) + ";";
        const std::vector<std::string> warnings = checkOptionString(given, given, row.kind);
        if (!*row.warning) {
            EXPECT_EQ(warnings, std::vector<std::string>{});
        } else {
            EXPECT_EQ(warnings, std::vector<std::string>{"options: " + std::string(row.warning)});
        }
    }
    // A bare key names the value the kind uses.
    EXPECT_EQ(checkOptionString("output_buffer;", "output_buffer=1;output_buffer;", OutputKind::Vrm),
              std::vector<std::string>{"options: \"output_buffer\" gives no value (key=value;) and is ignored; the export uses output_buffer=0"});
    EXPECT_EQ(outputKindOfExtension("vrm"), OutputKind::Vrm);
    EXPECT_EQ(outputKindOfExtension("glb"), OutputKind::BinaryGltf);
    EXPECT_EQ(outputKindOfExtension("gltf"), OutputKind::PlainGltf);
}

// A piece without "=" is told as such, whether or not its text is a key.
TEST(RunnerOptionKeys, APieceWithoutEqualsIsToldAsSuch)
{
    EXPECT_EQ(onlyWarning("Demo;"), "options: \"Demo\" has no \"=\" (key=value;); the piece is ignored");
    EXPECT_EQ(onlyWarning("vrm_product_title Demo;"),
              "options: \"vrm_product_title Demo\" has no \"=\" (key=value;); the piece is ignored");
    EXPECT_EQ(onlyWarning("output_gltf=1;"), "options: \"output_gltf=1\": unknown key \"output_gltf\"; the piece is ignored");
}

// The merged string gives the writer the registered defaults with the user's keys changed.
TEST(RunnerOptionKeys, MergedOptionsChangeOnlyTheKeysGiven)
{
    struct Row {
        const char* given;
        const char* key;
        int expected;
    } rows[] = {
        {"vrm_product_title=Demo;", "convert_texture_format", 1},  // kept from the registered string
        {"convert_texture_format=2;", "convert_texture_format", 2},
        {"output_buffer=0;output_buffer=1;", "output_buffer", 1},  // the later piece wins
        {"output_onefile=0;", "output_onefile", 0},
        {"recalc_normals;", "recalc_normals", 0},                  // a piece without value changes nothing
        {"transform_space=0;", "transform_space", 0},              // a key the registered string lacks
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        const std::string merged = mergeOptionStrings(defaultOptionsString(), row.given);
        EXPECT_EQ(storedFor(merged).getInt(row.key, -1), row.expected) << merged;
    }
    const std::string titled = mergeOptionStrings(defaultOptionsString(), "vrm_product_title=Demo;");
    EXPECT_EQ(storedFor(titled).getString("vrm_product_title", ""), "Demo");
    EXPECT_EQ(mergeOptionStrings(defaultOptionsString(), ""), defaultOptionsString());
}

}  // namespace
