#pragma once

#include <optional>
#include <string>
#include <vector>

// One piece of an options string ("key=value"), split the way the plug-in splits it: at ";"
// and then at "=", empty parts dropped. The key is the first part; only a piece with a second
// part sets its key, to that second part.
struct OptionPiece {
    std::string text;
    std::string key;
    std::optional<std::string> value;
};

std::vector<OptionPiece> splitOptionString(const std::string& options);

// `defaults` with every key that `given` sets changed to its last value there, as an options
// dialog starts from the registered string: the pieces of `defaults` in their order (a piece
// whose key `given` sets replaced by that piece of `given`), then the other pieces of `given`.
std::string mergeOptionStrings(const std::string& defaults, const std::string& given);

// The output kind of an export: the binary kinds and VRM fix some keys whatever the string says.
enum class OutputKind { PlainGltf, BinaryGltf, Vrm };

// The kind a translator writes, by its default extension ("vrm", "glb"; anything else plain glTF).
OutputKind outputKindOfExtension(const std::string& extension);

// One warning (without the command's prefix) per piece of `given` that the plug-in cannot use
// as written: an unknown key, a piece without "=", a piece that sets nothing, a value that is not
// a whole number for an integer key or outside its codes, a licence name that is not in the
// licence table, a value cut at a second "=", a key the output kind decides or fixes to another
// value. Each names the key and what the export uses instead. `effective` is the whole string
// the writer gets.
std::vector<std::string> checkOptionString(const std::string& given, const std::string& effective,
                                           OutputKind kind = OutputKind::PlainGltf);
