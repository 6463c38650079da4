// Every way out of an export, for every kind: a failure says so, the temporary working folder of
// the binary kinds is gone, and a plain glTF output folder that the export made but never wrote
// into is gone too.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "export_fixture.h"
#include "mesh_test_scene.h"

namespace {

using namespace tarnwick_test;

class ExportWaysOut : public ExportTest {
protected:
    // A cube whose lambert takes its colour from a 300 x 200 PNG (larger than the preview limit).
    void addTexturedCube(const std::string& name, const fs::path& texture)
    {
        addMaterial("wood");
        host::createNode("file", "woodFile");
        writeTestPng(texture, 300, 200, 3);
        host::setAttr("woodFile.fileTextureName", texture.string());
        host::connect("woodFile.outColor", "wood.color");
        addCube(name);
        host::assignShadingGroup(host::node(name + "Shape"), host::node("woodSG"));
    }
};

TEST_F(ExportWaysOut, FailuresLeaveNoFolderBehind)
{
    const struct Way {
        const char* what;
        std::function<void()> scene;
        std::string options;
        const char* message;  // empty: any
    } ways[] = {
        {"empty scene", [] {}, "", "Error: Nothing to export: no visible mesh in the scene or the selection.\n"},
        {"every mesh hidden",
         [] {
             addCube("a");
             host::setAttr("a.visibility", 0.0);
         },
         "", "Error: Nothing to export: no visible mesh in the scene or the selection.\n"},
        {"cancel after the first mesh",
         [] {
             addCube("a");
             addCube("b");
             host::setProgressCancelAfter(1);
         },
         "", ""},
        {"cancel in the per-mesh mode",
         [] {
             addCube("a");
             addCube("b");
             host::setProgressCancelAfter(1);
         },
         "output_onefile=0;", ""},
        {"document that cannot be written",
         [] {
             addCube("a");
             host::setAttr("a.translateX", 1e300);  // no float holds it
         },
         "", ""},
        // The texture is copied before the document is written: the copy goes with the folder.
        {"document that cannot be written after its texture was copied",
         [this] {
             addTexturedCube("a", root / "maps" / "wood.png");
             host::setAttr("a.translateX", 1e300);
         },
         "make_preload_texture=1;", ""},
    };
    for (const Way& way : ways) {
        for (int kind : {kExportGltf, kExportGlb, kExportVrm}) {
            SCOPED_TRACE(std::string(way.what) + ", kind " + std::to_string(kind));
            host::resetServices();
            host::resetScene();
            fs::remove_all(out);
            fs::create_directories(out);
            way.scene();
            EXPECT_EQ(exportScene(kind, kind == kExportGltf ? "scene.gltf" : "scene.glb", way.options),
                      MStatus::kFailure);
            if (*way.message) {
                EXPECT_EQ(errors, way.message);
            }
            EXPECT_TRUE(filesBelow(out).empty());
            EXPECT_TRUE(filesBelow(temporary).empty());
        }
    }
}

// A failed export into an output folder that is already there adds only the texture copies
// (each whole) to it; what was there stays as it was.
TEST_F(ExportWaysOut, FailedExportIntoAnExistingFolderAddsOnlyTextureCopies)
{
    fs::create_directories(out / "scene");
    std::ofstream(out / "scene" / "notes.txt") << "mine";
    addTexturedCube("a", root / "maps" / "wood.png");
    host::setAttr("a.translateX", 1e300);
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf", "convert_texture_format=0;"), MStatus::kFailure);
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"scene/", "scene/notes.txt", "scene/wood.png"}));
    std::ifstream notes(out / "scene" / "notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "mine");
}

// A failure after a document was written keeps the folder the export made: the meshes that could
// be written stay, with the scene index that lists them.
TEST_F(ExportWaysOut, APartThatFailsKeepsTheOtherPartsInTheNewFolder)
{
    addCube("good");
    addCube("vast");
    host::setAttr("vast.translateX", 1e300);  // its world-space positions hold no float
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf", "output_onefile=0;transform_space=0;"), MStatus::kFailure);
    EXPECT_NE(errors.find("Error: Couldn't export mesh : |vast|vastShape"), std::string::npos) << errors;
    const std::vector<std::string> files = filesBelow(out);
    EXPECT_NE(std::find(files.begin(), files.end(), "scene/scene.json"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "scene/_good_goodShape_1/goodShape.gltf"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), "scene/_vast_vastShape_1/vastShape.gltf"), files.end());
}

// A re-export into an output folder that is already there keeps the folder when it fails.
TEST_F(ExportWaysOut, FailedReexportKeepsTheExistingOutputFolder)
{
    fs::create_directories(out / "scene");
    std::ofstream(out / "scene" / "notes.txt") << "mine";
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf"), MStatus::kFailure);
    EXPECT_EQ(filesBelow(out), (std::vector<std::string>{"scene/", "scene/notes.txt"}));

    fs::remove(out / "scene" / "notes.txt");
    EXPECT_EQ(exportScene(kExportGltf, "scene.gltf"), MStatus::kFailure);
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{"scene/"});
}

}  // namespace
