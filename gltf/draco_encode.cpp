/*
 * Builds a Draco mesh from a writer mesh's kept attributes in a fixed order and adds faces from
 * its index accessor. It then deduplicates the mesh, encodes it and copies the Draco unique ids
 * back onto the mesh. Float attributes are scanned first, because a non-finite value or an
 * overflowing range makes the mesh unencodable. Any inconsistency leaves the output and ids
 * unchanged and returns false.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include <draco/compression/encode.h>

#include "gltf/draco_encoder.h"

namespace ovo::gltf {
namespace {

// The attribute order fixes Draco's unique ids (0, 1, 2, ... as added), which the document's
// extension object repeats.
const char* const kAttributeOrder[] = {"POSITION", "TEXCOORD_0", "TEXCOORD_1", "NORMAL",
                                       "COLOR_0",  "JOINTS_0",   "WEIGHTS_0",  "TANGENT"};

// -2 for a component type without a Draco data type (the attribute is left out); -1 on bad data.
int addAttributeOfComponentType(draco::Mesh& dracoMesh, const std::string& name, const Accessor& accessor) {
    // Codes not listed return -2, so that attribute is skipped while the rest of the mesh is still
    // encoded.
    switch (accessor.componentType) {
        case 5120: return addDracoAttribute<std::int8_t>(dracoMesh, name, accessor);
        case 5121: return addDracoAttribute<std::uint8_t>(dracoMesh, name, accessor);
        case 5122: return addDracoAttribute<std::int16_t>(dracoMesh, name, accessor);
        case 5123: return addDracoAttribute<std::uint16_t>(dracoMesh, name, accessor);
        case 5124: return addDracoAttribute<std::int32_t>(dracoMesh, name, accessor);
        case 5125: return addDracoAttribute<std::uint32_t>(dracoMesh, name, accessor);
        case 5126: return addDracoAttribute<float>(dracoMesh, name, accessor);
        case 5130: return addDracoAttribute<double>(dracoMesh, name, accessor);
        default: return -2;
    }
}

// Faces from the index accessor's kept unsigned 32-bit values; a trailing partial triangle is
// dropped. False when the bytes run short or an index names no point, which Draco would read
// out of bounds.
bool setDracoFaces(draco::Mesh& dracoMesh, const Accessor& indices) {
    const auto kept = indices.getDracoBuffer();
    // A count of 10 gives 3 faces; the tenth index is ignored.
    const std::size_t faceCount = indices.count / 3;
    // Dividing avoids overflow. Three faces need 36 kept bytes, and fewer refuses the mesh.
    if (!kept || kept->data.size() / (3 * sizeof(std::uint32_t)) < faceCount) return false;
    // The face count is set before SetFace so that each index below is in range.
    dracoMesh.SetNumFaces(faceCount);
    for (std::size_t i = 0; i < faceCount; ++i) {
        draco::Mesh::Face face;
        for (int corner = 0; corner < 3; ++corner) {
            std::uint32_t value = 0;
            std::memcpy(&value, kept->data.data() + (3 * i + corner) * sizeof(std::uint32_t), sizeof value);
            // Relies on the points already counted by the attributes. A mesh with no attribute
            // added has 0 points, so its first face fails.
            if (value >= dracoMesh.num_points()) return false;
            face[corner] = draco::PointIndex(value);
        }
        dracoMesh.SetFace(draco::FaceIndex(static_cast<std::uint32_t>(i)), face);
    }
    return true;
}

DracoQuantisation floatValuesQuantisation(const Accessor& accessor) {
    const auto kept = accessor.getDracoBuffer();
    // Non-float accessors and accessors without kept bytes are not scanned and count as Possible.
    if (accessor.componentType != 5126 || !kept) return DracoQuantisation::Possible;
    const std::size_t components = static_cast<std::size_t>(getComponentCount(accessor.type));
    // Only whole elements present in the kept bytes are read.
    const std::size_t count = std::min(accessor.count, kept->data.size() / (components * sizeof(float)));
    DracoQuantisation result = DracoQuantisation::Possible;
    for (std::size_t c = 0; c < components; ++c) {
        float smallest = std::numeric_limits<float>::max();
        float largest = std::numeric_limits<float>::lowest();
        for (std::size_t i = 0; i < count; ++i) {
            float value = 0.0f;
            std::memcpy(&value, kept->data.data() + (i * components + c) * sizeof(float), sizeof value);
            if (!std::isfinite(value)) return DracoQuantisation::NotFinite;
            smallest = std::min(smallest, value);
            largest = std::max(largest, value);
        }
        // The range is checked per component. For example, -3e38 and 3e38 give a difference of
        // infinity. With count 0 the start values are never replaced and no range is tested.
        if (count > 0 && !std::isfinite(largest - smallest)) result = DracoQuantisation::RangeTooWide;
    }
    return result;
}

}  // namespace

// NotFinite returns at once. RangeTooWide is remembered while later attributes are still scanned
// for NotFinite. Names outside kAttributeOrder are not checked.
DracoQuantisation dracoQuantisationOf(const Mesh& mesh) {
    DracoQuantisation result = DracoQuantisation::Possible;
    for (const char* name : kAttributeOrder) {
        const auto accessor = mesh.getAttribute(name);
        if (!accessor) continue;
        const DracoQuantisation attribute = floatValuesQuantisation(*accessor);
        if (attribute == DracoQuantisation::NotFinite) return attribute;
        if (attribute == DracoQuantisation::RangeTooWide) result = attribute;
    }
    return result;
}

bool encodeDracoMesh(std::vector<std::uint8_t>& output, const std::shared_ptr<Mesh>& mesh) {
    const DracoSettings settings;
    draco::Encoder encoder;
    encoder.SetAttributeQuantization(draco::GeometryAttribute::POSITION, settings.positionBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::TEX_COORD, settings.texcoordBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::NORMAL, settings.normalBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::COLOR, settings.colorBits);
    encoder.SetAttributeQuantization(draco::GeometryAttribute::GENERIC, settings.genericBits);
    // The default level 7 gives speed 3 for both encoding and decoding.
    const int speed = 10 - settings.compressionLevel;
    encoder.SetSpeedOptions(speed, speed);

    // A null mesh or a mesh without indices gives false.
    const auto indices = mesh ? mesh->getIndices() : nullptr;
    if (!indices || dracoQuantisationOf(*mesh) != DracoQuantisation::Possible) return false;

    draco::Mesh dracoMesh;
    std::map<std::string, int> ids;
    for (const char* name : kAttributeOrder) {
        const auto accessor = mesh->getAttribute(name);
        if (!accessor) continue;
        // With identity mapping every point needs a value of every attribute.
        if (dracoMesh.num_points() != 0 && accessor->count != dracoMesh.num_points()) return false;
        // A POSITION of 100 followed by a NORMAL of 99 has already failed the check above.
        const int attributeIndex = addAttributeOfComponentType(dracoMesh, name, *accessor);
        // A skipped attribute gets no entry in ids.
        if (attributeIndex == -2) continue;
        if (attributeIndex < 0) return false;
        // Ids are collected locally and copied to the mesh only after encoding succeeds.
        ids[name] = static_cast<int>(dracoMesh.attribute(attributeIndex)->unique_id());
    }
    if (!setDracoFaces(dracoMesh, *indices)) return false;

    // Equal values and the points that then coincide are merged before encoding.
    dracoMesh.DeduplicateAttributeValues();
    dracoMesh.DeduplicatePointIds();

    draco::EncoderBuffer encoded;
    if (!encoder.EncodeMeshToBuffer(dracoMesh, &encoded).ok()) return false;
    // Appends to whatever output already holds.
    output.insert(output.end(), encoded.data(), encoded.data() + encoded.size());
    for (const auto& [name, id] : ids) mesh->dracoAttributeIds[name] = id;
    return true;
}

}  // namespace ovo::gltf
