/*
 * Maps glTF attribute names and accessor types to Draco's types and copies an accessor's kept
 * bytes into a new attribute of a Draco mesh. DracoDataTypeOf chooses the Draco data type from the
 * element type at compile time. addDracoAttribute is defined only here, so the explicit
 * instantiations at the end are what other files link against.
 */
#include <cstddef>
#include <cstdint>

#include "gltf/draco_encoder.h"

namespace ovo::gltf {
namespace {

// Declared but never defined, so an element type without a specialisation fails to compile instead
// of picking a wrong data type.
template <typename T> struct DracoDataTypeOf;
template <> struct DracoDataTypeOf<std::int8_t> { static constexpr draco::DataType value = draco::DT_INT8; };
template <> struct DracoDataTypeOf<std::uint8_t> { static constexpr draco::DataType value = draco::DT_UINT8; };
template <> struct DracoDataTypeOf<std::int16_t> { static constexpr draco::DataType value = draco::DT_INT16; };
template <> struct DracoDataTypeOf<std::uint16_t> { static constexpr draco::DataType value = draco::DT_UINT16; };
template <> struct DracoDataTypeOf<std::int32_t> { static constexpr draco::DataType value = draco::DT_INT32; };
template <> struct DracoDataTypeOf<std::uint32_t> { static constexpr draco::DataType value = draco::DT_UINT32; };
template <> struct DracoDataTypeOf<float> { static constexpr draco::DataType value = draco::DT_FLOAT32; };
template <> struct DracoDataTypeOf<double> { static constexpr draco::DataType value = draco::DT_FLOAT64; };

}  // namespace

// Only exact names match: TEXCOORD_2, TANGENT, JOINTS_0 and WEIGHTS_0 all give GENERIC.
draco::GeometryAttribute::Type getDracoAttributeType(const std::string& name) {
    if (name == "POSITION") return draco::GeometryAttribute::POSITION;
    if (name == "NORMAL") return draco::GeometryAttribute::NORMAL;
    if (name == "COLOR_0") return draco::GeometryAttribute::COLOR;
    if (name == "TEXCOORD_0" || name == "TEXCOORD_1") return draco::GeometryAttribute::TEX_COORD;
    return draco::GeometryAttribute::GENERIC;
}

// SCALAR and any unrecognised string, MAT4 included, give 1.
int getComponentCount(const std::string& type) {
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    return 1;
}

template <typename T>
int addDracoAttribute(draco::Mesh& dracoMesh, const std::string& name, const Accessor& accessor) {
    const auto kept = accessor.getDracoBuffer();
    const int components = getComponentCount(accessor.type);
    // A VEC3 of float gives 3 * 4 = 12 bytes per element. The check below divides rather than
    // multiplies count by stride, so it cannot overflow. With 100 kept bytes only 8 whole elements
    // fit, and a count of 9 is refused.
    const std::size_t stride = static_cast<std::size_t>(components) * sizeof(T);
    // Reading past the kept bytes would encode whatever lies after them.
    if (!kept || accessor.count > kept->data.size() / stride) return -1;

    // The flag follows the name alone, whatever the component type.
    const bool normalized = name == "NORMAL" || name == "TANGENT";
    draco::GeometryAttribute description;
    // There is no external buffer and the offset is 0: AddAttribute is given identity mapping and
    // a value count, so point i takes value i.
    description.Init(getDracoAttributeType(name), nullptr, static_cast<std::uint8_t>(components),
                     DracoDataTypeOf<T>::value, normalized, static_cast<std::int64_t>(stride), 0);
    const int attributeIndex =
        dracoMesh.AddAttribute(description, true, static_cast<draco::AttributeValueIndex::ValueType>(accessor.count));
    if (attributeIndex < 0) return -1;
    // The first attribute added sets the point count. Later ones are not checked here;
    // encodeDracoMesh compares their counts before calling.
    if (dracoMesh.num_points() == 0)
        dracoMesh.set_num_points(static_cast<draco::PointIndex::ValueType>(accessor.count));

    draco::PointAttribute* attribute = dracoMesh.attribute(attributeIndex);
    const std::uint8_t* bytes = kept->data.data();
    // Element i is read at i * stride, so the kept bytes must be tightly packed with no
    // interleaving gaps.
    for (std::size_t i = 0; i < accessor.count; ++i)
        attribute->SetAttributeValue(draco::AttributeValueIndex(static_cast<std::uint32_t>(i)), bytes + i * stride);
    return attributeIndex;
}

// There is one instantiation per DracoDataTypeOf specialisation; a new element type needs both.
template int addDracoAttribute<std::int8_t>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<std::uint8_t>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<std::int16_t>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<std::uint16_t>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<std::int32_t>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<std::uint32_t>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<float>(draco::Mesh&, const std::string&, const Accessor&);
template int addDracoAttribute<double>(draco::Mesh&, const std::string&, const Accessor&);

}  // namespace ovo::gltf
