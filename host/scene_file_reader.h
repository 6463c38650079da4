#pragma once

// Shared pieces of the scene-file loader: the error it raises and the checked reads of JSON.

#include <picojson.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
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

std::string describe(const picojson::value& value);  // "a number", "an object", ...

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

const picojson::object& asObject(const picojson::value& value, const std::string& place);
const picojson::array& asArray(const picojson::value& value, const std::string& place);
const std::string& asString(const picojson::value& value, const std::string& place);
double asNumber(const picojson::value& value, const std::string& place);
int asInt(const picojson::value& value, const std::string& place);
bool asBool(const picojson::value& value, const std::string& place);

// Faults on any key of the object that is not in `allowed` (a misspelt key would be lost otherwise).
void checkKeys(const picojson::object& object, const std::vector<std::string>& allowed, const std::string& place);
const picojson::value* member(const picojson::object& object, const std::string& key);
const picojson::value& required(const picojson::object& object, const std::string& key, const std::string& place);

// The deepest nesting of arrays and objects a scene file may have; real files need a handful of
// levels. The JSON parser recurses once per level (and limits only arrays), so a deeper text is
// refused before it is parsed.
constexpr int kMaxJsonNesting = 100;

// 0 when no array or object of the text lies deeper than maxDepth levels; otherwise the line
// (from 1) on which the first level too deep opens. Brackets inside strings do not count.
int lineOfTooDeepNesting(const std::string& text, int maxDepth);

// A short, printable excerpt of the text the JSON parser shows after "near: ", so that a fault
// in a long one-line file does not print the rest of the file.
std::string shortExcerpt(const std::string& text);

std::vector<int> intList(const picojson::value& value, const std::string& place);
std::vector<double> numberList(const picojson::value& value, const std::string& place);

// A node named in the file; faults naming `what` when there is none.
NodePtr namedNode(const std::string& name, const std::string& place, const std::string& what);

// A mesh geometry object, checked so that every index is in range.
MeshGeometry readGeometry(const picojson::value& value, const std::string& place);

// Sets every attribute of an "attributes" object on a node.
struct LoadContext {
    std::string baseFolder;  // for relative texture file names; empty: leave them
};
void readAttributes(const NodePtr& node, const picojson::value& attributes, const std::string& place,
                    const LoadContext& context);

// Sections that build deformers and curves over nodes already made.
void readShadingAssignments(const picojson::value& list, const std::string& place);
void readSkinClusters(const picojson::value& list, const std::string& place, const LoadContext& context);
void readBlendShapes(const picojson::value& list, const std::string& place, const LoadContext& context);
void readAnimCurves(const picojson::value& list, const std::string& place, const LoadContext& context);

}  // namespace host
