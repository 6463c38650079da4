// Which nodes of a written document take the humanoid bones: only joints of the document's
// skins, each below the node of the bone above it, and a warning line for missing required bones.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gltf/vrm_extension.h"

namespace {

using picojson::array;
using picojson::object;
using picojson::value;

// One node of a test document: its name, its parent's position in the list (-1 at the top),
// and whether it is listed as a skin joint or carries a mesh.
struct DocNode {
    std::string name;
    int parent;
    // The defaults make a bare {name, parent} row a skinned joint without a mesh, so rows spell
    // out only the exceptions.
    bool joint = true;
    bool mesh = false;
};

// Builds a minimal glTF-style JSON document: one object per entry with its name, an optional mesh
// index and a children list gathered from the parent positions, plus a single skin whose joints
// are the positions of every entry marked joint, in list order.
value documentOf(const std::vector<DocNode>& nodes) {
    // All node objects exist before the loop, so a parent may sit at any position, earlier or
    // later than its child.
    array list(nodes.size(), value(object()));
    array joints;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        auto& node = list[i].get<object>();
        node["name"] = value(nodes[i].name);
        if (nodes[i].mesh) node["mesh"] = value(0.0);
        // Indices are stored as doubles, matching the get<double>() reads of node indices in build
        // and in the tests.
        if (nodes[i].joint) joints.emplace_back(static_cast<double>(i));
        if (nodes[i].parent >= 0) {
            auto& parent = list[static_cast<std::size_t>(nodes[i].parent)].get<object>();
            // The children key is added only with the first child, so a childless node has none,
            // and children keep the order of their positions.
            if (!parent.count("children")) parent["children"] = value(array());
            parent["children"].get<array>().emplace_back(static_cast<double>(i));
        }
    }
    object skin;
    skin["joints"] = value(joints);
    object doc;
    doc["nodes"] = value(list);
    doc["skins"] = value(array{value(skin)});
    return value(doc);
}

// bone -> node name, as written; and the standard error text of the build.
std::pair<std::map<std::string, std::string>, std::string> build(const std::vector<DocNode>& nodes) {
    value doc = documentOf(nodes);
    std::ostringstream errors;
    // std::cerr points at a string stream for the build and is restored before any check, so
    // warnings become the returned text rather than test output.
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    const bool built = ovo::gltf::buildVrmExtension(doc, nullptr, nullptr);
    std::cerr.rdbuf(saved);
    EXPECT_TRUE(built);
    std::map<std::string, std::string> bones;
    // Each humanBones entry pairs a bone with a node index, which is turned back into the node's
    // name; nodes.at throws if the index falls outside the list, and a bone listed twice keeps its
    // last entry.
    for (const auto& entry : doc.get("extensions").get("VRM").get("humanoid").get("humanBones").get<array>())
        bones[entry.get("bone").get<std::string>()] =
            nodes.at(static_cast<std::size_t>(entry.get("node").get<double>())).name;
    return {bones, errors.str()};
}

// Each row names its case, a node list in document order and the complete expected bone map, so
// comparing whole maps fails on a bone that is missing, extra or sent to another node. In the
// first row position 0, named hips, is no joint, so hips lands on position 1, Hips, and spine on
// Spine below it.
TEST(VrmHumanoidMapping, BonesGoToSkinJointsInHierarchyOrder) {
    struct Row {
        const char* what;
        std::vector<DocNode> nodes;
        std::map<std::string, std::string> bones;
    };
    const Row rows[] = {
        {"the root named after the output file is no joint",
         {{"hips", -1, false}, {"Hips", 0}, {"Spine", 1}},
         {{"hips", "Hips"}, {"spine", "Spine"}}},
        {"a mesh before the skeleton is no joint",
         {{"HeadMesh", -1, false, true}, {"Hips", -1}, {"Neck", 1}, {"Head", 2}},
         {{"hips", "Hips"}, {"neck", "Neck"}, {"head", "Head"}}},
        {"a mesh inside the skeleton's subtree is no joint",
         {{"Hips", -1}, {"Neck", 0}, {"HatOnHead", 1, true, true}, {"Head", 1}},
         {{"hips", "Hips"}, {"neck", "Neck"}, {"head", "Head"}}},
        {"a plain transform outside every skin is no joint",
         {{"Pelvis_grp", -1, false}, {"Hips", 0}},
         {{"hips", "Hips"}}},
        {"bones in order keep the first node of their name",
         {{"Hips", -1}, {"Spine", 0}, {"Spine1", 1}, {"Spine2", 2}, {"Neck", 3}, {"Head", 4}, {"LeftEye", 5}},
         {{"hips", "Hips"}, {"spine", "Spine"}, {"chest", "Spine1"}, {"upperChest", "Spine2"}, {"neck", "Neck"},
          {"head", "Head"}, {"leftEye", "LeftEye"}}},
        {"an eyebrow beside the head gives way to the eye below it",
         {{"Hips", -1}, {"Neck", 0}, {"Face", 1}, {"LeftEyebrow", 2}, {"Head", 1}, {"LeftEye", 4}},
         {{"hips", "Hips"}, {"neck", "Neck"}, {"head", "Head"}, {"leftEye", "LeftEye"}}},
        {"a chest name below the spine's node is left out when no other lies below it",
         {{"Hips", -1}, {"Spine1", 0}, {"Spine2", 1}, {"Spine3", 2}, {"Neck", 3}},
         {{"hips", "Hips"}, {"spine", "Spine3"}, {"neck", "Neck"}}},
        {"a hand beside the arm gives way to the hand at the end of the arm",
         {{"Hips", -1}, {"LeftHand_IK", 0}, {"LeftShoulder", 0}, {"LeftArm", 2}, {"LeftForeArm", 3}, {"LeftHand", 4}},
         {{"hips", "Hips"}, {"leftShoulder", "LeftShoulder"}, {"leftUpperArm", "LeftArm"},
          {"leftLowerArm", "LeftForeArm"}, {"leftHand", "LeftHand"}}},
        {"an unmapped bone in between passes the check on to the bone above it",
         {{"Hips", -1}, {"LeftUpLeg", 0}, {"LeftFoot_Goal", -1}, {"LeftKnee", 1}, {"LeftFoot", 3}},
         {{"hips", "Hips"}, {"leftUpperLeg", "LeftUpLeg"}, {"leftFoot", "LeftFoot"}}},
        {"a helper joint named like the hips gives way to the hips with the skeleton below them",
         {{"Root", -1}, {"Hip_IK", 0}, {"Hips", 0}, {"Spine", 2}, {"LeftUpLeg", 2}},
         {{"hips", "Hips"}, {"spine", "Spine"}, {"leftUpperLeg", "LeftUpLeg"}}},
        {"hips with nothing below any of their names keep the first",
         {{"Pelvis", -1}, {"Hips", -1}, {"Neck", -1}},
         {{"hips", "Pelvis"}}},
        {"a bone without a mapped bone above it is not checked",
         {{"LeftHand", -1}, {"Head", -1}},
         {{"leftHand", "LeftHand"}, {"head", "Head"}}},
        {"a bone beside the nearest mapped bone above it is left out",
         {{"LeftHand", -1}, {"LeftArm", -1}},
         {{"leftUpperArm", "LeftArm"}}},
    };
    // row.what tags a failure with the case that produced it.
    for (const Row& row : rows) {
        EXPECT_EQ(build(row.nodes).first, row.bones) << row.what;
    }
}

TEST(VrmHumanoidMapping, FirstPersonBoneIsTheMappedHead) {
    // Position 0 is a non-joint root named head; the joint Head sits at position 3 below Neck and
    // Hips.
    value doc = documentOf({{"head", -1, false}, {"Hips", -1}, {"Neck", 1}, {"Head", 2}});
    std::ostringstream errors;
    // The warnings for this incomplete skeleton are captured only to keep them out of the output;
    // they are never checked.
    std::streambuf* saved = std::cerr.rdbuf(errors.rdbuf());
    ovo::gltf::buildVrmExtension(doc, nullptr, nullptr);
    std::cerr.rdbuf(saved);
    // The first-person bone is the node index of the mapped head, 3, not the root at 0 that
    // carries the name.
    EXPECT_EQ(doc.get("extensions").get("VRM").get("firstPerson").get("firstPersonBone").get<double>(), 3.0);
}

TEST(VrmHumanoidMapping, OneWarningLineNamesTheMissingRequiredBones) {
    std::vector<DocNode> fullBody = {{"Hips", -1}, {"Spine", 0}, {"Chest", 1}, {"Neck", 2}, {"Head", 3}};
    // Each side is copied into a std::string so that side + "..." concatenates. For Left, top is
    // 5: LeftUpperArm 5 under Chest 2, LeftLowerArm 6, LeftHand 7, LeftUpperLeg 8 under Hips 0,
    // LeftLowerLeg 9, LeftFoot 10; Right repeats from 11.
    for (const std::string side : {"Left", "Right"}) {
        const int top = static_cast<int>(fullBody.size());
        fullBody.push_back({side + "UpperArm", 2});
        fullBody.push_back({side + "LowerArm", top});
        fullBody.push_back({side + "Hand", top + 1});
        fullBody.push_back({side + "UpperLeg", 0});
        fullBody.push_back({side + "LowerLeg", top + 3});
        fullBody.push_back({side + "Foot", top + 4});
    }
    // Wrists named so that no bone takes them.
    std::vector<DocNode> noHands = fullBody;
    for (DocNode& n : noHands)
        if (n.name.find("Hand") != std::string::npos) n.name.replace(n.name.find("Hand"), 4, "Wrist");
    struct Row {
        const char* what;
        std::vector<DocNode> nodes;
        std::string errors;
    };
    const std::string tail = " (no joint of the exported skins, in skeleton order, is named for them); VRM readers may refuse the file.\n";
    // An empty expected text means the build writes nothing at all to std::cerr; in the last row
    // the single non-joint node leaves the skin without joints, so all seventeen required bones
    // are named in that order.
    const Row rows[] = {
        {"every required bone found", fullBody, ""},
        {"hands missing", noHands, "Warning: The VRM humanoid lacks the required bones leftHand, rightHand" + tail},
        {"no skeleton",
         {{"hips", -1, false}},
         "Warning: The VRM humanoid lacks the required bones hips, spine, chest, neck, head, leftUpperArm, "
         "leftLowerArm, leftHand, rightUpperArm, rightLowerArm, rightHand, leftUpperLeg, leftLowerLeg, leftFoot, "
         "rightUpperLeg, rightLowerLeg, rightFoot" + tail},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(build(row.nodes).second, row.errors) << row.what;
    }
}

// Checks the bone table: parents holds (bone, parent) pairs, one per name, with hips first and its
// parent empty, and every later parent placed before its child, so a single forward pass always
// meets a bone's parent first.
TEST(VrmHumanoidMapping, EveryBoneHasAParentBoneListedBeforeIt) {
    const auto& parents = ovo::gltf::humanoidBoneParents();
    const auto& names = ovo::gltf::humanoidBoneNames();
    ASSERT_EQ(parents.size(), names.size());
    std::map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < parents.size(); ++i) position[parents[i].first] = i;
    // Equal sizes here rule out a bone listed twice in parents, since duplicates collapse into one
    // map key.
    EXPECT_EQ(position.size(), names.size());
    for (const auto& bone : names) EXPECT_TRUE(position.count(bone)) << bone;
    EXPECT_EQ(parents.front(), (std::pair<std::string, std::string>{"hips", ""}));
    for (std::size_t i = 1; i < parents.size(); ++i) {
        // The assert stops the test before position[] could insert a missing parent at 0, which
        // would pass the ordering check.
        ASSERT_TRUE(position.count(parents[i].second)) << parents[i].first;
        EXPECT_LT(position[parents[i].second], i) << parents[i].first;
    }
    const std::map<std::string, std::string> spotChecks = {
        {"neck", "upperChest"}, {"leftShoulder", "upperChest"}, {"rightUpperLeg", "hips"},
        {"leftThumbProximal", "leftHand"}, {"rightLittleDistal", "rightLittleIntermediate"}, {"jaw", "head"},
    };
    for (const auto& [bone, parent] : spotChecks) EXPECT_EQ(parents[position[bone]].second, parent) << bone;
}

}  // namespace
