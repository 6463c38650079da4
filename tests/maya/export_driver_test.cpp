// One export from the collected mesh paths to the finished files, through exporters of each kind
// over scenes built in the host layer.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>

#include <sys/stat.h>

#include <maya/MObjectHandle.h>
#include <maya/MSelectionList.h>

#include "export_fixture.h"
#include "maya/export_driver.h"
#include "maya/export_options.h"
#include "e2e_support.h"
#include "gltf_validator.h"
#include "mesh_test_scene.h"
#include "row_names.h"

namespace {

// The other-licence address a licence other than Other and Redistribution Prohibited gets.
const char* const kLicensesAddress = "https://creativecommons.org/licenses/";

using namespace tarnwick_test;

using DriverTest = ExportTest;

// rfind with position 0 matches only at the start, so this counts recorded commands that begin
// with the prefix. The tests count "refresh -cv -f;", which the export issues twice for each mesh
// path it reads.
int commandsNamed(const std::string& prefix)
{
    int n = 0;
    for (const host::RecordedCommand& c : host::recordedCommands()) n += c.text.rfind(prefix, 0) == 0;
    return n;
}

// Nothing to export is reported as a failure with one line, and leaves no folder behind: the
// output folder this export made, or the temporary one of the binary kinds.
TEST_F(DriverTest, EmptySceneFailsWithOneLineAndLeavesNothing)
{
    // With an empty scene, every kind fails before the progress starts, whichever extension the
    // chosen file has.
    for (int kind : {kExportGltf, kExportGlb, kExportVrm}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(exportScene(kind, "scene.gltf"), MStatus::kFailure);
        EXPECT_TRUE(filesBelow(out).empty());
        EXPECT_TRUE(filesBelow(temporary).empty());
        EXPECT_EQ(host::progressState().starts, 0);
        EXPECT_EQ(errors, "Error: Nothing to export: no visible mesh in the scene or the selection.\n");
    }
}

// The first mesh is hidden at its transform and the second at its shape; both ways of hiding
// count.
TEST_F(DriverTest, AllMeshesHiddenRunsTheProgressThenFailsWritingNothing)
{
    addCube("a");
    addCube("b");
    host::setAttr("a.visibility", 0.0);
    host::setAttr("bShape.visibility", 0.0);
    std::ostringstream display;
    host::setProgressDisplay(&display);
    // The progress still walks both paths before the failure: path 1 of 2 shows 0% and path 2
    // shows 50%. The four refresh commands are two for each path read.
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf"), MStatus::kFailure);
    EXPECT_EQ(errors, "Error: Nothing to export: no visible mesh in the scene or the selection.\n");
    EXPECT_TRUE(filesBelow(out).empty());
    const host::ProgressState progress = host::progressState();
    EXPECT_EQ(progress.starts, 1);
    EXPECT_EQ(progress.ends, 1);
    EXPECT_EQ(commandsNamed("refresh -cv -f;"), 4);
    EXPECT_NE(display.str().find("Tarnwick ["), std::string::npos) << display.str();
    EXPECT_NE(display.str().find("  0% |a|aShape"), std::string::npos) << display.str();
    EXPECT_NE(display.str().find(" 50% |b|bShape"), std::string::npos) << display.str();
    EXPECT_NE(display.str().find("100%"), std::string::npos) << display.str();
}

// One options string asking for everything the kinds may fix, given to an exporter of each kind:
// what each writes shows which values it kept and which it fixed.
TEST_F(DriverTest, EachKindWritesWhatItsFixedValuesAllow)
{
    // Each option here is one that a kind may override with its own fixed value.
    const std::string everything = "output_onefile=0;make_preload_texture=1;output_buffer=1;convert_texture_format=0;";
    // Every row names what its export should show: the .vrm keeps none of the asked values, the
    // .glb compresses with Draco only, and plain glTF with everything keeps them all: a per-mesh
    // document, Draco, a preview image and a scene index. The last row asks only output_buffer=0
    // and gets one document with none of these.
    const struct Row {
        int kind;
        const char* options;
        const char* file;
        const char* document;  // relative to the output folder; in a container for the binary kinds
        bool container, draco, vrm, preload, sceneIndex;
    } rows[] = {
        {kExportVrm, everything.c_str(), "scene.vrm", "scene.vrm", true, false, true, false, false},
        {kExportGlb, everything.c_str(), "scene.glb", "scene.glb", true, true, false, false, false},
        {kExportGltf, everything.c_str(), "scene.gltf", "scene/_a_aShape_1/aShape.gltf", false, true, false, true, true},
        {kExportGltf, "output_buffer=0;", "scene.gltf", "scene/scene.gltf", false, false, false, false, false},
    };
    addMaterial("wood");
    host::createNode("file", "woodFile");
    // Larger than the preview limit, so that a kind that keeps previews writes one.
    const fs::path wood = root / "maps" / "wood.png";
    // The file is a 300 by 200 PNG with 3 channels, written into a maps folder under root and
    // outside out.
    writeTestPng(wood, 300, 200, 3);
    host::setAttr("woodFile.fileTextureName", wood.string());
    host::connect("woodFile.outColor", "wood.color");
    addCube("a");
    host::assignShadingGroup(host::node("aShape"), host::node("woodSG"));
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + row.options);
        // out is emptied for each row, so filesBelow lists only what this row wrote.
        fs::remove_all(out);
        fs::create_directories(out);
        ASSERT_EQ(exportScene(row.kind, row.file, row.options), MStatus::kSuccess) << errors;
        const fs::path document = out / row.document;
        picojson::value json;
        if (row.container) {
            std::uint32_t binLength = 0;
            ASSERT_TRUE(readContainer(document, json, binLength));
            // A binary kind must leave only its container under out.
            EXPECT_EQ(filesBelow(out), std::vector<std::string>{row.document});
        } else {
            json = readJson(document);
        }
        const ValidatorResult r = validateWithKhronos(document.string());
        EXPECT_TRUE(r.ok()) << r.output;

        std::set<std::string> extensions;
        if (json.contains("extensionsUsed"))
            for (const picojson::value& e : json.get("extensionsUsed").get<picojson::array>()) extensions.insert(e.to_str());
        EXPECT_EQ(extensions.count("KHR_draco_mesh_compression"), row.draco ? 1u : 0u);
        EXPECT_EQ(extensions.count("VRM"), row.vrm ? 1u : 0u);
        ASSERT_TRUE(json.contains("images"));
        // A preview shows as an extensions object on the first image, and its file appears beside
        // the document as wood_s0.png.
        EXPECT_EQ(json.get("images").get(0).contains("extensions"), row.preload) << json.get("images").serialize();
        if (row.preload) {
            EXPECT_TRUE(fs::exists(out / "scene" / "wood_s0.png"));
        }
        // Only the per-mesh row writes the scene index.
        EXPECT_EQ(fs::exists(out / "scene" / "scene.json"), row.sceneIndex);
        // Every kind must leave the temporary folder empty.
        EXPECT_TRUE(filesBelow(temporary).empty());
    }
}

// The licence and product settings of the options string reach the model's meta data in the .vrm.
TEST_F(DriverTest, VrmMetaDataFollowsTheOptionsAndTheLicenceTable)
{
    addCube("a");
    // An empty options string gives the default, CC BY, which becomes "CC_BY" with the licences
    // address. "Other" and "Redistribution Prohibited" get an empty address. Blanks and "-" in the
    // type become "_". The value "A=B" ends at its second "=", leaving the title "A". The type
    // "CC_BY_NC" is no entry of the table, so it falls back to CC BY with the default address.
    const struct Row {
        const char* options;
        const char* licenseName;
        const char* otherLicenseUrl;
        const char* title;
    } rows[] = {
        {"", "CC_BY", kLicensesAddress, "notitle"},
        {"vrm_license_license_type=Other;", "Other", "", "notitle"},
        {"vrm_license_license_type=Redistribution Prohibited;vrm_product_title=A=B;", "Redistribution_Prohibited", "", "A"},
        {"vrm_license_license_type=CC BY-NC;vrm_license_other_license_url=https://example.org/l;vrm_product_title=My Avatar;",
         "CC_BY_NC", "https://example.org/l", "My Avatar"},
        {"vrm_license_license_type=CC_BY_NC;", "CC_BY", kLicensesAddress, "notitle"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.options);
        // Each row overwrites the same avatar.vrm.
        ASSERT_EQ(exportScene(kExportVrm, "avatar.vrm", row.options), MStatus::kSuccess) << errors;
        picojson::value json;
        std::uint32_t binLength = 0;
        ASSERT_TRUE(readContainer(out / "avatar.vrm", json, binLength));
        // The meta data is read from extensions.VRM.meta in the container's JSON chunk.
        const picojson::value& meta = json.get("extensions").get("VRM").get("meta");
        EXPECT_EQ(meta.get("licenseName").to_str(), row.licenseName);
        EXPECT_EQ(meta.get("otherLicenseUrl").to_str(), row.otherLicenseUrl);
        EXPECT_EQ(meta.get("title").to_str(), row.title);
    }
}

// A face of more than 255 corners is exported whole, as the fan of triangles of its first corner.
TEST_F(DriverTest, FaceOfMoreThan255CornersIsExportedAsItsFan)
{
    // With n = 300 corners, the fan has n − 2 = 298 triangles and so 3 × 298 = 894 indices.
    const int n = 300;
    host::createMesh("discShape", host::createTransform("disc"), mesh_test::disc(n));
    ASSERT_EQ(exportScene(kExportGltf, "scene.gltf", "output_buffer=0;"), MStatus::kSuccess) << errors;
    const fs::path document = out / "scene" / "scene.gltf";
    const ValidatorResult r = validateWithKhronos(document.string());
    EXPECT_TRUE(r.ok()) << r.output;
    const picojson::value doc = readJson(document);
    // The index count is found through the accessor that the first primitive names as its indices.
    const double indices = doc.get("meshes").get(0).get("primitives").get(0).get("indices").get<double>();
    EXPECT_EQ(doc.get("accessors").get(static_cast<size_t>(indices)).get("count").get<double>(), 3.0 * (n - 2));
}

TEST_F(DriverTest, HiddenMeshesAreExportedWhenAsked)
{
    addCube("a");
    host::setAttr("aShape.visibility", 0.0);
    // The hidden shape is written because the option asks for invisible nodes.
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf", "output_invisible_nodes=1;"), MStatus::kSuccess);
    const picojson::value doc = readJson(out / "scene" / "scene.gltf");
    EXPECT_EQ(doc.get("meshes").get<picojson::array>().size(), 1u);
}

TEST_F(DriverTest, NothingSelectedFailsWithItsMessageAfterTheOverwriteQuestion)
{
    addCube("a");
    // The folder the export would write into already exists, so the overwrite question is asked
    // before anything else.
    fs::create_directory(out / "scene");
    host::setMayaState(MGlobal::kInteractive);
    host::setDialogAnswer("Yes");
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf", "", MPxFileTranslator::kExportActiveAccessMode),
              MStatus::kFailure);
    EXPECT_EQ(errors, "Error: Nothing is selected.\n");
    EXPECT_EQ(host::recordedDialogs().size(), 1u);
}

TEST_F(DriverTest, DeclinedOverwriteFailsAndTouchesNothing)
{
    addCube("a");
    fs::create_directory(out / "scene");
    std::ofstream(out / "scene" / "keep.txt") << "mine";
    host::setMayaState(MGlobal::kInteractive);
    host::setDialogAnswer("No");
    // After the "No" answer, the export fails before the progress starts, and the folder keeps
    // exactly its old contents.
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf"), MStatus::kFailure);
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"scene/", "scene/keep.txt"}));
    EXPECT_EQ(host::progressState().starts, 0);
}

// A selected item that is not in the DAG (a shading group) gives no path to walk: it adds no mesh
// and takes none away.
TEST_F(DriverTest, SelectedItemsOutsideTheDagAddNothing)
{
    addMaterial("wood");
    addCube("a");
    addCube("b");
    // Each row selects a mix of DAG and non-DAG items: the shading group alone, the shading group
    // with a, and a with the material and b.
    const struct Row {
        std::vector<std::string> selected;
        size_t meshes;  // 0: no document is written
    } rows[] = {{{"woodSG"}, 0}, {{"woodSG", "a"}, 1}, {{"a", "wood", "b"}, 2}};
    for (const Row& row : rows) {
        // A row is traced by the size of its selection, because each row's size differs.
        SCOPED_TRACE(row.selected.size());
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<host::NodePtr> selection;
        for (const std::string& name : row.selected) selection.push_back(host::node(name));
        host::select(selection);
        const MStatus status =
            exportScene(kExportGltf, "scene.gltf", "", MPxFileTranslator::kExportActiveAccessMode);
        const fs::path document = out / "scene" / "scene.gltf";
        if (row.meshes == 0) {
            // A selection without meshes has nothing to export: one line, no folder.
            EXPECT_EQ(status, MStatus::kFailure);
            EXPECT_EQ(errors, "Error: Nothing to export: no visible mesh in the scene or the selection.\n");
            EXPECT_TRUE(filesBelow(out).empty());
            continue;
        }
        ASSERT_EQ(status, MStatus::kSuccess) << errors;
        EXPECT_EQ(errors, "");
        EXPECT_EQ(readJson(document).get("meshes").get<picojson::array>().size(), row.meshes);
    }
}

TEST_F(DriverTest, IntermediateShapesAreNeverExported)
{
    host::NodePtr a = addCube("a");
    // aOrig is a second mesh under a that is marked as intermediate.
    host::createMesh("aOrig", a, cubeGeometry(2.0));
    host::setAttr("aOrig.intermediateObject", 1.0);
    host::select({a});
    // Both access modes give one mesh and two refresh commands, so the intermediate shape is never
    // read. The recorded commands are cleared between modes so that each count covers only one
    // export.
    for (auto mode : {MPxFileTranslator::kExportAccessMode, MPxFileTranslator::kExportActiveAccessMode}) {
        ASSERT_EQ(exportScene(kExportGltf, "scene.gltf", "", mode), MStatus::kSuccess);
        const picojson::value doc = readJson(out / "scene" / "scene.gltf");
        EXPECT_EQ(doc.get("meshes").get<picojson::array>().size(), 1u) << mode;
        EXPECT_EQ(commandsNamed("refresh -cv -f;"), 2) << mode;
        host::clearRecordedCommands();
    }
}

TEST_F(DriverTest, ShapeUnderTwoSelectedItemsIsReadTwiceButWrittenOnce)
{
    host::NodePtr group = host::createTransform("group1");
    host::NodePtr a = addCube("a", group);
    // Selecting both the group and its child reaches the shape along two paths.
    host::select({group, a});
    ASSERT_EQ(exportScene(kExportGltf, "scene.gltf", "", MPxFileTranslator::kExportActiveAccessMode),
              MStatus::kSuccess);
    EXPECT_EQ(commandsNamed("refresh -cv -f;"), 4);  // two per path
    const picojson::value doc = readJson(out / "scene" / "scene.gltf");
    EXPECT_EQ(doc.get("meshes").get<picojson::array>().size(), 1u);
    int named = 0;
    for (const picojson::value& n : doc.get("nodes").get<picojson::array>()) named += n.get("name").to_str() == "a";
    EXPECT_EQ(named, 1);
}

TEST_F(DriverTest, SharedMaterialsAppearOnceNumberedByShadingGroupHash)
{
    const char* names[] = {"red", "green", "blue"};
    // std::map keeps its keys sorted, so iterating byHash gives the material names in ascending
    // order of their shading groups' hash codes.
    std::map<unsigned, std::string> byHash;
    for (const char* name : names) {
        addMaterial(name);
        MSelectionList list;
        list.add(MString((std::string(name) + "SG").c_str()));
        MObject object;
        list.getDependNode(0, object);
        byHash[MObjectHandle(object).objectHashCode()] = name;
    }
    // Meshes read in another order than the hash order, sharing the groups.
    addCube("c");
    addCube("a");
    addCube("b");
    host::assignShadingGroup(host::node("cShape"), host::node("blueSG"));
    host::assignShadingGroup(host::node("aShape"), host::node("greenSG"));
    // Faces 0 to 2 of b go to blue and faces 3 to 5 go to red, which gives b two primitives.
    host::assignShadingGroup(host::node("bShape"), host::node("blueSG"), {0, 1, 2});
    host::assignShadingGroup(host::node("bShape"), host::node("redSG"), {3, 4, 5});

    ASSERT_EQ(exportScene(kExportGltf, "scene.gltf"), MStatus::kSuccess) << errors;
    const picojson::value doc = readJson(out / "scene" / "scene.gltf");
    const picojson::array& materials = doc.get("materials").get<picojson::array>();
    ASSERT_EQ(materials.size(), 3u);
    size_t i = 0;
    for (const auto& entry : byHash) EXPECT_EQ(materials[i++].get("name").to_str(), entry.second);

    // Every primitive points at its own material by that numbering: each mesh's primitives name
    // the materials of its shading groups, and no other.
    std::map<std::string, std::multiset<std::string>> materialsOfMesh;
    for (const picojson::value& mesh : doc.get("meshes").get<picojson::array>()) {
        for (const picojson::value& primitive : mesh.get("primitives").get<picojson::array>()) {
            const size_t material = static_cast<size_t>(primitive.get("material").get<double>());
            ASSERT_LT(material, materials.size());
            materialsOfMesh[mesh.get("name").to_str()].insert(materials[material].get("name").to_str());
        }
    }
    // A multiset is used because b's two primitives each count once.
    EXPECT_EQ(materialsOfMesh, (std::map<std::string, std::multiset<std::string>>{
                                   {"cShape", {"blue"}}, {"aShape", {"green"}}, {"bShape", {"blue", "red"}}}));
    const ValidatorResult r = validateWithKhronos((out / "scene" / "scene.gltf").string());
    EXPECT_TRUE(r.ok()) << r.output;
}

// A texture whose file is there is copied beside the document and named by it; one whose file is
// missing is left out, and the export still succeeds with a valid document.
TEST_F(DriverTest, TexturesPresentAreCopiedAndMissingOnesLeftOut)
{
    // The example texture must exist in the source tree, while the second texture's path points
    // into a folder that is never made.
    const fs::path source = fs::path(TARNWICK_SOURCE_DIR) / "examples" / "textures" / "wood.png";
    ASSERT_TRUE(fs::exists(source));
    const struct {
        const char* name;
        std::string file;
    } textures[] = {{"wood", source.string()}, {"gone", (root / "nowhere" / "gone.png").string()}};
    for (const auto& t : textures) {
        addMaterial(t.name);
        host::createNode("file", std::string(t.name) + "File");
        host::setAttr(std::string(t.name) + "File.fileTextureName", t.file);
        host::connect(std::string(t.name) + "File.outColor", std::string(t.name) + ".color");
        addCube(std::string(t.name) + "Cube");
        host::assignShadingGroup(host::node(std::string(t.name) + "CubeShape"), host::node(std::string(t.name) + "SG"));
    }
    // With convert_texture_format=0, the image keeps its source format and its file name.
    ASSERT_EQ(exportScene(kExportGltf, "scene.gltf", "convert_texture_format=0;"), MStatus::kSuccess) << errors;
    const fs::path document = out / "scene" / "scene.gltf";
    const picojson::value doc = readJson(document);
    ASSERT_TRUE(doc.contains("images"));
    const picojson::array& images = doc.get("images").get<picojson::array>();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(fs::path(images[0].get("uri").to_str()).filename(), "wood.png");
    EXPECT_TRUE(fs::exists(out / "scene" / "wood.png"));
    EXPECT_FALSE(fs::exists(out / "scene" / "gone.png"));
    const ValidatorResult r = validateWithKhronos(document.string());
    EXPECT_TRUE(r.ok()) << r.output;

    // Packed, the container holds the one image that exists.
    ASSERT_EQ(exportScene(kExportGlb, "scene.glb", "convert_texture_format=2;"), MStatus::kSuccess) << errors;
    const ValidatorResult packed = validateWithKhronos((out / "scene.glb").string());
    EXPECT_TRUE(packed.ok()) << packed.output;
    EXPECT_TRUE(filesBelow(temporary).empty());
}

// The container reaches the output path only whole: whatever makes the packing fail, the path
// keeps what it held before (or stays free), and nothing else appears beside it.
class PackContainerTest : public ExportTest {
protected:
    // A small document with its buffer file, as the writer leaves it in the working folder.
    static void writeDocument(const fs::path& folder, bool withBuffers)
    {
        fs::create_directories(folder);
        // Without buffers, the document is bare and the packer refuses it; doc.bin is written in
        // both cases.
        std::ofstream(folder / "doc.gltf")
            << (withBuffers ? R"({"asset":{"version":"2.0"},"buffers":[{"uri":"doc.bin","byteLength":4}],)"
                              R"("bufferViews":[{"buffer":0,"byteLength":4}]})"
                            : R"({"asset":{"version":"2.0"}})");
        std::ofstream(folder / "doc.bin", std::ios::binary) << "abcd";
    }
};

TEST_F(PackContainerTest, OutputPathGetsTheWholeContainerOrKeepsWhatItHeld)
{
    enum class Before { Nothing, File, Folder, NoParent };
    // Each row sets what lies at the container's path beforehand, whether the packer can read the
    // document, where the working folder is, and whether the pack should succeed.
    const struct Row {
        const char* name;
        bool document;     // a .gltf is there at all
        bool withBuffers;  // the packer accepts it
        Before before;
        bool otherFileSystem;
        bool packed;
    } rows[] = {
        {"fresh path", true, true, Before::Nothing, false, true},
        {"earlier file replaced", true, true, Before::File, false, true},
        {"working folder on another file system", true, true, Before::File, true, true},
        {"refused document", true, false, Before::File, false, false},
        {"refused document, fresh path", true, false, Before::Nothing, false, false},
        {"document missing", false, true, Before::File, false, false},
        {"folder in the container's place", true, true, Before::Folder, false, false},
        {"missing parent folder", true, true, Before::NoParent, false, false},
    };
    // umask can only be read by setting it, so the mask is set to 0 and then restored at once. Its
    // value is kept for the permissions check below.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path shm = "/dev/shm";
        // A row that needs another file system runs only where /dev/shm exists, and is skipped
        // elsewhere.
        if (row.otherFileSystem && !fs::is_directory(shm)) continue;
        // The process id keeps the /dev/shm folder of concurrent runs apart. That folder lies
        // outside root, so it is removed at the end of each row.
        const fs::path work = (row.otherFileSystem ? shm / ("tarnwick-pack-" + std::to_string(::getpid())) : root / "work");
        fs::remove_all(work);
        fs::remove_all(out);
        fs::create_directories(out);
        if (row.document) writeDocument(work, row.withBuffers);
        else fs::create_directories(work);
        fs::path container = out / "doc.glb";
        if (row.before == Before::File) std::ofstream(container) << "earlier";
        if (row.before == Before::Folder) {
            fs::create_directories(container);
            std::ofstream(container / "inside.txt") << "mine";
        }
        // In this case no earlier file exists; the target simply moves into a folder that is never
        // made.
        if (row.before == Before::NoParent) container = out / "missing" / "doc.glb";
        // A snapshot is taken so that a failed pack can be shown to have changed nothing under
        // out.
        const std::vector<std::string> outBefore = filesBelow(out);

        // The call takes the document, its working folder and the container path, and returns
        // whether the container was written.
        EXPECT_EQ(packContainer((work / "doc.gltf").string(), work.string(), container.string()), row.packed);
        if (row.packed) {
            EXPECT_EQ(filesBelow(out), std::vector<std::string>{"doc.glb"});
            std::ifstream in(container, std::ios::binary);
            char magic[4] = {};
            in.read(magic, 4);
            EXPECT_EQ(std::string(magic, 4), "glTF");
            const ValidatorResult r = validateWithKhronos(container.string());
            EXPECT_TRUE(r.ok()) << r.output;
            // The usual permissions of a new file, not those of a private temporary one.
            struct stat st {};
            ASSERT_EQ(::stat(container.c_str(), &st), 0);
            // With a mask of 022, for example, the file must have mode 0644.
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
        } else {
            EXPECT_EQ(filesBelow(out), outBefore);
            if (row.before == Before::File) {
                std::ifstream in(container);
                std::string text;
                in >> text;
                EXPECT_EQ(text, "earlier");
            }
        }
        fs::remove_all(work);
    }
}

// The per-mesh mode writes each top-level mesh into a folder of its own; a file in the way of one
// of those folders makes that mesh's step fail.
class FailingMeshTest : public ExportTest, public ::testing::WithParamInterface<int> {};

// A per-mesh folder is named from the mesh's path with "|" made "_" and "_1" added, so |b|bShape
// gets _b_bShape_1. A plain file with that name blocks the mesh chosen by the parameter.
TEST_P(FailingMeshTest, AnyFailedMeshFailsTheExportButTheOthersAreStillWritten)
{
    const int failing = GetParam();
    const char* names[] = {"a", "b", "c"};
    for (const char* name : names) addCube(name);
    fs::create_directories(out / "scene");
    std::ofstream(out / "scene" / (std::string("_") + names[failing] + "_" + names[failing] + "Shape_1")) << "x";

    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf", "output_onefile=0;"), MStatus::kFailure);
    // The error must name the path of the failed mesh.
    EXPECT_NE(errors.find(std::string("|") + names[failing] + "|" + names[failing] + "Shape"), std::string::npos)
        << errors;
    for (int i = 0; i < 3; ++i) {
        if (i == failing) continue;
        const fs::path file = out / "scene" / (std::string("_") + names[i] + "_" + names[i] + "Shape_1") /
                              (std::string(names[i]) + "Shape.gltf");
        EXPECT_TRUE(fs::exists(file)) << file;
    }
    // The scene index is still written after a mesh fails.
    EXPECT_TRUE(fs::exists(out / "scene" / "scene.json"));
}

// Blocking each of the three positions checks that a failure neither stops the remaining meshes
// nor goes unnoticed after earlier successes.
INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, FailingMeshTest, ::testing::Values(0, 1, 2),
    [](const auto& info) { return std::string(info.param == 0 ? "first" : info.param == 1 ? "middle" : "last"); });

TEST_F(DriverTest, PerMeshModeWritesFoldersAndTheSceneIndex)
{
    addCube("a");
    host::NodePtr group = host::createTransform("group1");
    addCube("b", group);
    // b's cube sits under a group moved 10 along X, so its minimum x is 10 − 0.5 = 9.5.
    host::setAttr("group1.translateX", 10.0);
    ASSERT_EQ(exportScene(kExportGltf, "scene.gltf", "output_onefile=0;"), MStatus::kSuccess) << errors;
    EXPECT_TRUE(fs::exists(out / "scene" / "_a_aShape_1" / "aShape.gltf"));
    EXPECT_FALSE(fs::exists(out / "scene" / "scene.gltf"));
    const ValidatorResult r = validateWithKhronos((out / "scene" / "_a_aShape_1" / "aShape.gltf").string());
    EXPECT_TRUE(r.ok()) << r.output;

    const picojson::value index = readJson(out / "scene" / "scene.json");
    // The index's "scene" value is 0, and its "scenes" list has one entry per path: a mesh
    // document entry for a, and an entry for the group with children.
    EXPECT_EQ(index.get("scene").get<double>(), 0.0);
    std::map<std::string, const picojson::value*> byPath;
    for (const picojson::value& entry : index.get("scenes").get<picojson::array>())
        byPath[entry.get("path").to_str()] = &entry;
    ASSERT_TRUE(byPath.count("_a_aShape_1/aShape.gltf"));
    EXPECT_EQ(byPath["_a_aShape_1/aShape.gltf"]->get("min").serialize(), "[-0.5,-0.5,-0.5]");
    ASSERT_TRUE(byPath.count("|group1"));
    const picojson::value& groupEntry = *byPath["|group1"];
    EXPECT_TRUE(groupEntry.contains("children"));
    EXPECT_EQ(groupEntry.get("min").serialize(), "[9.5,-0.5,-0.5]");
}

// Per-mesh folders are named from path names with the characters that file names refuse made
// "_", so two meshes can meet in one folder and file. The later one moves to the next free folder
// instead of overwriting the earlier; one mesh listed twice still writes its one file.
TEST_F(DriverTest, PerMeshModeGivesMeshesOfEqualSafeNamesFoldersOfTheirOwn)
{
    // "ns:a" and "ns_a" share the safe name ns_a, so the second mesh moves to the folder _1_2 and
    // a warning is given. "x:y_" gives a name of its own. Selecting both a and aShape lists one
    // mesh twice but writes one file without a warning.
    const struct Row {
        const char* name;
        std::vector<std::string> transforms;  // top-level, each with a cube "<name>Shape"
        std::vector<std::string> selected;    // empty: export all
        std::vector<std::string> files;       // per-mesh documents, relative to the output folder
        bool warned;
    } rows[] = {
        {"namespace beside underscore", {"ns:a", "ns_a"}, {}, {"_ns_a_ns_aShape_1/ns_aShape.gltf", "_ns_a_ns_aShape_1_2/ns_aShape.gltf"}, true},
        {"three of one safe name", {"x:y", "x_y", "x:y_"}, {}, {"_x_y_x_yShape_1/x_yShape.gltf", "_x_y_x_yShape_1_2/x_yShape.gltf", "_x_y__x_y_Shape_1/x_y_Shape.gltf"}, true},
        {"one mesh listed twice", {"a"}, {"a", "aShape"}, {"_a_aShape_1/aShape.gltf"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The scene is reset for each row because each row builds its own transforms.
        host::resetScene();
        fs::remove_all(out);
        fs::create_directories(out);
        for (size_t i = 0; i < row.transforms.size(); ++i) {
            host::NodePtr t = host::createTransform(row.transforms[i]);
            // The cube sizes are 0.5, 1.5 and 2.5, so each document's maximum extent shows which
            // mesh it holds.
            host::createMesh(row.transforms[i] + "Shape", t, cubeGeometry(0.5 + static_cast<double>(i)));
        }
        std::vector<host::NodePtr> selection;
        for (const std::string& name : row.selected) selection.push_back(host::node(name));
        host::select(selection);
        const auto mode = row.selected.empty() ? MPxFileTranslator::kExportAccessMode
                                               : MPxFileTranslator::kExportActiveAccessMode;
        ASSERT_EQ(exportScene(kExportGltf, "scene.gltf", "output_onefile=0;output_buffer=0;", mode), MStatus::kSuccess)
            << errors;
        EXPECT_EQ(errors.find("Warning: ") != std::string::npos, row.warned) << errors;

        std::vector<std::string> documents;
        // Only the .gltf documents are compared; the index and the buffer files are left out.
        for (const std::string& f : filesBelow(out / "scene"))
            if (fs::path(f).extension() == ".gltf") documents.push_back(f);
        std::vector<std::string> expected = row.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(documents, expected);

        // Each document holds its own mesh (the cubes differ in size) and the index points at it.
        std::set<double> extents;
        for (const std::string& f : documents) {
            const ValidatorResult r = validateWithKhronos((out / "scene" / f).string());
            EXPECT_TRUE(r.ok()) << f << "\n" << r.output;
            const picojson::value doc = readJson(out / "scene" / f);
            const double position =
                doc.get("meshes").get(0).get("primitives").get(0).get("attributes").get("POSITION").get<double>();
            extents.insert(doc.get("accessors").get(static_cast<size_t>(position)).get("max").get(0).get<double>());
        }
        // As many different extents as documents means no two documents hold the same mesh.
        EXPECT_EQ(extents.size(), documents.size());
        std::set<std::string> indexed;
        const picojson::value index = readJson(out / "scene" / "scene.json");
        for (const picojson::value& entry : index.get("scenes").get<picojson::array>())
            indexed.insert(entry.get("path").to_str());
        // The index must list exactly the documents that were written.
        EXPECT_EQ(indexed, std::set<std::string>(expected.begin(), expected.end()));
    }
}

TEST_F(DriverTest, SceneIndexThatCannotBeWrittenFailsTheExportWithAMessage)
{
    addCube("a");
    fs::create_directories(out / "scene" / "scene.json");  // a folder in the index file's place
    // A folder standing where the index file goes fails the export, and the message names the
    // index path.
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf", "output_onefile=0;"), MStatus::kFailure);
    EXPECT_NE(errors.find((out / "scene" / "scene.json").string()), std::string::npos) << errors;
    // The mesh documents are written before the index is, so the mesh's document is still there.
    EXPECT_TRUE(fs::exists(out / "scene" / "_a_aShape_1" / "aShape.gltf"));
}

TEST_F(DriverTest, CancelAfterTheFirstPathFailsPacksNothingAndLeavesNoFolder)
{
    for (int i = 0; i < 10; ++i) addCube("m" + std::to_string(i));
    // Ten cubes are set up, and cancelling after the first path must stop the export before it
    // reads the rest.
    host::setProgressCancelAfter(1);
    EXPECT_EQ(exportScene(kExportGlb, "scene.glb"), MStatus::kFailure);
    EXPECT_FALSE(fs::exists(out / "scene.glb"));
    EXPECT_EQ(host::progressState().ends, 1);
    // Packing never starts, so no container appears; the progress is still ended once.
    EXPECT_EQ(commandsNamed("refresh -cv -f;"), 2);  // only the first path was read
    // The temporary working folder goes on this way out too.
    EXPECT_TRUE(filesBelow(temporary).empty());
}

TEST_F(DriverTest, BinaryKindsPackTheContainerAndRemoveTheTemporaryFolder)
{
    addCube("a");
    ASSERT_EQ(exportScene(kExportVrm, "avatar.vrm"), MStatus::kSuccess) << errors;
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"avatar.vrm"});
    EXPECT_TRUE(filesBelow(temporary).empty());
    const ValidatorResult vrm = validateWithKhronos((out / "avatar.vrm").string());
    EXPECT_TRUE(vrm.ok()) << vrm.output;

    // Whatever extension the chosen path has, the container gets the kind's own.
    ASSERT_EQ(exportScene(kExportVrm, "model.bin"), MStatus::kSuccess) << errors;
    EXPECT_TRUE(fs::exists(out / "model.vrm"));
    ASSERT_EQ(exportScene(kExportGlb, "scene.gltf"), MStatus::kSuccess) << errors;
    EXPECT_TRUE(fs::exists(out / "scene.glb"));
    EXPECT_FALSE(fs::exists(out / "scene.gltf"));
    EXPECT_TRUE(filesBelow(temporary).empty());
}

TEST_F(DriverTest, UnwritableOutputFolderFailsWithAMessageAndLeavesNoTemporaryFolder)
{
    addCube("a");
    // The exporter's writer is called directly here, and its error line is captured from standard
    // error.
    glTFExporter exporter(kExportGlb);
    MFileObject file;
    file.setRawFullName(MString((out / "missing" / "scene.glb").string().c_str()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(exporter.writer(file, "", MPxFileTranslator::kExportAccessMode), MStatus::kFailure);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find((out / "missing" / "scene.glb").string()), std::string::npos) << message;
    EXPECT_TRUE(filesBelow(temporary).empty());
    EXPECT_FALSE(fs::exists(out / "missing"));

    // Plain glTF into a folder that cannot be made: one line, and nothing anywhere else.
    const int startsBefore = host::progressState().starts;
    file.setRawFullName(MString((out / "missing" / "scene.gltf").string().c_str()));
    testing::internal::CaptureStderr();
    glTFExporter plain(kExportGltf);
    EXPECT_EQ(plain.writer(file, "", MPxFileTranslator::kExportAccessMode), MStatus::kFailure);
    const std::string plainMessage = testing::internal::GetCapturedStderr();
    // The message names the folder that plain glTF would make, out/missing/scene, rather than the
    // chosen file.
    EXPECT_NE(plainMessage.find((out / "missing" / "scene").string()), std::string::npos) << plainMessage;
    EXPECT_TRUE(filesBelow(out).empty());
    EXPECT_EQ(host::progressState().starts, startsBefore);  // failed before reading any mesh
}

// An output folder that is not there is told at once, before any mesh is read, with the folder
// named and what to do about it, whatever the kind: a folder missing, or a file in its place.
TEST_F(DriverTest, MissingOutputFolderIsToldBeforeAnyMeshIsRead)
{
    addCube("a");
    std::ofstream(out / "plain-file") << "not a folder";
    // Each row pairs a folder that is missing or that is a plain file with the system's error text
    // for that case. Exactly one line must name both the folder that must exist and the full path
    // with that text.
    struct Row {
        int kind;
        const char* folder;
        const char* file;
        const char* what;
    } rows[] = {
        {kExportGlb, "missing", "scene.glb", "No such file or directory"},
        {kExportVrm, "missing", "avatar.vrm", "No such file or directory"},
        {kExportGltf, "missing", "scene.gltf", "No such file or directory"},
        {kExportGlb, "plain-file", "scene.glb", "Not a directory"},
        {kExportGltf, "plain-file", "scene.gltf", "Not a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.folder) + "/" + row.file);
        const int startsBefore = host::progressState().starts;
        EXPECT_EQ(exportScene(row.kind, std::string(row.folder) + "/" + row.file), MStatus::kFailure);
        // An unchanged start count shows that the failure came before any mesh was read.
        EXPECT_EQ(host::progressState().starts, startsBefore);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find("the folder " + (out / row.folder).string() + " must exist"), std::string::npos) << errors;
        EXPECT_NE(errors.find((out / row.folder / row.file).string() + ": " + row.what), std::string::npos) << errors;
        EXPECT_TRUE(filesBelow(temporary).empty());
        EXPECT_FALSE(fs::exists(out / "missing"));
    }
}

// A mesh below more levels than the export takes fails it at once, with one line naming the mesh
// (not its path of thousands of names), before any mesh is read.
TEST_F(DriverTest, MeshBelowTooDeepAHierarchyFailsWithOneLineBeforeAnyWork)
{
    host::NodePtr at;
    // A chain of kMaxHierarchyDepth transforms puts the mesh at depth kMaxHierarchyDepth + 1,
    // because its shape counts as one more level.
    for (unsigned int i = 0; i < kMaxHierarchyDepth; ++i) at = host::createTransform("level" + std::to_string(i), at);
    host::createMesh("tipShape", at, cubeGeometry());
    for (int kind : {kExportGlb, kExportGltf}) {
        SCOPED_TRACE(kind);
        const int startsBefore = host::progressState().starts;
        // Both a binary kind and plain glTF must refuse the mesh, and leave out and the temporary
        // folder empty.
        EXPECT_EQ(exportScene(kind, "deep.gltf", "transform_space=1;"), MStatus::kFailure);
        EXPECT_EQ(host::progressState().starts, startsBefore);
        EXPECT_EQ(errors, "Error: Couldn't export mesh : tipShape: it lies " + std::to_string(kMaxHierarchyDepth + 1) +
                              " levels deep in the hierarchy; at most " + std::to_string(kMaxHierarchyDepth) +
                              " levels are exported.\n");
        EXPECT_TRUE(filesBelow(out).empty());
        EXPECT_TRUE(filesBelow(temporary).empty());
    }
}

TEST_F(DriverTest, NoTemporaryFolderFailsBeforeReadingAnything)
{
    // TMPDIR is pointed at a folder that does not exist, so the working folder that a .vrm export
    // needs cannot be made.
    addCube("a");
    ::setenv("TMPDIR", (root / "no-such-folder").c_str(), 1);
    // The export must fail, name the working folder in its error, and write nothing under out.
    EXPECT_EQ(exportScene(kExportVrm, "avatar.vrm"), MStatus::kFailure);
    EXPECT_NE(errors.find("working folder"), std::string::npos) << errors;
    EXPECT_TRUE(filesBelow(out).empty());
}

}  // namespace
