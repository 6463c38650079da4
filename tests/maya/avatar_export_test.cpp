// The example avatar exported as a user would: to .vrm through the runner and the module it
// loads, and to .glb with animation through an exporter of that kind. Each file must pass the
// Khronos validator and read back, through three.js (with three-vrm) and glTF-Transform, with
// the scene's skeleton, skin weights, blend shapes and keyed animation.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <picojson.h>

#include <host/scene.h>
#include <host/scene_file.h>

#include "e2e_support.h"
#include "gltf_validator.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;

namespace {

// The same file is parsed as JSON in SetUp and loaded as the host scene, so expectations can be
// read from either.
const fs::path kAvatar = fs::path(TARNWICK_SOURCE_DIR) / "examples" / "avatar.json";

// Returns the array under key, or a shared empty array when the key is missing or holds no array,
// so that loops over optional keys run zero times.
const picojson::array& arrayOf(const picojson::value& v, const std::string& key)
{
    static const picojson::array none;
    return v.contains(key) && v.get(key).is<picojson::array>() ? v.get(key).get<picojson::array>() : none;
}

// at() throws when the JSON array has fewer than three elements.
glm::vec3 vec3Of(const picojson::value& v)
{
    const auto& a = v.get<picojson::array>();
    return glm::vec3(static_cast<float>(a.at(0).get<double>()), static_cast<float>(a.at(1).get<double>()),
                     static_cast<float>(a.at(2).get<double>()));
}

glm::vec3 vec3Of(const host::Double3& p)
{
    return glm::vec3(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

// The rotation part of a host matrix (row vectors) as a column-vector rotation.
glm::mat3 rotationOf(const host::Matrix& m)
{
    // Element i*4+j goes to column i, row j of the glm matrix. The host's fourth row and column
    // are dropped, translation with them.
    glm::mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = static_cast<float>(m[static_cast<size_t>(i * 4 + j)]);
    return r;
}

// What the scene says a mesh must look like once read back: positions in scene space, the skin
// weights each vertex must carry (the four largest, renormalised) and its displacement per morph target.
struct ExpectedMesh {
    // Indexed by scene vertex. When weights is not empty, it has one map per vertex in the same
    // order, from influence name to weight.
    std::vector<glm::vec3> positions;
    std::vector<std::map<std::string, float>> weights;         // empty for an unskinned mesh
    // displacements[t][v] is the offset of vertex v in target t from the base.
    std::vector<std::vector<glm::vec3>> displacements;          // per target, per vertex
};

// Drops zero weights and sorts the rest by descending weight. The sort is stable, so equal weights
// keep their influence order. It then keeps four and divides them by their sum. Example: A 0.4, B
// 0.3, C 0.1, D 0.1, E 0.1 keeps A to D and scales them by 1/0.9 to 0.444, 0.333, 0.111, 0.111.
// All-zero input gives an empty map, since the dividing loop then never runs.
std::map<std::string, float> fourLargestRenormalised(const std::vector<std::pair<std::string, double>>& weights)
{
    std::vector<std::pair<std::string, double>> sorted;
    for (const auto& w : weights)
        if (w.second != 0.0) sorted.push_back(w);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > 4) sorted.resize(4);
    double sum = 0.0;
    for (const auto& w : sorted) sum += w.second;
    std::map<std::string, float> result;
    for (const auto& w : sorted) result[w.first] = static_cast<float>(w.second / sum);
    return result;
}

// The mesh as a .vrm holds it: turned half about Y, as VRM 0.x avatars face -Z.
ExpectedMesh turnedHalfAboutY(ExpectedMesh mesh)
{
    auto turn = [](glm::vec3& v) { v = glm::vec3(-v.x, v.y, -v.z); };
    for (glm::vec3& p : mesh.positions) turn(p);
    for (auto& target : mesh.displacements)
        for (glm::vec3& d : target) turn(d);
    return mesh;
}

class AvatarExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The directory is named after the process id and the test, so concurrent runs and
        // separate tests never share files. Anything left from an earlier run is removed first.
        root = fs::temp_directory_path() / ("tarnwick-avatar-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        out = root / "out";
        temporary = root / "tmp";
        fs::create_directories(out);
        fs::create_directories(temporary);
        // sceneJson is read from the same file the host loads next, so the expectation helpers and
        // the host see one scene.
        sceneJson = readJson(kAvatar);
        std::string error;
        ASSERT_TRUE(host::loadSceneFile(kAvatar.string(), &error)) << error;
    }
    void TearDown() override
    {
        // After a failure the directory stays behind, so its files can be inspected.
        if (!HasFailure()) fs::remove_all(root);
        // Resets the host, so the next test's SetUp loads into an empty scene.
        host::resetScene();
    }

    CommandResult run(std::vector<std::string> words)
    {
        // Prefixes env TMPDIR=..., so the child command's temporary files land under this test's
        // directory and are removed with it.
        words.insert(words.begin(), {"env", "TMPDIR=" + temporary.string()});
        return runCommand(words);
    }

    // A node script's JSON report, written to a file so that the loaders' messages stay apart.
    picojson::value runReader(const std::string& script, const fs::path& file, bool reportAsArgument)
    {
        // Report and message file names are built from the input file and the script, so each run
        // of a reader on a file gets its own pair.
        const fs::path report = root / (file.filename().string() + "." + script + ".json");
        const fs::path messages = root / (file.filename().string() + "." + script + ".txt");
        std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/" + script) + " " +
                              shellQuote(file.string());
        // Some scripts take the report path as an argument; for the others, the printed report is
        // redirected into the file.
        command += reportAsArgument ? " " + shellQuote(report.string()) : " > " + shellQuote(report.string());
        // Standard error goes to the messages file and standard input comes from /dev/null, so a
        // script that reads input does not wait on the terminal.
        command += " 2> " + shellQuote(messages.string()) + " </dev/null";
        // A nonzero status is reported together with the script's messages, and the report is read
        // either way.
        const int status = std::system(command.c_str());
        std::ifstream in(messages);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(status, 0) << script << " " << file << ":\n" << text.str();
        return readJson(report);
    }

    ExpectedMesh expectedBody()
    {
        ExpectedMesh mesh;
        // Positions are BodyShapeOrig's points carried into scene space by Body's world matrix.
        const host::NodePtr original = host::node("BodyShapeOrig");
        const host::Matrix world = host::currentScene().worldMatrix(*host::node("Body"));
        for (const auto& p : host::currentScene().meshOutput(original)->points)
            mesh.positions.push_back(vec3Of(host::transformPoint(p, world)));
        // Only the scene file's first skin cluster is used, and column j of each weights row
        // belongs to influence j.
        const picojson::value& cluster = arrayOf(sceneJson, "skinClusters").at(0);
        std::vector<std::string> influences;
        for (const auto& name : arrayOf(cluster, "influences")) influences.push_back(name.get<std::string>());
        for (const auto& row : arrayOf(cluster, "weights")) {
            std::vector<std::pair<std::string, double>> weights;
            const auto& values = row.get<picojson::array>();
            for (size_t j = 0; j < values.size(); ++j) weights.emplace_back(influences.at(j), values[j].get<double>());
            // Rows come one per vertex, in vertex order, each reduced to the four weights a vertex
            // is expected to carry.
            mesh.weights.push_back(fourLargestRenormalised(weights));
        }
        // No displacements, so the body must read back with no morph targets.
        return mesh;
    }

    ExpectedMesh expectedFace()
    {
        ExpectedMesh mesh;
        const auto& base = host::currentScene().meshOutput(host::node("FaceShapeOrig"))->points;
        // Face positions are taken as the points stand, with no world matrix applied.
        for (const auto& p : base) mesh.positions.push_back(vec3Of(p));
        // One morph target per shape, in-betweens included, ordered by target and then by shape.
        // Each displacement is the shape's point minus the base point with the same index.
        for (const auto& target : arrayOf(arrayOf(sceneJson, "blendShapes").at(0), "targets")) {
            for (const auto& shape : arrayOf(target, "shapes")) {
                const auto& points = host::currentScene().meshOutput(host::node(shape.get<std::string>()))->points;
                std::vector<glm::vec3> displacement;
                // points.at throws when a target shape has fewer points than the base.
                for (size_t v = 0; v < base.size(); ++v) displacement.push_back(vec3Of(points.at(v)) - vec3Of(base[v]));
                mesh.displacements.push_back(displacement);
            }
        }
        // weights stays empty, so the face is expected unskinned.
        return mesh;
    }

    // Every vertex read back is a vertex of the scene's mesh, with its weights and displacements,
    // and every scene vertex is read back at least once.
    void expectRoundTrip(const picojson::value& readback, const std::string& meshName, const ExpectedMesh& expected)
    {
        // seen collects the distinct scene vertices matched, so a vertex repeated across
        // primitives counts once.
        std::set<size_t> seen;
        size_t primitives = 0;
        for (const auto& mesh : arrayOf(readback, "vertices")) {
            // Entries for other meshes are skipped, and one mesh name may have several primitives.
            if (mesh.get("mesh").get<std::string>() != meshName) continue;
            // A mesh with expected weights must read back skinned, and one without them must not.
            EXPECT_EQ(mesh.get("skinned").get<bool>(), !expected.weights.empty()) << meshName;
            for (const auto& primitive : arrayOf(mesh, "primitives")) {
                ++primitives;
                for (const auto& vertex : arrayOf(primitive, "vertices")) {
                    const glm::vec3 position = vec3Of(vertex.get("position"));
                    // Brute-force nearest scene vertex. A match within 1e-3 is taken as that
                    // vertex, and its weights and displacements then apply.
                    size_t best = 0;
                    float bestDistance = INFINITY;
                    for (size_t v = 0; v < expected.positions.size(); ++v) {
                        const float d = glm::length(expected.positions[v] - position);
                        if (d < bestDistance) bestDistance = d, best = v;
                    }
                    // A failed ASSERT here stops this helper, not the test that called it.
                    ASSERT_LT(bestDistance, 1e-3f) << meshName << ": no scene vertex at that position";
                    seen.insert(best);
                    if (!expected.weights.empty()) {
                        std::map<std::string, float> got;
                        for (const auto& [name, w] : vertex.get("weights").get<picojson::object>())
                            got[name] = static_cast<float>(w.get<double>());
                        // The counts are compared first, so an extra joint in the file fails even
                        // when every expected joint is present.
                        ASSERT_EQ(got.size(), expected.weights[best].size()) << meshName << " vertex " << best;
                        for (const auto& [name, w] : expected.weights[best]) {
                            ASSERT_TRUE(got.count(name)) << meshName << " vertex " << best << " lacks " << name;
                            EXPECT_NEAR(got[name], w, 1e-6f) << meshName << " vertex " << best << " " << name;
                        }
                    }
                    const auto& displacements = arrayOf(vertex, "displacements");
                    // Every vertex must carry one displacement per expected target, which means
                    // none for the body.
                    ASSERT_EQ(displacements.size(), expected.displacements.size()) << meshName;
                    for (size_t t = 0; t < displacements.size(); ++t) {
                        const glm::vec3 d = vec3Of(displacements[t]);
                        EXPECT_LT(glm::length(d - expected.displacements[t][best]), 1e-4f)
                            << meshName << " target " << t << " vertex " << best;
                    }
                }
            }
        }
        // At least one primitive is required, so a missing mesh fails instead of passing with
        // nothing checked.
        EXPECT_GT(primitives, 0u) << meshName;
        // Equal counts mean every scene vertex was matched at least once.
        EXPECT_EQ(seen.size(), expected.positions.size()) << meshName << ": scene vertices missing from the file";
    }

    // out and tmp both live under root, and root is removed after a successful test.
    fs::path root, out, temporary;
    picojson::value sceneJson;
};

TEST_F(AvatarExport, VrmOpensAsAHumanoidWithBoundSkinsAndMorphTargets)
{
    const fs::path vrm = out / "avatar.vrm";
    // The tarnwick binary gets the scene file and the .vrm path.
    const CommandResult exported = run({binaryPath("tarnwick"), kAvatar.string(), vrm.string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const ValidatorResult validation = validateWithKhronos(vrm.string());
    EXPECT_TRUE(validation.ok()) << validation.output;

    // This script prints its report, and the output is redirected into the report file.
    const picojson::value humanoid = runReader("vrm_humanoid.mjs", vrm, false);
    ASSERT_TRUE(humanoid.contains("humanBones")) << humanoid.serialize();
    const auto& bones = humanoid.get("humanBones").get<picojson::object>();
    // The avatar's joints are named after the bones they play (hips: "Hips"), so each bone must
    // land on the node of that name, not merely on some node.
    picojson::value container;
    std::uint32_t binLength = 0;
    // The file's own JSON gives the node names that the bone indices point into.
    ASSERT_TRUE(readContainer(vrm, container, binLength));
    const auto& nodes = arrayOf(container, "nodes");
    for (const char* bone : {"hips", "spine", "chest", "neck", "head", "leftUpperLeg", "leftLowerLeg", "leftFoot",
                             "rightUpperLeg", "rightLowerLeg", "rightFoot", "leftUpperArm", "leftLowerArm", "leftHand",
                             "rightUpperArm", "rightLowerArm", "rightHand"}) {
        ASSERT_TRUE(bones.count(bone)) << bone;
        // Bone indices arrive as JSON numbers, hence double, and are range-checked before they
        // index the nodes.
        const double index = bones.at(bone).get<double>();
        ASSERT_GE(index, 0.0) << bone;
        ASSERT_LT(index, static_cast<double>(nodes.size())) << bone;
        std::string jointName(bone);
        // Capitalises the first letter: "leftUpperLeg" becomes "LeftUpperLeg".
        jointName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(jointName[0])));
        EXPECT_EQ(nodes[static_cast<size_t>(index)].get("name").get<std::string>(), jointName) << bone;
    }

    // This script takes the report path as an argument.
    const picojson::value readback = runReader("check_scene_readback.mjs", vrm, true);
    const picojson::value& three = readback.get("three");
    EXPECT_TRUE(three.get("vrm").get<bool>());
    const auto& skinned = arrayOf(three, "skinnedMeshes");
    ASSERT_FALSE(skinned.empty());
    // Every influence of the scene's skin cluster must be among the bones of each skinned mesh.
    std::set<std::string> influences;
    for (const auto& name : arrayOf(arrayOf(sceneJson, "skinClusters").at(0), "influences"))
        influences.insert(name.get<std::string>());
    for (const auto& mesh : skinned) {
        EXPECT_TRUE(mesh.get("bound").get<bool>()) << mesh.serialize();
        std::set<std::string> boneNames;
        for (const auto& bone : arrayOf(mesh, "bones")) boneNames.insert(bone.get<std::string>());
        for (const auto& influence : influences) EXPECT_TRUE(boneNames.count(influence)) << influence;
    }
    const auto& morphs = arrayOf(three, "morphMeshes");
    // The face is the only morph mesh, and its target names come in file order, with the
    // in-betweens as targets of their own.
    ASSERT_EQ(morphs.size(), 1u);
    std::vector<std::string> targetNames;
    for (const auto& name : arrayOf(morphs[0], "targets")) targetNames.push_back(name.get<std::string>());
    EXPECT_EQ(targetNames, (std::vector<std::string>{"Face_Smile", "Face_Blink", "Face_A_half", "Face_A"}));

    // The .vrm holds the meshes turned half about Y, so the expectations are turned the same way.
    expectRoundTrip(readback, "BodyShape", turnedHalfAboutY(expectedBody()));
    expectRoundTrip(readback, "FaceShape", turnedHalfAboutY(expectedFace()));
}

// The avatar is built facing +Z, glTF's front; VRM 0.x avatars face -Z, and applications turn them
// half about Y to show them (three-vrm's VRMUtils.rotateVRM0). So the .vrm holds every bone turned
// half about Y from where the host has it (the left hand on -X), and once turned to be shown the
// avatar faces the viewer, its left hand on +X.
TEST_F(AvatarExport, VrmFacesMinusZAndTheViewerOnceShown)
{
    const fs::path vrm = out / "avatar.vrm";
    const CommandResult exported = run({binaryPath("tarnwick"), kAvatar.string(), vrm.string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const picojson::value humanoid = runReader("vrm_humanoid.mjs", vrm, false);
    ASSERT_TRUE(humanoid.contains("bonePositions")) << humanoid.serialize();
    const picojson::value& inFile = humanoid.get("bonePositions");
    const picojson::value& shown = humanoid.get("shownBonePositions");

    // A joint's world position: the origin carried through its world matrix.
    auto hostPlace = [](const std::string& joint) {
        return vec3Of(host::transformPoint({0, 0, 0}, host::currentScene().worldMatrix(*host::node(joint))));
    };
    // The scene itself faces +Z: its left hand lies on +X, its right hand on -X.
    ASSERT_GT(hostPlace("LeftHand").x, 0.0f);
    ASSERT_LT(hostPlace("RightHand").x, 0.0f);

    // Pairs humanoid bone names with the host joints that play them.
    const struct {
        const char* bone;
        const char* joint;
    } bones[] = {{"hips", "Hips"}, {"head", "Head"}, {"leftHand", "LeftHand"}, {"rightHand", "RightHand"},
                 {"leftUpperArm", "LeftUpperArm"}, {"leftFoot", "LeftFoot"}, {"rightFoot", "RightFoot"}};
    for (const auto& b : bones) {
        SCOPED_TRACE(b.bone);
        ASSERT_TRUE(inFile.contains(b.bone) && shown.contains(b.bone)) << humanoid.serialize();
        const glm::vec3 host = hostPlace(b.joint);
        const glm::vec3 file = vec3Of(inFile.get(b.bone));
        // In the file, each bone sits at the host place turned half about Y, (x, y, z) becoming
        // (-x, y, -z), within 1e-3.
        EXPECT_LT(glm::length(file - glm::vec3(-host.x, host.y, -host.z)), 1e-3f)
            << "in the file at (" << file.x << ", " << file.y << ", " << file.z << ")";
        const glm::vec3 seen = vec3Of(shown.get(b.bone));
        // Once shown, the half turn is undone and the bone is back at its host place.
        EXPECT_LT(glm::length(seen - host), 1e-3f) << "shown at (" << seen.x << ", " << seen.y << ", " << seen.z << ")";
    }
    // The left hand lies on -X in the file and on +X once shown.
    EXPECT_LT(vec3Of(inFile.get("leftHand")).x, 0.0f);
    EXPECT_GT(vec3Of(shown.get("leftHand")).x, 0.0f);
}

TEST_F(AvatarExport, GlbWithAnimationCarriesTheKeysAndTheGeometry)
{
    const fs::path glb = out / "avatar.glb";
    // The export-kind binary is asked for glb output, with animations on and output_buffer=0.
    const CommandResult exported = run({binaryPath("tarnwick-export-kind"), "--kind", "glb", "--options",
                                        "output_animations=1;output_buffer=0;", kAvatar.string(), glb.string()});
    ASSERT_EQ(exported.exitCode, 0) << exported.output;
    const ValidatorResult validation = validateWithKhronos(glb.string());
    EXPECT_TRUE(validation.ok()) << validation.output;

    const picojson::value readback = runReader("check_scene_readback.mjs", glb, true);
    std::map<std::string, picojson::value> tracks;
    // Tracks are gathered by name across all clips; a later clip's track of the same name replaces
    // an earlier one.
    for (const auto& clip : arrayOf(readback.get("three"), "animations"))
        for (const auto& track : arrayOf(clip, "tracks")) tracks[track.get("name").get<std::string>()] = track;

    // The track each keyed channel must land in, and the pooled key times of its channels.
    const std::string faceNode = host::node("FaceShape")->parent()->name();
    std::map<std::string, std::set<float>> expectedTimes;
    for (const auto& curve : arrayOf(sceneJson, "animCurves")) {
        // drives is "node.attribute" and is split at the first dot: "Hips.rotateX" gives node
        // Hips, attribute rotateX, and so the track Hips.quaternion.
        const std::string drives = curve.get("drives").get<std::string>();
        const std::string node = drives.substr(0, drives.find('.'));
        const std::string attribute = drives.substr(drives.find('.') + 1);
        std::string track;
        // rfind at position 0 is a prefix test, and every weight[...] attribute goes to the face's
        // morphTargetInfluences.
        if (attribute.rfind("translate", 0) == 0) track = node + ".position";
        else if (attribute.rfind("rotate", 0) == 0) track = node + ".quaternion";
        else if (attribute.rfind("scale", 0) == 0) track = node + ".scale";
        else if (attribute.rfind("weight[", 0) == 0) track = faceNode + ".morphTargetInfluences";
        // A curve on any other attribute fails the test.
        ASSERT_FALSE(track.empty()) << drives;
        // Each key's first element is its time. The set sorts and merges duplicates, which gives a
        // track's pooled key times in ascending order.
        for (const auto& key : arrayOf(curve, "keys"))
            expectedTimes[track].insert(static_cast<float>(key.get<picojson::array>().at(0).get<double>()));
    }
    ASSERT_FALSE(expectedTimes.empty());

    host::Scene& scene = host::currentScene();
    for (const auto& [trackName, times] : expectedTimes) {
        ASSERT_TRUE(tracks.count(trackName)) << trackName;
        const picojson::value& track = tracks[trackName];
        std::vector<float> gotTimes;
        for (const auto& t : arrayOf(track, "times")) gotTimes.push_back(static_cast<float>(t.get<double>()));
        // The file's times must equal the pooled times exactly, as floats.
        EXPECT_EQ(gotTimes, std::vector<float>(times.begin(), times.end())) << trackName;
        const auto& values = arrayOf(track, "values");
        const std::string node = trackName.substr(0, trackName.find('.'));

        for (size_t k = 0; k < gotTimes.size(); ++k) {
            // Sets the host time to the key's time, so the attribute and matrix reads below give
            // the values at that key.
            scene.currentTime = gotTimes[k];
            auto value = [&](size_t i) { return static_cast<float>(values.at(i).get<double>()); };
            if (trackName.find(".position") != std::string::npos) {
                for (size_t c = 0; c < 3; ++c) {
                    // "XYZ"[c] picks the axis letter, which builds translateX, translateY and
                    // translateZ; the file holds three values per key.
                    const double expected = host::getAttrNumber(node + ".translate" + std::string(1, "XYZ"[c]));
                    EXPECT_NEAR(value(k * 3 + c), expected, 1e-4) << trackName << " key " << k;
                }
            } else if (trackName.find(".quaternion") != std::string::npos) {
                // The file holds four values per key in x, y, z, w order, and glm::quat takes w
                // first.
                const glm::quat q(value(k * 4 + 3), value(k * 4), value(k * 4 + 1), value(k * 4 + 2));
                const glm::mat3 got = glm::mat3_cast(q);
                // Compared as rotation matrices, so a quaternion and its negation both pass.
                const glm::mat3 expected = rotationOf(scene.localMatrix(*host::node(node)));
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], expected[i][j], 1e-5f) << trackName << " key " << k;
            } else {
                // One weight per morph target: each target follows its blend-shape weight element
                // (in-betweens share their element's), unkeyed elements stay at 0.
                std::vector<std::string> elements;
                // index is the weight element of each target, and every shape of a target adds one
                // entry with that element: shape counts 1, 1, 2 give weight[0], weight[1],
                // weight[2], weight[2].
                size_t index = 0;
                for (const auto& target : arrayOf(arrayOf(sceneJson, "blendShapes").at(0), "targets")) {
                    for (size_t s = 0; s < arrayOf(target, "shapes").size(); ++s)
                        elements.push_back("weight[" + std::to_string(index) + "]");
                    ++index;
                }
                const std::string deformer = arrayOf(sceneJson, "blendShapes").at(0).get("name").get<std::string>();
                // One value per target per key, laid out key by key.
                ASSERT_EQ(values.size(), gotTimes.size() * elements.size()) << trackName;
                for (size_t t = 0; t < elements.size(); ++t) {
                    bool keyed = false;
                    // An element counts as keyed when any animation curve drives exactly
                    // deformer.element.
                    for (const auto& curve : arrayOf(sceneJson, "animCurves"))
                        keyed = keyed || curve.get("drives").get<std::string>() == deformer + "." + elements[t];
                    // Unkeyed elements are expected at 0, whatever their static weight.
                    const double expected = keyed ? host::getAttrNumber(deformer + "." + elements[t]) : 0.0;
                    EXPECT_NEAR(value(k * elements.size() + t), expected, 1e-5) << trackName << " key " << k << " target " << t;
                }
            }
        }
    }
    // Returns the host to time 0 before the geometry below is read from it.
    scene.currentTime = 0.0;

    // The .glb keeps the host's facing, so the expectations are used unturned.
    expectRoundTrip(readback, "BodyShape", expectedBody());
    expectRoundTrip(readback, "FaceShape", expectedFace());
}

}  // namespace
