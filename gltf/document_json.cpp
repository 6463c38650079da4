/*
 * Builds the glTF JSON document from the object register. fillDocument first has buildAll register
 * every node, mesh, accessor, buffer view, skin and animation, then writes each section in
 * register order, and every index in the JSON is the index field of the object it refers to.
 * Numbers that are not finite are refused with WriteError, naming the node, morph target or
 * accessor element involved. buildGltfJson catches that, and picojson's overflow_error, and
 * reports the failure as a message and a false result.
 */
#include <cmath>
#include <cstdio>
#include <iostream>

#include "gltf/gltf_writer.h"
#include "gltf/material_json.h"
#include "gltf/object_register.h"
#include "gltf/uri_text.h"
#include "gltf/write_error.h"

namespace ovo::gltf {

namespace {

// Differences are computed in float, so a component near 1 differs from its reference by zero or
// by at least about 6e-8, far above this tolerance.
constexpr float kIdentityTolerance = 1e-15f;
constexpr float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

picojson::value number(double value) { return picojson::value(value); }
// JSON numbers are doubles here, which hold every count up to 2^53 exactly.
picojson::value count(size_t value) { return picojson::value(static_cast<double>(value)); }

bool allFinite(const float* values, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

bool allFinite(const std::vector<float>& values) {
    return allFinite(values.data(), static_cast<int>(values.size()));
}

// True when values differ from reference by no more than the identity tolerance, element by element.
bool isNearly(const float* values, const float* reference, int n) {
    // Holds at most 16 differences, so callers pass n of 16 or fewer; a matrix is the largest.
    float differences[16];
    for (int i = 0; i < n; ++i) differences[i] = values[i] - reference[i];
    return isNearlyZero(differences, n, kIdentityTolerance);
}

void requireFinite(const float* values, int n, const char* what, const Node& node) {
    if (!allFinite(values, n)) {
        throw WriteError(std::string("Not a finite number in the ") + what + " of node \"" + node.name + "\".");
    }
}

picojson::value buildNode(const Node& node, const std::vector<int>& writtenSkinIndex) {
    picojson::object object;
    object["name"] = picojson::value(node.name);
    const Transform& t = *node.transform;
    if (t.isTRS) {
        // A part that is not finite would otherwise be left out as "nearly zero" and lost unnoticed.
        requireFinite(t.translation, 3, "translation", node);
        requireFinite(t.rotation, 4, "rotation", node);
        requireFinite(t.scale, 3, "scale", node);
        static const float kNoRotation[4] = {0, 0, 0, 1};
        static const float kUnitScale[3] = {1, 1, 1};
        if (!isNearlyZero(t.translation, 3, kIdentityTolerance)) object["translation"] = makeNumberArray(t.translation, 3);
        if (!isNearly(t.rotation, kNoRotation, 4)) object["rotation"] = makeNumberArray(t.rotation, 4);
        if (!isNearly(t.scale, kUnitScale, 3)) object["scale"] = makeNumberArray(t.scale, 3);
    } else {
        requireFinite(t.matrix, 16, "matrix", node);
        // An identity matrix is left out, since a node without one has the identity transform in
        // glTF.
        if (!isNearly(t.matrix, kIdentityMatrix, 16)) object["matrix"] = makeMatrixArray(t.matrix);
    }
    if (!node.children.empty()) {
        picojson::array children;
        for (const auto& child : node.children) children.push_back(number(child->index));
        object["children"] = picojson::value(std::move(children));
    }
    if (node.mesh) object["mesh"] = number(node.mesh->index);
    // A node keeps its skin only when the index is in range and that skin was written; with skins
    // A (no joints) and B the table is [-1, 0], so a node skinned by B writes skin 0 and one
    // skinned by A writes none.
    if (node.skin && node.skin->index >= 0 && static_cast<size_t>(node.skin->index) < writtenSkinIndex.size() &&
        writtenSkinIndex[node.skin->index] >= 0) {
        object["skin"] = number(writtenSkinIndex[node.skin->index]);
    }
    return picojson::value(std::move(object));
}

void addAttributeIndex(picojson::object& attributes, const Mesh& mesh, const char* attributeName) {
    if (auto accessor = mesh.getAttribute(attributeName)) attributes[attributeName] = number(accessor->index);
}

// With texture coordinates and a skin the ids are POSITION 0, TEXCOORD_0 1, NORMAL 2, JOINTS_0 3,
// WEIGHTS_0 4; without texture coordinates NORMAL is 1 and the skin ids follow it. NORMAL always
// gets an id.
picojson::value buildDracoExtension(const Mesh& mesh, const BufferView& view) {
    // The ids follow the order in which the encoder adds the attributes.
    const bool hasTexcoord = static_cast<bool>(mesh.getAttribute("TEXCOORD_0"));
    const bool hasSkin = mesh.getAttribute("JOINTS_0") && mesh.getAttribute("WEIGHTS_0");
    const int normalId = hasTexcoord ? 2 : 1;
    picojson::object ids;
    ids["POSITION"] = number(0);
    if (hasTexcoord) ids["TEXCOORD_0"] = number(1);
    ids["NORMAL"] = number(normalId);
    if (hasSkin) {
        ids["JOINTS_0"] = number(normalId + 1);
        ids["WEIGHTS_0"] = number(normalId + 2);
    }
    picojson::object draco;
    draco["bufferView"] = number(view.index);
    draco["attributes"] = picojson::value(std::move(ids));
    picojson::object extensions;
    extensions["KHR_draco_mesh_compression"] = picojson::value(std::move(draco));
    return picojson::value(std::move(extensions));
}

picojson::value buildMesh(const Mesh& mesh) {
    picojson::object attributes;
    addAttributeIndex(attributes, mesh, "NORMAL");
    addAttributeIndex(attributes, mesh, "POSITION");
    addAttributeIndex(attributes, mesh, "TEXCOORD_0");
    // The skin attributes are written only as a pair, the same test buildDracoExtension uses, so
    // both lists name the same attributes.
    if (mesh.getAttribute("JOINTS_0") && mesh.getAttribute("WEIGHTS_0")) {
        addAttributeIndex(attributes, mesh, "JOINTS_0");
        addAttributeIndex(attributes, mesh, "WEIGHTS_0");
    }

    picojson::object primitive;
    primitive["attributes"] = picojson::value(std::move(attributes));
    if (auto indices = mesh.getIndices()) primitive["indices"] = number(indices->index);
    primitive["mode"] = number(mesh.mode);
    primitive["material"] = number(mesh.material);

    picojson::object object;
    object["name"] = picojson::value(mesh.name);
    const auto targets = mesh.getMorphTargets();
    if (!targets.empty()) {
        picojson::array targetArray;
        picojson::array weights;
        picojson::array names;
        for (const auto& target : targets) {
            picojson::object targetAttributes;
            if (auto normal = target->getAttribute("NORMAL")) targetAttributes["NORMAL"] = number(normal->index);
            if (auto position = target->getAttribute("POSITION")) targetAttributes["POSITION"] = number(position->index);
            targetArray.emplace_back(std::move(targetAttributes));
            // Checked by hand because picojson would otherwise throw overflow_error for the
            // weight, and the message would not name the target or mesh.
            if (!std::isfinite(target->weight)) {
                throw WriteError("Not a finite number in the weight of morph target \"" + target->name +
                                 "\" of mesh \"" + mesh.name + "\".");
            }
            weights.push_back(number(target->weight));
            names.emplace_back(target->name);
        }
        primitive["targets"] = picojson::value(std::move(targetArray));
        object["weights"] = picojson::value(std::move(weights));
        picojson::object extras;
        // The names go under extras in the same order as the weights and targets.
        extras["targetNames"] = picojson::value(std::move(names));
        object["extras"] = picojson::value(std::move(extras));
    }
    // The plain attribute accessors are still listed above; the extension adds the Draco buffer
    // view and its attribute ids.
    if (auto view = mesh.getBufferView("draco")) primitive["extensions"] = buildDracoExtension(mesh, *view);

    picojson::array primitives;
    primitives.emplace_back(std::move(primitive));
    object["primitives"] = picojson::value(std::move(primitives));
    return picojson::value(std::move(object));
}

// What an accessor holds, for messages: the first mesh, target, skin or animation that uses it.
std::string describeAccessor(const ObjectRegister& reg, const Accessor& accessor) {
    for (const auto& mesh : reg.meshes) {
        for (const auto& [attributeName, a] : mesh->attributes) {
            if (a.get() == &accessor) return attributeName + " of mesh \"" + mesh->name + "\"";
        }
        for (const auto& target : mesh->targets) {
            for (const auto& [attributeName, a] : target->attributes) {
                if (a.get() == &accessor) {
                    return attributeName + " of morph target \"" + target->name + "\" of mesh \"" + mesh->name + "\"";
                }
            }
        }
    }
    for (const auto& skin : reg.skins) {
        for (const auto& [attributeName, a] : skin->attributes) {
            if (a.get() == &accessor) return attributeName + " of skin \"" + skin->name + "\"";
        }
    }
    for (const auto& animation : reg.animations) {
        for (const auto& sampler : animation->samplers) {
            if (sampler->input.get() == &accessor) return "key times of animation \"" + animation->name + "\"";
            if (sampler->output.get() == &accessor) {
                return sampler->path + " keys of animation \"" + animation->name + "\"";
            }
        }
    }
    return accessor.name;
}

// Uses %g, so each value has at most six significant digits, e.g. "(1, inf, 2.5)".
std::string formatElement(const std::vector<float>& values) {
    std::string text;
    for (size_t k = 0; k < values.size(); ++k) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", static_cast<double>(values[k]));
        text += (k ? ", " : "") + std::string(number);
    }
    return "(" + text + ")";
}

// The refusal of an accessor whose data holds a number that is not finite: the element and its
// values where they were noted (a position beyond the range of a float is infinite here).
std::string describeNonFinite(const ObjectRegister& reg, const Accessor& accessor) {
    const std::string what = describeAccessor(reg, accessor);
    if (!accessor.firstNonFiniteElement) return "Not a finite number in the " + what + ".";
    const std::string element = std::to_string(*accessor.firstNonFiniteElement);
    const std::string values = formatElement(accessor.firstNonFiniteValues);
    const std::string positionOf = "POSITION of ";
    // Matches both a mesh's POSITION and a morph target's POSITION, since describeAccessor starts
    // both with this text.
    if (what.compare(0, positionOf.size(), positionOf) == 0) {
        bool beyondFloat = false;
        // Only an infinite coordinate gets the note; a NaN alone does not.
        for (float v : accessor.firstNonFiniteValues) beyondFloat = beyondFloat || std::isinf(v);
        return "Not a finite number in position " + element + " of " + what.substr(positionOf.size()) + ": " + values +
               (beyondFloat ? " (a coordinate beyond the range of a float)." : ".");
    }
    return "Not a finite number in element " + element + " of the " + what + ": " + values + ".";
}

picojson::value buildAccessor(const ObjectRegister& reg, const Accessor& accessor) {
    picojson::object object;
    if (auto view = accessor.getBufferView()) object["bufferView"] = number(view->index);
    // Accessors whose data is held for Draco get no byte offset.
    if (!accessor.getDracoBuffer()) object["byteOffset"] = count(accessor.byteOffset);
    object["componentType"] = number(accessor.componentType);
    object["count"] = count(accessor.count);
    object["type"] = picojson::value(accessor.getType());
    const auto min = accessor.getMin();
    const auto max = accessor.getMax();
    // Checked before writing, since picojson would throw on the value without naming the accessor;
    // empty min and max pass and are simply left out.
    if (!allFinite(min) || !allFinite(max)) throw WriteError(describeNonFinite(reg, accessor));
    if (!min.empty()) object["min"] = makeNumberArrayFromVector(min);
    if (!max.empty()) object["max"] = makeNumberArrayFromVector(max);
    return picojson::value(std::move(object));
}

picojson::value buildBufferView(const BufferView& view) {
    picojson::object object;
    // A view without a buffer refers to buffer 0.
    object["buffer"] = number(view.buffer ? view.buffer->index : 0);
    object["byteOffset"] = count(view.byteOffset);
    object["byteLength"] = count(view.byteLength);
    // A negative target, as used for key data, leaves the property out.
    if (view.target >= 0) object["target"] = number(view.target);
    return picojson::value(std::move(object));
}

picojson::value buildBuffer(const Buffer& buffer) {
    picojson::object object;
    object["byteLength"] = count(buffer.data.size());
    object["uri"] = picojson::value(encodeUriPath(buffer.getUri()));
    return picojson::value(std::move(object));
}

picojson::value buildSkin(const Skin& skin, const std::vector<std::shared_ptr<Joint>>& joints) {
    picojson::object object;
    object["name"] = picojson::value(skin.name);
    picojson::array jointArray;
    for (const auto& joint : joints) {
        auto node = joint->getNode();
        if (!node) throw WriteError("A joint of skin \"" + skin.name + "\" has no node.");
        jointArray.push_back(number(node->index));
    }
    object["joints"] = picojson::value(std::move(jointArray));
    const auto commonRoot = skin.commonRoot.lock();
    // The skeleton is the skins' common root while that node still exists, otherwise the node of
    // the skin's skeleton joint.
    object["skeleton"] = number(commonRoot ? commonRoot->index : skin.getSkeleton()->getNode()->index);
    if (auto matrices = skin.getAttribute("inverseBindMatrices")) object["inverseBindMatrices"] = number(matrices->index);
    return picojson::value(std::move(object));
}

picojson::value buildAnimation(const Animation& animation) {
    picojson::array channels;
    for (const auto& channel : animation.channels) {
        picojson::object target;
        target["node"] = number(channel->node->index);
        target["path"] = picojson::value(channel->sampler->path);
        picojson::object object;
        // The sampler's stored index is its place in this animation's sampler list, as
        // addAnimation numbers them.
        object["sampler"] = number(channel->sampler->index);
        object["target"] = picojson::value(std::move(target));
        channels.emplace_back(std::move(object));
    }
    picojson::array samplers;
    for (const auto& sampler : animation.getSamplers()) {
        picojson::object object;
        object["input"] = number(sampler->input->index);
        object["output"] = number(sampler->output->index);
        object["interpolation"] = picojson::value(sampler->getInterpolation());
        samplers.emplace_back(std::move(object));
    }
    picojson::object object;
    object["name"] = picojson::value(animation.name);
    object["channels"] = picojson::value(std::move(channels));
    object["samplers"] = picojson::value(std::move(samplers));
    return picojson::value(std::move(object));
}

void fillDocument(picojson::value& document, ObjectRegister& reg, const std::shared_ptr<ovo::Node>& root,
                  bool writePlain, bool dracoDeclared) {
    // Must come first, since every section below reads what it registers; its exceptions propagate
    // to buildGltfJson.
    reg.buildAll(root, writePlain, dracoDeclared);
    // An existing object keeps keys the caller put there; any other value is replaced by an empty
    // object.
    if (!document.is<picojson::object>()) document = picojson::value(picojson::object());
    auto& sections = document.get<picojson::object>();

    sections["scene"] = number(0);
    picojson::array sceneNodes;
    // Only node 0, the root that collectNodes registers first, is listed; the others are reached
    // through its children. With no nodes the scene lists none.
    if (!reg.nodes.empty()) sceneNodes.push_back(number(0));
    picojson::object scene;
    scene["nodes"] = picojson::value(std::move(sceneNodes));
    picojson::array scenes;
    scenes.emplace_back(std::move(scene));
    sections["scenes"] = picojson::value(std::move(scenes));

    // Skins without joints are not written, so a node refers to a skin by its place among the written ones.
    std::vector<int> writtenSkinIndex(reg.skins.size(), -1);
    int written = 0;
    // Skins [A with joints, B without, C with joints] give [0, -1, 1].
    for (size_t i = 0; i < reg.skins.size(); ++i) {
        if (!reg.skins[i]->joints.empty()) writtenSkinIndex[i] = written++;
    }

    picojson::array nodes;
    for (const auto& node : reg.nodes) nodes.push_back(buildNode(*node, writtenSkinIndex));
    sections["nodes"] = picojson::value(std::move(nodes));

    picojson::array meshes;
    for (const auto& mesh : reg.meshes) meshes.push_back(buildMesh(*mesh));
    sections["meshes"] = picojson::value(std::move(meshes));

    picojson::array accessors;
    for (const auto& accessor : reg.accessors) accessors.push_back(buildAccessor(reg, *accessor));
    sections["accessors"] = picojson::value(std::move(accessors));

    picojson::array bufferViews;
    for (const auto& view : reg.bufferViews) bufferViews.push_back(buildBufferView(*view));
    sections["bufferViews"] = picojson::value(std::move(bufferViews));

    picojson::array buffers;
    for (const auto& buffer : reg.buffers) buffers.push_back(buildBuffer(*buffer));
    sections["buffers"] = picojson::value(std::move(buffers));

    picojson::array skins;
    for (const auto& skin : reg.skins) {
        const auto joints = skin->getJoints();
        // Only skins with joints reach the array, and the skins and animations sections appear
        // only when not empty.
        if (!joints.empty()) skins.push_back(buildSkin(*skin, joints));
    }
    if (!skins.empty()) sections["skins"] = picojson::value(std::move(skins));

    picojson::array animations;
    for (const auto& animation : reg.getAnimations()) animations.push_back(buildAnimation(*animation));
    if (!animations.empty()) sections["animations"] = picojson::value(std::move(animations));

    // Materials are written last, into the same document.
    buildMaterialJson(document, reg, root);
}

}  // namespace

// Returns false after printing the error; any other exception type propagates. On failure the
// document may already hold the sections written before the throw.
bool buildGltfJson(picojson::value& document, ObjectRegister& reg, const std::shared_ptr<ovo::Node>& root,
                   bool writePlain, bool dracoDeclared) {
    try {
        fillDocument(document, reg, root, writePlain, dracoDeclared);
    } catch (const WriteError& e) {
        std::cerr << "Error: " << e.what() << std::endl;
        return false;
    } catch (const std::overflow_error&) {
        // The JSON library's refusal of a number that is not finite.
        std::cerr << "Error: Not a finite number in the glTF document." << std::endl;
        return false;
    }
    return true;
}

}  // namespace ovo::gltf
