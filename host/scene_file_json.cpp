// Checked reads of the JSON values of a scene file.
#include <cmath>
#include <limits>

#include "scene_file_reader.h"

namespace host {

// Every fault throws, carrying the place apart from the message so the two can be shown
// separately.
void fault(const std::string& place, const std::string& what) { throw SceneFileFault(place, what); }

// The kind of a value as the "found ..." part of a fault words it, e.g. "expected an object, found
// a number".
std::string describe(const picojson::value& value)
{
    if (value.is<picojson::null>()) return "null";
    if (value.is<bool>()) return "a boolean";
    if (value.is<double>()) return "a number";
    if (value.is<std::string>()) return "a string";
    if (value.is<picojson::array>()) return "an array";
    return "an object";
}

const picojson::object& asObject(const picojson::value& value, const std::string& place)
{
    if (!value.is<picojson::object>()) fault(place, "expected an object, found " + describe(value));
    return value.get<picojson::object>();
}

const picojson::array& asArray(const picojson::value& value, const std::string& place)
{
    if (!value.is<picojson::array>()) fault(place, "expected an array, found " + describe(value));
    return value.get<picojson::array>();
}

const std::string& asString(const picojson::value& value, const std::string& place)
{
    if (!value.is<std::string>()) fault(place, "expected a string, found " + describe(value));
    return value.get<std::string>();
}

double asNumber(const picojson::value& value, const std::string& place)
{
    if (!value.is<double>()) fault(place, "expected a number, found " + describe(value));
    const double number = value.get<double>();
    // A number that does not fit a double is refused here rather than passed on.
    if (!std::isfinite(number)) fault(place, "the number is out of range");
    return number;
}

int asInt(const picojson::value& value, const std::string& place)
{
    const double number = asNumber(value, place);
    // 2.5 faults with "expected a whole number, found 2.5"; 3e9 is whole but faults as out of
    // range of int.
    if (number != std::floor(number)) fault(place, "expected a whole number, found " + value.serialize());
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fault(place, "the number " + value.serialize() + " is out of range");
    return static_cast<int>(number);
}

bool asBool(const picojson::value& value, const std::string& place)
{
    if (value.is<bool>()) return value.get<bool>();
    // 0 and 1 are also taken as false and true; 0.5 or 2 fault with "found a number".
    if (value.is<double>()) {
        const double number = value.get<double>();
        if (number == 0.0 || number == 1.0) return number != 0.0;
    }
    fault(place, "expected true or false, found " + describe(value));
}

void checkKeys(const picojson::object& object, const std::vector<std::string>& allowed, const std::string& place)
{
    for (const auto& entry : object) {
        bool known = false;
        for (const std::string& key : allowed) known = known || entry.first == key;
        if (!known) fault(place, "unknown key \"" + entry.first + "\"");
    }
}

const picojson::value* member(const picojson::object& object, const std::string& key)
{
    // With a map, a repeated key has already been resolved by the parser, so at most one member
    // matches.
    auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}

const picojson::value& required(const picojson::object& object, const std::string& key, const std::string& place)
{
    const picojson::value* value = member(object, key);
    if (!value) fault(place, "missing key \"" + key + "\"");
    return *value;
}

int lineOfTooDeepNesting(const std::string& text, int maxDepth)
{
    int depth = 0;
    int line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Lines are counted even inside strings, so the line returned is the one in the text.
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\') {
                // A backslash skips the next character, so \" does not end the string.
                ++i;  // the escaped character, which may be a quote
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return line;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return 0;
}

std::string shortExcerpt(const std::string& text)
{
    constexpr size_t kLength = 40;
    // Text of at most 40 bytes is shown whole.
    if (text.size() <= kLength) return text;
    size_t end = kLength;
    // Never end inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

std::vector<int> intList(const picojson::value& value, const std::string& place)
{
    const picojson::array& array = asArray(value, place);
    std::vector<int> list;
    list.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        // The place is spelt out only for a fault: large meshes have millions of entries.
        const picojson::value& entry = array[i];
        // Fast path for integers that fit an int. Anything else, including 3.0, goes through
        // asInt, which accepts a whole double or faults with the entry's place.
        if (entry.is<int64_t>()) {
            const int64_t number = entry.get<int64_t>();
            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
                list.push_back(static_cast<int>(number));
                continue;
            }
        }
        list.push_back(asInt(entry, place + "[" + std::to_string(i) + "]"));
    }
    return list;
}

std::vector<double> numberList(const picojson::value& value, const std::string& place)
{
    const picojson::array& array = asArray(value, place);
    std::vector<double> list;
    list.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i) {
        // Finite numbers are taken directly; only a non-number or a non-finite one reaches
        // asNumber, which then faults.
        if (array[i].is<double>()) {
            const double number = array[i].get<double>();
            if (std::isfinite(number)) {
                list.push_back(number);
                continue;
            }
        }
        list.push_back(asNumber(array[i], place + "[" + std::to_string(i) + "]"));
    }
    return list;
}

NodePtr namedNode(const std::string& name, const std::string& place, const std::string& what)
{
    // An empty result, from a missing or an ambiguous name, faults with `what` naming the role,
    // such as the node a connection needs.
    NodePtr found = currentScene().findNode(name);
    if (!found) fault(place, what + " \"" + name + "\" is not a node of the scene (or the name is ambiguous)");
    return found;
}

}  // namespace host
