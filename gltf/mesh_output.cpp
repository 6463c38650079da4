#include "gltf/mesh_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <set>

#include "gltf/accessor_creation.h"
#include "gltf/draco_encoder.h"
#include "gltf/draco_queue.h"
#include "gltf/object_register.h"
#include "gltf/write_error.h"
#include "model/mesh.h"
#include "model/node.h"

namespace ovo::gltf {

namespace {

constexpr AccessorLayout kIndexLayout{"SCALAR", kComponentUnsignedInt, 1, kTargetElementArrayBuffer};
constexpr AccessorLayout kVec3Layout{"VEC3", kComponentFloat, 3, kTargetArrayBuffer};
constexpr AccessorLayout kVec2Layout{"VEC2", kComponentFloat, 2, kTargetArrayBuffer};
constexpr AccessorLayout kJointLayout{"VEC4", kComponentUnsignedShort, 4, kTargetArrayBuffer};
constexpr AccessorLayout kWeightLayout{"VEC4", kComponentFloat, 4, kTargetArrayBuffer};

constexpr int kInfluencesPerVertex = 4;

// The components of every vector, one vector after the other.
template <glm::length_t L, glm::qualifier Q>
std::vector<float> flatten(const std::vector<glm::vec<L, float, Q>>& vectors) {
    std::vector<float> flat;
    flat.reserve(vectors.size() * L);
    for (const auto& v : vectors)
        for (glm::length_t c = 0; c < L; ++c) flat.push_back(v[c]);
    return flat;
}

// Rescales to unit length unless the squared length is tiny, so a zero normal stays zero.
glm::vec3 unitNormal(const glm::vec3& n) {
    const float s = n.y * n.y + n.x * n.x + n.z * n.z;
    if (std::fabs(s) > 1e-6f) {
        const float inverse = 1.0f / std::sqrt(s);
        return glm::vec3(n.x * inverse, n.y * inverse, n.z * inverse);
    }
    return n;
}

std::vector<float> flattenUnitNormals(const std::vector<glm::vec3>& normals) {
    std::vector<float> flat;
    flat.reserve(normals.size() * 3);
    for (const auto& n : normals) {
        const glm::vec3 u = unitNormal(n);
        flat.push_back(u.x);
        flat.push_back(u.y);
        flat.push_back(u.z);
    }
    return flat;
}

// The per-component extremes of float elements, taken as computeMinMax takes them.
template <int N>
struct Extremes {
    float min[N];
    float max[N];
    Extremes() {
        for (int j = 0; j < N; ++j) {
            min[j] = 1e16f;
            max[j] = -1e16f;
        }
    }
    void add(const float* element) {
        for (int j = 0; j < N; ++j) {
            const float v = element[j];
            if (min[j] > v) min[j] = v;
            if (v > max[j]) max[j] = v;
        }
    }
};

// A float accessor of `count` elements of N components whose values go straight into the buffer,
// element i being what value(i, out) writes into out, with its min and max: the same accessor and
// bytes as flattening the values into a list first, without the list.
template <int N, typename Value>
std::shared_ptr<Accessor> addPlainFloatAccessor(ObjectRegister& reg, size_t count, const AccessorLayout& layout,
                                                Value&& value) {
    const int index = static_cast<int>(reg.accessors.size());
    auto accessor = std::make_shared<Accessor>("accessor_" + formatIndex(static_cast<unsigned>(index)), index);
    auto view = reg.addBufferView(count * N * sizeof(float), layout.target);
    uint8_t* bytes = view->buffer->data.data() + view->byteOffset;
    Extremes<N> extremes;
    float element[N];
    for (size_t i = 0; i < count; ++i) {
        value(i, element);
        extremes.add(element);
        noteNonFiniteElement(*accessor, i, element, N);
        std::memcpy(bytes + i * sizeof(element), element, sizeof(element));
    }
    accessor->bufferView = view;
    accessor->count = count;
    accessor->type = layout.type;
    accessor->componentType = layout.componentType;
    accessor->byteOffset = 0;
    accessor->min.assign(extremes.min, extremes.min + N);
    accessor->max.assign(extremes.max, extremes.max + N);
    reg.accessors.push_back(accessor);
    return accessor;
}

// The plain index accessor of addIndexAccessor, written straight into the buffer.
std::shared_ptr<Accessor> addPlainIndexAccessor(ObjectRegister& reg, const std::vector<int>& positionIndices) {
    const int index = static_cast<int>(reg.accessors.size());
    auto accessor = std::make_shared<Accessor>("accessor_" + formatIndex(static_cast<unsigned>(index)), index);
    auto view = reg.addBufferView(positionIndices.size() * sizeof(uint32_t), kIndexLayout.target);
    uint8_t* bytes = view->buffer->data.data() + view->byteOffset;
    // An index's unsigned value has the bits of the int, so the list is copied as it lies.
    static_assert(sizeof(int) == sizeof(uint32_t), "indices are copied bit for bit");
    if (!positionIndices.empty()) std::memcpy(bytes, positionIndices.data(), positionIndices.size() * sizeof(uint32_t));
    uint32_t lowest = std::numeric_limits<uint32_t>::max();
    uint32_t highest = 0;
    for (const int index : positionIndices) {
        const uint32_t value = static_cast<uint32_t>(index);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    accessor->bufferView = view;
    accessor->count = positionIndices.size();
    accessor->type = kIndexLayout.type;
    accessor->componentType = kIndexLayout.componentType;
    accessor->byteOffset = 0;
    accessor->min = {static_cast<float>(lowest)};
    accessor->max = {static_cast<float>(highest)};
    reg.accessors.push_back(accessor);
    return accessor;
}

// The plain vertex attributes of the mesh in the order the document numbers them: indices,
// NORMAL, POSITION, TEXCOORD_0.
void addPlainVertexAttributes(ObjectRegister& reg, Mesh& mesh, const ovo::Mesh& sceneMesh) {
    mesh.setAttribute("indices", addPlainIndexAccessor(reg, sceneMesh.positionIndices));
    const auto& normals = sceneMesh.normals;
    mesh.setAttribute("NORMAL", addPlainFloatAccessor<3>(reg, normals.size(), kVec3Layout, [&](size_t i, float* out) {
        const glm::vec3 u = unitNormal(normals[i]);
        out[0] = u.x;
        out[1] = u.y;
        out[2] = u.z;
    }));
    const auto& positions = sceneMesh.positions;
    mesh.setAttribute("POSITION", addPlainFloatAccessor<3>(reg, positions.size(), kVec3Layout, [&](size_t i, float* out) {
        out[0] = positions[i].x;
        out[1] = positions[i].y;
        out[2] = positions[i].z;
    }));
    const auto& texcoords = sceneMesh.texcoords;
    if (!texcoords.empty()) {
        mesh.setAttribute("TEXCOORD_0",
                          addPlainFloatAccessor<2>(reg, texcoords.size(), kVec2Layout, [&](size_t i, float* out) {
                              out[0] = texcoords[i].x;
                              out[1] = texcoords[i].y;
                          }));
    }
}

std::shared_ptr<Accessor> addVectorAccessor(ObjectRegister& reg, const std::vector<float>& values,
                                            const AccessorLayout& layout, bool keepForDraco) {
    auto accessor = createAccessor(reg, values, layout, keepForDraco);
    setMinMax(*accessor, values, layout.components);
    return accessor;
}

std::shared_ptr<Accessor> addIndexAccessor(ObjectRegister& reg, const std::vector<int>& positionIndices,
                                           bool keepForDraco) {
    std::vector<uint32_t> indices(positionIndices.size());
    uint32_t lowest = std::numeric_limits<uint32_t>::max();
    uint32_t highest = 0;
    for (size_t i = 0; i < positionIndices.size(); ++i) {
        indices[i] = static_cast<uint32_t>(positionIndices[i]);
        lowest = std::min(lowest, indices[i]);
        highest = std::max(highest, indices[i]);
    }
    auto accessor = createAccessor(reg, indices, kIndexLayout, keepForDraco);
    accessor->min = {static_cast<float>(lowest)};
    accessor->max = {static_cast<float>(highest)};
    return accessor;
}

// The skin that the joint of an influence path was given last, or empty.
std::shared_ptr<Skin> skinOfPath(const ObjectRegister& reg, const std::string& path) {
    auto it = reg.nodesByName.find(path);
    if (it == reg.nodesByName.end() || !it->second->joint) return nullptr;
    return it->second->joint->skin.lock();
}

// Where each joint node stands in the skin: the number JOINTS_0 holds for it.
std::map<const Node*, int> jointSlots(const Skin& skin) {
    std::map<const Node*, int> slots;
    for (const auto& joint : skin.joints) {
        if (const auto node = joint ? joint->getNode() : nullptr) slots[node.get()] = std::max(joint->index, 0);
    }
    return slots;
}

// The influence paths of the mesh that name a joint of some skin.
std::set<const Node*> influenceJointNodes(const ObjectRegister& reg, const ovo::SkinWeight& skinWeight) {
    std::set<const Node*> nodes;
    auto add = [&](const std::string& path) {
        auto it = reg.nodesByName.find(path);
        if (it != reg.nodesByName.end() && it->second->joint) nodes.insert(it->second.get());
    };
    for (const auto& path : skinWeight.jointNames) add(path);
    // Only the names some vertex has an entry for count.
    const auto& vertexWeights = skinWeight.vertexWeights;
    std::vector<bool> named(vertexWeights.names().size(), false);
    for (const auto& entry : vertexWeights.entries()) named[entry.name] = true;
    for (size_t i = 0; i < named.size(); ++i)
        if (named[i]) add(vertexWeights.names()[i]);
    return nodes;
}

bool holdsEvery(const std::map<const Node*, int>& slots, const std::set<const Node*>& nodes) {
    for (const Node* node : nodes)
        if (slots.count(node) == 0) return false;
    return true;
}

// The skin of the mesh: the one its first influence path leads to, or empty when that cannot be
// resolved. Joint indices count inside that skin, so it has to hold every joint the mesh uses;
// when it does not, the first skin that does is taken instead.
std::shared_ptr<Skin> findMeshSkin(const ObjectRegister& reg, const std::string& meshName,
                                   const ovo::SkinWeight& skinWeight, std::map<const Node*, int>& slots) {
    if (skinWeight.jointNames.empty()) return nullptr;
    auto skin = skinOfPath(reg, skinWeight.jointNames.front());
    if (!skin) return nullptr;
    slots = jointSlots(*skin);
    const std::set<const Node*> used = influenceJointNodes(reg, skinWeight);
    if (holdsEvery(slots, used)) return skin;
    for (const auto& candidate : reg.skins) {
        auto candidateSlots = jointSlots(*candidate);
        if (holdsEvery(candidateSlots, used)) {
            slots = std::move(candidateSlots);
            return candidate;
        }
    }
    for (const Node* node : used) {
        if (slots.count(node) == 0)
            throw WriteError("Mesh \"" + meshName + "\" uses joints of several skins: \"" + node->uniqueName +
                             "\" is not in skin \"" + skin->name + "\".");
    }
    return skin;
}

void addSkinWeights(ObjectRegister& reg, Mesh& mesh, Node& writerNode, const ovo::SkinWeight& skinWeight,
                    bool keepForDraco) {
    std::map<const Node*, int> slots;
    auto skin = findMeshSkin(reg, mesh.name, skinWeight, slots);
    if (!skin) return;

    // A vertex that no joint moves is given wholly to the mesh's first influence, which carries
    // it from the bind pose like any other vertex of the mesh: weights that add up to nothing
    // are no valid binding.
    int unweightedJoint = 0;
    {
        auto it = reg.nodesByName.find(skinWeight.jointNames.front());
        const auto slot = it != reg.nodesByName.end() ? slots.find(it->second.get()) : slots.end();
        if (slot != slots.end()) unweightedJoint = slot->second;
    }

    std::vector<uint16_t> joints;
    std::vector<float> weights;
    joints.reserve(skinWeight.vertexWeights.size() * kInfluencesPerVertex);
    weights.reserve(skinWeight.vertexWeights.size() * kInfluencesPerVertex);
    // The joint slot of every influence name, looked up once; -1 where the name leads to no
    // joint of the skin.
    const auto& names = skinWeight.vertexWeights.names();
    std::vector<int> slotOfName(names.size(), -1);
    for (size_t i = 0; i < names.size(); ++i) {
        auto it = reg.nodesByName.find(names[i]);
        if (it == reg.nodesByName.end() || !it->second->joint) continue;
        const auto slot = slots.find(it->second.get());
        if (slot != slots.end()) slotOfName[i] = slot->second;
    }
    std::vector<Influence> influences;
    for (size_t v = 0; v < skinWeight.vertexWeights.size(); ++v) {
        influences.clear();
        for (const auto& entry : skinWeight.vertexWeights[v]) {
            const int slot = slotOfName[entry.name];
            if (slot >= 0) influences.emplace_back(slot, entry.weight);
        }
        sortInfluencesByWeight(influences.begin(), influences.end());

        Influence kept[kInfluencesPerVertex] = {{0, 0.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}};
        const size_t keptCount = std::min(influences.size(), static_cast<size_t>(kInfluencesPerVertex));
        std::copy(influences.begin(), influences.begin() + static_cast<std::ptrdiff_t>(keptCount), kept);

        const float sum = (((kept[0].second + 0.0f) + kept[1].second) + kept[2].second) + kept[3].second;
        if (!(sum > 1e-16f)) {
            joints.insert(joints.end(), {static_cast<uint16_t>(unweightedJoint & 0xFFFF), 0, 0, 0});
            weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
            continue;
        }
        const float factor = static_cast<float>(1.0 / static_cast<double>(sum));
        for (const auto& influence : kept) {
            const float weight = influence.second * factor;
            // An unused slot is joint 0 with weight 0, as glTF readers expect: a real joint beside
            // a zero weight (a zero-weight influence the cluster listed) reads as a lost binding.
            joints.push_back(weight == 0.0f ? 0 : static_cast<uint16_t>(influence.first & 0xFFFF));
            weights.push_back(weight);
        }
    }

    if (!joints.empty()) mesh.setAttribute("JOINTS_0", createAccessor(reg, joints, kJointLayout, keepForDraco));
    if (!weights.empty()) mesh.setAttribute("WEIGHTS_0", createAccessor(reg, weights, kWeightLayout, keepForDraco));
    writerNode.skin = skin;
}

template <typename T>
std::vector<T> valuesOf(const std::vector<uint8_t>& bytes) {
    std::vector<T> values(bytes.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
    return values;
}

// A mesh the encoder refused keeps its data: its kept attributes go into plain buffer views, in the
// order they were created, instead of leaving accessors that point at nothing.
void writeKeptAttributesPlain(ObjectRegister& reg, const Mesh& mesh) {
    for (const char* attributeName : {"indices", "NORMAL", "POSITION", "TEXCOORD_0", "JOINTS_0", "WEIGHTS_0"}) {
        auto accessor = mesh.getAttribute(attributeName);
        if (!accessor || !accessor->dracoBuffer) continue;
        const auto& bytes = accessor->dracoBuffer->data;
        const int target = std::string(attributeName) == "indices" ? kTargetElementArrayBuffer : kTargetArrayBuffer;
        if (accessor->componentType == kComponentUnsignedShort) {
            accessor->bufferView = reg.addBufferView(valuesOf<uint16_t>(bytes), target);
        } else if (accessor->componentType == kComponentUnsignedInt) {
            accessor->bufferView = reg.addBufferView(valuesOf<uint32_t>(bytes), target);
        } else {
            accessor->bufferView = reg.addBufferView(valuesOf<float>(bytes), target);
        }
        accessor->dracoBuffer.reset();
    }
}

}  // namespace

void sortInfluencesByWeight(std::vector<Influence>::iterator first, std::vector<Influence>::iterator last) {
    // Not-a-number weights would break the ordering the sort relies on; they go last.
    std::sort(first, last, [](const Influence& a, const Influence& b) {
        if (std::isnan(b.second)) return !std::isnan(a.second);
        return a.second > b.second;
    });
}

void ObjectRegister::addMesh(const std::shared_ptr<Node>& writerNode, const std::shared_ptr<ovo::Node>& sceneNode,
                             bool compress, bool letGoOfSceneMesh) {
    const auto sceneMesh = sceneNode ? sceneNode->getMesh() : nullptr;
    if (!sceneMesh || !writerNode) return;
    const bool keepForDraco = compress && !sceneMesh->morphTargets;
    // A mesh written plain makes views of its own: the streams before it go into the buffer first.
    if (!keepForDraco && dracoQueue) dracoQueue->placeAll();

    auto mesh = std::make_shared<Mesh>();
    mesh->name = sceneMesh->name;
    mesh->index = static_cast<int>(meshes.size());
    mesh->mode = 4;
    mesh->material = sceneMesh->faceMaterialIds.empty() ? 0 : sceneMesh->faceMaterialIds.front();

    if (keepForDraco) {
        mesh->setAttribute("indices", addIndexAccessor(*this, sceneMesh->positionIndices, keepForDraco));
        mesh->setAttribute("NORMAL", addVectorAccessor(*this, flattenUnitNormals(sceneMesh->normals), kVec3Layout,
                                                       keepForDraco));
        mesh->setAttribute("POSITION",
                           addVectorAccessor(*this, flatten(sceneMesh->positions), kVec3Layout, keepForDraco));
        if (!sceneMesh->texcoords.empty()) {
            mesh->setAttribute("TEXCOORD_0",
                               addVectorAccessor(*this, flatten(sceneMesh->texcoords), kVec2Layout, keepForDraco));
        }
    } else {
        addPlainVertexAttributes(*this, *mesh, *sceneMesh);
    }

    if (sceneMesh->skinWeight) addSkinWeights(*this, *mesh, *writerNode, *sceneMesh->skinWeight, keepForDraco);

    for (const auto& target : addMorphTargets(sceneMesh)) mesh->targets.push_back(target);

    // Everything of the scene mesh is in the records, the buffer or the kept copies now; its
    // lists would otherwise stay beside Draco's mesh while it is encoded.
    if (letGoOfSceneMesh) {
        ovo::Mesh emptied;
        emptied.name = std::move(sceneMesh->name);
        *sceneMesh = std::move(emptied);
    }

    if (keepForDraco) {
        if (dracoQueue) {
            dracoQueue->add(mesh);
        } else {
            std::vector<std::uint8_t> stream;
            const bool encoded = encodeDracoMesh(stream, mesh);
            placeDracoStream(mesh, encoded ? &stream : nullptr);
        }
    }

    writerNode->mesh = mesh;
    meshes.push_back(mesh);
}

void ObjectRegister::placeDracoStream(const std::shared_ptr<Mesh>& mesh, std::vector<std::uint8_t>* stream) {
    auto view = stream ? addDracoStreamView(std::move(*stream)) : nullptr;
    mesh->setBufferView("draco", view);
    if (!view) {
        // Values that are not finite are refused with the document; finite ones too far apart for
        // Draco are written as they are, and the user learns why this mesh is not compressed.
        if (dracoQuantisationOf(*mesh) == DracoQuantisation::RangeTooWide) {
            std::cerr << "Warning: Mesh \"" << mesh->name
                      << "\" is written without Draco compression: its values lie too far apart for Draco to "
                         "quantise.\n";
        }
        writeKeptAttributesPlain(*this, *mesh);
    }
    // The encoded stream now holds the vertex data; the kept copies are no longer needed.
    for (const char* attributeName : {"POSITION", "TEXCOORD_0", "NORMAL", "JOINTS_0", "WEIGHTS_0"}) {
        auto accessor = mesh->getAttribute(attributeName);
        if (accessor && accessor->dracoBuffer) {
            accessor->dracoBuffer->data.clear();
            accessor->dracoBuffer->data.shrink_to_fit();
        }
    }
}

std::vector<std::shared_ptr<MorphTarget>> ObjectRegister::addMorphTargets(const std::shared_ptr<ovo::Mesh>& sceneMesh) {
    std::vector<std::shared_ptr<MorphTarget>> result;
    if (!sceneMesh || !sceneMesh->morphTargets) return result;
    const auto& morph = *sceneMesh->morphTargets;
    const auto& basePositions = sceneMesh->positions;
    const auto& baseNormals = sceneMesh->normals;

    for (size_t i = 0; i < morph.targets.size(); ++i) {
        static const ovo::MorphTarget kNoTarget;
        const ovo::MorphTarget& target = morph.targets[i] ? *morph.targets[i] : kNoTarget;

        std::vector<float> displacements;
        displacements.reserve(target.positions.size() * 3);
        for (size_t k = 0; k < target.positions.size(); ++k) {
            const glm::vec3 base = k < basePositions.size() ? basePositions[k] : glm::vec3(0.0f);
            const glm::vec3 d = target.positions[k] - base;
            displacements.insert(displacements.end(), {d.x, d.y, d.z});
        }

        // Readers add a target's NORMAL to the base normal, and the base NORMAL accessor holds unit
        // normals, so the displacement is taken between the unit target and unit base normals.
        std::vector<float> normalDisplacements;
        normalDisplacements.reserve(target.normals.size() * 3);
        for (size_t k = 0; k < target.normals.size(); ++k) {
            const glm::vec3 base = k < baseNormals.size() ? unitNormal(baseNormals[k]) : glm::vec3(0.0f);
            const glm::vec3 d = unitNormal(target.normals[k]) - base;
            normalDisplacements.insert(normalDisplacements.end(), {d.x, d.y, d.z});
        }

        auto record = std::make_shared<MorphTarget>();
        record->name = i < morph.names.size() ? morph.names[i] : std::string();
        record->weight = i < morph.weights.size() ? morph.weights[i] : 0.0f;
        record->index = static_cast<int>(morphTargets.size());
        record->attributes["NORMAL"] = addVectorAccessor(*this, normalDisplacements, kVec3Layout, false);
        record->attributes["POSITION"] = addVectorAccessor(*this, displacements, kVec3Layout, false);

        result.push_back(record);
        morphTargets.push_back(record);
    }
    return result;
}

}  // namespace ovo::gltf
