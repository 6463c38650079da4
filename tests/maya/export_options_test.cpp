// The options string of an export: parsing, the values each output kind fixes, the licence table,
// and what the writer stores before it dispatches on the access mode.
#include <string>

#include <gtest/gtest.h>

#include <host/scene.h>
#include <host/services.h>
#include <maya/MFileObject.h>

#include "maya/export_options.h"
#include "maya/plugin_entry.h"
#include "maya/translator.h"
#include "model/options.h"

namespace {

// The other-licence address a licence other than Other and Redistribution Prohibited gets.
const char* const kLicensesAddress = "https://creativecommons.org/licenses/";

// Converts the text to an MString and passes the kind and the generator name on.
ExportSettings parse(const std::string& options, int kind, const std::string& generator = "Tarnwick")
{
    return parseExportOptions(MString(options.c_str()), kind, generator);
}

TEST(ExportOptions, VrmWithEmptyOptionsStoresWriterDefaultsAndFixedValues)
{
    // An empty string leaves every setting at the writer default, except the values the VRM kind
    // fixes: one file, GLB, VRM export and skinned freeze on, previews, buffer output and
    // animations off.
    const ExportSettings s = parse("", kExportVrm);
    EXPECT_EQ(s.outputOnefile, 1);
    EXPECT_EQ(s.outputGlb, 1);
    EXPECT_EQ(s.makePreloadTexture, 0);
    EXPECT_EQ(s.outputBuffer, 0);
    EXPECT_EQ(s.freezeSkinnedMeshTransform, 1);
    EXPECT_EQ(s.outputAnimations, 0);
    EXPECT_EQ(s.vrmExport, 1);
    EXPECT_EQ(s.convertTextureFormat, 0);
    EXPECT_EQ(s.transformSpace, 1);
    EXPECT_EQ(s.vrmLicenseLicenseType, "CC_BY");
    EXPECT_EQ(s.vrmLicenseOtherLicenseUrl, "https://creativecommons.org/licenses/");
    EXPECT_EQ(s.vrmProductTitle, "notitle");
    EXPECT_EQ(s.generatorName, "Tarnwick");
}

// One row per kind and options string; the seven int columns are the values the parser must store
// for the fixed settings, in the order of the comment in the table.
struct FixedCase {
    int kind;
    const char* options;
    int onefile, glb, preload, buffer, freeze, animations, vrm;
};

TEST(ExportOptions, EachKindFixesItsValuesWhateverTheOptionsSay)
{
    // `asked` sets every fixed key against VRM's values, and `inverse` flips those it names,
    // showing which values a kind takes from the options. The rows show GLB fixing one file, GLB,
    // previews and VRM, glTF fixing only GLB and VRM to 0, and every other setting following the
    // options or the default.
    const std::string asked =
        "output_onefile=0;make_preload_texture=1;output_buffer=1;freeze_skinned_mesh_transform=0;"
        "output_animations=1;vrm_export=0;output_glb=0;";
    const std::string inverse = "output_buffer=0;output_animations=0;vrm_export=1;output_glb=1;";
    const FixedCase rows[] = {
        // kind, options, onefile glb preload buffer freeze animations vrm
        {kExportVrm, asked.c_str(), 1, 1, 0, 0, 1, 0, 1},
        {kExportGlb, asked.c_str(), 1, 1, 0, 1, 0, 1, 0},
        {kExportGltf, asked.c_str(), 0, 0, 1, 1, 0, 1, 0},
        {kExportGltf, inverse.c_str(), 1, 0, 0, 0, 1, 0, 0},
        {9, asked.c_str(), 0, 0, 1, 1, 0, 1, 0},
    };
    for (const FixedCase& row : rows) {
        const ExportSettings s = parse(row.options, row.kind);
        EXPECT_EQ(s.outputOnefile, row.onefile) << row.kind;
        EXPECT_EQ(s.outputGlb, row.glb) << row.kind;
        EXPECT_EQ(s.makePreloadTexture, row.preload) << row.kind;
        EXPECT_EQ(s.outputBuffer, row.buffer) << row.kind;
        EXPECT_EQ(s.freezeSkinnedMeshTransform, row.freeze) << row.kind;
        EXPECT_EQ(s.outputAnimations, row.animations) << row.kind;
        EXPECT_EQ(s.vrmExport, row.vrm) << row.kind;
    }
}

TEST(ExportOptions, RegisteredDefaultStringParsedForVrm)
{
    const ExportSettings s = parse(defaultOptionsString(), kExportVrm);
    // The registered default string asks for texture conversion 1, where the empty string leaves
    // it at 0.
    EXPECT_EQ(s.convertTextureFormat, 1);
    EXPECT_EQ(s.vrmLicenseLicenseType, "CC_BY");
    EXPECT_EQ(s.vrmLicenseOtherLicenseUrl, "https://creativecommons.org/licenses/");
    EXPECT_EQ(s.vrmLicenseAllowedUserName, 2);
    EXPECT_EQ(s.recalcNormals, 0);
}

struct LicenseCase {
    const char* value;
    const char* id;
    const char* otherUrl;  // after the fallback
};

TEST(ExportOptions, LicenceDisplayNamesMapToIdsAndTheAddressFallsBack)
{
    // Only the exact display names map to ids; an id, another letter case or an underscored name
    // falls back to CC_BY. Other and Redistribution Prohibited get an empty address, every other
    // licence the licences address.
    const LicenseCase rows[] = {
        {"Redistribution Prohibited", "Redistribution_Prohibited", ""},
        {"CC0", "CC0", kLicensesAddress},
        {"CC BY", "CC_BY", kLicensesAddress},
        {"CC BY-NC", "CC_BY_NC", kLicensesAddress},
        {"CC BY-SA", "CC_BY_SA", kLicensesAddress},
        {"CC BY-NC-SA", "CC_BY_NC_SA", kLicensesAddress},
        {"CC BY-ND", "CC_BY_ND", kLicensesAddress},
        {"CC BY-NC-ND", "CC_BY_NC_ND", kLicensesAddress},
        {"Other", "Other", ""},
        {"CC_BY_NC", "CC_BY", kLicensesAddress},  // an id is no display name
        {"cc by", "CC_BY", kLicensesAddress},
        {"Redistribution_Prohibited", "CC_BY", kLicensesAddress},
    };
    for (const LicenseCase& row : rows) {
        const ExportSettings s = parse(std::string("vrm_license_license_type=") + row.value + ";", kExportVrm);
        EXPECT_EQ(s.vrmLicenseLicenseType, row.id) << row.value;
        EXPECT_EQ(s.vrmLicenseOtherLicenseUrl, row.otherUrl) << row.value;
    }
    // A given address is kept for a CC licence; the fallback does not replace it.
    const ExportSettings given =
        parse("vrm_license_license_type=CC0;vrm_license_other_license_url=https://example.org/l;", kExportVrm);
    EXPECT_EQ(given.vrmLicenseOtherLicenseUrl, "https://example.org/l");
}

struct PieceCase {
    const char* options;
    int recalcNormals;
    const char* title;
};

TEST(ExportOptions, PiecesAreMatchedExactlyAndTheLaterOneWins)
{
    // The later piece wins, a piece without '=' or with another letter case is ignored, and a
    // missing final ';' still counts. In "a=b" the value stops at the second '=', an empty value
    // keeps the default, and 7 is stored as it is, with no clamp to 0 or 1.
    const PieceCase rows[] = {
        {"recalc_normals=1;recalc_normals=0;", 0, "notitle"},
        {"recalc_normals=0;recalc_normals=1", 1, "notitle"},
        {"recalc_normals;", 0, "notitle"},
        {"Recalc_Normals=1;", 0, "notitle"},
        {"unknown_key=1;;=;", 0, "notitle"},
        {"vrm_product_title=a=b;", 0, "a"},
        {"vrm_product_title=;", 0, "notitle"},  // an empty value is no value
        {"vrm_product_title=My Avatar;recalc_normals=7", 7, "My Avatar"},
    };
    for (const PieceCase& row : rows) {
        const ExportSettings s = parse(row.options, kExportVrm);
        EXPECT_EQ(s.recalcNormals, row.recalcNormals) << row.options;
        EXPECT_EQ(s.vrmProductTitle, row.title) << row.options;
    }
}

TEST(ExportOptions, GeneratorNameGivenOnceStaysForLaterExports)
{
    // A generator_name in the options replaces the name passed in, while generator_version leaves
    // the name alone.
    EXPECT_EQ(parse("generator_name=Other Tool;", kExportGlb, "Tarnwick").generatorName, "Other Tool");
    EXPECT_EQ(parse("", kExportGlb, "Other Tool").generatorName, "Other Tool");
    EXPECT_EQ(parse("generator_version=9;", kExportGlb, "Tarnwick").generatorName, "Tarnwick");
}

TEST(ExportOptions, WriterStoresAllSettingsEvenForAModeThatExportsNothing)
{
    host::resetServices();
    host::resetScene();
    std::shared_ptr<ovo::Options> store = ovo::Options::getGlobalOptions();
    // The store is emptied so the sizes checked below count only what the writer stores; the two
    // generator keys are put back by hand.
    store->intValues.clear();
    store->stringValues.clear();
    store->setString("generator_name", "Tarnwick");
    store->setString("generator_version", "ver1.5.4");

    glTFExporter exporter(kExportGltf);
    MFileObject file;
    file.setRawFullName("/nonexistent/folder/out.gltf");
    const MString options("output_glb=1;vrm_export=1;generator_version=x;transform_space=0;vrm_product_author=me;");
    // The path's folder does not exist, yet import mode succeeds: the writer stores the settings
    // and exports nothing.
    EXPECT_EQ(exporter.writer(file, options, MPxFileTranslator::kImportAccessMode), MStatus::kSuccess);

    EXPECT_EQ(store->intValues.size(), 15u);
    EXPECT_EQ(store->stringValues.size(), 10u);  // the 9 stored text keys and generator_version
    // glTF fixes GLB and VRM to 0 whatever the options ask, transform_space 0 passes through, and
    // generator_version from the options does not replace the stored one.
    EXPECT_EQ(store->getInt("output_glb", -1), 0);
    EXPECT_EQ(store->getInt("vrm_export", -1), 0);
    EXPECT_EQ(store->getInt("transform_space", -1), 0);
    EXPECT_EQ(store->getString("vrm_product_author", ""), "me");
    EXPECT_EQ(store->getString("generator_version", ""), "ver1.5.4");
    // A text key the options leave out is stored as an empty string, not left absent.
    EXPECT_EQ(store->getString("vrm_product_contact_information", "absent"), "");
    // No progress bar was ever started for this mode.
    EXPECT_FALSE(host::progressState().running);
    EXPECT_EQ(host::progressState().starts, 0);
}

}  // namespace
