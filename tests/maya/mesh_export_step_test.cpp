/*
 * Tests exportMeshPath, which takes one mesh shape and appends export nodes to a list. It stores
 * each shading group's material once in a cache keyed by an integer and registers every texture
 * file in a table of output paths. The fixture keeps the table, cache and node list across calls,
 * so exporting several shapes in one test shows what they share: one default material under key 0,
 * one record per group, and numbered names when texture file stems collide. Options set by name
 * choose one-file or per-mesh output, transform space, normals, hidden nodes and texture
 * conversion. Each test gets a fresh host and its own temporary folder.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include <host/scene.h>
#include <maya/MDagPath.h>
#include <maya/MObjectHandle.h>
#include <maya/MSelectionList.h>

#include "gltf_validator.h"
#include "maya/material_cache.h"
#include "maya/mesh_export_step.h"
#include "maya/texture_file_table.h"
#include "mesh_test_scene.h"
#include "model/material.h"
#include "model/mesh.h"
#include "model/node.h"
#include "test_folder.h"
#include "row_names.h"

namespace fs = std::filesystem;

namespace {

using mesh_test::dagPath;
using mesh_test::CapturedStderr;
using mesh_test::setOption;

using NodeList = std::vector<std::shared_ptr<ovo::Node>>;

class MeshExportStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are reset first, and then the two options most tests rely on are set;
        // subclasses and single tests change them afterwards.
        mesh_test::resetHostAndSettings();
        setOption("output_onefile", 1);
        setOption("transform_space", 1);
        // The folder name joins the process id and the current test, so parallel runs and
        // parameterised instances never share a folder.
        root_ = fs::temp_directory_path() /
                ("tarnwick_mesh_step_" + std::to_string(::getpid()) + "_" + tarnwick_test::currentTestFileName());
        // Leftovers of an earlier run are removed before the work folder is made.
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        workingFolder_ = (root_ / "work").string();
    }
    void TearDown() override
    {
        mesh_test::resetHostAndSettings();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    MStatus exportShape(const std::string& shape)
    {
        // The table, cache and node list are passed by reference and live in the fixture, so each
        // call adds to the same three.
        return exportMeshPath(table_, cache_, nodes_, MString(workingFolder_.c_str()), dagPath(shape));
    }

    // A file with a few bytes under the test's folder; returns its path.
    std::string makeFile(const std::string& relative)
    {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // Writes a few bytes so that the file exists on disk, which the texture lookups and the
        // UDIM tile scan check.
        std::ofstream(path) << "image";
        return path.string();
    }

    host::NodePtr makeMesh(const std::string& transform, const host::MeshGeometry& geometry,
                           const host::NodePtr& parent = nullptr)
    {
        // The shape is named after its transform plus Shape, which is the name exportShape is
        // later given.
        return host::createMesh(transform + "Shape", host::createTransform(transform, parent), geometry);
    }

    // A lambert shading group whose colour comes from a file texture of the given name.
    host::NodePtr makeTexturedGroup(const std::string& group, const std::string& fileName)
    {
        auto sg = host::createNode("shadingEngine", group);
        host::createNode("lambert", group + "_shader");
        host::connect(group + "_shader.outColor", group + ".surfaceShader");
        host::createNode("file", group + "_file");
        host::setAttr(group + "_file.fileTextureName", fileName);
        // The file drives the lambert's colour, so the group's material gets a BaseColor texture.
        host::connect(group + "_file.outColor", group + "_shader.color");
        return sg;
    }

    host::NodePtr makeGroup(const std::string& group)
    {
        // An untextured lambert group; its material name is the shader name, which is the group
        // name plus _shader.
        auto sg = host::createNode("shadingEngine", group);
        host::createNode("lambert", group + "_shader");
        host::connect(group + "_shader.outColor", group + ".surfaceShader");
        return sg;
    }

    fs::path root_;
    std::string workingFolder_;
    // table_, cache_ and nodes_ receive what exportMeshPath produces and accumulate across calls
    // within one test.
    TextureFileTable table_;
    MaterialCache cache_;
    NodeList nodes_;
};

// Compares each component within 1e-5 and tags any failure with the given label.
void expectVec3(const glm::vec3& actual, const glm::vec3& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST_F(MeshExportStep, PreparedMeshHoldsTrianglesWithTheReadValues)
{
    makeMesh("pPlane1", mesh_test::quadAndTriangle());
    ASSERT_EQ(exportShape("pPlane1Shape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 1u);
    const auto& mesh = nodes_[0]->getMesh();
    ASSERT_TRUE(mesh);
    // The quad is split into two triangles and the triangle is kept, giving three faces of three
    // corners each.
    EXPECT_EQ(mesh->faceVertexCounts, (std::vector<uint8_t>{3, 3, 3}));
    // Position, normal and texcoord indices are equal, so each vertex has one value of each, and
    // positions and texcoords line up one to one.
    EXPECT_EQ(mesh->positionIndices, mesh->normalIndices);
    EXPECT_EQ(mesh->positionIndices, mesh->texcoordIndices);
    ASSERT_EQ(mesh->positions.size(), mesh->texcoords.size());
    // Every vertex keeps its position's UV (u, 1 - v) and has a normal of length 0.95 along z.
    const std::vector<std::pair<glm::vec3, glm::vec2>> expected = {
        {{0, 0, 0}, {0, 1}}, {{1, 0, 0}, {1, 1}}, {{1, 1, 0}, {1, 0}}, {{0, 1, 0}, {0, 0}}, {{2, 0, 0}, {0.25f, 0.25f}}};
    // Vertices are matched to the expected positions by distance rather than by order.
    for (size_t v = 0; v < mesh->positions.size(); ++v) {
        bool found = false;
        for (const auto& [p, uv] : expected) {
            if (glm::length(mesh->positions[v] - p) < 1e-5f) {
                found = true;
                EXPECT_NEAR(mesh->texcoords[v].x, uv.x, 1e-6f) << v;
                EXPECT_NEAR(mesh->texcoords[v].y, uv.y, 1e-6f) << v;
            }
        }
        EXPECT_TRUE(found) << "unexpected position " << v;
        EXPECT_NEAR(std::fabs(mesh->normals[v].z), 0.95f, 1e-5f) << v;
    }
    EXPECT_EQ(mesh->faceMaterialIds, (std::vector<int>{0, 0, 0}));
}

TEST_F(MeshExportStep, MeshesWithoutShadingGroupShareTheDefaultMaterial)
{
    makeMesh("a", mesh_test::unitCube());
    makeMesh("b", mesh_test::unitCube());
    ASSERT_EQ(exportShape("aShape"), MStatus::kSuccess);
    ASSERT_EQ(exportShape("bShape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 2u);
    // Neither shape has a group, so the cache holds one entry under key 0, whose ID integer is
    // also 0, and both nodes point at that same material.
    ASSERT_EQ(cache_.size(), 1u);
    ASSERT_EQ(cache_.count(0), 1u);
    EXPECT_EQ(cache_[0]->getInteger("ID"), 0);
    for (const auto& node : nodes_) {
        ASSERT_EQ(node->getMaterials().size(), 1u);
        EXPECT_EQ(node->getMaterials()[0], cache_[0]);
        // A unit cube gives 12 triangles, all on material slot 0.
        EXPECT_EQ(node->getMesh()->faceMaterialIds, std::vector<int>(12, 0));
    }
}

TEST_F(MeshExportStep, UnassignedFacesTakeTheDefaultMaterialAfterTheGroups)
{
    auto shape = makeMesh("pCube1", mesh_test::unitCube());
    auto red = makeGroup("redSG");
    auto blue = makeGroup("blueSG");
    // Faces 4 and 5 are left out of both assignments.
    host::assignShadingGroup(shape, red, {0, 1});
    host::assignShadingGroup(shape, blue, {2, 3});

    ASSERT_EQ(exportShape("pCube1Shape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 3u);
    ASSERT_EQ(cache_.size(), 3u);
    // Parts in slot order: the two groups, then the default material for the two unassigned faces.
    EXPECT_EQ(nodes_[0]->getMaterials().at(0)->getName(), "redSG_shader");
    EXPECT_EQ(nodes_[1]->getMaterials().at(0)->getName(), "blueSG_shader");
    EXPECT_EQ(nodes_[2]->getMaterials().at(0), cache_.at(0));
    for (const auto& part : nodes_) {
        // Each part holds two cube faces, so four triangles, and uses only its own material in
        // slot 0.
        EXPECT_EQ(part->getMesh()->faceVertexCounts.size(), 4u) << part->getName();
        EXPECT_EQ(part->getMesh()->faceMaterialIds, std::vector<int>(4, 0));
    }
    // Parts are named after the transform with a 1-based index, and a top-level part's path is the
    // root followed by that name.
    EXPECT_EQ(nodes_[0]->getName(), "pCube1_1");
    EXPECT_EQ(nodes_[2]->getPath(), "|pCube1_3");
    // The default-material part holds the two faces at x = +-0.5 (faces 4 and 5), and only their corners.
    EXPECT_EQ(nodes_[2]->getMesh()->positions.size(), 8u);
    for (const auto& p : nodes_[2]->getMesh()->positions) EXPECT_FLOAT_EQ(std::fabs(p.x), 0.5f);
    // The first part holds faces 0 and 1, at z = -0.5 and z = 0.5.
    for (const auto& p : nodes_[0]->getMesh()->positions) EXPECT_FLOAT_EQ(std::fabs(p.z), 0.5f);
}

// A group that later assignments took every face from is no longer the mesh's: it is not
// written as a material of the mesh, and the mesh is not split for it.
TEST_F(MeshExportStep, GroupEmptiedByALaterAssignmentIsNotTheMeshs)
{
    struct Assignment {
        const char* group;
        std::vector<int> faces;  // empty: every face
    };
    struct Row {
        const char* what;
        std::vector<Assignment> assignments;
        std::vector<std::string> materials;  // of the nodes, in order
        std::vector<std::string> names;
    } rows[] = {
        {"green only", {{"greenSG", {}}}, {"greenSG_shader"}, {"box"}},
        {"red, then wholly green", {{"redSG", {}}, {"greenSG", {}}}, {"greenSG_shader"}, {"box"}},
        {"red on two faces, then wholly green", {{"redSG", {0, 1}}, {"greenSG", {}}}, {"greenSG_shader"}, {"box"}},
        {"red, then green face by face", {{"redSG", {}}, {"greenSG", {0, 1, 2}}, {"greenSG", {3, 4, 5}}},
         {"greenSG_shader"}, {"box"}},
        {"red, green, then red again", {{"redSG", {}}, {"greenSG", {}}, {"redSG", {}}}, {"redSG_shader"}, {"box"}},
        {"red, then green on two faces", {{"redSG", {}}, {"greenSG", {0, 1}}},
         {"redSG_shader", "greenSG_shader"}, {"box_1", "box_2"}},
    };
    // SetUp runs once for the whole test, so each row resets the host, the two options and all
    // fixture state by hand before building its scene.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mesh_test::resetHostAndSettings();
        setOption("output_onefile", 1);
        setOption("transform_space", 1);
        nodes_.clear();
        cache_.clear();
        table_ = TextureFileTable();
        auto shape = makeMesh("box", mesh_test::unitCube());
        std::map<std::string, host::NodePtr> groups;
        for (const char* name : {"redSG", "greenSG"}) groups[name] = makeGroup(name);
        // Assignments apply in row order, and a later one takes faces from the earlier group.
        for (const Assignment& a : row.assignments) host::assignShadingGroup(shape, groups[a.group], a.faces);

        ASSERT_EQ(exportShape("boxShape"), MStatus::kSuccess);
        std::vector<std::string> materials, names;
        for (const auto& node : nodes_) {
            names.push_back(node->getName());
            for (const auto& material : node->getMaterials()) materials.push_back(material->getName());
        }
        // A single remaining group keeps the plain name box, while two groups split the mesh into
        // box_1 and box_2.
        EXPECT_EQ(materials, row.materials);
        EXPECT_EQ(names, row.names);
    }
}

TEST_F(MeshExportStep, SharedGroupIsReadOnceAndItsTexturesRegisteredOnce)
{
    const std::string wood = makeFile("maps/wood.png");
    auto group = makeTexturedGroup("woodSG", wood);
    host::assignShadingGroup(makeMesh("a", mesh_test::unitCube()), group);
    host::assignShadingGroup(makeMesh("b", mesh_test::unitCube()), group);

    ASSERT_EQ(exportShape("aShape"), MStatus::kSuccess);
    ASSERT_EQ(exportShape("bShape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 2u);
    EXPECT_EQ(nodes_[0]->getMaterials()[0], nodes_[1]->getMaterials()[0]);
    ASSERT_EQ(cache_.size(), 1u);
    // The single entry's key is the group's object hash code, and the material records that key as
    // its ID.
    const auto& [key, material] = *cache_.begin();
    EXPECT_EQ(material->getInteger("ID"), key);
    EXPECT_EQ(key, static_cast<int>(MObjectHandle(MObject(group)).objectHashCode()));
    EXPECT_EQ(table_.outputPaths.size(), 1u);
    // The table maps the source path to an output path in the working folder, and the material's
    // uri is relative to it, starting with ./ in one-file mode.
    EXPECT_EQ(table_.outputPaths.at(wood), workingFolder_ + "/wood.png");
    EXPECT_EQ(material->getTexture("BaseColor")->uri, "./wood.png");
}

// One row per option mix, giving the uris expected for the three files in export order.
struct CollisionCase {
    int oneFile;
    int convert;
    std::vector<std::string> uris;
};

class TextureNameCollisions : public MeshExportStep, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(TextureNameCollisions, NumberTheLaterFilesOfAStem)
{
    setOption("output_onefile", GetParam().oneFile);
    setOption("convert_texture_format", GetParam().convert);
    // Two files share the stem wood in different folders, and a third has the same stem with
    // another extension.
    const std::vector<std::string> files = {makeFile("c/wood.png"), makeFile("d/wood.png"), makeFile("e/wood.jpg")};
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = "m" + std::to_string(i);
        host::assignShadingGroup(makeMesh(name, mesh_test::unitCube()), makeTexturedGroup(name + "SG", files[i]));
        ASSERT_EQ(exportShape(name + "Shape"), MStatus::kSuccess);
    }
    ASSERT_EQ(cache_.size(), 3u);
    std::multiset<std::string> uris;
    for (const auto& entry : cache_) uris.insert(entry.second->getTexture("BaseColor")->uri);
    // Compared as a multiset, since the cache is keyed by hash and its order need not follow the
    // export order.
    EXPECT_EQ(uris, std::multiset<std::string>(GetParam().uris.begin(), GetParam().uris.end()));
    ASSERT_EQ(table_.outputPaths.size(), 3u);
    const std::string prefix = GetParam().oneFile ? "./" : "../";
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(table_.outputPaths.at(files[i]), workingFolder_ + "/" + GetParam().uris[i].substr(prefix.size()));
}

// The numbering counts the stem whatever its extension, so wood.jpg becomes wood_3. Per-mesh
// output uses ../, and conversion turns every output into .jpg.
INSTANTIATE_TEST_SUITE_P(Modes, TextureNameCollisions, ::testing::Values(
    CollisionCase{1, 0, {"./wood.png", "./wood_2.png", "./wood_3.jpg"}},
    CollisionCase{0, 0, {"../wood.png", "../wood_2.png", "../wood_3.jpg"}},
    CollisionCase{1, 1, {"./wood.jpg", "./wood_2.jpg", "./wood_3.jpg"}}),
    [](const auto& info) { return tarnwick_test::placedRowName(info.index, "one file " + std::to_string(info.param.oneFile) + " convert " + std::to_string(info.param.convert)); });

TEST_F(MeshExportStep, PreloadNamesFollowTheOutputExtension)
{
    setOption("make_preload_texture", 1);
    const std::string png = makeFile("maps/wood.png");
    const std::string tga = makeFile("maps/rock.tga");
    host::assignShadingGroup(makeMesh("a", mesh_test::unitCube()), makeTexturedGroup("aSG", png));
    host::assignShadingGroup(makeMesh("b", mesh_test::unitCube()), makeTexturedGroup("bSG", tga));
    ASSERT_EQ(exportShape("aShape"), MStatus::kSuccess);
    ASSERT_EQ(exportShape("bShape"), MStatus::kSuccess);
    // The preload name adds _s0 to the stem; the png keeps its extension, while the tga is
    // expected as jpg.
    EXPECT_EQ(nodes_[0]->getMaterials()[0]->getTexture("BaseColor")->preloadUri, "./wood_s0.png");
    EXPECT_EQ(nodes_[1]->getMaterials()[0]->getTexture("BaseColor")->preloadUri, "./rock_s0.jpg");
}

class UdimTiles : public MeshExportStep {
protected:
    // A lambert group whose colour is a UDIM file texture with the given pattern.
    std::shared_ptr<ovo::Texture> exportTiled(const std::string& name, const std::string& pattern,
                                              const std::string& firstTile)
    {
        auto group = makeTexturedGroup(name + "SG", firstTile);
        // Mode 3 turns on UDIM tiling, and the pattern is what the tiles are looked up from.
        host::setAttr(name + "SG_file.uvTilingMode", 3.0);
        host::setAttr(name + "SG_file.computedFileTextureNamePattern", pattern);
        host::assignShadingGroup(makeMesh(name, mesh_test::unitCube()), group);
        EXPECT_EQ(exportShape(name + "Shape"), MStatus::kSuccess);
        // Returns the BaseColor texture of the node just appended, which is the last in the list.
        return nodes_.back()->getMaterials()[0]->getTexture("BaseColor");
    }
};

TEST_F(UdimTiles, TilesFoundOnDiskAreListedAndRegisteredUnderThePattern)
{
    const std::string t1 = makeFile("t/skin.1001.png");
    const std::string t2 = makeFile("t/skin.1002.png");
    makeFile("t/skin.1100.png");  // beyond the last tile looked for
    // The pattern points into the test folder, so only the tile files written there can be found.
    const auto texture = exportTiled("body", (root_ / "t/skin.<UDIM>.png").string(), t1);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(texture->isUdim);
    // Only tiles present on disk are listed, in ascending order, and each tile is registered under
    // its own output path rather than under the pattern.
    EXPECT_EQ(texture->udimTiles, (std::vector<int>{1001, 1002}));
    // The pattern and the first tile's uri are both rewritten relative to the output folder.
    EXPECT_EQ(texture->udimPattern, "./skin.<UDIM>.png");
    EXPECT_EQ(texture->uri, "./skin.1001.png");
    EXPECT_EQ(table_.outputPaths.size(), 2u);
    EXPECT_EQ(table_.outputPaths.at(t1), workingFolder_ + "/skin.1001.png");
    EXPECT_EQ(table_.outputPaths.at(t2), workingFolder_ + "/skin.1002.png");
}

TEST_F(UdimTiles, ConvertedFormatChangesThePatternAndTheTiles)
{
    setOption("convert_texture_format", 1);
    const std::string t1 = makeFile("t/skin.1001.png");
    const auto texture = exportTiled("body", (root_ / "t/skin.<UDIM>.png").string(), t1);
    // Conversion changes the extension both of the pattern and of each tile's output path.
    EXPECT_EQ(texture->udimPattern, "./skin.<UDIM>.jpg");
    EXPECT_EQ(table_.outputPaths.at(t1), workingFolder_ + "/skin.1001.jpg");
}

TEST_F(UdimTiles, PatternWithoutTokenMatchesItsOneFileForEveryTile)
{
    const std::string file = makeFile("t/skin.png");
    // Every tile number from 1001 to 1099 resolves to the one file, so 99 tiles are listed but the
    // table holds a single entry.
    const auto texture = exportTiled("body", file, file);
    ASSERT_EQ(texture->udimTiles.size(), 99u);
    EXPECT_EQ(texture->udimTiles.front(), 1001);
    EXPECT_EQ(texture->udimTiles.back(), 1099);
    EXPECT_EQ(table_.outputPaths.size(), 1u);
}

// Two tile sets with the same file names in different folders: the second set is renamed as a
// whole, so its tiles still match its own pattern and never the first set's.
TEST_F(UdimTiles, CollidingTileSetIsRenamedAsAWhole)
{
    const std::string a1 = makeFile("a/skin.1001.png");
    makeFile("a/skin.1002.png");
    const std::string b1 = makeFile("b/skin.1001.png");
    const std::string b2 = makeFile("b/skin.1002.png");
    exportTiled("first", (root_ / "a/skin.<UDIM>.png").string(), a1);
    const auto second = exportTiled("second", (root_ / "b/skin.<UDIM>.png").string(), b1);
    // The suffix goes after the token, so each tile becomes skin.1001_2.png and still matches the
    // renamed pattern.
    EXPECT_EQ(second->udimPattern, "./skin.<UDIM>_2.png");
    EXPECT_EQ(table_.outputPaths.at(b1), workingFolder_ + "/skin.1001_2.png");
    EXPECT_EQ(table_.outputPaths.at(b2), workingFolder_ + "/skin.1002_2.png");
    EXPECT_EQ(second->uri, "./skin.1001_2.png");
    // Two outputs come from the first set and two from the second.
    EXPECT_EQ(table_.outputPaths.size(), 4u);
}

// A tile first met as a plain texture under a numbered name keeps that one output file.
TEST_F(UdimTiles, TileRegisteredEarlierUnderANumberedNameKeepsIt)
{
    const std::string plainFirst = makeFile("other/skin.1001.png");
    host::assignShadingGroup(makeMesh("plain0", mesh_test::unitCube()), makeTexturedGroup("plain0SG", plainFirst));
    ASSERT_EQ(exportShape("plain0Shape"), MStatus::kSuccess);
    const std::string t1 = makeFile("t/skin.1001.png");
    host::assignShadingGroup(makeMesh("plain1", mesh_test::unitCube()), makeTexturedGroup("plain1SG", t1));
    ASSERT_EQ(exportShape("plain1Shape"), MStatus::kSuccess);
    // The plain file from the other folder claimed skin.1001.png first, so t1 was given the
    // numbered name.
    ASSERT_EQ(table_.outputPaths.at(t1), workingFolder_ + "/skin.1001_2.png");

    const auto texture = exportTiled("body", (root_ / "t/skin.<UDIM>.png").string(), t1);
    EXPECT_EQ(texture->udimTiles, (std::vector<int>{1001}));
    // The UDIM export reuses t1's existing entry instead of registering it again. No skin.1002
    // exists, so only tile 1001 is listed.
    EXPECT_EQ(table_.outputPaths.at(t1), workingFolder_ + "/skin.1001_2.png");
    EXPECT_EQ(texture->uri, "./skin.1001_2.png");
    EXPECT_EQ(table_.outputPaths.size(), 2u);
}

TEST_F(UdimTiles, SameTileSetInTwoGroupsKeepsItsNames)
{
    const std::string t1 = makeFile("t/skin.1001.png");
    const std::string pattern = (root_ / "t/skin.<UDIM>.png").string();
    const auto first = exportTiled("first", pattern, t1);
    const auto second = exportTiled("second", pattern, t1);
    EXPECT_EQ(first->udimPattern, "./skin.<UDIM>.png");
    EXPECT_EQ(second->udimPattern, "./skin.<UDIM>.png");
    // The second export with the same pattern and tile registers nothing new.
    EXPECT_EQ(table_.outputPaths.size(), 1u);
}

TEST_F(MeshExportStep, MissingTextureFileIsReportedAndStillNamed)
{
    const std::string missing = (root_ / "maps/gone.png").string();
    host::assignShadingGroup(makeMesh("a", mesh_test::unitCube()), makeTexturedGroup("aSG", missing));
    CapturedStderr err;
    ASSERT_EQ(exportShape("aShape"), MStatus::kSuccess);
    // A missing file only produces a warning: the export still succeeds, and the file keeps its
    // name and its table entry.
    EXPECT_EQ(err.text(), "Warning: Texture file not found: " + missing + "\n");
    EXPECT_EQ(nodes_.size(), 1u);
    EXPECT_EQ(nodes_[0]->getMaterials()[0]->getTexture("BaseColor")->uri, "./gone.png");
    EXPECT_EQ(table_.outputPaths.at(missing), workingFolder_ + "/gone.png");
}

TEST_F(MeshExportStep, FileNodeWithoutFileNameGivesNoTexture)
{
    host::assignShadingGroup(makeMesh("a", mesh_test::unitCube()), makeTexturedGroup("aSG", ""));
    CapturedStderr err;
    ASSERT_EQ(exportShape("aShape"), MStatus::kSuccess);
    // An empty file name produces a warning naming the shader and leaves both the material's
    // textures and the table empty.
    EXPECT_EQ(err.text(), "Warning: File texture without a file name in material aSG_shader.\n");
    EXPECT_TRUE(nodes_.at(0)->getMaterials().at(0)->textures.empty());
    EXPECT_TRUE(table_.outputPaths.empty());
}

struct HiddenCase {
    int outputInvisible;
    size_t nodes;
};

class HiddenAncestor : public MeshExportStep, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenAncestor, DropsTheMeshUnlessHiddenNodesAreWanted)
{
    setOption("output_invisible_nodes", GetParam().outputInvisible);
    auto group = host::createTransform("group1");
    makeMesh("pCube1", mesh_test::unitCube(), group);
    // The mesh itself is visible, but its parent transform is hidden.
    host::setAttr("group1.visibility", 0.0);
    EXPECT_EQ(exportShape("pCube1Shape"), MStatus::kSuccess);
    EXPECT_EQ(nodes_.size(), GetParam().nodes);
    // A dropped mesh caches no material either, so both counts follow the option.
    EXPECT_EQ(cache_.size(), GetParam().nodes);
}

INSTANTIATE_TEST_SUITE_P(Settings, HiddenAncestor, ::testing::Values(HiddenCase{0, 0}, HiddenCase{1, 1}),
    [](const auto& info) { return "output_invisible_" + std::to_string(info.param.outputInvisible); });

class PartBounds : public MeshExportStep, public ::testing::WithParamInterface<int> {};

TEST_P(PartBounds, AreInSceneSpaceInBothTransformSpaces)
{
    setOption("transform_space", GetParam());
    auto shape = makeMesh("pCube1", mesh_test::unitCube());
    host::setAttr("pCube1.translate", host::Double3{10, 0, 0});
    host::assignShadingGroup(shape, makeGroup("aSG"), {0, 1, 2});
    host::assignShadingGroup(shape, makeGroup("bSG"), {3, 4, 5});
    ASSERT_EQ(exportShape("pCube1Shape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 2u);
    for (const auto& part : nodes_) {
        ASSERT_TRUE(part->getBound());
        // Each part holds three faces that touch both extremes of every axis.
        expectVec3(part->getBound()->getMin(), {9.5f, -0.5f, -0.5f}, part->getName());
        expectVec3(part->getBound()->getMax(), {10.5f, 0.5f, 0.5f}, part->getName());
    }
}

INSTANTIATE_TEST_SUITE_P(Spaces, PartBounds, ::testing::Values(0, 1),
    [](const auto& info) { return "transform_space_" + std::to_string(info.param); });

TEST_F(MeshExportStep, PartsOfANestedMeshTakeItsPlaceInTheChain)
{
    auto group = host::createTransform("group1");
    auto shape = makeMesh("pCube1", mesh_test::unitCube(), group);
    host::assignShadingGroup(shape, makeGroup("aSG"), {0, 1, 2});
    host::assignShadingGroup(shape, makeGroup("bSG"), {3, 4, 5});
    ASSERT_EQ(exportShape("pCube1Shape"), MStatus::kSuccess);
    // Only the top of the ancestor chain is appended, and the parts hang below group1 as its
    // children.
    ASSERT_EQ(nodes_.size(), 1u);
    EXPECT_EQ(nodes_[0]->getPath(), "|group1");
    ASSERT_EQ(nodes_[0]->getChildren().size(), 2u);
    EXPECT_EQ(nodes_[0]->getChildren()[0]->getPath(), "|group1|pCube1_1");
    EXPECT_EQ(nodes_[0]->getChildren()[1]->getPath(), "|group1|pCube1_2");
    // A part's source path is the mesh transform's path without the part suffix.
    EXPECT_EQ(nodes_[0]->getChildren()[1]->getSourcePath(), "|group1|pCube1");
}

TEST_F(MeshExportStep, RecalculatedNormalsReplaceTheReadOnes)
{
    auto geometry = mesh_test::quadAndTriangle();
    // One normal along y is shared by all seven face-vertices, four of the quad and three of the
    // triangle.
    geometry.normals = {{0, 1, 0}};
    geometry.normalIds = std::vector<int>(7, 0);
    makeMesh("pPlane1", geometry);
    setOption("recalc_normals", 1);
    ASSERT_EQ(exportShape("pPlane1Shape"), MStatus::kSuccess);
    // Recalculated normals face along z and are expected at length 0.95, like the read ones.
    for (const auto& n : nodes_.at(0)->getMesh()->normals) expectVec3(n, {0, 0, 0.95f}, "recomputed normal");

    // nodes_ is cleared because exporting the same shape again appends to it; the cache and table
    // are kept.
    nodes_.clear();
    setOption("recalc_normals", 0);
    ASSERT_EQ(exportShape("pPlane1Shape"), MStatus::kSuccess);
    for (const auto& n : nodes_.at(0)->getMesh()->normals) expectVec3(n, {0, 0.95f, 0}, "read normal");
}

TEST_F(MeshExportStep, FaceOfManyCornersKeepsItsShadingGroupOnEveryPiece)
{
    const int n = 300;
    // disc(n) gives one face of n corners, and the points and counts added here give a second
    // face, a triangle.
    host::MeshGeometry g = mesh_test::disc(n);
    g.points.push_back({3, 0, 0});
    g.points.push_back({3, 1, 0});
    // The triangle uses vertex 0 and the two points appended at indices n and n + 1.
    g.faceConnects.insert(g.faceConnects.end(), {0, n, n + 1});
    g.faceCounts = {n, 3};
    auto shape = makeMesh("disc", g);
    host::assignShadingGroup(shape, makeGroup("triangleSG"), {1});
    host::assignShadingGroup(shape, makeGroup("discSG"), {0});

    ASSERT_EQ(exportShape("discShape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 2u);
    std::map<std::string, size_t> faces;
    // Parts are keyed by material name, so the check does not depend on their order.
    for (const auto& part : nodes_) faces[part->getMaterials()[0]->getName()] = part->getMesh()->faceVertexCounts.size();
    // The 300-corner face becomes n - 2 = 298 triangles, all in the disc group's part.
    EXPECT_EQ(faces["discSG_shader"], static_cast<size_t>(n - 2));
    EXPECT_EQ(faces["triangleSG_shader"], 1u);
}

TEST_F(MeshExportStep, MeshWithoutFacesAddsNoPart)
{
    host::MeshGeometry empty;
    makeMesh("top", empty);
    auto group = host::createTransform("group1");
    makeMesh("nested", empty, group);
    ASSERT_EQ(exportShape("topShape"), MStatus::kSuccess);
    // A top-level mesh without faces adds nothing to the list.
    EXPECT_TRUE(nodes_.empty());
    ASSERT_EQ(exportShape("nestedShape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 1u);
    // A nested mesh without faces still adds its ancestor chain, with no child for the mesh.
    EXPECT_EQ(nodes_[0]->getPath(), "|group1");
    EXPECT_TRUE(nodes_[0]->getChildren().empty());
}

class PerMeshFiles : public MeshExportStep {
protected:
    void SetUp() override
    {
        MeshExportStep::SetUp();
        // One-file output is turned off, so each part is written as its own file.
        setOption("output_onefile", 0);
        setOption("output_buffer", 0);
    }
};

TEST_F(PerMeshFiles, EachPartIsWrittenInItsOwnFolderAndPassesTheValidator)
{
    auto shape = makeMesh("pCube1", mesh_test::unitCube());
    host::assignShadingGroup(shape, makeGroup("aSG"), {0, 1, 2});
    host::assignShadingGroup(shape, makeGroup("bSG"), {3, 4, 5});
    ASSERT_EQ(exportShape("pCube1Shape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 2u);
    for (int k = 1; k <= 2; ++k) {
        // Each part's folder joins the transform name, the shape name and the 1-based part index.
        const std::string folder = "_pCube1_pCube1Shape_" + std::to_string(k);
        EXPECT_EQ(nodes_[k - 1]->getPath(), folder + "/pCube1Shape.gltf");
        // After writing, the node holds the file's relative path and no mesh.
        EXPECT_FALSE(nodes_[k - 1]->getMesh());
        const fs::path file = fs::path(workingFolder_) / folder / "pCube1Shape.gltf";
        ASSERT_TRUE(fs::exists(file)) << file;
        // Each written file is checked with the Khronos glTF validator.
        const auto result = tarnwick_test::validateWithKhronos(file.string());
        EXPECT_TRUE(result.ok()) << result.output;
    }
}

TEST_F(PerMeshFiles, LongPathsGiveHashedFolderNames)
{
    setOption("transform_space", 0);
    auto characters = host::createTransform("characters");
    auto hero = host::createTransform("heroCharacter", characters);
    host::createMesh("bodyShape", host::createTransform("body", hero), mesh_test::unitCube());
    ASSERT_EQ(exportShape("bodyShape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 1u);
    // The three-level path gives a folder named from a hash instead of the joined names.
    EXPECT_EQ(nodes_[0]->getPath(), "xOwICDswsUYPodFS_1/bodyShape.gltf");
    EXPECT_TRUE(fs::exists(fs::path(workingFolder_) / "xOwICDswsUYPodFS_1" / "bodyShape.gltf"));
}

TEST_F(PerMeshFiles, NestedMeshIsNotWrittenHere)
{
    auto group = host::createTransform("group1");
    makeMesh("pCube1", mesh_test::unitCube(), group);
    ASSERT_EQ(exportShape("pCube1Shape"), MStatus::kSuccess);
    ASSERT_EQ(nodes_.size(), 1u);
    // A nested mesh writes nothing to the working folder, and its child node keeps the mesh.
    EXPECT_TRUE(fs::is_empty(workingFolder_));
    EXPECT_TRUE(nodes_[0]->getChildren().at(0)->getMesh());
}

TEST_F(PerMeshFiles, UnwritableFolderFailsAndKeepsWhatWasDone)
{
    makeMesh("pCube1", mesh_test::unitCube());
    // The working folder points two levels below a folder that was never created.
    workingFolder_ = (root_ / "missing" / "deeper").string();
    CapturedStderr err;
    EXPECT_EQ(exportShape("pCube1Shape"), MStatus::kFailure);
    EXPECT_TRUE(nodes_.empty());
    // The export fails without adding a node, but the default material it read stays in the cache.
    EXPECT_EQ(cache_.size(), 1u);
}

}  // namespace
