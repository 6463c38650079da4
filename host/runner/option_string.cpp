/*
 * Copies how the plug-in reads its options string, so that the command can merge a user's string
 * into the registered defaults and warn about pieces that will not act as written.
 * splitOptionString cuts a string at ";" and then at "=", dropping empty parts, and
 * mergeOptionStrings builds on it. checkOptionString looks at each given piece against three
 * read-only tables: the keys with their kinds, writer defaults and code ranges; the keys the
 * binary kinds and VRM fix; and the licence names. The value each warning reports comes from
 * effectiveValue, worked out over the whole effective string rather than the given one.
 */
#include "option_string.h"

#include <maya/MString.h>

namespace {

// The keys the plug-in built with these commands reads from the options string, with the
// value its writer takes when the string leaves a key out.
enum class KeyKind { Integer, Text, Licence, SetByKind };

struct OptionKey {
    const char* key;
    KeyKind kind;
    const char* writerDefault;
    // The default pair 0 and -1 means the key has no code range, so only whether the value is a
    // whole number is checked.
    int lowest = 0, highest = -1;   // the codes the key has, when highest >= lowest
    const char* otherCodes = "";    // what a value outside them gives
};

// Each key's writer default is what effectiveValue reports when no piece of the effective string
// sets that key; SetByKind keys carry no default because any piece naming them is warned about and
// skipped.
const OptionKey optionKeys[] = {
    {"recalc_normals", KeyKind::Integer, "0"},
    {"output_onefile", KeyKind::Integer, "1"},
    {"make_preload_texture", KeyKind::Integer, "0"},
    {"output_buffer", KeyKind::Integer, "1", 0, 1, "plain buffers are written and Draco is still declared"},
    {"convert_texture_format", KeyKind::Integer, "0", 0, 2, "the textures are copied as they are"},
    {"transform_space", KeyKind::Integer, "1", 0, 1, "the meshes are read in world space, as with 0"},
    {"freeze_skinned_mesh_transform", KeyKind::Integer, "1"},
    {"output_animations", KeyKind::Integer, "1"},
    {"output_invisible_nodes", KeyKind::Integer, "0"},
    {"generator_name", KeyKind::Text, "Tarnwick"},
    {"vrm_product_title", KeyKind::Text, "notitle"},
    {"vrm_product_version", KeyKind::Text, "1.00"},
    {"vrm_product_author", KeyKind::Text, "unknown"},
    {"vrm_product_contact_information", KeyKind::Text, ""},
    {"vrm_product_reference", KeyKind::Text, ""},
    {"vrm_license_allowed_user_name", KeyKind::Integer, "2", 0, 2, "the VRM file gets no allowedUserName"},
    {"vrm_license_violent_usage", KeyKind::Integer, "1", 0, 1, "the VRM file gets no violentUsageName"},
    {"vrm_license_sexual_usage", KeyKind::Integer, "1", 0, 1, "the VRM file gets no sexualUsageName"},
    {"vrm_license_commercial_usage", KeyKind::Integer, "1", 0, 1, "the VRM file gets no commercialUsageName"},
    {"vrm_license_other_permission_url", KeyKind::Text, ""},
    {"vrm_license_license_type", KeyKind::Licence, "CC BY"},
    {"vrm_license_other_license_url", KeyKind::Text, ""},
    {"output_glb", KeyKind::SetByKind, ""},
    {"vrm_export", KeyKind::SetByKind, ""},
    {"generator_version", KeyKind::SetByKind, ""},
};

// The keys the binary kinds and VRM fix, with the value they take. A switch counts as on when
// greater than 0, so any value on the same side of 0 agrees with it.
struct FixedKey {
    const char* key;
    int value;
    bool isSwitch;
    bool fixedForBinary;  // .glb and .vrm; else .vrm only
};

// output_onefile and make_preload_texture are fixed for both .glb and .vrm; the other three only
// for .vrm. output_buffer is compared exactly, while the others are compared by sign.
const FixedKey fixedKeys[] = {
    {"output_onefile", 1, true, true},
    {"make_preload_texture", 0, true, true},
    {"output_buffer", 0, false, false},
    {"output_animations", 0, true, false},
    {"freeze_skinned_mesh_transform", 1, true, false},
};

// Plain glTF fixes nothing; for .glb an entry applies only when fixedForBinary is set, so
// output_animations under BinaryGltf gives nullptr.
const FixedKey* fixedFor(const std::string& key, OutputKind kind)
{
    if (kind == OutputKind::PlainGltf) return nullptr;
    for (const FixedKey& fixed : fixedKeys)
        if (key == fixed.key && (fixed.fixedForBinary || kind == OutputKind::Vrm)) return &fixed;
    return nullptr;
}

// A text that is not a whole number never agrees. For the switch output_onefile (1), "5" agrees
// and "0" or "-1" do not; for output_buffer (0) only a value whose number is 0 agrees.
bool agreesWithFixed(const FixedKey& fixed, const std::string& value)
{
    const MString number(value.c_str());
    if (!number.isInt()) return false;
    return fixed.isSwitch ? (number.asInt() > 0) == (fixed.value > 0) : number.asInt() == fixed.value;
}

// Only reached when fixedFor found an entry, which never happens for plain glTF, so every other
// kind here is .glb.
const char* kindName(OutputKind kind) { return kind == OutputKind::Vrm ? ".vrm" : ".glb"; }

// The names a licence value must match exactly, with letter case as written; any other value makes
// the export use "CC BY".
const char* const licenceNames[] = {"Redistribution Prohibited", "CC0", "CC BY", "CC BY-NC", "CC BY-SA",
                                    "CC BY-NC-SA", "CC BY-ND", "CC BY-NC-ND", "Other"};

const OptionKey* findKey(const std::string& key)
{
    for (const OptionKey& entry : optionKeys)
        if (key == entry.key) return &entry;
    return nullptr;
}

// Runs of delimiters and delimiters at either end yield no empty parts, so "a;;b;" gives {"a",
// "b"} and ";;" gives nothing.
std::vector<std::string> splitDroppingEmpty(const std::string& text, char delimiter)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c != delimiter) {
            part += c;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The value the writer ends up with for a key of the effective string: its last setting piece,
// else the writer's default.
std::string effectiveValue(const OptionKey& key, const std::vector<OptionPiece>& effective, OutputKind kind)
{
    // A key the output kind fixes reports the fixed value, whatever the string says.
    if (const FixedKey* fixed = fixedFor(key.key, kind)) return std::to_string(fixed->value);
    std::optional<std::string> value;
    for (const OptionPiece& piece : effective)
        if (piece.key == key.key && piece.value) value = piece.value;
    if (!value) return key.writerDefault;
    // An integer value is passed through MString::asInt and back, so the message shows the number
    // the writer reads rather than the text given.
    if (key.kind == KeyKind::Integer) return std::to_string(MString(value->c_str()).asInt());
    if (key.kind == KeyKind::Licence) {
        for (const char* name : licenceNames)
            if (*value == name) return *value;
        // Falls back to "CC BY" for an unknown name, the same value checkOptionString's licence
        // warning names.
        return "CC BY";
    }
    return *value;
}

// Joins the codes for a message: 0 to 1 gives "0 or 1", and 0 to 2 gives "0, 1, or 2", since a gap
// over 1 adds the comma before "or".
std::string codeList(int lowest, int highest)
{
    std::string text;
    for (int code = lowest; code <= highest; ++code) {
        if (code > lowest) text += code == highest ? (highest - lowest > 1 ? ", or " : " or ") : ", ";
        text += std::to_string(code);
    }
    return text;
}

}  // namespace

std::vector<OptionPiece> splitOptionString(const std::string& options)
{
    std::vector<OptionPiece> pieces;
    for (const std::string& text : splitDroppingEmpty(options, ';')) {
        // The key is the first non-empty part and only a second part becomes the value: "a=b=c"
        // gives key "a" and value "b", "abc" or "abc=" give no value, and "=5" gives key "5" with
        // no value. The text keeps the whole piece.
        const std::vector<std::string> parts = splitDroppingEmpty(text, '=');
        OptionPiece piece;
        piece.text = text;
        piece.key = parts.empty() ? std::string() : parts[0];
        if (parts.size() >= 2) piece.value = parts[1];
        pieces.push_back(piece);
    }
    return pieces;
}

std::string mergeOptionStrings(const std::string& defaults, const std::string& given)
{
    const std::vector<OptionPiece> base = splitOptionString(defaults);
    const std::vector<OptionPiece> changes = splitOptionString(given);
    // Marks every given piece that replaced a default, so that none of them is appended again at
    // the end.
    std::vector<bool> used(changes.size(), false);
    std::string merged;
    for (const OptionPiece& piece : base) {
        int replacement = -1;
        for (size_t i = 0; i < changes.size(); ++i)
            if (changes[i].value && changes[i].key == piece.key) replacement = static_cast<int>(i);
        if (replacement < 0) {
            // A default whose key the given string does not set, or sets only in pieces without a
            // value, is kept as written.
            merged += piece.text + ";";
            continue;
        }
        for (size_t i = 0; i < changes.size(); ++i)
            if (changes[i].value && changes[i].key == piece.key) used[i] = true;
        merged += changes[replacement].text + ";";
    }
    for (size_t i = 0; i < changes.size(); ++i)
        if (!used[i]) merged += changes[i].text + ";";
    return merged;
}

OutputKind outputKindOfExtension(const std::string& extension)
{
    // The extension is compared without its dot and with its exact letter case.
    if (extension == "vrm") return OutputKind::Vrm;
    if (extension == "glb") return OutputKind::BinaryGltf;
    return OutputKind::PlainGltf;
}

std::vector<std::string> checkOptionString(const std::string& given, const std::string& effective, OutputKind kind)
{
    const std::vector<OptionPiece> pieces = splitOptionString(given);
    // The given pieces are checked, but the values reported come from the whole effective string
    // the writer gets.
    const std::vector<OptionPiece> all = splitOptionString(effective);
    std::vector<std::string> warnings;
    for (const OptionPiece& piece : pieces) {
        const OptionKey* key = findKey(piece.key);
        const std::string quoted = "\"" + piece.text + "\"";
        // Only an unknown piece gets the missing "=" warning; a known key written without "="
        // reaches the no-value warning below instead.
        if (!key && piece.text.find('=') == std::string::npos) {
            warnings.push_back("options: " + quoted + " has no \"=\" (key=value;); the piece is ignored");
            continue;
        }
        if (!key) {
            warnings.push_back("options: " + quoted + ": unknown key \"" + piece.key + "\"; the piece is ignored");
            continue;
        }
        const std::string name = key->key;
        if (key->kind == KeyKind::SetByKind) {
            warnings.push_back("options: " + quoted + " has no effect: " + name +
                               (name == "generator_version" ? " is set when the module loads"
                                                            : " follows the output kind"));
            continue;
        }
        // Built before the value is looked at, so that both the no-value warning and the
        // bad-number warning can name what the export uses.
        const std::string uses = "the export uses " + name + "=" + effectiveValue(*key, all, kind);
        if (!piece.value) {
            warnings.push_back("options: " + quoted + " gives no value (key=value;) and is ignored; " + uses);
            continue;
        }
        const std::string& value = *piece.value;
        const size_t equals = piece.text.find('=');
        // Compares the text after the first "=" with the value the split kept: "name=a=b" keeps
        // "a" but the rest is "a=b", so the cut is reported.
        if (piece.text.substr(equals + 1) != value) {
            warnings.push_back("options: " + quoted + ": a value ends at its first \"=\"; " + name + " gets \"" +
                               value + "\"");
        }
        // A key the output kind fixes is warned about only when the value disagrees with the fixed
        // one; no range check follows, because the value is not used.
        if (const FixedKey* fixed = fixedFor(name, kind)) {
            if (!agreesWithFixed(*fixed, value))
                warnings.push_back("options: " + quoted + " has no effect: " + kindName(kind) + " output always uses " +
                                   name + "=" + std::to_string(fixed->value));
            continue;
        }
        if (key->kind == KeyKind::Integer) {
            const MString number(value.c_str());
            if (!number.isInt()) {
                warnings.push_back("options: " + quoted + ": \"" + value + "\" is not a whole number; " + uses);
            } else if (key->highest >= key->lowest && (number.asInt() < key->lowest || number.asInt() > key->highest)) {
                warnings.push_back("options: " + quoted + ": " + name + " takes " + codeList(key->lowest, key->highest) +
                                   "; with " + std::to_string(number.asInt()) + " " + key->otherCodes);
            }
        } else if (key->kind == KeyKind::Licence) {
            bool known = false;
            // The licence name must equal a table entry exactly, with the same letter case.
            for (const char* licence : licenceNames) known = known || value == licence;
            if (!known) {
                std::string names;
                for (const char* licence : licenceNames) names += std::string(names.empty() ? "" : ", ") + licence;
                warnings.push_back("options: " + quoted + ": \"" + value + "\" is not a licence name (" + names +
                                   "); the export uses " + name + "=CC BY");
            }
        }
    }
    return warnings;
}
