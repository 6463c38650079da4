#pragma once

// Shared pieces of the scene-file loader: the error it raises and the checked reads of JSON.

#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/scene.h"

namespace host {

// A fault in the file, at a place given as a path into the document ("nodes[3].geometry.points[7]").
class SceneFileFault : public std::runtime_error {
public:
    SceneFileFault(const std::string& place, const std::string& what) : std::runtime_error(what), place(place) {}
    std::string place;
};

[[noreturn]] void fault(const std::string& place, const std::string& what);

// One value of the parsed file: a view into the parser's document, valid while the parser lives.
class JsonValue {
public:
    JsonValue() = default;
    explicit JsonValue(simdjson::dom::element element) : element_(element) {}

    bool isNull() const { return element_.type() == simdjson::dom::element_type::NULL_VALUE; }
    bool isBool() const { return element_.type() == simdjson::dom::element_type::BOOL; }
    bool isNumber() const;
    // A whole number written without fraction or exponent that fits 64 bits, kept exactly.
    bool isInt64() const { return element_.type() == simdjson::dom::element_type::INT64; }
    bool isString() const { return element_.type() == simdjson::dom::element_type::STRING; }
    bool isArray() const { return element_.type() == simdjson::dom::element_type::ARRAY; }
    bool isObject() const { return element_.type() == simdjson::dom::element_type::OBJECT; }

    bool boolean() const { return element_.get_bool().value_unsafe(); }
    std::int64_t int64() const { return element_.get_int64().value_unsafe(); }
    double number() const;  // any number, as a double
    std::string_view string() const { return element_.get_string().value_unsafe(); }
    simdjson::dom::array array() const { return element_.get_array().value_unsafe(); }
    simdjson::dom::object object() const { return element_.get_object().value_unsafe(); }

    // The value as JSON text; numbers as the messages show them ("1.5", "1e+39", "7").
    std::string serialize() const;

private:
    simdjson::dom::element element_;
};

// An object's members sorted by key, the last of equal keys kept, as a map of the file would
// hold them; an array's values in order.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;
using JsonArray = std::vector<JsonValue>;

std::string describe(const JsonValue& value);  // "a number", "an object", ...

// One of a fixed set of names the file may give, and what it stands for.
template <typename T>
struct NamedChoice {
    const char* name;
    T value;
};

// The value of the choice named; faults with every choice listed in the table's order:
// unknown <what> "<name>" (a, b or c).
template <typename T, std::size_t N>
T choiceNamed(const NamedChoice<T> (&choices)[N], const std::string& name, const std::string& what,
              const std::string& place)
{
    std::string list;
    for (std::size_t i = 0; i < N; ++i) {
        if (name == choices[i].name) return choices[i].value;
        if (i > 0) list += i + 1 == N ? " or " : ", ";
        list += choices[i].name;
    }
    fault(place, "unknown " + what + " \"" + name + "\" (" + list + ")");
}

JsonObject asObject(const JsonValue& value, const std::string& place);
JsonArray asArray(const JsonValue& value, const std::string& place);
std::string asString(const JsonValue& value, const std::string& place);
double asNumber(const JsonValue& value, const std::string& place);
int asInt(const JsonValue& value, const std::string& place);
bool asBool(const JsonValue& value, const std::string& place);

// Faults on any key of the object that is not in `allowed` (a misspelt key would be lost otherwise).
void checkKeys(const JsonObject& object, const std::vector<std::string>& allowed, const std::string& place);
const JsonValue* member(const JsonObject& object, const std::string& key);
const JsonValue& required(const JsonObject& object, const std::string& key, const std::string& place);

// The deepest nesting of arrays and objects a scene file may have; real files need a handful of
// levels. Deeper text is refused before it is parsed, so no parser recurses into it.
constexpr int kMaxJsonNesting = 100;

// 0 when no array or object of the text lies deeper than maxDepth levels; otherwise the line
// (from 1) on which the first level too deep opens. Brackets inside strings do not count.
int lineOfTooDeepNesting(std::string_view text, int maxDepth);

// A short, printable excerpt of the text the JSON parser shows after "near: ", so that a fault
// in a long one-line file does not print the rest of the file.
std::string shortExcerpt(const std::string& text);

std::vector<int> intList(const JsonValue& value, const std::string& place);
std::vector<double> numberList(const JsonValue& value, const std::string& place);
// The numbers of an array whose every entry is a finite number, without building the place of
// any entry; false (and `list` in any state) when some entry is not.
bool readFiniteNumbers(const JsonValue& value, std::vector<double>& list);

// A node named in the file; faults naming `what` when there is none.
NodePtr namedNode(const std::string& name, const std::string& place, const std::string& what);

// A mesh geometry object, checked so that every index is in range.
MeshGeometry readGeometry(const JsonValue& value, const std::string& place);

// Sets every attribute of an "attributes" object on a node.
struct LoadContext {
    std::string baseFolder;  // for relative texture file names; empty: leave them
    // Told of each node read, as a part of the nodes; stops the load by answering false.
    std::function<bool(double)> nodeProgress;
};

// Raised when the load's progress listener asks it to stop.
struct LoadStopped {};
void readAttributes(const NodePtr& node, const JsonValue& attributes, const std::string& place,
                    const LoadContext& context);

// Sections that build deformers and curves over nodes already made.
void readShadingAssignments(const JsonValue& list, const std::string& place);
void readSkinClusters(const JsonValue& list, const std::string& place, const LoadContext& context);
void readBlendShapes(const JsonValue& list, const std::string& place, const LoadContext& context);
void readAnimCurves(const JsonValue& list, const std::string& place, const LoadContext& context);

}  // namespace host
