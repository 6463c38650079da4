// Exports of a scene of many meshes with the meshes prepared, and their Draco streams encoded,
// side by side on several threads and on one thread: the files must be the same byte for byte,
// and so must the messages, the progress shown, the host commands run and the scene left behind,
// also when the user cancels in the middle.
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <host/scene.h>
#include <host/scene_file.h>
#include <host/services.h>

#include "export_fixture.h"
#include "gltf_validator.h"
#include "maya/translator.h"
#include "platform/work_pool.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

const fs::path kAvatar = fs::path(TARNWICK_SOURCE_DIR) / "examples" / "avatar.json";

// A wavy grid of quads x quads faces with a UV on every corner.
host::MeshGeometry grid(int quads, double size, double phase)
{
    host::MeshGeometry g;
    for (int j = 0; j <= quads; ++j) {
        for (int i = 0; i <= quads; ++i) {
            const double x = size * i / quads, z = size * j / quads;
            g.points.push_back({x, std::sin(x + phase) * std::cos(z), z});
            g.us.push_back(static_cast<float>(i) / quads);
            g.vs.push_back(static_cast<float>(j) / quads);
        }
    }
    const int row = quads + 1;
    for (int j = 0; j < quads; ++j) {
        for (int i = 0; i < quads; ++i) {
            const int a = j * row + i;
            g.faceCounts.push_back(4);
            for (int corner : {a, a + row, a + row + 1, a + 1}) g.faceConnects.push_back(corner);
        }
    }
    g.uvIds = g.faceConnects;
    return g;
}

std::vector<int> facesFrom(int first, int count)
{
    std::vector<int> faces;
    for (int f = first; f < first + count; ++f) faces.push_back(f);
    return faces;
}

// The avatar (a skinned body, a face with blend shapes, textures) and, beside it, what real scenes
// bring: meshes split over two or three materials, a second skeleton, a morph-targeted mesh, a
// texture whose file is missing, a split mesh whose part names meet a node of the scene, two
// shapes under one transform, a hidden mesh, meshes whose file names clash in the per-mesh mode and
// scores of small props around a large grid.
void buildManyMeshScene()
{
    std::string error;
    ASSERT_TRUE(host::loadSceneFile(kAvatar.string(), &error)) << error;

    const host::NodePtr red = addMaterial("red");
    const host::NodePtr blue = addMaterial("blue");
    const host::NodePtr green = addMaterial("green");
    const host::NodePtr ghost = addMaterial("ghost");
    host::createNode("file", "ghostFile");
    host::setAttr("ghostFile.fileTextureName", (fs::temp_directory_path() / "no-such-folder" / "ghost.png").string());
    host::connect("ghostFile.outColor", "ghost.color");

    const host::NodePtr field = host::createTransform("field");
    for (int k = 0; k < 12; ++k) {
        const std::string name = "tile" + std::to_string(k);
        const host::NodePtr transform = host::createTransform(name, field);
        host::setAttr(name + ".translate", host::Double3{12.0 * k, 0, 0});
        const host::NodePtr shape = host::createMesh(name + "Shape", transform, grid(6 + k, 10.0, 0.3 * k));
        const int faces = (6 + k) * (6 + k);
        if (k % 4 == 0) continue;  // the default material
        host::assignShadingGroup(shape, k % 2 ? red : blue, facesFrom(0, faces / 2));
        host::assignShadingGroup(shape, k % 3 ? green : ghost, facesFrom(faces / 2, faces - faces / 2));
    }

    // A scattering of small meshes, as a set dressed with props has, with a large grid among them:
    // many meshes are prepared together, a large one on its own.
    const host::NodePtr gravel = host::createTransform("gravel");
    for (int k = 0; k < 70; ++k) {
        const std::string name = "pebble" + std::to_string(k);
        const host::NodePtr transform = host::createTransform(name, gravel);
        host::setAttr(name + ".translate", host::Double3{2.0 * (k % 10), -5.0, 2.0 * (k / 10)});
        const host::NodePtr shape = host::createMesh(name + "Shape", transform, k % 3 ? cubeGeometry(0.5) : grid(2, 1.0, 0.1 * k));
        if (k % 5 == 1) host::assignShadingGroup(shape, red);
        if (k == 40) host::createMesh("meadowShape", host::createTransform("meadow", gravel), grid(70, 40.0, 0.7));
    }

    // A box in three materials beside a real node box_1: its parts become box_2, box_3, box_4.
    const host::NodePtr box = host::createMesh("boxShape", host::createTransform("box"), cubeGeometry(2.0));
    host::assignShadingGroup(box, red, {0, 1});
    host::assignShadingGroup(box, blue, {2, 3});
    host::assignShadingGroup(box, green, {4, 5});
    addCube("box_1");

    // A second skeleton with a skinned strip of its own.
    const host::NodePtr root = host::createJoint("tailRoot");
    const host::NodePtr tip = host::createJoint("tailTip", root);
    host::setAttr("tailTip.translate", host::Double3{0, 5, 0});
    const host::NodePtr tail = host::createMesh("tailShape", host::createTransform("tail"), grid(3, 5.0, 0.0));
    std::vector<std::vector<double>> weights;
    for (int v = 0; v < 16; ++v) weights.push_back({1.0 - v / 15.0, v / 15.0});
    host::createSkinCluster("tailSkin", tail, {root, tip}, weights);

    // A morph-targeted grid (kept plain when the others are compressed).
    const host::NodePtr blob = host::createMesh("blobShape", host::createTransform("blob"), grid(4, 4.0, 0.0));
    const host::NodePtr puffed = host::createMesh("blobPuffShape", host::createTransform("blobPuff"), grid(4, 4.0, 1.0));
    host::setAttr("blobPuff.visibility", 0.0);
    host::createBlendShape("blobShapes", blob, {{{puffed}, {}, 0.25}});
    host::assignShadingGroup(blob, green);

    // Two shapes under one transform, a hidden mesh, and two meshes of one safe file name.
    const host::NodePtr pair = host::createTransform("pair");
    host::createMesh("pairLeftShape", pair, cubeGeometry(1.0));
    host::createMesh("pairRightShape", pair, grid(2, 3.0, 0.5));
    addCube("hidden");
    host::setAttr("hidden.visibility", 0.0);
    for (const char* name : {"ns:crate", "ns_crate"}) {
        const host::NodePtr t = host::createTransform(name);
        host::createMesh(std::string(name) + "Shape", t, cubeGeometry(1.5));
    }
}

std::map<std::string, std::string> filesWithContents(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : filesBelow(folder)) {
        if (name.back() == '/') {
            files[name] = "";
            continue;
        }
        std::ifstream in(folder / name, std::ios::binary);
        files[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Everything an export shows or leaves.
struct ExportRun {
    MStatus status;
    std::string messagesAndProgress;  // the error stream, with the progress window drawn into it
    std::vector<std::string> commands;
    int cancelsReported = 0, starts = 0, ends = 0;
    std::map<std::string, std::string> files;
    std::vector<double> envelopes;  // of every blend shape, after the export
};

class SideBySideExportTest : public ExportTest {
protected:
    void TearDown() override
    {
        ovo::platform::setWorkerThreadCount(0);
        host::setProgressDisplay(nullptr);
        ExportTest::TearDown();
    }

    ExportRun exportWith(int threads, int kind, const std::string& file, const std::string& options, int cancelAfter = -1)
    {
        ovo::platform::setWorkerThreadCount(threads);
        fs::remove_all(out);
        fs::create_directories(out);
        host::clearRecordedCommands();
        host::setProgressCancelAfter(cancelAfter);
        host::setProgressDisplay(&std::cerr);
        const host::ProgressState before = host::progressState();
        ExportRun run;
        run.status = exportScene(kind, file, options);
        host::setProgressDisplay(nullptr);
        host::setProgressCancelAfter(-1);
        run.messagesAndProgress = errors;
        for (const host::RecordedCommand& c : host::recordedCommands()) run.commands.push_back(c.text);
        const host::ProgressState after = host::progressState();
        run.cancelsReported = after.cancelsReported - before.cancelsReported;
        run.starts = after.starts - before.starts;
        run.ends = after.ends - before.ends;
        run.files = filesWithContents(out);
        for (const char* shapes : {"FaceBlendShape", "blobShapes"})
            run.envelopes.push_back(std::get<double>(host::getAttr(std::string(shapes) + ".envelope")));
        return run;
    }

    void expectSameRun(const ExportRun& one, const ExportRun& many)
    {
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.messagesAndProgress, one.messagesAndProgress);
        EXPECT_EQ(many.commands, one.commands);
        EXPECT_EQ(many.cancelsReported, one.cancelsReported);
        EXPECT_EQ(many.starts, one.starts);
        EXPECT_EQ(many.ends, one.ends);
        EXPECT_EQ(many.envelopes, one.envelopes);
        ASSERT_EQ(filesBelow(out), [&] {
            std::vector<std::string> names;
            for (const auto& entry : one.files) names.push_back(entry.first);
            return names;
        }());
        for (const auto& [name, bytes] : one.files) {
            const auto other = many.files.find(name);
            ASSERT_NE(other, many.files.end()) << name;
            EXPECT_TRUE(other->second == bytes) << name << " differs";
        }
    }
};

struct KindRow {
    const char* name;
    int kind;
    const char* file;
    const char* options;
    const char* document;  // what the validator reads, relative to the output folder
};

const KindRow kKinds[] = {
    {"glb plain", kExportGlb, "scene.glb", "output_buffer=0;", "scene.glb"},
    {"glb draco", kExportGlb, "scene.glb", "output_buffer=1;", "scene.glb"},
    {"gltf draco", kExportGltf, "scene.gltf", "output_buffer=1;", "scene/scene.gltf"},
    {"gltf per mesh", kExportGltf, "scene.gltf", "output_onefile=0;output_buffer=0;", "scene/_box_boxShape_1/boxShape.gltf"},
    {"vrm", kExportVrm, "scene.vrm", "", "scene.vrm"},
};

TEST_F(SideBySideExportTest, ManyMeshesGiveTheSameFilesAndMessagesOnAnyNumberOfThreads)
{
    buildManyMeshScene();
    for (const KindRow& row : kKinds) {
        SCOPED_TRACE(row.name);
        const ExportRun one = exportWith(1, row.kind, row.file, row.options);
        ASSERT_EQ(one.status, MStatus::kSuccess) << one.messagesAndProgress;
        // The scene's own faults are reported, each once, in the loop's order.
        EXPECT_NE(one.messagesAndProgress.find("Warning: Texture file not found: "), std::string::npos);
        if (std::string(row.options).find("output_onefile=0") != std::string::npos) {
            EXPECT_NE(one.messagesAndProgress.find(" holds another mesh of the same file name."), std::string::npos);
        }
        EXPECT_NE(one.messagesAndProgress.find("|field|tile11|tile11Shape"), std::string::npos);

        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const ExportRun many = exportWith(threads, row.kind, row.file, row.options);
            expectSameRun(one, many);
        }
        const ValidatorResult r = validateWithKhronos((out / row.document).string());
        EXPECT_TRUE(r.ok()) << r.output;
    }
}

// What the document holds shows that the scene really is one of many meshes and parts, among
// them the split box renumbered past box_1, the skinned and the morph-targeted meshes.
TEST_F(SideBySideExportTest, TheManyMeshSceneReachesTheDocumentWhole)
{
    buildManyMeshScene();
    const ExportRun run = exportWith(4, kExportGltf, "scene.gltf", "output_buffer=1;");
    ASSERT_EQ(run.status, MStatus::kSuccess) << run.messagesAndProgress;
    const picojson::value document = readJson(out / "scene" / "scene.gltf");
    std::set<std::string> names;
    for (const picojson::value& node : document.get("nodes").get<picojson::array>())
        if (node.contains("name")) names.insert(node.get("name").get<std::string>());
    for (const char* name : {"box_1", "box_2", "box_3", "box_4", "tail", "blob", "pairLeftShape", "pairRightShape",
                             "tile0", "tile5_1", "tile5_2", "Body_1", "Face", "pebble0", "pebble69", "meadow"})
        EXPECT_EQ(names.count(name), 1u) << name;
    EXPECT_EQ(names.count("hidden"), 0u);
    EXPECT_GE(document.get("meshes").get<picojson::array>().size(), 30u);
    EXPECT_EQ(document.get("skins").get<picojson::array>().size(), 2u);
}

// A cancel is noticed at the start of a mesh: the export stops there, as with one thread, whatever
// was read ahead, and the blend shapes read ahead of their turn are left as they were.
TEST_F(SideBySideExportTest, ACancelStopsAtTheSameMeshAsOnOneThread)
{
    buildManyMeshScene();
    const std::vector<double> envelopesBefore = {std::get<double>(host::getAttr("FaceBlendShape.envelope")),
                                                 std::get<double>(host::getAttr("blobShapes.envelope"))};
    for (const KindRow& row : {kKinds[1], kKinds[3]}) {
        for (int cancelAfter : {0, 1, 4, 13, 20}) {
            SCOPED_TRACE(std::string(row.name) + ", cancel after " + std::to_string(cancelAfter) + " meshes");
            const ExportRun one = exportWith(1, row.kind, row.file, row.options, cancelAfter);
            EXPECT_EQ(one.status, MStatus::kFailure);
            EXPECT_EQ(one.cancelsReported, 1);
            EXPECT_EQ(one.envelopes, envelopesBefore);
            const ExportRun many = exportWith(6, row.kind, row.file, row.options, cancelAfter);
            expectSameRun(one, many);
        }
    }
}

}  // namespace
