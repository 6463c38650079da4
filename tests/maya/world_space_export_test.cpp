// Meshes exported in world space (transform_space 0, and any value but 1, which the runner
// reads as 0): every mesh of the scene is written, also those below groups and below other
// meshes, each placed once where the scene has it. Every file goes through the Khronos validator.
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/glm.hpp>

#include <host/scene.h>
#include <host/scene_file.h>

#include "export_fixture.h"
#include "gltf_read_back.h"
#include "gltf_validator.h"

namespace {

using namespace tarnwick_test;

struct Box {
    glm::vec3 min{1e30f}, max{-1e30f};
};

Box boxOf(const std::vector<glm::vec3>& points)
{
    Box box;
    for (const glm::vec3& p : points) {
        box.min = glm::min(box.min, p);
        box.max = glm::max(box.max, p);
    }
    return box;
}

void expectNear(const glm::vec3& got, const glm::vec3& expected, const std::string& what)
{
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(got[axis], expected[axis], 1e-3f) << what << " axis " << axis;
}

// The bounds of every mesh node of a written file, by node name.
std::map<std::string, Box> meshBoxes(const GlbReadBack& file)
{
    std::map<std::string, Box> boxes;
    for (size_t node : file.meshNodes()) boxes[file.name(node)] = boxOf(file.scenePositions(node));
    return boxes;
}

struct SpaceRow {
    const char* name;
    int kind;  // 0 .gltf, 1 .glb
    int transformSpace;
};

void PrintTo(const SpaceRow& row, std::ostream* out) { *out << row.name; }

class WorldSpace : public ExportTest, public ::testing::WithParamInterface<SpaceRow> {
protected:
    bool readBack(const std::string& file, GlbReadBack& written)
    {
        const fs::path path = GetParam().kind == 1 ? out / (file + ".glb") : out / file / (file + ".gltf");
        const ValidatorResult validation = validateWithKhronos(path.string());
        EXPECT_TRUE(validation.ok()) << validation.output;
        return GetParam().kind == 1 ? written.load(path) : written.loadGltf(path);
    }
    std::string fileName(const std::string& stem) const { return stem + (GetParam().kind == 1 ? ".glb" : ".gltf"); }
    std::string options() const
    {
        return "output_buffer=0;transform_space=" + std::to_string(GetParam().transformSpace) + ";";
    }
};

// A quad in a group moved by 100, a cube beside the group, and a cube of two materials holding
// another cube below its own transform.
TEST_P(WorldSpace, EveryMeshIsWrittenOnceWhereTheSceneHasIt)
{
    host::NodePtr group = host::createTransform("prop");
    host::setAttr("prop.translate", host::Double3{100, 0, 0});
    host::NodePtr quad = host::createTransform("quad", group);
    host::MeshGeometry g;
    g.points = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    g.faceCounts = {4};
    g.faceConnects = {0, 1, 2, 3};
    host::createMesh("quadShape", quad, g);
    addCube("floor");
    host::setAttr("floor.translate", host::Double3{0, -20, 0});
    host::NodePtr crate = addCube("crate", group);
    host::setAttr("crate.translate", host::Double3{0, 0, 50});
    host::assignShadingGroup(host::node("crateShape"), addMaterial("wood"), {0, 1, 2});
    host::assignShadingGroup(host::node("crateShape"), addMaterial("metal"), {3, 4, 5});
    addCube("lid", crate);
    host::setAttr("lid.translate", host::Double3{0, 5, 0});

    ASSERT_EQ(exportScene(GetParam().kind, fileName("world"), options()), MStatus::kSuccess) << errors;
    GlbReadBack written;
    ASSERT_TRUE(readBack("world", written));
    const std::map<std::string, Box> boxes = meshBoxes(written);
    std::vector<std::string> names;
    for (const auto& entry : boxes) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"crate_1", "crate_2", "floor", "lid", "quad"}));
    ASSERT_EQ(boxes.count("quad"), 1u);
    expectNear(boxes.at("quad").min, {100, 0, 0}, "quad min");
    expectNear(boxes.at("quad").max, {110, 0, 10}, "quad max");
    expectNear(boxes.at("floor").min, {-0.5f, -20.5f, -0.5f}, "floor min");
    expectNear(boxes.at("lid").min, {99.5f, 4.5f, 49.5f}, "lid min");
    expectNear(boxes.at("lid").max, {100.5f, 5.5f, 50.5f}, "lid max");
    for (const char* part : {"crate_1", "crate_2"}) {
        expectNear(boxes.at(part).min, {99.5f, -0.5f, 49.5f}, std::string(part) + " min");
        expectNear(boxes.at(part).max, {100.5f, 0.5f, 50.5f}, std::string(part) + " max");
    }
}

// The example prop, a group of meshes nested below each other, lands where the export with local
// transforms puts it, mesh by mesh.
TEST_P(WorldSpace, TheExamplePropMatchesItsLocalExport)
{
    std::string loadError;
    ASSERT_TRUE(host::loadSceneFile(std::string(TARNWICK_SOURCE_DIR) + "/examples/prop.json", &loadError)) << loadError;
    ASSERT_EQ(exportScene(GetParam().kind, fileName("local"), "output_buffer=0;transform_space=1;"), MStatus::kSuccess)
        << errors;
    ASSERT_EQ(exportScene(GetParam().kind, fileName("world"), options()), MStatus::kSuccess) << errors;
    GlbReadBack local, world;
    ASSERT_TRUE(readBack("local", local));
    ASSERT_TRUE(readBack("world", world));
    const std::map<std::string, Box> localBoxes = meshBoxes(local);
    const std::map<std::string, Box> worldBoxes = meshBoxes(world);
    ASSERT_EQ(worldBoxes.size(), localBoxes.size());
    for (const auto& [name, box] : localBoxes) {
        ASSERT_EQ(worldBoxes.count(name), 1u) << name;
        expectNear(worldBoxes.at(name).min, box.min, name + " min");
        expectNear(worldBoxes.at(name).max, box.max, name + " max");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorldSpace,
                         ::testing::Values(SpaceRow{"GlbSpace0", 1, 0}, SpaceRow{"GltfSpace0", 0, 0},
                                           SpaceRow{"GlbSpace2", 1, 2}, SpaceRow{"GltfSpace2", 0, 2}),
                         [](const ::testing::TestParamInfo<SpaceRow>& info) { return std::string(info.param.name); });

}  // namespace
