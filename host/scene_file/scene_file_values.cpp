// Mesh geometry and attribute values of a scene file.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "scene_file_reader.h"

namespace host {

namespace {

// Gives the place of one entry of a list: place "nodes[3].geometry.points" and index 7 give
// "nodes[3].geometry.points[7]".
std::string at(const std::string& place, size_t index) { return place + "[" + std::to_string(index) + "]"; }

// An array of fixed-size tuples of numbers, e.g. points [[x, y, z], ...].
template <size_t N, typename T>
std::vector<std::array<T, N>> tupleList(const JsonValue& value, const std::string& place)
{
    if (!value.isArray()) fault(place, "expected an array, found " + describe(value));
    const simdjson::dom::array array = value.array();
    // The list is sized up front and filled by index; a fault throws, so a part-filled list never
    // reaches the caller.
    std::vector<std::array<T, N>> list(array.size());
    size_t i = 0;
    for (simdjson::dom::element element : array) {
        const JsonValue entry(element);
        if (!entry.isArray()) fault(at(place, i), "expected an array of " + std::to_string(N) + " numbers, found " + describe(entry));
        const simdjson::dom::array numbers = entry.array();
        // Each tuple must have exactly N numbers: [1, 2] as a point (N = 3) faults with "expected
        // 3 numbers, found 2".
        if (numbers.size() != N)
            fault(at(place, i), "expected " + std::to_string(N) + " numbers, found " + std::to_string(numbers.size()));
        size_t k = 0;
        for (simdjson::dom::element numberElement : numbers) {
            const JsonValue entryNumber(numberElement);
            // A number is taken directly; anything else goes through asNumber only so that its
            // fault names the entry's place, such as "points[2][1]", and the kind of value found.
            const double number = entryNumber.isNumber() ? entryNumber.number() : asNumber(entryNumber, at(at(place, i), k));
            // A value the stored type cannot hold is refused rather than converted.
            if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max()))
                fault(at(at(place, i), k), "the number " + entryNumber.serialize() + " is out of range");
            // For T = float a value such as 1e39 has already faulted, since it is above the
            // largest float; for T = double only a non-finite value can fault, because no finite
            // double exceeds the double maximum.
            list[i][k] = static_cast<T>(number);
            ++k;
        }
        ++i;
    }
    return list;
}

// Every index must lie in [0, count). With allowNone, -1 stands for no item and is skipped. With 4
// points, index 4 faults with "index 4 is out of range: there are 4 points".
void checkIndices(const std::vector<int>& indices, int count, bool allowNone, const std::string& place,
                  const std::string& what)
{
    for (size_t i = 0; i < indices.size(); ++i) {
        const int index = indices[i];
        if (allowNone && index == -1) continue;
        if (index < 0 || index >= count)
            fault(at(place, i), "index " + std::to_string(index) + " is out of range: there are " + std::to_string(count) +
                                    " " + what);
    }
}

// A per-corner list: one entry for every face corner, each an index into a list of count items.
void checkCornerIndices(const std::vector<int>& indices, int corners, int count, bool allowNone,
                        const std::string& place, const std::string& what)
{
    // The length is checked before the indices, so a list that is too short or too long faults
    // with its size rather than with an index.
    if (static_cast<int>(indices.size()) != corners)
        fault(place, "has " + std::to_string(indices.size()) + " entries, but the faces have " +
                         std::to_string(corners) + " corners");
    checkIndices(indices, count, allowNone, place, what);
}

// Sums the corners of all faces; faceCounts [4, 3] give 7 corners. The sum is kept in a long long,
// so it is checked against the int limit before any overflow.
int countAt(const std::vector<int>& counts, const std::string& place)
{
    long long total = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] < 3) fault(at(place, i), "a face needs at least 3 corners, found " + std::to_string(counts[i]));
        total += counts[i];
    }
    if (total > std::numeric_limits<int>::max()) fault(place, "too many face corners");
    return static_cast<int>(total);
}

}  // namespace

// Always faults, so a mesh met as a quick attribute value ends the quick reading, and the full
// reading reads it with the JsonValue overload.
MeshGeometry readGeometry(const QuickValue&, const std::string& place) { fault(place, "a mesh value"); }

MeshGeometry readGeometry(const JsonValue& value, const std::string& place)
{
    const JsonObject& object = asObject(value, place);
    // Unknown keys are refused, so a misspelt optional key such as "normal" faults instead of
    // being silently dropped.
    checkKeys(object, {"points", "faceCounts", "faceConnects", "normals", "normalIds", "uvs", "uvIds"}, place);

    MeshGeometry geometry;
    geometry.points = tupleList<3, double>(required(object, "points", place), place + ".points");
    geometry.faceCounts = intList(required(object, "faceCounts", place), place + ".faceCounts");
    geometry.faceConnects = intList(required(object, "faceConnects", place), place + ".faceConnects");

    // The corner count from faceCounts is what every per-corner list below is measured against, so
    // faceCounts must be read and checked first.
    const int corners = countAt(geometry.faceCounts, place + ".faceCounts");
    checkCornerIndices(geometry.faceConnects, corners, static_cast<int>(geometry.points.size()), false,
                       place + ".faceConnects", "points");

    const JsonValue* normals = member(object, "normals");
    const JsonValue* normalIds = member(object, "normalIds");
    // Normals are optional, but only as a pair; their ids name normals per corner and, unlike UV
    // ids, may not be -1.
    if (normals || normalIds) {
        if (!normals || !normalIds) fault(place, "\"normals\" and \"normalIds\" come together");
        geometry.normals = tupleList<3, float>(*normals, place + ".normals");
        geometry.normalIds = intList(*normalIds, place + ".normalIds");
        checkCornerIndices(geometry.normalIds, corners, static_cast<int>(geometry.normals.size()), false,
                           place + ".normalIds", "normals");
    }

    const JsonValue* uvs = member(object, "uvs");
    const JsonValue* uvIds = member(object, "uvIds");
    if (uvs || uvIds) {
        if (!uvs || !uvIds) fault(place, "\"uvs\" and \"uvIds\" come together");
        // The [u, v] pairs are split into two parallel lists, so us and vs always have the same
        // length and us.size() is the UV count.
        for (const std::array<float, 2>& uv : tupleList<2, float>(*uvs, place + ".uvs")) {
            geometry.us.push_back(uv[0]);
            geometry.vs.push_back(uv[1]);
        }
        geometry.uvIds = intList(*uvIds, place + ".uvIds");
        // allowNone is true here: a corner whose uvId is -1 has no UV.
        checkCornerIndices(geometry.uvIds, corners, static_cast<int>(geometry.us.size()), true, place + ".uvIds",
                           "UVs");
    }

    // A SceneError from the geometry check is raised again as a file fault, so its message carries
    // the geometry's place.
    try {
        validateGeometry(geometry);
    } catch (const SceneError& error) {
        fault(place, error.what());
    }
    return geometry;
}

namespace {

bool isTextureFileName(const Node& node, const AttributeInfo& info)
{
    // Only the "fileTextureName" attribute of a node of type "file" is treated as a path.
    return node.type() == "file" && info.name == "fileTextureName";
}

std::string resolveTexturePath(const std::string& text, const LoadContext& context)
{
    // Empty text, or a load with no base folder, leaves the name as written; an absolute path is
    // kept too. Base "/scenes" and "tex/../wood.png" give "/scenes/wood.png", always with forward
    // slashes.
    if (text.empty() || context.baseFolder.empty()) return text;
    const std::filesystem::path path(text);
    if (path.is_absolute()) return text;
    return (std::filesystem::path(context.baseFolder) / path).lexically_normal().generic_string();
}

template <typename V>
void setPlug(const NodePtr& node, const PlugKey& key, const V& value, const std::string& place,
             const LoadContext& context)
{
    const AttributeInfo& info = node->attributes()[key.attribute];
    const size_t depth = static_cast<size_t>(node->arrayDepth(key.attribute));

    // Fewer indices than array levels means the value is for a whole array plug. That is allowed
    // only when exactly one level is missing and it is this attribute's own.
    if (key.indices.size() < depth) {
        // The array plug itself: its elements by logical index, as a list from 0 or as an object
        // of index keys.
        if (!info.array || key.indices.size() + 1 != depth)
            fault(place, "give the element indices of the arrays above \"" + info.name + "\"");
        // List form: entry i is set at logical index i. The recursive call has one more index, so
        // it reaches the element branch below.
        if (value.isArray()) {
            const auto& elements = asArray(value, place);
            for (size_t i = 0; i < elements.size(); ++i) {
                PlugKey element = key;
                element.indices.push_back(static_cast<unsigned>(i));
                setPlug(node, element, elements[i], at(place, i), context);
            }
            return;
        }
        if (value.isObject()) {
            for (const auto& entry : asObject(value, place)) {
                const std::string& index = entry.first;
                // Keys must be 1 to 9 digits, so stoul cannot overflow and the value fits an
                // unsigned. Keys arrive in string order ("10" before "2"); "007" is index 7.
                if (index.empty() || index.size() > 9 || index.find_first_not_of("0123456789") != std::string::npos)
                    fault(place, "\"" + index + "\" is not an element index");
                PlugKey element = key;
                element.indices.push_back(static_cast<unsigned>(std::stoul(index)));
                setPlug(node, element, entry.second, place + "." + index, context);
            }
            return;
        }
        fault(place, "\"" + info.name + "\" is an array: give a list of elements or an object of element indices");
    }

    // Computed attributes are refused before the value is even looked at.
    if (info.computed) fault(place, "\"" + info.name + "\" is computed by the host and cannot be set");
    Value stored;
    switch (info.type) {
    case AttributeType::Compound: {
        const std::vector<int>& children = info.children;
        // List form gives one part per child in the order of `children`; object form names parts
        // by their child name. Either way each part is set recursively with the same element
        // indices.
        if (value.isArray()) {
            const auto& parts = asArray(value, place);
            if (parts.size() != children.size())
                fault(place, "\"" + info.name + "\" has " + std::to_string(children.size()) + " parts, found " +
                                 std::to_string(parts.size()));
            for (size_t i = 0; i < parts.size(); ++i)
                setPlug(node, PlugKey{children[i], key.indices}, parts[i], at(place, i), context);
            return;
        }
        if (value.isObject()) {
            for (const auto& entry : asObject(value, place)) {
                int child = -1;
                for (int c : children)
                    if (node->attributes()[c].name == entry.first) child = c;
                if (child < 0) fault(place, "\"" + info.name + "\" has no part \"" + entry.first + "\"");
                setPlug(node, PlugKey{child, key.indices}, entry.second, place + "." + entry.first, context);
            }
            return;
        }
        fault(place, "\"" + info.name + "\" is a compound: give a list of its parts or an object of them");
    }
    // asBool accepts true, false, 0 and 1; the stored value is 1.0 or 0.0.
    case AttributeType::Bool: stored = asBool(value, place) ? 1.0 : 0.0; break;
    // asInt has already refused a fraction or a number outside the int range, so the double holds
    // the int exactly.
    case AttributeType::Int: stored = static_cast<double>(asInt(value, place)); break;
    case AttributeType::Double: stored = asNumber(value, place); break;
    case AttributeType::String: {
        const std::string text = asString(value, place);
        stored = isTextureFileName(*node, info) ? resolveTexturePath(text, context) : text;
        break;
    }
    case AttributeType::Matrix: {
        const std::vector<double> numbers = numberList(value, place);
        // A matrix is exactly 16 numbers, copied in the list's order.
        if (numbers.size() != 16) fault(place, "a matrix has 16 numbers, found " + std::to_string(numbers.size()));
        Matrix matrix;
        std::copy(numbers.begin(), numbers.end(), matrix.begin());
        stored = matrix;
        break;
    }
    case AttributeType::Mesh:
        stored = std::make_shared<const MeshGeometry>(readGeometry(value, place));
        break;
    case AttributeType::Message: fault(place, "\"" + info.name + "\" is a message attribute and holds no value");
    }
    try {
        // A SceneError from setting the value is reworded as a fault at the attribute's place.
        currentScene().setValue(node, key, stored);
    } catch (const SceneError& error) {
        fault(place, error.what());
    }
}

}  // namespace

template <typename V>
void readAttributes(const NodePtr& node, const V& attributes, const std::string& place, const LoadContext& context)
{
    for (const auto& entry : asObject(attributes, place)) {
        const std::string entryPlace = place + "." + entry.first;
        PlugKey key;
        try {
            // The key is parsed as a plug of this node; a key it does not name faults at
            // "<place>.<key>".
            key = currentScene().parsePlug(*node, entry.first);
        } catch (const SceneError& error) {
            fault(entryPlace, error.what());
        }
        setPlug(node, key, entry.second, entryPlace, context);
    }
}

// Explicit instantiations, so the template defined in this file serves both the full reading
// (JsonValue) and the quick reading (QuickValue).
template void readAttributes(const NodePtr&, const JsonValue&, const std::string&, const LoadContext&);
template void readAttributes(const NodePtr&, const QuickValue&, const std::string&, const LoadContext&);

}  // namespace host
