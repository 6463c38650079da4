/*
 * Tests how a VRM extension is built into a glTF document already held as a picojson value, along
 * with the humanoid bone table and the name matcher it uses. Each document is built by hand in the
 * shape the document writer leaves: nodes chained as parent and child, and one skin listing them
 * all. buildVrmExtension reads node names, skins, meshes, materials and the asset generator from
 * that document, and the licence and product settings and scene materials from its other
 * arguments. The tests read the result back under extensions.VRM and compare keys, values and
 * serialized text. A malformed document must still yield an extension, while a document that is
 * not an object is left untouched and reported with false.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gltf/vrm_extension.h"
#include "gltf/write_error.h"
#include "model/material.h"
#include "model/node.h"
#include "model/options.h"

namespace {

using ovo::gltf::findHumanoidBoneNode;
using picojson::array;
using picojson::object;
using picojson::value;

// Any parse error is recorded as a test failure that shows the text, and whatever value picojson
// built is still returned.
value parse(const std::string& text) {
    value v;
    EXPECT_EQ(picojson::parse(v, text), "") << text;
    return v;
}

// A document with joints of the given names, as the document writer leaves a skeleton: one skin
// lists every node, and each node is the child of the one before it.
value documentWithNodes(const std::vector<std::string>& names, int meshCount = 0) {
    object doc;
    object asset;
    // The extension copies this generator text into exporterVersion, as
    // WritesExactlyTheTopLevelKeys checks.
    asset["generator"] = value("Tarnwick ver1.5.4");
    asset["version"] = value("2.0");
    doc["asset"] = value(asset);
    array nodes;
    array joints;
    // Node i gets the single child i+1, so the last node has no children key, and the skin's
    // joints are the plain indices. For {"Hips","Spine"}: node 0 has children [1], node 1 has no
    // children, and skin 0 has joints [0,1].
    for (std::size_t i = 0; i < names.size(); ++i) {
        object node;
        node["name"] = value(names[i]);
        if (i + 1 < names.size()) node["children"] = value(array{value(static_cast<double>(i + 1))});
        nodes.emplace_back(node);
        joints.emplace_back(static_cast<double>(i));
    }
    doc["nodes"] = value(nodes);
    object skin;
    skin["joints"] = value(joints);
    doc["skins"] = value(array{value(skin)});
    // meshCount empty mesh objects give firstPerson one annotation per mesh. materials stays an
    // empty array unless a test replaces it.
    doc["meshes"] = value(array(meshCount, value(object())));
    doc["materials"] = value(array());
    return value(doc);
}

// Used only after a build that returned true, when extensions.VRM is expected to be an object.
const object& vrmOf(const value& document) {
    return document.get("extensions").get("VRM").get<object>();
}

// Each char is lowered through unsigned char so that bytes above 0x7F never reach tolower as
// negative values. The matcher expects its candidate names in this form.
std::vector<std::string> lowerAll(std::vector<std::string> names) {
    for (auto& n : names)
        for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return names;
}

// bone -> node of the written "humanBones", in written order.
std::vector<std::pair<std::string, int>> humanBones(const value& document) {
    std::vector<std::pair<std::string, int>> bones;
    // Every written entry must carry useDefaultValues true. Node indices come back as doubles, the
    // only number type picojson keeps, and are cast to int.
    for (const auto& entry : vrmOf(document).at("humanoid").get("humanBones").get<array>()) {
        EXPECT_TRUE(entry.get("useDefaultValues").get<bool>());
        bones.emplace_back(entry.get("bone").get<std::string>(), static_cast<int>(entry.get("node").get<double>()));
    }
    return bones;
}

// The bone table and the name list must agree position by position: 55 distinct bones, each with
// one to three patterns. The anchors fix the layout: the left fingers run from 24 to 38, the right
// fingers end at 53, and upperChest comes last at 54.
TEST(VrmBoneTable, FiftyFiveBonesWithLowerCasePatterns) {
    const auto& table = ovo::gltf::humanoidBonePatterns();
    ASSERT_EQ(table.size(), 55u);
    const auto& names = ovo::gltf::humanoidBoneNames();
    ASSERT_EQ(names.size(), 55u);
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 55u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].bone, names[i]);
        EXPECT_GE(table[i].patterns.size(), 1u);
        EXPECT_LE(table[i].patterns.size(), 3u);
        // Lowering a one-element copy and comparing it shows that the pattern is already
        // lower-case, which matching against lowered node names relies on.
        for (const auto& p : table[i].patterns) EXPECT_EQ(lowerAll({p})[0], p) << table[i].bone;
    }
    const std::pair<std::size_t, const char*> anchors[] = {
        {0, "hips"}, {7, "spine"}, {8, "chest"}, {10, "head"}, {23, "jaw"}, {24, "leftThumbProximal"},
        {35, "leftRingDistal"}, {38, "leftLittleDistal"}, {39, "rightThumbProximal"}, {53, "rightLittleDistal"}, {54, "upperChest"},
    };
    for (const auto& [i, bone] : anchors) EXPECT_EQ(names[i], bone);
    // The ring-distal pattern keeps the spelling that rigs' naming tools have matched against.
    EXPECT_EQ(table[35].patterns, (std::vector<std::string>{"ringbdistal", "ring3"}));
    // The little-finger proximal entry uses the full three patterns, the upper bound checked
    // above.
    EXPECT_EQ(table[36].patterns, (std::vector<std::string>{"littleproximal", "little1", "pinky1"}));
}

// The result is the index of the first matching node, or -1. Side is part of the match: "hand_l"
// serves only leftHand, a bare "hand" serves neither hand, and "leftupperleg_r" serves both upper
// legs. "spine" does not match "Spine1"; when Spine is missing, the spine bone gets -1 and chest
// and upperChest stay on Spine1 and Spine2. An empty name is passed over, an unknown bone or a
// bone spelt in the wrong case gives -1, and so does an empty list.
TEST(VrmBoneMatching, FindsTheFirstMatchingNodeInNodeOrder) {
    struct Row { std::vector<std::string> nodes; const char* bone; int expected; };
    const Row rows[] = {
        {{"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"}, "hips", 0},
        {{"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"}, "spine", 1},
        {{"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"}, "chest", 2},
        {{"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"}, "upperChest", 3},
        {{"Hips", "Spine1", "Spine2"}, "spine", -1},
        {{"Hips", "Spine1", "Spine2"}, "chest", 1},
        {{"Hips", "Spine1", "Spine2"}, "upperChest", 2},
        {{"rig:LeftUpLeg"}, "leftUpperLeg", 0},
        {{"rig:RightUpLeg"}, "rightUpperLeg", 0},
        {{"rig:RightUpLeg"}, "leftUpperLeg", -1},
        {{"rig:LeftLeg"}, "leftLowerLeg", 0},
        {{"hand_l"}, "leftHand", 0},
        {{"hand_l"}, "rightHand", -1},
        {{"hand"}, "leftHand", -1},
        {{"hand"}, "rightHand", -1},
        {{"foot_lod"}, "leftFoot", 0},
        {{"Forehead", "Head"}, "head", 0},
        {{"upperleg"}, "leftUpperLeg", -1},
        {{"leftupperleg_r"}, "leftUpperLeg", 0},
        {{"leftupperleg_r"}, "rightUpperLeg", 0},
        // Node order before pattern order: "upleg" in node 0 wins over "upperleg" in node 1.
        {{"LeftUpLeg", "LeftUpperLeg"}, "leftUpperLeg", 0},
        {{"mixamorig:LeftHandThumb1"}, "leftThumbProximal", 0},
        {{"mixamorig:RightHandPinky3"}, "rightLittleDistal", 0},
        {{"J_Bip_L_Hand"}, "leftHand", 0},
        {{"Hips"}, "Hips", -1},
        {{"Hips"}, "tail", -1},
        {{}, "hips", -1},
        {{"", "pelvis"}, "hips", 1},
    };
    // The node names are joined only for the failure message; the call itself receives them
    // lowered.
    for (const Row& row : rows) {
        std::string nodes;
        for (const auto& n : row.nodes) nodes += n + " ";
        EXPECT_EQ(findHumanoidBoneNode(lowerAll(row.nodes), row.bone), row.expected) << row.bone << " in " << nodes;
    }
}

TEST(VrmBoneMatching, CandidatesAreComparedAsGiven) {
    // The caller lower-cases; an upper-case candidate matches nothing.
    EXPECT_EQ(findHumanoidBoneNode({"HIPS"}, "hips"), -1);
}

// An empty scene node gives no materials. The check is that the extension holds these seven keys
// and nothing else.
TEST(VrmExtension, WritesExactlyTheTopLevelKeys) {
    value doc = documentWithNodes({"Hips"});
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, std::make_shared<ovo::Node>(), std::make_shared<ovo::Options>()));
    std::set<std::string> keys;
    for (const auto& [key, v] : vrmOf(doc)) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"exporterVersion", "meta", "humanoid", "firstPerson", "blendShapeMaster",
                                           "secondaryAnimation", "materialProperties"}));
    EXPECT_EQ(vrmOf(doc).at("exporterVersion").get<std::string>(), "Tarnwick ver1.5.4");
    // picojson keeps objects in a std::map, so serialized keys come out in sorted order, and these
    // exact strings depend on that.
    EXPECT_EQ(vrmOf(doc).at("secondaryAnimation").serialize(), R"({"boneGroups":[],"colliderGroups":[]})");

    // Six blend shape groups in fixed order, each with empty binds and material values and the
    // preset name "unknown".
    const auto& groups = vrmOf(doc).at("blendShapeMaster").get("blendShapeGroups").get<array>();
    ASSERT_EQ(groups.size(), 6u);
    const char* names[] = {"Neutral", "A", "I", "U", "E", "O"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(groups[i].serialize(),
                  std::string(R"({"binds":[],"materialValues":[],"name":")") + names[i] + R"(","presetName":"unknown"})");
    }
}

// With empty Options no setting is found, so every text is empty, every licence field takes its
// allowing default and texture is -1. Each usage field is written under both key spellings with
// the same value.
TEST(VrmExtension, MetaDefaultsWhenNoSettingIsStored) {
    value doc = documentWithNodes({});
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, std::make_shared<ovo::Node>(), std::make_shared<ovo::Options>()));
    EXPECT_EQ(vrmOf(doc).at("meta").serialize(),
              R"({"allowedUserName":"Everyone","author":"","commercialUsageName":"Allow","commercialUssageName":"Allow",)"
              R"("contactInformation":"","licenseName":"","otherLicenseUrl":"","otherPermissionUrl":"","reference":"",)"
              R"("sexualUsageName":"Allow","sexualUssageName":"Allow","texture":-1,"title":"","version":"",)"
              R"("violentUsageName":"Allow","violentUssageName":"Allow"})");
}

TEST(VrmExtension, MetaTextsComeFromTheSettings) {
    auto options = std::make_shared<ovo::Options>();
    const std::pair<const char*, const char*> rows[] = {
        {"vrm_product_title", "title"}, {"vrm_product_version", "version"}, {"vrm_product_author", "author"},
        {"vrm_product_contact_information", "contactInformation"}, {"vrm_product_reference", "reference"},
        {"vrm_license_other_permission_url", "otherPermissionUrl"}, {"vrm_license_license_type", "licenseName"},
        {"vrm_license_other_license_url", "otherLicenseUrl"},
    };
    // Each value holds a quote, a backslash and a non-ASCII byte, so any escaping or change of the
    // text would break the round trip.
    for (const auto& [setting, key] : rows) options->setString(setting, std::string("value of ") + key + " \"\\ é");
    value doc = documentWithNodes({});
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, options));
    const auto& meta = vrmOf(doc).at("meta");
    for (const auto& [setting, key] : rows) EXPECT_EQ(meta.get(key).get<std::string>(), std::string("value of ") + key + " \"\\ é");
}

// An integer code within a setting's range maps to a fixed text. A code outside it leaves the key
// out of meta entirely, unlike an unstored setting, which gives the default. For the allowed user
// name, 0, 1 and 2 give three texts, while 3 and -1 drop the key.
TEST(VrmExtension, LicenceCodesAndTheirTexts) {
    struct Row { const char* setting; int code; const char* key; const char* alsoKey; const char* expected; };
    const Row rows[] = {
        {"vrm_license_allowed_user_name", 0, "allowedUserName", nullptr, "OnlyAuthor"},
        {"vrm_license_allowed_user_name", 1, "allowedUserName", nullptr, "ExplictlyLicensedPerson"},
        {"vrm_license_allowed_user_name", 2, "allowedUserName", nullptr, "Everyone"},
        {"vrm_license_allowed_user_name", 3, "allowedUserName", nullptr, nullptr},
        {"vrm_license_allowed_user_name", -1, "allowedUserName", nullptr, nullptr},
        {"vrm_license_violent_usage", 0, "violentUssageName", "violentUsageName", "Disallow"},
        {"vrm_license_violent_usage", 1, "violentUssageName", "violentUsageName", "Allow"},
        {"vrm_license_violent_usage", 2, "violentUssageName", "violentUsageName", nullptr},
        {"vrm_license_sexual_usage", 0, "sexualUssageName", "sexualUsageName", "Disallow"},
        {"vrm_license_sexual_usage", -1, "sexualUssageName", "sexualUsageName", nullptr},
        {"vrm_license_commercial_usage", 0, "commercialUssageName", "commercialUsageName", "Disallow"},
        {"vrm_license_commercial_usage", 7, "commercialUssageName", "commercialUsageName", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.setting) + " " + std::to_string(row.code));
        auto options = std::make_shared<ovo::Options>();
        options->setInt(row.setting, row.code);
        value doc = documentWithNodes({});
        ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, options));
        const auto& meta = vrmOf(doc).at("meta").get<object>();
        // alsoKey is null for the allowed user name, which has one spelling only. The usage
        // settings must show both spellings present with the same text, or both absent.
        for (const char* key : {row.key, row.alsoKey}) {
            if (!key) continue;
            if (row.expected) {
                ASSERT_TRUE(meta.count(key)) << key;
                EXPECT_EQ(meta.at(key).get<std::string>(), row.expected) << key;
            } else {
                EXPECT_FALSE(meta.count(key)) << key;
            }
        }
    }
}

// With a null scene and null options, the bones follow table order rather than node order. That is
// why upperChest, table entry 54, comes after head even though its node is 3. firstPersonBone is
// the head's node, 5.
TEST(VrmExtension, HumanoidOfATypicalSpineAndItsFixedValues) {
    value doc = documentWithNodes({"Hips", "Spine", "Spine1", "Spine2", "Neck", "Head"});
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, nullptr));
    EXPECT_EQ(humanBones(doc), (std::vector<std::pair<std::string, int>>{
                                   {"hips", 0}, {"spine", 1}, {"chest", 2}, {"neck", 4}, {"head", 5}, {"upperChest", 3}}));
    const auto& humanoid = vrmOf(doc).at("humanoid");
    // The stretch and twist values are fixed at 0.05 whatever the document holds; feet spacing is
    // 0 and translation freedom is off.
    for (const char* key : {"armStretch", "legStretch", "upperArmTwist", "lowerArmTwist", "upperLegTwist", "lowerLegTwist"})
        EXPECT_EQ(humanoid.get(key).get<double>(), 0.05) << key;
    EXPECT_EQ(humanoid.get("feetSpacing").get<double>(), 0.0);
    EXPECT_FALSE(humanoid.get("hasTranslationDoF").get<bool>());
    EXPECT_EQ(vrmOf(doc).at("firstPerson").get("firstPersonBone").get<double>(), 5.0);
}

// Each bone is matched on its own, so one node can be listed for both legs. The root node matches
// no bone and is not listed.
TEST(VrmExtension, OneNodeMayServeSeveralBones) {
    value doc = documentWithNodes({"root", "leftupperleg_r"});
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, nullptr));
    EXPECT_EQ(humanBones(doc), (std::vector<std::pair<std::string, int>>{{"leftUpperLeg", 1}, {"rightUpperLeg", 1}}));
}

// No node matches head, so firstPersonBone is -1. The offset is zero, each of the three meshes
// gets an Auto annotation by index, and humanBones is written as an empty array rather than left
// out.
TEST(VrmExtension, FirstPersonSettings) {
    value doc = documentWithNodes({"Root"}, 3);
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, nullptr));
    const auto& fp = vrmOf(doc).at("firstPerson");
    EXPECT_EQ(fp.get("firstPersonBone").get<double>(), -1.0);
    EXPECT_EQ(fp.get("firstPersonBoneOffset").serialize(), R"({"x":0,"y":0,"z":0})");
    EXPECT_EQ(fp.get("meshAnnotations").serialize(),
              R"([{"firstPersonFlag":"Auto","mesh":0},{"firstPersonFlag":"Auto","mesh":1},{"firstPersonFlag":"Auto","mesh":2}])");
    EXPECT_EQ(fp.get("lookAtTypeName").get<std::string>(), "Bone");
    for (const char* key : {"lookAtHorizontalInner", "lookAtHorizontalOuter", "lookAtVerticalDown", "lookAtVerticalUp"})
        EXPECT_EQ(fp.get(key).serialize(), R"({"curve":[0,0,0,1,1,1,1,0],"xRange":90,"yRange":10})") << key;
    EXPECT_TRUE(humanBones(doc).empty());
    EXPECT_TRUE(vrmOf(doc).at("humanoid").get("humanBones").is<array>());
}

// Base colour has all four channels set and emission has only its red channel set. The flag
// decides whether the material has a BaseColor texture slot.
std::shared_ptr<ovo::Material> material(const std::string& name, bool baseColorTexture) {
    auto m = std::make_shared<ovo::Material>();
    m->name = name;
    m->setFloat("BaseColor.R", 0.25f);
    m->setFloat("BaseColor.G", 0.5f);
    m->setFloat("BaseColor.B", 0.75f);
    m->setFloat("BaseColor.A", 0.125f);
    m->setFloat("Emission.R", 0.5f);
    if (baseColorTexture) m->setTexture("BaseColor", std::make_shared<ovo::Texture>());
    return m;
}

// _MainTex is taken from the document material at the same position. That happens only when the
// scene material has a BaseColor texture and the document gives a non-negative index, and the
// index is truncated to an integer. Every other property is the same for every material.
TEST(VrmExtension, MaterialPropertiesFollowTheSceneMaterials) {
    auto root = std::make_shared<ovo::Node>();
    root->addMaterial(material("skin", true));      // the document gives it texture 2
    root->addMaterial(material("cloth", true));     // its file was left out: no baseColorTexture
    root->addMaterial(material("plain", false));    // no slot, though the document names a texture
    root->addMaterial(material("hair", true));      // an index given as 1.9 truncates to 1
    root->addMaterial(material("odd", true));       // a negative index is not a texture
    value doc = documentWithNodes({});
    doc.get<object>()["materials"] = parse(R"([
        {"pbrMetallicRoughness":{"baseColorTexture":{"index":2}}},
        {"pbrMetallicRoughness":{}},
        {"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}},
        {"pbrMetallicRoughness":{"baseColorTexture":{"index":1.9}}},
        {"pbrMetallicRoughness":{"baseColorTexture":{"index":-1}}}])");
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, root, nullptr));
    const auto& props = vrmOf(doc).at("materialProperties").get<array>();
    ASSERT_EQ(props.size(), 5u);
    const char* textures[] = {R"({"_MainTex":2})", "{}", "{}", R"({"_MainTex":1})", "{}"};
    const char* names[] = {"skin", "cloth", "plain", "hair", "odd"};
    for (std::size_t i = 0; i < props.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(props[i].get("name").get<std::string>(), names[i]);
        EXPECT_EQ(props[i].get("textureProperties").serialize(), textures[i]);
        EXPECT_EQ(props[i].get("renderQueue").get<double>(), 2000.0);
        EXPECT_EQ(props[i].get("shader").get<std::string>(), "Standard");
        EXPECT_EQ(props[i].get("floatProperties").serialize(), "{}");
        // Only Emission.R was set: G and B come out 0 and alpha comes out 1, while all four base
        // colour channels are written as stored.
        EXPECT_EQ(props[i].get("vectorProperties").serialize(),
                  R"({"_Color":[0.25,0.5,0.75,0.125],"_EmissionColor":[0.5,0,0,1]})");
        EXPECT_EQ(props[i].get("keywordMap").serialize(), R"({"_ALPHATEST_ON":true,"_NORMALMAP":true})");
        EXPECT_EQ(props[i].get("tagMap").serialize(), R"({"RenderType":"TransparentCutout"})");
    }
}

// A root with no materials gives an empty materialProperties array, not a missing key.
TEST(VrmExtension, SceneWithoutMaterialsGivesNoMaterialProperties) {
    value doc = documentWithNodes({});
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, std::make_shared<ovo::Node>(), nullptr));
    EXPECT_EQ(vrmOf(doc).at("materialProperties").serialize(), "[]");
}

TEST(VrmExtension, ColourValuesAreWidenedFloats) {
    EXPECT_EQ(ovo::gltf::makeColorArray(0.1f, 1.0f, 0.0f, -2.5f).serialize(),
              value(array{value(double(0.1f)), value(1.0), value(0.0), value(-2.5)}).serialize());
}

// JSON has no literal for infinity, so a non-finite channel stops the build with WriteError
// instead of being written.
TEST(VrmExtension, ColourThatIsNotANumberIsAWriteError) {
    auto root = std::make_shared<ovo::Node>();
    auto m = material("broken", false);
    m->setFloat("Emission.G", std::numeric_limits<float>::infinity());
    root->addMaterial(m);
    value doc = documentWithNodes({});
    EXPECT_THROW(ovo::gltf::buildVrmExtension(doc, root, nullptr), ovo::gltf::WriteError);
}

// Other entries under extensions are kept, and an earlier VRM object is replaced whole, so none of
// its keys survive.
TEST(VrmExtension, KeepsOtherExtensionsAndReplacesAnEarlierVrm) {
    value doc = documentWithNodes({"Hips"});
    doc.get<object>()["extensions"] = parse(R"({"KHR_other":{"a":1},"VRM":{"stale":true}})");
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, nullptr));
    EXPECT_EQ(doc.get("extensions").get("KHR_other").serialize(), R"({"a":1})");
    EXPECT_FALSE(vrmOf(doc).count("stale"));
    EXPECT_EQ(humanBones(doc).size(), 1u);
}

// Documents with parts missing or of the wrong kind build an extension from what is there.
TEST(VrmExtension, MalformedDocumentsDoNotThrow) {
    // The rows cover wrong types at the top level, names that are not strings, children and joint
    // lists with invalid or out-of-range entries, children that form a cycle, and material texture
    // indices that are strings or too large. No row has a usable texture index.
    const char* rows[] = {
        "{}",
        R"({"asset":[],"nodes":{},"meshes":3,"materials":"x","extensions":[]})",
        R"({"asset":{"generator":5},"nodes":[3,{"name":7},{"name":"Hips"}],"meshes":{}})",
        R"({"nodes":[{"name":"Hips","children":[1,0,-1,"x",9]},{"name":"Spine","children":{}}],"skins":3})",
        R"({"nodes":[{"name":"Hips"},{"name":"Spine"}],"skins":[3,{"joints":{}},{"joints":[-1,0.5,99,"1",1e300,null]}]})",
        R"({"nodes":[{"name":"Hips","children":[1]},{"name":"Spine","children":[0]}],"skins":[{"joints":[0,1]}]})",
        R"({"materials":[3,{"pbrMetallicRoughness":[]},{"pbrMetallicRoughness":{"baseColorTexture":{"index":"2"}}},)"
        R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":1e300}}}]})",
    };
    auto root = std::make_shared<ovo::Node>();
    // Five scene materials are used, so the count of five properties comes from the scene,
    // whatever the document's materials hold.
    for (int i = 0; i < 5; ++i) root->addMaterial(material("m" + std::to_string(i), true));
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        value doc = parse(row);
        // The build must not throw and must also return true.
        ASSERT_NO_THROW(EXPECT_TRUE(ovo::gltf::buildVrmExtension(doc, root, nullptr)));
        ASSERT_TRUE(doc.get("extensions").is<object>());
        EXPECT_EQ(vrmOf(doc).at("materialProperties").get<array>().size(), 5u);
        for (const auto& p : vrmOf(doc).at("materialProperties").get<array>())
            EXPECT_EQ(p.get("textureProperties").serialize(), "{}");
    }
    // Node 0 is a number and node 1 has a numeric name; both are passed over, and Hips at index 2
    // still becomes the hips bone. With no asset, exporterVersion is empty.
    value doc = parse(R"({"nodes":[3,{"name":7},{"name":"Hips"}],"skins":[{"joints":[0,1,2]}]})");
    ASSERT_TRUE(ovo::gltf::buildVrmExtension(doc, nullptr, nullptr));
    EXPECT_EQ(humanBones(doc), (std::vector<std::pair<std::string, int>>{{"hips", 2}}));
    EXPECT_EQ(vrmOf(doc).at("exporterVersion").get<std::string>(), "");
}

// When the document is not an object, the build returns false and the serialized document equals
// its input exactly.
TEST(VrmExtension, DocumentThatIsNotAnObjectIsLeftAlone) {
    for (const char* row : {"[]", "3", "null"}) {
        value doc = parse(row);
        EXPECT_FALSE(ovo::gltf::buildVrmExtension(doc, nullptr, nullptr)) << row;
        EXPECT_EQ(doc.serialize(), row);
    }
}

}  // namespace
