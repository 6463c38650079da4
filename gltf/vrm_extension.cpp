/*
 * Adds a "VRM" entry to the extensions of a glTF JSON document that already holds its nodes,
 * skins, meshes and materials. The document is read back: the lower-cased names of skin joints and
 * each node's parent from "children" go to mapHumanoidBones, and the resulting bone-to-node map
 * feeds the humanoid and first-person sections. Meta values come from the options, and material
 * properties pair the scene root's materials with the document's "materials" by position. Missing
 * required bones only warn on stderr; a colour that is not finite throws WriteError.
 */
#include "gltf/vrm_extension.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "gltf/write_error.h"
#include "model/material.h"
#include "model/node.h"
#include "model/options.h"

namespace ovo::gltf {
namespace {

using picojson::array;
using picojson::object;
using picojson::value;

value number(double n) { return value(n); }
value text(const std::string& s) { return value(s); }

// A member of the given kind, or nothing when it is absent or of another kind.
template <typename T>
const T* memberOf(const value& v, const std::string& key) {
    // The pointer refers into v's own object map, so it is valid only until that object is
    // changed.
    if (!v.is<object>()) return nullptr;
    const auto& fields = v.get<object>();
    const auto found = fields.find(key);
    if (found == fields.end() || !found->second.is<T>()) return nullptr;
    return &found->second.get<T>();
}

// Any kind of member: used where presence alone matters, or where the caller checks the kind
// itself.
const value* memberValue(const value& v, const std::string& key) {
    if (!v.is<object>()) return nullptr;
    const auto& fields = v.get<object>();
    const auto found = fields.find(key);
    return found == fields.end() ? nullptr : &found->second;
}

// Only A to Z change; other bytes, UTF-8 ones included, stay as they are, which is enough to meet
// the lower-case patterns of the bone table.
std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A node index held by a JSON value: a whole number within the node list, else -1.
int nodeIndex(const value& v, std::size_t nodeCount) {
    if (!v.is<double>()) return -1;
    const double n = v.get<double>();
    // !(n >= 0) rejects NaN as well as negatives, and the trunc test rejects fractions: with five
    // nodes 3.0 gives 3, while 5 or 2.5 give -1.
    if (!(n >= 0) || n >= static_cast<double>(nodeCount) || n != std::trunc(n)) return -1;
    return static_cast<int>(n);
}

// Which nodes are joints: listed in a skin's "joints" and carrying no mesh. Everything else (the
// root node named after the output file, meshes, groups outside the skeletons) takes no bone.
std::vector<bool> skinJoints(const value& document, const array& nodes) {
    std::vector<bool> joints(nodes.size(), false);
    if (const auto* skins = memberOf<array>(document, "skins")) {
        for (const auto& skin : *skins) {
            const auto* list = memberOf<array>(skin, "joints");
            if (!list) continue;
            for (const auto& entry : *list) {
                const int i = nodeIndex(entry, nodes.size());
                // A node listed by several skins is simply marked again; an out-of-range entry is
                // skipped.
                if (i >= 0 && !memberValue(nodes[static_cast<std::size_t>(i)], "mesh")) joints[static_cast<std::size_t>(i)] = true;
            }
        }
    }
    return joints;
}

// The lower-cased name of every joint, by node index; every other node (and a joint without a
// text name) is an empty candidate, which no bone matches, so positions stay node indices.
std::vector<std::string> candidateNames(const value& document) {
    // One entry per node, so position i of the result is node i; empty when the document has no
    // "nodes" array.
    std::vector<std::string> names;
    if (const auto* nodes = memberOf<array>(document, "nodes")) {
        const std::vector<bool> joints = skinJoints(document, *nodes);
        for (std::size_t i = 0; i < nodes->size(); ++i) {
            const auto* name = memberOf<std::string>((*nodes)[i], "name");
            names.push_back(name && joints[i] ? lowerAscii(*name) : std::string());
        }
    }
    return names;
}

// Each node's parent node index from the nodes' "children" (-1 at the top); a node listed by two
// parents keeps the first.
std::vector<int> parentNodes(const value& document) {
    std::vector<int> parents;
    const auto* nodes = memberOf<array>(document, "nodes");
    if (!nodes) return parents;
    parents.assign(nodes->size(), -1);
    for (std::size_t p = 0; p < nodes->size(); ++p) {
        const auto* children = memberOf<array>((*nodes)[p], "children");
        if (!children) continue;
        for (const auto& child : *children) {
            const int c = nodeIndex(child, nodes->size());
            // A node naming itself as its child is ignored, and a parent is set only while the
            // slot is still -1, so the first parent to list a child wins.
            if (c >= 0 && static_cast<std::size_t>(c) != p && parents[static_cast<std::size_t>(c)] < 0)
                parents[static_cast<std::size_t>(c)] = static_cast<int>(p);
        }
    }
    return parents;
}

void warnAboutMissingBones(const std::map<std::string, int>& bones) {
    std::string missing;
    for (const auto& bone : requiredHumanoidBones()) {
        const auto found = bones.find(bone);
        if (found != bones.end() && found->second >= 0) continue;
        // Missing bones are joined with ", " in the order of requiredHumanoidBones.
        missing += (missing.empty() ? "" : ", ") + bone;
    }
    if (missing.empty()) return;
    std::cerr << "Warning: The VRM humanoid lacks the required bones " << missing
              << " (no joint of the exported skins, in skeleton order, is named for them); VRM readers may refuse the file.\n";
}

void setUsage(object& meta, const char* misspelledKey, const char* key, int code) {
    const char* names[] = {"Disallow", "Allow"};
    // Code 0 writes "Disallow" and 1 writes "Allow"; any other code writes neither key, so the
    // usage stays unset.
    if (code < 0 || code > 1) return;
    meta[misspelledKey] = text(names[code]);
    meta[key] = text(names[code]);
}

value buildMeta(const ovo::Options& options) {
    object meta;
    meta["title"] = text(options.getString("vrm_product_title", ""));
    meta["version"] = text(options.getString("vrm_product_version", ""));
    meta["author"] = text(options.getString("vrm_product_author", ""));
    meta["contactInformation"] = text(options.getString("vrm_product_contact_information", ""));
    meta["reference"] = text(options.getString("vrm_product_reference", ""));
    meta["texture"] = number(-1);
    // The default 2 picks the last name; a value outside 0..2 leaves allowedUserName out.
    const int allowedUser = options.getInt("vrm_license_allowed_user_name", 2);
    const char* userNames[] = {"OnlyAuthor", "ExplictlyLicensedPerson", "Everyone"};
    if (allowedUser >= 0 && allowedUser <= 2) meta["allowedUserName"] = text(userNames[allowedUser]);
    // Readers of the format look for either spelling of the usage keys; both are written.
    setUsage(meta, "violentUssageName", "violentUsageName", options.getInt("vrm_license_violent_usage", 1));
    setUsage(meta, "sexualUssageName", "sexualUsageName", options.getInt("vrm_license_sexual_usage", 1));
    setUsage(meta, "commercialUssageName", "commercialUsageName", options.getInt("vrm_license_commercial_usage", 1));
    meta["otherPermissionUrl"] = text(options.getString("vrm_license_other_permission_url", ""));
    meta["licenseName"] = text(options.getString("vrm_license_license_type", ""));
    meta["otherLicenseUrl"] = text(options.getString("vrm_license_other_license_url", ""));
    return value(meta);
}

value buildHumanoid(const std::map<std::string, int>& mapping) {
    array bones;
    for (const auto& bone : humanoidBoneNames()) {
        // mapHumanoidBones sets every name from humanoidBoneNames, so at() finds each key; bones
        // left at -1 are omitted, and entries follow the pattern table's order.
        const int node = mapping.at(bone);
        if (node < 0) continue;
        object entry;
        entry["bone"] = text(bone);
        entry["node"] = number(node);
        entry["useDefaultValues"] = value(true);
        bones.emplace_back(entry);
    }
    object humanoid;
    humanoid["humanBones"] = value(bones);
    for (const char* key : {"armStretch", "legStretch", "upperArmTwist", "lowerArmTwist", "upperLegTwist", "lowerLegTwist"})
        humanoid[key] = number(0.05);
    humanoid["feetSpacing"] = number(0);
    humanoid["hasTranslationDoF"] = value(false);
    return value(humanoid);
}

// A fresh copy is made for each of the four look-at entries.
value lookAtCurve() {
    object range;
    range["xRange"] = number(90);
    range["yRange"] = number(10);
    array curve;
    for (double c : {0, 0, 0, 1, 1, 1, 1, 0}) curve.push_back(number(c));
    range["curve"] = value(curve);
    return value(range);
}

value buildFirstPerson(const value& document, const std::map<std::string, int>& mapping) {
    object firstPerson;
    // The head's node index, or -1 when no node was found for the head.
    firstPerson["firstPersonBone"] = number(mapping.at("head"));
    object offset;
    offset["x"] = number(0);
    offset["y"] = number(0);
    offset["z"] = number(0);
    firstPerson["firstPersonBoneOffset"] = value(offset);
    array annotations;
    const auto* meshes = memberOf<array>(document, "meshes");
    const std::size_t meshCount = meshes ? meshes->size() : 0;
    // One "Auto" annotation per document mesh, numbered as in "meshes"; none when the document has
    // no meshes.
    for (std::size_t i = 0; i < meshCount; ++i) {
        object annotation;
        annotation["mesh"] = number(static_cast<double>(i));
        annotation["firstPersonFlag"] = text("Auto");
        annotations.emplace_back(annotation);
    }
    firstPerson["meshAnnotations"] = value(annotations);
    firstPerson["lookAtTypeName"] = text("Bone");
    for (const char* key : {"lookAtHorizontalInner", "lookAtHorizontalOuter", "lookAtVerticalDown", "lookAtVerticalUp"})
        firstPerson[key] = lookAtCurve();
    return value(firstPerson);
}

value buildBlendShapeMaster() {
    array groups;
    // One group per entry of blendShapeGroupNames, each with the preset "unknown" and empty binds
    // and material values.
    for (const char* name : blendShapeGroupNames) {
        object group;
        group["name"] = text(name);
        group["presetName"] = text("unknown");
        group["binds"] = value(array());
        group["materialValues"] = value(array());
        groups.emplace_back(group);
    }
    object master;
    master["blendShapeGroups"] = value(groups);
    return value(master);
}

value buildSecondaryAnimation() {
    object secondary;
    secondary["boneGroups"] = value(array());
    secondary["colliderGroups"] = value(array());
    return value(secondary);
}

value materialColor(const ovo::Material& material, const char* what, float r, float g, float b, float a) {
    for (float c : {r, g, b, a}) {
        // JSON has no NaN or infinity, so such a colour fails the write here instead; what names
        // the colour in the message.
        if (!std::isfinite(c))
            throw WriteError(std::string("Not a finite number in the ") + what + " of material \"" + material.getName() + "\".");
    }
    return makeColorArray(r, g, b, a);
}

// The texture index the document gives the material's base colour; -1 when it has none.
int baseColorTextureIndex(const value* documentMaterial) {
    if (!documentMaterial) return -1;
    const value* pbr = memberValue(*documentMaterial, "pbrMetallicRoughness");
    const value* texture = pbr ? memberValue(*pbr, "baseColorTexture") : nullptr;
    const value* index = texture ? memberValue(*texture, "index") : nullptr;
    if (!index || !index->is<double>()) return -1;
    // A fractional index is cut towards zero (2.7 gives 2); a result below zero or beyond int's
    // range gives -1.
    const double truncated = std::trunc(index->get<double>());
    if (truncated < 0 || truncated > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(truncated);
}

value buildMaterialProperty(const ovo::Material& material, const value* documentMaterial) {
    object property;
    property["name"] = text(material.getName());
    property["renderQueue"] = number(2000);
    property["shader"] = text("Standard");
    property["floatProperties"] = value(object());
    object vectors;
    vectors["_Color"] = materialColor(material, "base colour", material.getFloat("BaseColor.R"), material.getFloat("BaseColor.G"),
                                      material.getFloat("BaseColor.B"), material.getFloat("BaseColor.A"));
    // The emission colour takes a fixed alpha of 1.
    vectors["_EmissionColor"] = materialColor(material, "emission colour", material.getFloat("Emission.R"),
                                              material.getFloat("Emission.G"), material.getFloat("Emission.B"), 1.0f);
    property["vectorProperties"] = value(vectors);
    object textures;
    // _MainTex uses the document's texture numbering, and is set only when the scene material has
    // a base colour texture and the document's material gives it a valid index.
    if (material.getTexture("BaseColor")) {
        const int index = baseColorTextureIndex(documentMaterial);
        if (index >= 0) textures["_MainTex"] = number(index);
    }
    property["textureProperties"] = value(textures);
    object keywords;
    // The keyword and tag maps are the same for every material.
    keywords["_ALPHATEST_ON"] = value(true);
    keywords["_NORMALMAP"] = value(true);
    property["keywordMap"] = value(keywords);
    object tags;
    tags["RenderType"] = text("TransparentCutout");
    property["tagMap"] = value(tags);
    return value(property);
}

value buildMaterialProperties(const value& document, const ovo::Node* root) {
    array properties;
    if (!root) return value(properties);
    const auto* documentMaterials = memberOf<array>(document, "materials");
    const auto& materials = root->materials;
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // Scene material i is paired with document material i; a null scene entry adds no
        // property.
        if (!materials[i]) continue;
        const value* documentMaterial =
            documentMaterials && i < documentMaterials->size() ? &(*documentMaterials)[i] : nullptr;
        properties.push_back(buildMaterialProperty(*materials[i], documentMaterial));
    }
    return value(properties);
}

}  // namespace

picojson::value makeColorArray(float r, float g, float b, float a) {
    array color;
    // Each float is widened to double, the only number kind JSON values hold; finiteness is
    // checked by the caller.
    for (float c : {r, g, b, a}) color.push_back(number(static_cast<double>(c)));
    return value(color);
}

bool buildVrmExtension(picojson::value& document, const std::shared_ptr<ovo::Node>& root,
                       const std::shared_ptr<ovo::Options>& options) {
    // Nothing is changed and false returned when the document is not an object.
    if (!document.is<object>()) return false;
    const ovo::Options noOptions;
    // Without options, every setting is read from a default-constructed Options.
    const ovo::Options& settings = options ? *options : noOptions;

    const auto* existing = memberOf<object>(document, "extensions");
    // Copied because existing points into the document, which is rewritten at the end; other
    // extensions are kept and any earlier "VRM" entry is replaced.
    object extensions = existing ? *existing : object();

    // The mapping is taken from the document as it stands, before any of it is changed.
    const auto mapping = mapHumanoidBones(candidateNames(document), parentNodes(document));
    object vrm;
    const value* asset = memberValue(document, "asset");
    const auto* generator = asset ? memberOf<std::string>(*asset, "generator") : nullptr;
    // The exporter version repeats asset.generator, or stays empty when there is none.
    vrm["exporterVersion"] = text(generator ? *generator : std::string());
    vrm["meta"] = buildMeta(settings);
    vrm["humanoid"] = buildHumanoid(mapping);
    vrm["firstPerson"] = buildFirstPerson(document, mapping);
    vrm["blendShapeMaster"] = buildBlendShapeMaster();
    vrm["secondaryAnimation"] = buildSecondaryAnimation();
    vrm["materialProperties"] = buildMaterialProperties(document, root.get());

    extensions["VRM"] = value(vrm);
    // Written back only after every read, since existing, asset and generator point into the
    // document's object.
    document.get<object>()["extensions"] = value(extensions);
    // Missing bones warn after the extension is stored, and the call still returns true.
    warnAboutMissingBones(mapping);
    return true;
}

}  // namespace ovo::gltf
