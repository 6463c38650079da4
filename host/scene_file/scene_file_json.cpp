// Checked reads of the JSON values of a scene file.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "scene_file_reader.h"

namespace host {

// Always throws; callers such as asBool end with fault and no return, relying on this.
void fault(const std::string& place, const std::string& what) { throw SceneFileFault(place, what); }

// simdjson keeps integers and doubles as distinct types; all three count as numbers.
bool JsonValue::isNumber() const
{
    const simdjson::dom::element_type type = element_.type();
    return type == simdjson::dom::element_type::INT64 || type == simdjson::dom::element_type::UINT64 ||
           type == simdjson::dom::element_type::DOUBLE;
}

// Callers must check isNumber first, because value_unsafe skips simdjson's check. Integers above
// 2^53 may round when converted.
double JsonValue::number() const
{
    switch (element_.type()) {
    case simdjson::dom::element_type::INT64: return static_cast<double>(element_.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64: return static_cast<double>(element_.get_uint64().value_unsafe());
    default: return element_.get_double().value_unsafe();
    }
}

// An int64 prints exactly. A uint64 beyond int64 range or a double prints as "%.f" when whole and
// below 2^53 (3.0 gives "3"), and otherwise with 17 significant digits (0.1 gives
// "0.10000000000000001"). Both forms fit the 64-byte buffer. Non-numbers are minified JSON.
std::string JsonValue::serialize() const
{
    char buffer[64];
    if (isInt64()) {
        std::snprintf(buffer, sizeof buffer, "%" PRId64, int64());
        return buffer;
    }
    if (isNumber()) {
        // Whole numbers below 2^53 without a fraction, everything else with every digit a double has.
        const double value = number();
        double whole = 0;
        const bool integral = std::fabs(value) < static_cast<double>(1ULL << 53) && std::modf(value, &whole) == 0;
        std::snprintf(buffer, sizeof buffer, integral ? "%.f" : "%.17g", value);
        return buffer;
    }
    return simdjson::minify(element_);
}

// Anything that is not null, a bool, a number, a string or an array is described as an object.
std::string describe(const JsonValue& value)
{
    if (value.isNull()) return "null";
    if (value.isBool()) return "a boolean";
    if (value.isNumber()) return "a number";
    if (value.isString()) return "a string";
    if (value.isArray()) return "an array";
    return "an object";
}

// Copies the members into a vector of pairs and returns them sorted by key, with one entry per
// key.
JsonObject asObject(const JsonValue& value, const std::string& place)
{
    if (!value.isObject()) fault(place, "expected an object, found " + describe(value));
    JsonObject members;
    for (simdjson::dom::key_value_pair member : value.object())
        members.emplace_back(std::string(member.key), JsonValue(member.value));
    // Sorted by key; of equal keys the one written last counts.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Unique from the back keeps the last of each run; what it leaves behind is at the front.
    const auto kept = std::unique(members.rbegin(), members.rend(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    // For example, {"a":1,"b":2,"a":3} sorts to a1, a3, b2. Reversed, that is b2, a3, a1, and
    // unique keeps b2 and a3, which now sit at the back of the vector. kept.base() points at the
    // first kept pair, so erasing up to it leaves a3, b2.
    members.erase(members.begin(), kept.base());
    return members;
}

JsonArray asArray(const JsonValue& value, const std::string& place)
{
    if (!value.isArray()) fault(place, "expected an array, found " + describe(value));
    JsonArray values;
    const simdjson::dom::array array = value.array();
    values.reserve(array.size());
    // Each JsonValue wraps a simdjson element, which refers to the parsed document.
    for (simdjson::dom::element element : array) values.emplace_back(element);
    return values;
}

std::string asString(const JsonValue& value, const std::string& place)
{
    if (!value.isString()) fault(place, "expected a string, found " + describe(value));
    return std::string(value.string());
}

double asNumber(const JsonValue& value, const std::string& place)
{
    if (!value.isNumber()) fault(place, "expected a number, found " + describe(value));
    const double number = value.number();
    // A non-finite double is reported as out of range rather than returned.
    if (!std::isfinite(number)) fault(place, "the number is out of range");
    return number;
}

int asInt(const JsonValue& value, const std::string& place)
{
    const double number = asNumber(value, place);
    // For example, 2.5 faults as not whole, and 3e9 passes this test but faults on the range test
    // below.
    if (number != std::floor(number)) fault(place, "expected a whole number, found " + value.serialize());
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fault(place, "the number " + value.serialize() + " is out of range");
    return static_cast<int>(number);
}

bool asBool(const JsonValue& value, const std::string& place)
{
    if (value.isBool()) return value.boolean();
    if (value.isNumber()) {
        const double number = value.number();
        // Besides true and false, only the numbers 0 and 1 are accepted; 2 faults.
        if (number == 0.0 || number == 1.0) return number != 0.0;
    }
    fault(place, "expected true or false, found " + describe(value));
}

int lineOfTooDeepNesting(std::string_view text, int maxDepth)
{
    int depth = 0;
    int line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\') {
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

// Returns the line and text of the first number literal that strtod turns into infinity, such as
// 1e999, and an empty result when there is none. An underflow such as 1e-999 becomes 0 and is not
// reported.
NumberOutOfRange firstNumberOutOfRange(std::string_view text)
{
    int line = 1;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') ++line;
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        // Outside strings, a literal starts at '-' or a digit and extends over digits, signs,
        // points and exponent letters.
        if (c != '-' && !std::isdigit(static_cast<unsigned char>(c))) continue;
        size_t end = i;
        while (end < text.size() && text[end] != '\0' && std::strchr("0123456789+-.eE", text[end]) != nullptr) ++end;
        const std::string number(text.substr(i, end - i));
        if (std::isinf(std::strtod(number.c_str(), nullptr))) return {line, number};
        // Resumes after the literal, since the loop's ++i moves past end - 1.
        i = end - 1;
    }
    return {};
}

// Cuts text to 40 bytes plus "..." only when it is longer.
std::string shortExcerpt(const std::string& text)
{
    constexpr size_t kLength = 40;
    if (text.size() <= kLength) return text;
    size_t end = kLength;
    // Never end inside a UTF-8 sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

std::vector<int> intList(const JsonValue& value, const std::string& place)
{
    if (!value.isArray()) fault(place, "expected an array, found " + describe(value));
    const simdjson::dom::array array = value.array();
    std::vector<int> list;
    list.reserve(array.size());
    size_t i = 0;
    for (simdjson::dom::element element : array) {
        // The place is spelt out only for a fault: large meshes have millions of entries.
        const JsonValue entry(element);
        // The fast path takes int64 values within int range. Anything else, such as 3.0 or 3e9,
        // goes through asInt, which accepts 3.0 as 3 and faults on the rest with the element's
        // place.
        if (entry.isInt64()) {
            const int64_t number = entry.int64();
            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
                list.push_back(static_cast<int>(number));
                ++i;
                continue;
            }
        }
        list.push_back(asInt(entry, place + "[" + std::to_string(i) + "]"));
        ++i;
    }
    return list;
}

// Returns false on a non-array, a non-number or a non-finite value, and builds no place. On false,
// list may hold a partial prefix.
bool readFiniteNumbers(const JsonValue& value, std::vector<double>& list)
{
    if (!value.isArray()) return false;
    const simdjson::dom::array array = value.array();
    list.clear();
    list.reserve(array.size());
    for (simdjson::dom::element element : array) {
        const JsonValue entry(element);
        if (!entry.isNumber()) return false;
        const double number = entry.number();
        if (!std::isfinite(number)) return false;
        list.push_back(number);
    }
    return true;
}

std::vector<double> numberList(const JsonValue& value, const std::string& place)
{
    std::vector<double> list;
    if (readFiniteNumbers(value, list)) return list;
    // Runs only after the fast pass failed, so that asArray or asNumber reports the exact place;
    // the partial prefix is cleared first.
    const JsonArray array = asArray(value, place);
    list.clear();
    for (size_t i = 0; i < array.size(); ++i) list.push_back(asNumber(array[i], place + "[" + std::to_string(i) + "]"));
    return list;
}

// Number-only arrays keep their values in numbers. The first call builds items from them, so later
// calls return the same vector.
const std::vector<QuickValue>& QuickValue::values() const
{
    if (items.empty() && !numbers.empty()) {
        items.resize(numbers.size());
        for (size_t i = 0; i < numbers.size(); ++i) items[i].value = numbers[i];
    }
    return items;
}

// Has no null case; anything not listed is described as an object.
std::string describe(const QuickValue& value)
{
    if (value.isBool()) return "a boolean";
    if (value.isNumber()) return "a number";
    if (value.isString()) return "a string";
    if (value.isArray()) return "an array";
    return "an object";
}

const QuickObject& asObject(const QuickValue& value, const std::string& place)
{
    if (!value.isObject()) fault(place, "expected an object, found " + describe(value));
    // Returns the stored members by reference, with none of the sorting or removal of repeated
    // keys the JsonValue overload does.
    return value.members;
}

const QuickArray& asArray(const QuickValue& value, const std::string& place)
{
    if (!value.isArray()) fault(place, "expected an array, found " + describe(value));
    return value.values();
}

std::string asString(const QuickValue& value, const std::string& place)
{
    if (!value.isString()) fault(place, "expected a string, found " + describe(value));
    return value.text;
}

// The quick reading's numbers are finite: it gives up on text the parser would not take.
double asNumber(const QuickValue& value, const std::string& place)
{
    if (!value.isNumber()) fault(place, "expected a number, found " + describe(value));
    return value.value;
}

int asInt(const QuickValue& value, const std::string& place)
{
    const double number = asNumber(value, place);
    // One message covers both a fraction and an out-of-range value.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        fault(place, "expected a whole number in range");
    return static_cast<int>(number);
}

bool asBool(const QuickValue& value, const std::string& place)
{
    if (value.isBool()) return value.boolean();
    if (value.isNumber() && (value.value == 0.0 || value.value == 1.0)) return value.value != 0.0;
    fault(place, "expected true or false, found " + describe(value));
}

std::vector<int> intList(const QuickValue& value, const std::string& place)
{
    if (!value.isArray()) fault(place, "expected an array, found " + describe(value));
    // An array of non-numbers faults at the array's place. An empty array gives an empty list.
    if (value.numbers.empty() && !value.items.empty()) fault(place, "expected numbers");
    std::vector<int> list(value.numbers.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const double number = value.numbers[i];
        if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
            number > std::numeric_limits<int>::max())
            fault(place, "expected whole numbers in range");
        list[i] = static_cast<int>(number);
    }
    return list;
}

bool readFiniteNumbers(const QuickValue& value, std::vector<double>& list)
{
    if (!value.isArray() || (!value.items.empty() && value.numbers.empty())) return false;
    // Copies the stored numbers. An empty array succeeds with an empty list.
    list = value.numbers;
    return true;
}

std::vector<double> numberList(const QuickValue& value, const std::string& place)
{
    std::vector<double> list;
    // Faults at the array's place, not at an element.
    if (!readFiniteNumbers(value, list)) fault(place, "expected an array of numbers");
    return list;
}

NodePtr namedNode(const std::string& name, const std::string& place, const std::string& what)
{
    // findNode returns null for a missing name, and the message also allows for an ambiguous one.
    // "what" names the role, giving for example "influence \"hip\" is not a node of the scene".
    NodePtr found = currentScene().findNode(name);
    if (!found) fault(place, what + " \"" + name + "\" is not a node of the scene (or the name is ambiguous)");
    return found;
}

}  // namespace host
