// Skinned scenes exported in-process to .glb and .gltf, checked by the Khronos validator and read
// back with glTF-Transform: skins with nodes that influence nothing, a skin nested in another,
// and vertices with more than four influences.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <picojson.h>

#include <host/scene.h>

#include "export_fixture.h"
#include "gltf_validator.h"

namespace {

using namespace tarnwick_test;

// A row of four vertices along x, one quad per pair.
host::MeshGeometry strip()
{
    // Points 0-3 form the bottom row at y = 0 and points 4-7 the top row at y = 1, so the strip
    // has eight vertices and three quads; each quad lists bottom-left, bottom-right, top-right,
    // top-left, so the second quad is 1, 2, 6, 5.
    host::MeshGeometry g;
    g.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}};
    g.faceCounts = {4, 4, 4};
    g.faceConnects = {0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6};
    return g;
}

// Tests built on the export fixture: each one builds a host scene, exports it with the fixture's
// exportScene, then checks the file with the Khronos validator and, where weights matter, with the
// glTF-Transform readback below.
class SkinExport : public ExportTest {
protected:
    // The glTF-Transform readback: vertex position -> weights by joint name, for one mesh.
    std::map<std::vector<double>, std::map<std::string, double>> weightsByPosition(const fs::path& file,
                                                                                   const std::string& meshName)
    {
        // Both files sit at fixed names under root, so each readback overwrites the report and
        // messages of the one before.
        const fs::path report = root / "readback.json";
        const fs::path messages = root / "readback.txt";
        // The script gets the exported file and the report path; its stderr goes to the messages
        // file for the failure text, and stdin comes from /dev/null so the script cannot wait on
        // input.
        const std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/check_scene_readback.mjs") +
                                    " " + shellQuote(file.string()) + " " + shellQuote(report.string()) + " 2> " +
                                    shellQuote(messages.string()) + " </dev/null";
        // On a non-zero exit the script's stderr is reported and an empty map comes back, so a
        // caller's size assertion fails instead of reading a stale report.
        if (std::system(command.c_str()) != 0) {
            std::ifstream in(messages);
            std::stringstream text;
            text << in.rdbuf();
            ADD_FAILURE() << file << ": " << text.str();
            return {};
        }
        // Keyed by the exact read-back position, so lookups such as {1, 0, 0} match only when the
        // stored coordinates equal those numbers exactly, and two vertices at one position
        // collapse into one entry, the later one winning.
        std::map<std::vector<double>, std::map<std::string, double>> result;
        const picojson::value readback = readJson(report);
        for (const auto& mesh : readback.get("vertices").get<picojson::array>()) {
            // Other meshes in the report are skipped by name, so a mesh name that never matches
            // yields an empty map.
            if (mesh.get("mesh").get<std::string>() != meshName) continue;
            for (const auto& primitive : mesh.get("primitives").get<picojson::array>())
                for (const auto& vertex : primitive.get("vertices").get<picojson::array>()) {
                    std::vector<double> position;
                    for (const auto& c : vertex.get("position").get<picojson::array>()) position.push_back(c.get<double>());
                    std::map<std::string, double> weights;
                    // A vertex the report gives no weights gets an empty weight map rather than
                    // being left out.
                    if (vertex.contains("weights"))
                        for (const auto& [name, w] : vertex.get("weights").get<picojson::object>()) weights[name] = w.get<double>();
                    result[position] = weights;
                }
        }
        return result;
    }

    void expectValid(const fs::path& file)
    {
        const ValidatorResult r = validateWithKhronos(file.string());
        EXPECT_TRUE(r.ok()) << file << "\n" << r.output;
    }
};

// A skin's end joint and a mesh parented under a joint influence nothing, yet they are nodes of
// the skin and need inverse bind matrices that readers accept.
TEST_F(SkinExport, SkinWithNodesThatInfluenceNothingIsValid)
{
    // hips > spine > spineEnd: spineEnd takes no weight and is scaled by 2, so its inverse bind
    // matrix comes from a scaled, non-influencing node.
    auto hips = host::createJoint("hips");
    auto spine = host::createJoint("spine", hips);
    auto end = host::createJoint("spineEnd", spine);
    host::setAttr("spine.translate", host::Double3{1, 0, 0});
    host::setAttr("spineEnd.translate", host::Double3{2, 0, 0});
    host::setAttr("spineEnd.scale", host::Double3{2, 2, 2});
    (void)end;
    auto shape = host::createMesh("stripShape", host::createTransform("strip"), strip());
    // One weight row per strip vertex, its columns in influence order {hips, spine}; {0.5, 0.5}
    // splits a vertex evenly.
    host::createSkinCluster("skinCluster1", shape, {hips, spine},
                            {{1, 0}, {0.5, 0.5}, {0, 1}, {0, 1}, {1, 0}, {0.5, 0.5}, {0, 1}, {0, 1}});
    // The cube under spine is a mesh hanging below a joint, the second kind of node that
    // influences nothing.
    addCube("hat", spine);
    // Keys are {time, value}: spine turns about Y from 0 at time 0 to 0.5 at time 1, so the export
    // also writes a joint animation.
    host::createAnimCurve("spine_ry", "spine.rotateY", {{0, 0}, {1, 0.5}});

    // Options are semicolon-separated key=value pairs, the same ones the .gltf export below gets
    // with output_buffer=0 left out.
    ASSERT_EQ(exportScene(kExportGlb, "skin.glb", "output_animations=1;output_buffer=0;"), MStatus::kSuccess) << errors;
    expectValid(out / "skin.glb");
    ASSERT_EQ(exportScene(kExportGltf, "skin.gltf", "output_animations=1;"), MStatus::kSuccess) << errors;
    // A .gltf export is written into a folder named after the file stem, hence skin/skin.gltf.
    expectValid(out / "skin" / "skin.gltf");
}

// |hips (influence) > |hips|rig (plain transform) > |hips|rig|arm (influence) roots a second skin
// inside the first; the mesh weighted to both must still name the right joints.
TEST_F(SkinExport, SkinNestedInAnotherKeepsEveryVertexOnItsJoints)
{
    auto hips = host::createJoint("hips");
    // rig is a plain transform between two influences, so arm's subtree roots a second skin inside
    // the one under hips.
    auto rig = host::createTransform("rig", hips);
    auto arm = host::createJoint("arm", rig);
    auto hand = host::createJoint("hand", arm);
    host::setAttr("rig.translate", host::Double3{1, 0, 0});
    host::setAttr("hand.translate", host::Double3{1, 0, 0});
    auto body = host::createMesh("bodyShape", host::createTransform("body"), strip());
    // Columns are {hips, arm, hand}; vertex 1's row {0.25, 0.75, 0} is expected back as hips 0.25
    // and arm 0.75, its zero entry dropped.
    host::createSkinCluster("skinCluster1", body, {hips, arm, hand},
                            {{1, 0, 0}, {0.25, 0.75, 0}, {0, 0.5, 0.5}, {0, 0, 1}, {1, 0, 0}, {0.25, 0.75, 0},
                             {0, 0.5, 0.5}, {0, 0, 1}});
    auto glove = host::createMesh("gloveShape", host::createTransform("glove"), strip());
    // Moving the glove to z = 5 keeps its read-back positions apart from the body's, as the
    // lookups at z = 5 below rely on.
    host::setAttr("glove.translateZ", 5.0);
    // The column order here is {hand, arm}, reversed from the body's, so a row {1, 0} must come
    // back on hand.
    host::createSkinCluster("skinCluster2", glove, {hand, arm},
                            {{1, 0}, {0.5, 0.5}, {0, 1}, {1, 0}, {1, 0}, {0.5, 0.5}, {0, 1}, {1, 0}});

    ASSERT_EQ(exportScene(kExportGlb, "nested.glb", "output_animations=1;output_buffer=0;"), MStatus::kSuccess) << errors;
    expectValid(out / "nested.glb");

    const auto bodyWeights = weightsByPosition(out / "nested.glb", "bodyShape");
    ASSERT_EQ(bodyWeights.size(), 8u);
    // EXPECT_EQ compares the doubles exactly; 0.25, 0.5 and 0.75 survive a float round trip
    // unchanged.
    EXPECT_EQ(bodyWeights.at({0, 0, 0}), (std::map<std::string, double>{{"hips", 1.0}}));
    EXPECT_EQ(bodyWeights.at({1, 0, 0}), (std::map<std::string, double>{{"hips", 0.25}, {"arm", 0.75}}));
    EXPECT_EQ(bodyWeights.at({2, 0, 0}), (std::map<std::string, double>{{"arm", 0.5}, {"hand", 0.5}}));
    EXPECT_EQ(bodyWeights.at({3, 0, 0}), (std::map<std::string, double>{{"hand", 1.0}}));
    const auto gloveWeights = weightsByPosition(out / "nested.glb", "gloveShape");
    EXPECT_EQ(gloveWeights.at({0, 0, 5}), (std::map<std::string, double>{{"hand", 1.0}}));
    EXPECT_EQ(gloveWeights.at({1, 0, 5}), (std::map<std::string, double>{{"arm", 0.5}, {"hand", 0.5}}));
    EXPECT_EQ(gloveWeights.at({2, 0, 5}), (std::map<std::string, double>{{"arm", 1.0}}));
}

// Two meshes with clusters of their own on one skeleton whose root joint sits under a plain
// transform: one skin for both, holding the root joint's subtree in pre-order. The end joint
// influences nothing; it reaches the tree as the parent of a prop and is a node of the skin.
TEST_F(SkinExport, MeshesOnOneSkeletonUnderAPlainTransformShareOneSkin)
{
    auto rig = host::createTransform("rig");
    host::setAttr("rig.translate", host::Double3{0, 10, 0});
    // hips sits under a plain transform at y = 10, so the skin's joints start at hips rather than
    // at a top-level node.
    auto hips = host::createJoint("hips", rig);
    auto spine = host::createJoint("spine", hips);
    auto end = host::createJoint("spineEnd", spine);
    addCube("prop", end);
    host::setAttr("spine.translate", host::Double3{1, 0, 0});
    host::setAttr("spineEnd.translate", host::Double3{1, 0, 0});
    auto body = host::createMesh("bodyShape", host::createTransform("body"), strip());
    // Columns are {spine, hips}, so vertex 0's row {0, 1} weights it fully to hips, as checked at
    // {0, 0, 0} below.
    host::createSkinCluster("skinCluster1", body, {spine, hips},
                            {{0, 1}, {0.5, 0.5}, {1, 0}, {1, 0}, {0, 1}, {0.5, 0.5}, {1, 0}, {1, 0}});
    auto shirt = host::createMesh("shirtShape", host::createTransform("shirt"), strip());
    host::setAttr("shirt.translateZ", 5.0);
    // Eight identical rows with one column each: every shirt vertex is fully on spine.
    host::createSkinCluster("skinCluster2", shirt, {spine}, std::vector<std::vector<double>>(8, {1.0}));

    ASSERT_EQ(exportScene(kExportGltf, "rig.gltf", "output_animations=1;output_buffer=0;"), MStatus::kSuccess) << errors;
    expectValid(out / "rig" / "rig.gltf");
    const picojson::value document = readJson(out / "rig" / "rig.gltf");
    const auto& nodes = document.get("nodes").get<picojson::array>();
    const auto& skins = document.get("skins").get<picojson::array>();
    ASSERT_EQ(skins.size(), 1u);
    std::vector<std::string> joints;
    // Joint indices are mapped to node names; the expected list is hips' subtree in pre-order,
    // prop included as a child of spineEnd.
    for (const auto& joint : skins[0].get("joints").get<picojson::array>())
        joints.push_back(nodes.at(static_cast<size_t>(joint.get<double>())).get("name").get<std::string>());
    EXPECT_EQ(joints, (std::vector<std::string>{"hips", "spine", "spineEnd", "prop"}));
    std::vector<std::string> skinned;
    for (const auto& node : nodes) {
        // prop is a mesh node but not skinned, so it is left out of the check that mesh nodes
        // carry a skin.
        if (!node.contains("mesh") || node.get("name").get<std::string>() == "prop") continue;
        EXPECT_TRUE(node.contains("skin")) << node.get("name").get<std::string>();
        if (node.contains("skin")) {
            EXPECT_EQ(node.get("skin").get<double>(), 0.0);
            skinned.push_back(node.get("name").get<std::string>());
        }
    }
    // Sorted so that the check does not depend on the order in which the writer lists nodes.
    std::sort(skinned.begin(), skinned.end());
    EXPECT_EQ(skinned, (std::vector<std::string>{"body", "shirt"}));

    ASSERT_EQ(exportScene(kExportGlb, "rig.glb", "output_animations=1;output_buffer=0;"), MStatus::kSuccess) << errors;
    expectValid(out / "rig.glb");
    const auto bodyWeights = weightsByPosition(out / "rig.glb", "bodyShape");
    ASSERT_EQ(bodyWeights.size(), 8u);
    EXPECT_EQ(bodyWeights.at({0, 0, 0}), (std::map<std::string, double>{{"hips", 1.0}}));
    EXPECT_EQ(bodyWeights.at({1, 0, 0}), (std::map<std::string, double>{{"hips", 0.5}, {"spine", 0.5}}));
    EXPECT_EQ(bodyWeights.at({2, 0, 0}), (std::map<std::string, double>{{"spine", 1.0}}));
    const auto shirtWeights = weightsByPosition(out / "rig.glb", "shirtShape");
    ASSERT_EQ(shirtWeights.size(), 8u);
    for (const auto& [position, weights] : shirtWeights)
        EXPECT_EQ(weights, (std::map<std::string, double>{{"spine", 1.0}})) << position[0];
}

// A vertex keeps its four largest influences, renormalised to a sum of one.
TEST_F(SkinExport, VertexWithSixInfluencesKeepsTheFourLargest)
{
    std::vector<host::NodePtr> joints;
    host::NodePtr parent;
    for (int i = 0; i < 6; ++i) {
        // parent starts empty, so j0 is made without a parent and each later joint hangs under the
        // one before: a chain j0 > j1 > ... > j5.
        parent = host::createJoint("j" + std::to_string(i), parent);
        joints.push_back(parent);
    }
    auto shape = host::createMesh("stripShape", host::createTransform("strip"), strip());
    // Every row not replaced below puts the whole weight on j0.
    std::vector<std::vector<double>> weights(8, std::vector<double>{1, 0, 0, 0, 0, 0});
    // Largest first: j1 0.3, j3 0.25, j4 0.2, then j2 and j5 both at 0.1; the four kept sum to
    // 0.85 whichever 0.1 wins, so only the three sure joints and the count are checked.
    weights[1] = {0.05, 0.3, 0.1, 0.25, 0.2, 0.1};  // the two 0.1 and the 0.05 tie or fall below
    // The kept four are j2 0.3, j1 0.2, j5 0.2 and j3 0.15, summing to 0.85; j0 at 0.1 and j4 at
    // 0.05 are dropped.
    weights[2] = {0.1, 0.2, 0.3, 0.15, 0.05, 0.2};
    host::createSkinCluster("skinCluster1", shape, joints, weights);

    ASSERT_EQ(exportScene(kExportGlb, "six.glb", "output_animations=1;output_buffer=0;"), MStatus::kSuccess) << errors;
    expectValid(out / "six.glb");
    const auto got = weightsByPosition(out / "six.glb", "stripShape");
    const auto& second = got.at({1, 0, 0});
    ASSERT_EQ(second.size(), 4u);
    // Weights are read back as floats, so these are compared within 1e-6; for example 0.3 / 0.85
    // is about 0.3529.
    EXPECT_NEAR(second.at("j1"), 0.3 / 0.85, 1e-6);
    EXPECT_NEAR(second.at("j3"), 0.25 / 0.85, 1e-6);
    EXPECT_NEAR(second.at("j4"), 0.2 / 0.85, 1e-6);
    const auto& third = got.at({2, 0, 0});
    ASSERT_EQ(third.size(), 4u);
    EXPECT_NEAR(third.at("j2"), 0.3 / 0.85, 1e-6);
    EXPECT_NEAR(third.at("j1"), 0.2 / 0.85, 1e-6);
    EXPECT_NEAR(third.at("j5"), 0.2 / 0.85, 1e-6);
    EXPECT_NEAR(third.at("j3"), 0.15 / 0.85, 1e-6);
}

}  // namespace
