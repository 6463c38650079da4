#pragma once

// Shared pieces of the scene-file loader: the error it raises and the checked reads of JSON.

#include <simdjson.h>

#include <algorithm>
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

// A small value of the file as the quick reading keeps it (see readSceneQuickly): an attribute
// value or one entry of a section, read straight from the text. Numbers hold what JsonValue's
// number() gives for the same text; an array of numbers only keeps the numbers until its values
// are asked for. An object's members are sorted by key; the quick reading gives up on a
// repeated key, so there is no "last kept" to choose.
class QuickValue {
public:
    enum class Kind { Bool, Number, String, Array, Object };
    Kind kind = Kind::Number;
    bool flag = false;
    double value = 0.0;
    std::string text;
    std::vector<double> numbers;                              // an array whose every entry is a number
    mutable std::vector<QuickValue> items;                    // any other array, or the numbers as values
    std::vector<std::pair<std::string, QuickValue>> members;  // sorted by key

    bool isBool() const { return kind == Kind::Bool; }
    bool isNumber() const { return kind == Kind::Number; }
    bool isString() const { return kind == Kind::String; }
    bool isArray() const { return kind == Kind::Array; }
    bool isObject() const { return kind == Kind::Object; }
    bool boolean() const { return flag; }
    double number() const { return value; }
    std::string_view string() const { return text; }
    // Only the wording of a fault uses it, and the quick reading words none.
    std::string serialize() const { return std::string(); }
    const std::vector<QuickValue>& values() const;
};
using QuickObject = std::vector<std::pair<std::string, QuickValue>>;
using QuickArray = std::vector<QuickValue>;

std::string describe(const QuickValue& value);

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

const QuickObject& asObject(const QuickValue& value, const std::string& place);
const QuickArray& asArray(const QuickValue& value, const std::string& place);
std::string asString(const QuickValue& value, const std::string& place);
double asNumber(const QuickValue& value, const std::string& place);
int asInt(const QuickValue& value, const std::string& place);
bool asBool(const QuickValue& value, const std::string& place);

// Faults on any key of the object that is not in `allowed` (a misspelt key would be lost otherwise).
template <typename Object>
void checkKeys(const Object& object, const std::vector<std::string>& allowed, const std::string& place)
{
    for (const auto& entry : object) {
        bool known = false;
        for (const std::string& key : allowed) known = known || entry.first == key;
        if (!known) fault(place, "unknown key \"" + entry.first + "\"");
    }
}

// The member of a sorted object, null when there is none.
template <typename Object>
const typename Object::value_type::second_type* member(const Object& object, const std::string& key)
{
    auto found = std::lower_bound(object.begin(), object.end(), key,
                                  [](const auto& entry, const std::string& k) { return entry.first < k; });
    return found == object.end() || found->first != key ? nullptr : &found->second;
}

template <typename Object>
const typename Object::value_type::second_type& required(const Object& object, const std::string& key,
                                                          const std::string& place)
{
    const auto* value = member(object, key);
    if (!value) fault(place, "missing key \"" + key + "\"");
    return *value;
}

// The deepest nesting of arrays and objects a scene file may have; real files need a handful of
// levels. Deeper text is refused before it is parsed, so no parser recurses into it.
constexpr int kMaxJsonNesting = 100;

// 0 when no array or object of the text lies deeper than maxDepth levels; otherwise the line
// (from 1) on which the first level too deep opens. Brackets inside strings do not count.
int lineOfTooDeepNesting(std::string_view text, int maxDepth);

// The first number of the text that no double holds (such as -3e400), with the line (from 1) it
// stands on; line 0 when every number fits. Digits inside strings do not count.
struct NumberOutOfRange {
    int line = 0;
    std::string text;
};
NumberOutOfRange firstNumberOutOfRange(std::string_view text);

// A short, printable excerpt of the text the JSON parser shows after "near: ", so that a fault
// in a long one-line file does not print the rest of the file.
std::string shortExcerpt(const std::string& text);

std::vector<int> intList(const JsonValue& value, const std::string& place);
std::vector<double> numberList(const JsonValue& value, const std::string& place);
// The numbers of an array whose every entry is a finite number, without building the place of
// any entry; false (and `list` in any state) when some entry is not.
bool readFiniteNumbers(const JsonValue& value, std::vector<double>& list);

std::vector<int> intList(const QuickValue& value, const std::string& place);
std::vector<double> numberList(const QuickValue& value, const std::string& place);
bool readFiniteNumbers(const QuickValue& value, std::vector<double>& list);

// A node named in the file; faults naming `what` when there is none.
NodePtr namedNode(const std::string& name, const std::string& place, const std::string& what);

// A mesh geometry object, checked so that every index is in range.
MeshGeometry readGeometry(const JsonValue& value, const std::string& place);
// The quick reading streams geometry itself (see scene_file_quick.cpp); a mesh given as an
// attribute value is left to the full reading.
MeshGeometry readGeometry(const QuickValue& value, const std::string& place);

// What every part of a load needs to know.
struct LoadContext {
    std::string baseFolder;  // for relative texture file names; empty: leave them
    // Told of each node read, as a part of the nodes; stops the load by answering false.
    std::function<bool(double)> nodeProgress;
};

// Raised when the load's progress listener asks it to stop.
struct LoadStopped {};

// Sets every attribute of an "attributes" object on a node, in key order.
template <typename V>
void readAttributes(const NodePtr& node, const V& attributes, const std::string& place, const LoadContext& context);
// Adds the attributes an "addAttributes" list declares.
template <typename V>
void addAttributes(const NodePtr& node, const V& list, const std::string& place);

// One entry of a section built over nodes already made: entry `index` of the list at `place`.
template <typename V>
void readConnection(const V& entry, size_t index, const std::string& place);
template <typename V>
void readShadingAssignment(const V& entry, size_t index, const std::string& place);
template <typename V>
void readSkinCluster(const V& entry, size_t index, const std::string& place, const LoadContext& context);
template <typename V>
void readBlendShape(const V& entry, size_t index, const std::string& place, const LoadContext& context);
template <typename V>
void readAnimCurve(const V& entry, size_t index, const std::string& place, const LoadContext& context);
// The selection, replacing what was selected.
template <typename V>
void readSelection(const V& list, const std::string& place);

// The units the file may name, and whether a node type is one createNode knows.
LinearUnit unitNamed(const std::string& name, const std::string& place);
bool isKnownType(const std::string& type);

// The quick reading of a whole scene file: builds the current scene straight from the text in one
// pass, with no tree of the file and no place strings. It takes only what it reads without doubt
// and gives up (false) on anything else: a fault of any kind, a repeated key, an escape in a
// string, a number whose text it does not take as the parser does, sections in an unusual order.
// The caller then loads the text again from a fresh scene with the full reading, which words
// every fault. What it accepts, it builds as the full reading does, call for call.
// `nodeProgress` is told the part of the text read at each node. Throws LoadStopped.
// The text must be followed by the parser's padding of zeros (simdjson::SIMDJSON_PADDING bytes).
bool readSceneQuickly(std::string_view text, const LoadContext& context);


}  // namespace host
