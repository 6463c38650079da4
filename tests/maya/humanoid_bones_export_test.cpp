// Humanoid bones of .vrm exports made through the runner, read back with three-vrm: each bone
// must sit on the joint of the skeleton that plays it, whatever the output file is called and
// whatever else in the scene is named like a bone, and in the order of a humanoid skeleton.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include "e2e_support.h"
#include "gltf_validator.h"
#include "test_folder.h"

namespace fs = std::filesystem;
using namespace tarnwick_test;
using picojson::array;
using picojson::object;
using picojson::value;

namespace {

const fs::path kExamples = fs::path(TARNWICK_SOURCE_DIR) / "examples";

value number(double n) { return value(n); }

value vec3(double x, double y, double z) { return value(array{number(x), number(y), number(z)}); }

value jointNode(const std::string& name, const std::string& parent, double x, double y, double z)
{
    object node;
    node["name"] = value(name);
    node["type"] = value("joint");
    if (!parent.empty()) node["parent"] = value(parent);
    object attributes;
    attributes["translate"] = vec3(x, y, z);
    node["attributes"] = value(attributes);
    return value(node);
}

// A closed box as scene-file geometry.
value boxGeometry(double x0, double y0, double z0, double x1, double y1, double z1)
{
    array points;
    for (double x : {x0, x1})
        for (double y : {y0, y1})
            for (double z : {z0, z1}) points.push_back(vec3(x, y, z));
    array counts(6, number(4));
    array connects;
    for (int i : {0, 1, 3, 2, 4, 6, 7, 5, 0, 4, 5, 1, 2, 3, 7, 6, 0, 2, 6, 4, 1, 5, 7, 3}) connects.push_back(number(i));
    object geometry;
    geometry["points"] = value(points);
    geometry["faceCounts"] = value(counts);
    geometry["faceConnects"] = value(connects);
    return value(geometry);
}

// A transform holding a box mesh shape.
void addBoxMesh(array& nodes, const std::string& name, const std::string& parent, double size)
{
    object transform;
    transform["name"] = value(name);
    transform["type"] = value("transform");
    if (!parent.empty()) transform["parent"] = value(parent);
    nodes.emplace_back(transform);
    object shape;
    shape["name"] = value(name + "Shape");
    shape["type"] = value("mesh");
    shape["parent"] = value(name);
    shape["geometry"] = boxGeometry(-size, 150, -size, size, 150 + 2 * size, size);
    nodes.emplace_back(shape);
}

struct Joint {
    std::string name, parent;
    double x, y, z;
};

// A third-party style skeleton: a chain of spine joints, a head with eyes and eyebrows, arms
// from the top spine joint and legs from the hips, every name with the given prefix. The
// spine and face joints are given; the limbs are the same for every rig.
std::vector<Joint> thirdPartyRig(const std::string& prefix, const std::vector<Joint>& spineAndFace,
                                 const std::string& shoulderParent)
{
    std::vector<Joint> joints = {{"Hips", "", 0, 100, 0}};
    joints.insert(joints.end(), spineAndFace.begin(), spineAndFace.end());
    for (const auto& [side, sign] : std::vector<std::pair<std::string, double>>{{"Left", 1}, {"Right", -1}}) {
        const std::vector<Joint> limbs = {
            {side + "Shoulder", shoulderParent, sign * 4, 6, 0}, {side + "Arm", side + "Shoulder", sign * 10, 0, 0},
            {side + "ForeArm", side + "Arm", sign * 25, 0, 0},    {side + "Hand", side + "ForeArm", sign * 25, 0, 0},
            {side + "HandThumb1", side + "Hand", sign * 3, 0, 2}, {side + "HandThumb2", side + "HandThumb1", sign * 2, 0, 1},
            {side + "HandIndex1", side + "Hand", sign * 6, 0, 1}, {side + "UpLeg", "Hips", sign * 9, -5, 0},
            {side + "Leg", side + "UpLeg", 0, -45, 0},           {side + "Foot", side + "Leg", 0, -45, 0},
            {side + "ToeBase", side + "Foot", 0, -5, 10},
        };
        joints.insert(joints.end(), limbs.begin(), limbs.end());
    }
    for (Joint& j : joints) {
        j.name = prefix + j.name;
        if (!j.parent.empty()) j.parent = prefix + j.parent;
    }
    return joints;
}

// A scene of one skeleton and a body box skinned to every joint (all weight on the first).
value rigScene(const std::vector<Joint>& joints)
{
    array nodes;
    array influences;
    for (const Joint& j : joints) {
        nodes.push_back(jointNode(j.name, j.parent, j.x, j.y, j.z));
        influences.push_back(value(j.name));
    }
    object body;
    body["name"] = value("Body");
    body["type"] = value("transform");
    nodes.emplace_back(body);
    object shape;
    shape["name"] = value("BodyShape");
    shape["type"] = value("mesh");
    shape["parent"] = value("Body");
    shape["geometry"] = boxGeometry(-20, 0, -10, 20, 170, 10);
    nodes.emplace_back(shape);
    array weights;
    for (int v = 0; v < 8; ++v) {
        array row(joints.size(), number(0));
        row[0] = number(1);
        weights.emplace_back(row);
    }
    object cluster;
    cluster["name"] = value("BodySkin");
    cluster["mesh"] = value("BodyShape");
    cluster["influences"] = value(influences);
    cluster["weights"] = value(weights);
    object scene;
    scene["format"] = value("tarnwick-scene");
    scene["version"] = number(1);
    scene["unit"] = value("cm");
    scene["nodes"] = value(nodes);
    scene["skinClusters"] = value(array{value(cluster)});
    return value(scene);
}

value exampleScene(const std::string& file) { return readJson(kExamples / file); }

// The example avatar with a hair chain at the top of the scene (not under the hips) that the
// body's skin cluster also uses: the head's vertices are shared half with the last hair joint.
value avatarWithHairChain()
{
    value scene = exampleScene("avatar.json");
    auto& nodes = scene.get<object>()["nodes"].get<array>();
    nodes.insert(nodes.begin(), {jointNode("HairRoot", "", 0, 165, 0), jointNode("Hair1", "HairRoot", 0, 0, -8)});
    auto& cluster = scene.get<object>()["skinClusters"].get<array>().at(0).get<object>();
    auto& influences = cluster["influences"].get<array>();
    const auto head = std::find(influences.begin(), influences.end(), value("Head")) - influences.begin();
    influences.push_back(value("HairRoot"));
    influences.push_back(value("Hair1"));
    for (auto& row : cluster["weights"].get<array>()) {
        auto& weights = row.get<array>();
        const bool headVertex = weights.at(static_cast<size_t>(head)).get<double>() == 1.0;
        if (headVertex) weights[static_cast<size_t>(head)] = number(0.5);
        weights.push_back(number(0));
        weights.push_back(number(headVertex ? 0.5 : 0.0));
    }
    return scene;
}

// The example avatar with a mesh named like a bone, at the top of the scene (before the skeleton
// in node order) or parented to a joint (inside the skeleton's subtree, before the head joint).
value avatarWithMesh(const std::string& name, const std::string& parent)
{
    value scene = exampleScene("avatar.json");
    auto& nodes = scene.get<object>()["nodes"].get<array>();
    array meshes;
    addBoxMesh(meshes, name, parent, 3);
    nodes.insert(nodes.end(), meshes.begin(), meshes.end());
    return scene;
}

// bone -> joint name for the example avatar: each joint is named after the bone it plays.
std::map<std::string, std::string> avatarBones()
{
    std::map<std::string, std::string> bones;
    for (const char* bone : {"hips", "spine", "chest", "neck", "head", "leftShoulder", "rightShoulder", "leftUpperArm",
                             "rightUpperArm", "leftLowerArm", "rightLowerArm", "leftHand", "rightHand", "leftUpperLeg",
                             "rightUpperLeg", "leftLowerLeg", "rightLowerLeg", "leftFoot", "rightFoot", "leftToes",
                             "rightToes"}) {
        std::string joint(bone);
        joint[0] = static_cast<char>(joint[0] - 'a' + 'A');
        bones[bone] = joint;
    }
    return bones;
}

// bone -> joint name for a third-party rig, before the spine and face bones that differ.
std::map<std::string, std::string> rigLimbBones(const std::string& prefix)
{
    std::map<std::string, std::string> bones = {{"hips", "Hips"}};
    for (const std::string side : {"left", "right"}) {
        const std::string s = side == "left" ? "Left" : "Right";
        const std::map<std::string, std::string> limb = {
            {"Shoulder", "Shoulder"},  {"UpperArm", "Arm"}, {"LowerArm", "ForeArm"}, {"Hand", "Hand"},
            {"ThumbProximal", "HandThumb1"}, {"ThumbIntermediate", "HandThumb2"}, {"IndexProximal", "HandIndex1"},
            {"UpperLeg", "UpLeg"}, {"LowerLeg", "Leg"}, {"Foot", "Foot"}, {"Toes", "ToeBase"},
        };
        for (const auto& [bone, joint] : limb) bones[side + bone] = s + joint;
    }
    for (auto& [bone, joint] : bones) joint = prefix + joint;
    return bones;
}

std::map<std::string, std::string> withBones(std::map<std::string, std::string> bones,
                                             const std::map<std::string, std::string>& more)
{
    for (const auto& [bone, joint] : more) bones[bone] = joint;
    return bones;
}

const std::string kAllRequired =
    "hips, spine, chest, neck, head, leftUpperArm, leftLowerArm, leftHand, rightUpperArm, rightLowerArm, rightHand, "
    "leftUpperLeg, leftLowerLeg, leftFoot, rightUpperLeg, rightLowerLeg, rightFoot";

struct Case {
    const char* name;
    value scene;                               // a scene file's contents, or the name of an example
    std::string output;                        // file name of the .vrm
    std::map<std::string, std::string> bones;  // every bone the file must map, to its joint's name
    std::string missing;                       // required bones the warning names; empty: no warning
    bool loads = true;                         // three-vrm accepts the humanoid
};

std::vector<Case> cases()
{
    const std::string mixamo = "mixamorig:";
    // Spine, Spine1, Spine2, Spine3 in a chain, eyes and eyebrows under the head.
    const std::vector<Joint> spineAndFace = {
        {"Spine", "Hips", 0, 8, 0},        {"Spine1", "Spine", 0, 8, 0},       {"Spine2", "Spine1", 0, 8, 0},
        {"Spine3", "Spine2", 0, 8, 0},     {"Neck", "Spine3", 0, 10, 0},       {"Head", "Neck", 0, 8, 0},
        {"LeftEye", "Head", 3, 8, 7},      {"LeftEyebrow", "Head", 3, 10, 8},  {"RightEye", "Head", -3, 8, 7},
        {"RightEyebrow", "Head", -3, 10, 8},
    };
    // The eyebrows hang from a face joint below the neck, which comes before the head in node order.
    const std::vector<Joint> faceRigBesideTheHead = {
        {"Spine", "Hips", 0, 8, 0},          {"Spine1", "Spine", 0, 8, 0},          {"Spine2", "Spine1", 0, 8, 0},
        {"Neck", "Spine2", 0, 10, 0},        {"Head", "Neck", 0, 8, 0},             {"FaceRig", "Neck", 0, 12, 6},
        {"LeftEyebrow", "FaceRig", 3, 2, 2}, {"RightEyebrow", "FaceRig", -3, 2, 2}, {"LeftEye", "Head", 3, 8, 7},
        {"RightEye", "Head", -3, 8, 7},
    };
    // No plain Spine joint: the only name the spine bone takes is Spine3, above the chest's Spine1.
    const std::vector<Joint> numberedSpine = {
        {"Spine1", "Hips", 0, 8, 0}, {"Spine2", "Spine1", 0, 8, 0}, {"Spine3", "Spine2", 0, 8, 0},
        {"Neck", "Spine3", 0, 10, 0}, {"Head", "Neck", 0, 8, 0},
    };
    // A game-engine style skeleton: IK target joints beside the body under one root, limbs named
    // with a side suffix, thighs and calves under names the bone table does not know.
    std::vector<Joint> engineRig = {
        {"root", "", 0, 0, 0},           {"ik_foot_root", "root", 0, 0, 0}, {"ik_hand_root", "root", 0, 0, 0},
        {"pelvis", "root", 0, 100, 0},    {"spine_01", "pelvis", 0, 8, 0},   {"spine_02", "spine_01", 0, 8, 0},
        {"spine_03", "spine_02", 0, 8, 0}, {"neck_01", "spine_03", 0, 10, 0}, {"head", "neck_01", 0, 8, 0},
    };
    std::map<std::string, std::string> engineBones = {
        {"hips", "pelvis"}, {"spine", "spine_01"}, {"neck", "neck_01"}, {"head", "head"}};
    for (const auto& [suffix, side, sign] : std::vector<std::tuple<std::string, std::string, double>>{
             {"_l", "left", 1}, {"_r", "right", -1}}) {
        const std::vector<Joint> limbs = {
            {"ik_foot" + suffix, "ik_foot_root", sign * 9, 0, 0}, {"ik_hand" + suffix, "ik_hand_root", sign * 70, 130, 0},
            {"clavicle" + suffix, "spine_03", sign * 4, 6, 0},   {"upperarm" + suffix, "clavicle" + suffix, sign * 10, 0, 0},
            {"lowerarm" + suffix, "upperarm" + suffix, sign * 25, 0, 0}, {"hand" + suffix, "lowerarm" + suffix, sign * 25, 0, 0},
            {"thigh" + suffix, "pelvis", sign * 9, -5, 0},       {"calf" + suffix, "thigh" + suffix, 0, -45, 0},
            {"foot" + suffix, "calf" + suffix, 0, -45, 0},       {"ball" + suffix, "foot" + suffix, 0, -5, 10},
        };
        engineRig.insert(engineRig.end(), limbs.begin(), limbs.end());
        engineBones[side + "UpperArm"] = "upperarm" + suffix;
        engineBones[side + "LowerArm"] = "lowerarm" + suffix;
        engineBones[side + "Hand"] = "hand" + suffix;
        engineBones[side + "Foot"] = "foot" + suffix;
    }
    return {
        {"Avatar", value("avatar.json"), "avatar.vrm", avatarBones(), ""},
        {"OutputNamedLikeABone", value("avatar.json"), "hips.vrm", avatarBones(), ""},
        {"HairChainAtTheTop", avatarWithHairChain(), "hair.vrm", avatarBones(), ""},
        {"MeshNamedLikeABoneAtTheTop", avatarWithMesh("HeadMesh", ""), "mesh.vrm", avatarBones(), ""},
        {"MeshNamedLikeABoneOnAJoint", avatarWithMesh("HatOnHead", "Neck"), "hat.vrm", avatarBones(), ""},
        {"PrefixedThirdPartyRig", rigScene(thirdPartyRig(mixamo, spineAndFace, "Spine3")), "rig.vrm",
         withBones(rigLimbBones(mixamo), {{"spine", mixamo + "Spine"}, {"chest", mixamo + "Spine1"},
                                          {"upperChest", mixamo + "Spine2"}, {"neck", mixamo + "Neck"},
                                          {"head", mixamo + "Head"}, {"leftEye", mixamo + "LeftEye"},
                                          {"rightEye", mixamo + "RightEye"}}),
         ""},
        {"EyebrowsBesideTheHead", rigScene(thirdPartyRig("", faceRigBesideTheHead, "Spine2")), "face.vrm",
         withBones(rigLimbBones(""), {{"spine", "Spine"}, {"chest", "Spine1"}, {"upperChest", "Spine2"},
                                      {"neck", "Neck"}, {"head", "Head"}, {"leftEye", "LeftEye"},
                                      {"rightEye", "RightEye"}}),
         ""},
        // The chest and upper chest names lie below the spine's joint, so they are left out rather
        // than bend the body out of order.
        {"NumberedSpineOutOfOrder", rigScene(thirdPartyRig("", numberedSpine, "Spine3")), "spine.vrm",
         withBones(rigLimbBones(""), {{"spine", "Spine3"}, {"neck", "Neck"}, {"head", "Head"}}), "chest", true},
        // The IK joints come first in node order and carry the names of the feet and hands (and
        // "ik_foot_root" the right side's "_r"); the bones go to the limbs' joints instead. The
        // legs' joints are not recognised, which the warning says.
        {"EngineRigWithIkJoints", rigScene(engineRig), "engine.vrm", engineBones,
         "chest, leftUpperLeg, leftLowerLeg, rightUpperLeg, rightLowerLeg", false},
        {"NoSkeleton", value("prop.json"), "prop.vrm", {}, kAllRequired, false},
    };
}

class HumanoidBonesExport : public TestFolder {
protected:
    void SetUp() override
    {
        makeFolder("tarnwick-humanoid-bones-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder / "tmp");
    }

    // three-vrm's report on the file: exit status and bone -> node index.
    std::pair<int, std::map<std::string, int>> loadInThreeVrm(const fs::path& vrm)
    {
        const fs::path report = folder / (vrm.filename().string() + ".three.json");
        const std::string command = "node " + shellQuote(std::string(TARNWICK_TOOLS_DIR) + "/vrm_humanoid.mjs") + " " +
                                    shellQuote(vrm.string()) + " > " + shellQuote(report.string()) + " 2>/dev/null";
        const auto [status, ignored] = tarnwick_test::runCommand(command, "cannot start node");
        std::map<std::string, int> bones;
        if (status != 0) return {status, bones};
        const value json = readJson(report);
        if (json.contains("humanBones"))
            for (const auto& [bone, node] : json.get("humanBones").get<object>())
                bones[bone] = static_cast<int>(node.get<double>());
        return {status, bones};
    }
};

TEST_F(HumanoidBonesExport, EveryBoneSitsOnItsJoint)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        fs::path sceneFile = folder / (std::string(c.name) + ".json");
        if (c.scene.is<std::string>()) sceneFile = kExamples / c.scene.get<std::string>();
        else std::ofstream(sceneFile) << c.scene.serialize(true);
        const fs::path vrm = folder / c.output;
        const CommandResult exported = runCommand(
            {"env", "TMPDIR=" + (folder / "tmp").string(), binaryPath("tarnwick"), sceneFile.string(), vrm.string()});
        ASSERT_EQ(exported.exitCode, 0) << exported.output;
        ASSERT_TRUE(fs::exists(vrm)) << exported.output;

        // One warning line, naming exactly the required bones not found, or none.
        const std::string warning = "Warning: The VRM humanoid lacks the required bones ";
        const size_t at = exported.output.find(warning);
        if (c.missing.empty()) {
            EXPECT_EQ(at, std::string::npos) << exported.output;
        } else {
            ASSERT_NE(at, std::string::npos) << exported.output;
            EXPECT_EQ(exported.output.find(warning, at + 1), std::string::npos) << exported.output;
            const std::string line = exported.output.substr(at, exported.output.find('\n', at) - at);
            EXPECT_EQ(line.substr(warning.size(), c.missing.size() + 2), c.missing + " (") << line;
        }

        const ValidatorResult validation = validateWithKhronos(vrm.string());
        EXPECT_TRUE(validation.ok()) << validation.output;

        value container;
        std::uint32_t binLength = 0;
        ASSERT_TRUE(readContainer(vrm, container, binLength));
        const auto& nodes = container.get("nodes").get<array>();
        auto nameOf = [&](int node) {
            return node >= 0 && static_cast<size_t>(node) < nodes.size() ? nodes[static_cast<size_t>(node)].get("name").get<std::string>()
                                                                         : "(node " + std::to_string(node) + ")";
        };
        const value& vrmExtension = container.get("extensions").get("VRM");
        std::map<std::string, std::string> written;
        for (const auto& entry : vrmExtension.get("humanoid").get("humanBones").get<array>())
            written[entry.get("bone").get<std::string>()] = nameOf(static_cast<int>(entry.get("node").get<double>()));
        EXPECT_EQ(written, c.bones);
        const int firstPerson = static_cast<int>(vrmExtension.get("firstPerson").get("firstPersonBone").get<double>());
        EXPECT_EQ(firstPerson < 0 ? std::string() : nameOf(firstPerson), c.bones.count("head") ? c.bones.at("head") : "");

        const auto [status, loaded] = loadInThreeVrm(vrm);
        if (!c.loads) {
            EXPECT_NE(status, 0) << "three-vrm took a humanoid from " << vrm;
        } else {
            ASSERT_EQ(status, 0) << "three-vrm refused " << vrm;
            std::map<std::string, std::string> loadedNames;
            for (const auto& [bone, node] : loaded) loadedNames[bone] = nameOf(node);
            EXPECT_EQ(loadedNames, c.bones);
        }
    }
}

}  // namespace
