// Draco compression of one writer mesh for KHR_draco_mesh_compression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <draco/attributes/geometry_attribute.h>
#include <draco/core/draco_types.h>
#include <draco/mesh/mesh.h>

#include "gltf/writer_records.h"

namespace ovo::gltf {

// The fixed settings of every compression: quantization bits per Draco attribute type, and the
// compression level from which the speed options are derived (10 - level).
struct DracoSettings {
    int positionBits = 14;
    int texcoordBits = 12;
    int normalBits = 10;
    int colorBits = 10;
    int genericBits = 14;
    int compressionLevel = 7;
};

// Draco attribute type for a glTF attribute name; GENERIC for any name without its own type.
draco::GeometryAttribute::Type getDracoAttributeType(const std::string& name);

// Components of an accessor type: VEC2 2, VEC3 3, VEC4 4, anything else 1.
int getComponentCount(const std::string& type);

// Whether Draco can quantise the float attributes the mesh keeps for it. Draco divides by each
// attribute's range (its largest minus its smallest component value, in float) to find its
// quantisation step: a value that is not finite, or a range beyond the largest float (a quad
// from -1.7e38 to +1.7e38), leaves it without a step and its encoder reads out of bounds.
enum class DracoQuantisation { Possible, NotFinite, RangeTooWide };
DracoQuantisation dracoQuantisationOf(const Mesh& mesh);

// Compresses the mesh's kept attributes and appends the stream to output; fills the mesh's
// dracoAttributeIds. False, with output and the ids untouched, when the data is inconsistent
// (too few bytes, an index past the last point), dracoQuantisationOf does not
// give Possible, or Draco refuses it.
bool encodeDracoMesh(std::vector<std::uint8_t>& output, const std::shared_ptr<Mesh>& mesh);

// Adds one attribute whose elements are of type T (int8_t ... double) from the accessor's kept
// bytes and returns its index in the Draco mesh; -1 when the accessor has fewer bytes than its
// count needs. The first attribute added fixes the number of points.
template <typename T>
int addDracoAttribute(draco::Mesh& dracoMesh, const std::string& name, const Accessor& accessor);

}  // namespace ovo::gltf
