// Loads a scene file (docs/scene-format.md) into the current scene.
#include "host/scene_file.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <picojson.h>

#include "scene_file_reader.h"

namespace host {

namespace {

constexpr const char* kFormatName = "tarnwick-scene";
constexpr int kFormatVersion = 1;

// Builds the place named in messages: at("nodes", 3) gives "nodes[3]".
std::string at(const std::string& place, size_t index) { return place + "[" + std::to_string(index) + "]"; }

}  // namespace

// Maps a short unit name such as "cm" to its unit. Any other text goes to choiceNamed with the
// given place for its message.
LinearUnit unitNamed(const std::string& name, const std::string& place)
{
    static const NamedChoice<LinearUnit> units[] = {
        {"mm", LinearUnit::Millimeters}, {"cm", LinearUnit::Centimeters}, {"m", LinearUnit::Meters},
        {"km", LinearUnit::Kilometers},  {"in", LinearUnit::Inches},      {"ft", LinearUnit::Feet},
        {"yd", LinearUnit::Yards},       {"mi", LinearUnit::Miles},
    };
    return choiceNamed(units, name, "unit", place);
}

namespace {

AttributeType attributeTypeNamed(const std::string& name, const std::string& place)
{
    static const NamedChoice<AttributeType> types[] = {
        {"bool", AttributeType::Bool},     {"int", AttributeType::Int},       {"double", AttributeType::Double},
        {"string", AttributeType::String}, {"matrix", AttributeType::Matrix}, {"mesh", AttributeType::Mesh},
        {"compound", AttributeType::Compound}, {"message", AttributeType::Message},
    };
    return choiceNamed(types, name, "attribute type", place);
}

}  // namespace

bool isKnownType(const std::string& type)
{
    // The list of known types is built once, on the first call, and then searched in order on
    // every call.
    static const std::vector<std::string> types = knownNodeTypes();
    for (const std::string& known : types)
        if (known == type) return true;
    return false;
}

template <typename V>
void addAttributes(const NodePtr& node, const V& list, const std::string& place)
{
    // Each entry needs a name and a type, and may name a parent attribute and an array flag; any
    // other key is refused. parent defaults to empty and array to false. A refusal from the node
    // is reported at the entry's place, such as nodes[2] "rig".addAttributes[0].
    const auto& entries = asArray(list, place);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string here = at(place, i);
        const auto& entry = asObject(entries[i], here);
        checkKeys(entry, {"name", "type", "parent", "array"}, here);
        const std::string name = asString(required(entry, "name", here), here + ".name");
        const AttributeType type = attributeTypeNamed(asString(required(entry, "type", here), here + ".type"), here + ".type");
        std::string parent;
        if (const auto* p = member(entry, "parent")) parent = asString(*p, here + ".parent");
        bool array = false;
        if (const auto* a = member(entry, "array")) array = asBool(*a, here + ".array");
        try {
            node->addAttribute(name, type, parent, array);
        } catch (const SceneError& error) {
            fault(here, error.what());
        }
    }
}

template void addAttributes(const NodePtr&, const JsonValue&, const std::string&);
template void addAttributes(const NodePtr&, const QuickValue&, const std::string&);

template <typename V>
void readConnection(const V& value, size_t index, const std::string& place)
{
    const std::string here = at(place, index);
    const auto& pair = asArray(value, here);
    if (pair.size() != 2)
        fault(here, "a connection is [\"source.plug\", \"destination.plug\"], found " + std::to_string(pair.size()) +
                        " entries");
    const std::string source = asString(pair[0], here + "[0]");
    const std::string destination = asString(pair[1], here + "[1]");
    PlugRef from, to;
    // Each side is resolved in its own try, so a bad name is reported at its own place, such as
    // "connections[4][1]" for the destination. A connection the scene refuses is reported at
    // "connections[4]".
    try {
        from = plug(source);
    } catch (const SceneError& error) {
        fault(here + "[0]", error.what());
    }
    try {
        to = plug(destination);
    } catch (const SceneError& error) {
        fault(here + "[1]", error.what());
    }
    try {
        currentScene().connect(from, to);
    } catch (const SceneError& error) {
        fault(here, error.what());
    }
}

template void readConnection(const JsonValue&, size_t, const std::string&);
template void readConnection(const QuickValue&, size_t, const std::string&);

template <typename V>
void readSelection(const V& list, const std::string& place)
{
    const auto& entries = asArray(list, place);
    // Every name is resolved first, and select is called once with the whole list.
    std::vector<NodePtr> nodes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string here = at(place, i);
        nodes.push_back(namedNode(asString(entries[i], here), here, "selected node"));
    }
    select(nodes);
}

template void readSelection(const JsonValue&, const std::string&);
template void readSelection(const QuickValue&, const std::string&);

namespace {

void readNodes(const JsonValue& list, const std::string& place, const LoadContext& context)
{
    const JsonArray& entries = asArray(list, place);
    for (size_t i = 0; i < entries.size(); ++i) {
        // Progress is told before each node as the share of nodes done so far: node 10 of 40 is
        // told 0.25, which the caller maps onto its own range. A false answer stops the load with
        // LoadStopped.
        if (context.nodeProgress && !context.nodeProgress(static_cast<double>(i) / entries.size())) throw LoadStopped();
        const JsonObject& entry = asObject(entries[i], at(place, i));
        std::string here = at(place, i);
        const std::string name = asString(required(entry, "name", here), here + ".name");
        // From here on, places name the node, as in nodes[3] "arm".type.
        here += " \"" + name + "\"";
        checkKeys(entry, {"name", "type", "parent", "geometry", "addAttributes", "attributes"}, here);
        const std::string type = asString(required(entry, "type", here), here + ".type");
        if (!isKnownType(type)) fault(here + ".type", "unknown node type \"" + type + "\"");

        NodePtr parent;
        if (const JsonValue* p = member(entry, "parent")) {
            const std::string parentName = asString(*p, here + ".parent");
            // The parent is looked up in the scene built so far, so it must come earlier in the
            // list. A name shared by several nodes is refused as well.
            parent = currentScene().findNode(parentName);
            if (!parent)
                fault(here + ".parent", "parent \"" + parentName + "\" is not a node defined before it (or is ambiguous)");
        }

        const JsonValue* geometry = member(entry, "geometry");
        // geometry is required for a mesh and refused for every other type.
        if (type == "mesh" && !geometry) fault(here, "a mesh needs \"geometry\"");
        if (type != "mesh" && geometry) fault(here + ".geometry", "only a mesh has geometry");

        NodePtr node;
        try {
            // Making a mesh validates its geometry. Any SceneError from making the node is
            // reported at the node's place.
            if (type == "mesh") node = createMesh(name, parent, readGeometry(*geometry, here + ".geometry"));
            else node = createNode(type, name, parent);
        } catch (const SceneError& error) {
            fault(here, error.what());
        }
        // Extra attributes are added before attribute values are read, so the entry's values may
        // set attributes the entry itself declares.
        if (const JsonValue* extra = member(entry, "addAttributes"))
            addAttributes(node, *extra, here + ".addAttributes");
        if (const JsonValue* attributes = member(entry, "attributes"))
            readAttributes(node, *attributes, here + ".attributes", context);
    }
}

// Each entry of a section list, read by one of the per-entry readers.
template <typename Read>
void readEach(const JsonValue& list, const std::string& place, Read read)
{
    const JsonArray& entries = asArray(list, place);
    for (size_t i = 0; i < entries.size(); ++i) read(entries[i], i);
}

void readScene(const JsonValue& document, const LoadContext& context)
{
    const JsonObject& root = asObject(document, "the document");
    checkKeys(root,
              {"format", "version", "unit", "currentTime", "nodes", "connections", "shadingAssignments", "skinClusters",
               "blendShapes", "animCurves", "selection"},
              "the document");
    const JsonValue* format = member(root, "format");
    // format must be present and exactly the expected name. version may be left out, but when
    // given it must equal kFormatVersion.
    if (!format || !format->isString() || format->string() != kFormatName)
        fault("the document", std::string("not a scene file: \"format\" must be \"") + kFormatName + "\"");
    if (const JsonValue* version = member(root, "version")) {
        const int number = asInt(*version, "version");
        if (number != kFormatVersion)
            fault("version", "version " + std::to_string(number) + " is not known; this host reads version " +
                                 std::to_string(kFormatVersion));
    }

    Scene& scene = currentScene();
    // The unit and current time are set before any node is made.
    if (const JsonValue* unit = member(root, "unit")) scene.linearUnit = unitNamed(asString(*unit, "unit"), "unit");
    if (const JsonValue* time = member(root, "currentTime")) scene.currentTime = asNumber(*time, "currentTime");

    // Sections are read in this fixed order, whatever their order in the file. Nodes come first,
    // since every later section names nodes. Skin clusters come before blend shapes, so on a mesh
    // with both, the blend shape is chained after the skin cluster's output.
    if (const JsonValue* v = member(root, "nodes")) readNodes(*v, "nodes", context);
    if (const JsonValue* v = member(root, "connections"))
        readEach(*v, "connections", [&](const JsonValue& e, size_t i) { readConnection(e, i, "connections"); });
    if (const JsonValue* v = member(root, "shadingAssignments"))
        readEach(*v, "shadingAssignments",
                 [&](const JsonValue& e, size_t i) { readShadingAssignment(e, i, "shadingAssignments"); });
    if (const JsonValue* v = member(root, "skinClusters"))
        readEach(*v, "skinClusters", [&](const JsonValue& e, size_t i) { readSkinCluster(e, i, "skinClusters", context); });
    if (const JsonValue* v = member(root, "blendShapes"))
        readEach(*v, "blendShapes", [&](const JsonValue& e, size_t i) { readBlendShape(e, i, "blendShapes", context); });
    if (const JsonValue* v = member(root, "animCurves"))
        readEach(*v, "animCurves", [&](const JsonValue& e, size_t i) { readAnimCurve(e, i, "animCurves", context); });
    if (const JsonValue* v = member(root, "selection")) readSelection(*v, "selection");
}

// picojson says "syntax error at line N near: ..."; the line goes first, as the place.
std::string syntaxErrorLine(const std::string& fileName, const std::string& message)
{
    const std::string marker = "syntax error at line ";
    if (message.compare(0, marker.size(), marker) == 0) {
        const size_t end = message.find(' ', marker.size());
        if (end != std::string::npos) {
            std::string near = message.substr(end + 1);
            const size_t lineBreak = near.find_first_of("\r\n");
            if (lineBreak != std::string::npos) near.resize(lineBreak);
            const std::string prefix = "near: ";
            if (near.compare(0, prefix.size(), prefix) == 0) near = prefix + shortExcerpt(near.substr(prefix.size()));
            return fileName + ": line " + message.substr(marker.size(), end - marker.size()) + ": bad JSON " + near;
        }
    }
    return fileName + ": bad JSON: " + message;
}

// The line for text the parser refused. The wording of a syntax error comes from a second,
// slower parser that names the line and the text near the fault; only a refused file pays for it.
std::string badJsonLine(const std::string& fileName, const char* text, size_t size, simdjson::error_code code)
{
    // A number that no double can hold, such as 1e999 or -3e400, is told with its line.
    const NumberOutOfRange huge = firstNumberOutOfRange(std::string_view(text, size));
    const std::string outOfRange =
        huge.line > 0 ? fileName + ": line " + std::to_string(huge.line) + ": bad JSON: a number is out of range: " +
                            shortExcerpt(huge.text)
                      : fileName + ": bad JSON: a number is out of range";
    picojson::value ignored;
    std::string parseError;
    try {
        picojson::parse(ignored, text, text + size, &parseError);
    } catch (const std::exception&) {
        // picojson throws for a number that no double can hold.
        return outOfRange;
    }
    // A syntax error from the second parser is preferred, since it names a line. Only when that
    // parser accepts the text does simdjson's code choose the message.
    if (!parseError.empty()) return syntaxErrorLine(fileName, parseError);
    switch (code) {
    case simdjson::UTF8_ERROR: return fileName + ": bad JSON: the text is not UTF-8";
    case simdjson::NUMBER_ERROR: return outOfRange;
    default: return fileName + ": bad JSON: " + simdjson::error_message(code);
    }
}

// The share of a load's progress that reading the file takes; parsing and building the nodes
// take the rest.
constexpr double kReadShare = 0.3;
// Progress is told at this point once the text is parsed. The nodes are then spread over the rest,
// from 0.5 to 1: a node share of 0.25 is told as 0.625.
constexpr double kParsedAt = 0.5;

bool loadPaddedText(simdjson::padded_string_view text, const std::string& fileName, const std::string& baseFolder,
                    std::string* error, const LoadProgress& progress = nullptr,
                    SceneTextReading reading = SceneTextReading::QuickThenFull)
{
    // The scene is reset before loading and again on every failure, so a refused file leaves a
    // reset scene rather than a half-built one.
    resetScene();
    auto failWith = [&](const std::string& line) {
        resetScene();
        if (error) *error = line;
        return false;
    };
    const std::string stopped = fileName + ": loading was stopped";
    // Never told less than before: when the quick reading gives up, the full one starts over.
    double told = 0.0;
    LoadProgress rising;
    // Each fraction is raised to the highest one told so far. If the quick reading reached 0.8 and
    // then gave up, the full reading's 0.5 is told as 0.8.
    if (progress) rising = [&](double fraction) { return progress(told = std::max(told, fraction)); };

    // The quick reading runs first unless FullOnly is asked for. If it declines, the scene is
    // reset and the same text is parsed in full. QuickOnly fails instead of falling back.
    if (reading != SceneTextReading::FullOnly) {
        LoadContext context;
        context.baseFolder = baseFolder;
        if (rising) context.nodeProgress = [&](double part) { return rising(kParsedAt + (1.0 - kParsedAt) * part); };
        try {
            if (rising && !rising(kParsedAt)) throw LoadStopped();
            if (readSceneQuickly(std::string_view(text.data(), text.size()), context)) {
                if (rising && !rising(1.0)) throw LoadStopped();
                return true;
            }
        } catch (const LoadStopped&) {
            return failWith(stopped);
        }
        if (reading == SceneTextReading::QuickOnly) return failWith(fileName + ": not taken by the quick reading");
        resetScene();
    }

    // Text nested too deeply is refused before any parser recurses into it.
    if (const int line = lineOfTooDeepNesting(std::string_view(text.data(), text.size()), kMaxJsonNesting)) {
        return failWith(fileName + ": line " + std::to_string(line) + ": bad JSON: arrays and objects nested deeper than " +
                        std::to_string(kMaxJsonNesting) + " levels");
    }

    simdjson::dom::parser parser;
    simdjson::dom::element document;
    simdjson::error_code code = parser.allocate(text.size(), kMaxJsonNesting + 1);
    if (!code) code = parser.parse(text).get(document);
    // A failed allocation is handled like a parse failure: its code goes to badJsonLine for the
    // message.
    if (code) return failWith(badJsonLine(fileName, text.data(), text.size(), code));
    // A false answer here stops the load after parsing and before any node is made.
    if (rising && !rising(kParsedAt)) return failWith(stopped);

    LoadContext context;
    context.baseFolder = baseFolder;
    if (rising) context.nodeProgress = [&](double part) { return rising(kParsedAt + (1.0 - kParsedAt) * part); };
    // Each failure becomes one line with the file name first. A fault also adds its place, as in
    // a.json: nodes[3] "arm".type: unknown node type "x".
    try {
        readScene(JsonValue(document), context);
        if (rising && !rising(1.0)) throw LoadStopped();
    } catch (const LoadStopped&) {
        return failWith(stopped);
    } catch (const SceneFileFault& problem) {
        return failWith(fileName + ": " + problem.place + ": " + problem.what());
    } catch (const SceneError& problem) {
        return failWith(fileName + ": " + problem.what());
    } catch (const std::exception& problem) {
        return failWith(fileName + ": cannot be loaded: " + problem.what());
    }
    return true;
}

// A file's text with the parser's padding (zeros) after it. A large text is given memory that
// may take huge pages: read into ordinary pages, a 50 MB file costs some twelve thousand page
// faults, a good part of its load.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { std::free(data_); }

    // False when there is not the memory for it.
    bool allocate(size_t size)
    {
        constexpr size_t kHugePage = 2u << 20;
        std::free(data_);
        data_ = nullptr;
        size_ = size;
        capacity_ = size + simdjson::SIMDJSON_PADDING;
        // Refuses a size whose rounding up to a whole huge page would overflow size_t.
        if (capacity_ > std::numeric_limits<size_t>::max() - kHugePage) return false;
        // Texts of two huge pages or more are rounded up to whole 2,097,152-byte pages, as
        // aligned_alloc needs a size that is a multiple of its alignment. A 5,000,000-byte text
        // plus padding becomes 6,291,456 bytes, three pages. Smaller texts use plain malloc.
        if (capacity_ >= 2 * kHugePage) {
            capacity_ = (capacity_ + kHugePage - 1) / kHugePage * kHugePage;
            data_ = static_cast<char*>(std::aligned_alloc(kHugePage, capacity_));
#ifdef MADV_HUGEPAGE
            // MADV_HUGEPAGE is asked for only where the platform defines it, and its result is not
            // checked.
            if (data_) madvise(data_, capacity_, MADV_HUGEPAGE);
#endif
        } else {
            data_ = static_cast<char*>(std::malloc(capacity_));
        }
        if (!data_) return false;
        // Zeros every byte past the text, both the padding and any rounding, so the parser reads
        // zeros after the end.
        std::memset(data_ + size_, 0, capacity_ - size_);
        return true;
    }

    char* data() { return data_; }
    // The view carries both the text size and the full capacity, so the parser knows the padding
    // is there.
    simdjson::padded_string_view view() const { return simdjson::padded_string_view(data_, size_, capacity_); }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace

bool loadSceneText(const std::string& text, const std::string& fileName, const std::string& baseFolder,
                   std::string* error)
{
    return loadSceneTextWith(SceneTextReading::QuickThenFull, text, fileName, baseFolder, error);
}

bool loadSceneTextWith(SceneTextReading reading, const std::string& text, const std::string& fileName,
                       const std::string& baseFolder, std::string* error)
{
    // The text is copied into a padded string, as the parser needs padding after the last byte. No
    // progress is told on this path.
    const simdjson::padded_string padded(text);
    return loadPaddedText(padded, fileName, baseFolder, error, nullptr, reading);
}

namespace {

// A relative path is looked for from the current folder, which the user may not have in mind (a
// script that changes folders first): that folder is named.
std::string folderLookedIn(const std::string& path)
{
    const std::filesystem::path given(path);
    if (given.is_absolute()) return std::string();
    std::error_code ignored;
    const std::filesystem::path current = std::filesystem::current_path(ignored);
    if (current.empty()) return std::string();
    // For "scenes/a.json" given while the current folder is /work, this gives " (looked for in
    // /work/scenes)". An absolute path, or a current folder that cannot be found, gives nothing.
    return " (looked for in " + (current / given).parent_path().lexically_normal().string() + ")";
}

}  // namespace

bool loadSceneFile(const std::string& path, std::string* error, const LoadProgress& progress)
{
    std::error_code fsError;
    // A folder is refused by name before opening, so the message does not fall back to a vague
    // open or read error.
    if (std::filesystem::is_directory(std::filesystem::path(path), fsError)) {
        resetScene();
        if (error) *error = path + ": is a folder, not a scene file";
        return false;
    }
    // errno is cleared first, so a value left over from an earlier call is not reported as the
    // reason. If it is still zero after a failed open, the message gives no reason.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int openError = errno;
        resetScene();
        if (error) *error = path + ": cannot be opened" + (openError != 0 ? ": " + std::string(std::strerror(openError)) : "") + folderLookedIn(path);
        return false;
    }
    // A regular file is read straight into the parser's padded buffer: one copy of the text. A
    // pipe or other stream of unknown length is read whole first.
    TextBuffer text;
    std::error_code sizeError;
    // A size of all ones stands for an unknown length. A file that is not regular, such as a pipe,
    // takes the stream path below, and so does a regular file whose size cannot be read.
    const std::uintmax_t size = std::filesystem::is_regular_file(std::filesystem::path(path), sizeError)
                                    ? std::filesystem::file_size(std::filesystem::path(path), sizeError)
                                    : static_cast<std::uintmax_t>(-1);
    if (!sizeError && size != static_cast<std::uintmax_t>(-1)) {
        // A file larger than the memory there is gets one line, not a crash.
        if (size > std::numeric_limits<size_t>::max() - simdjson::SIMDJSON_PADDING || !text.allocate(static_cast<size_t>(size))) {
            resetScene();
            if (error) *error = path + ": cannot be loaded: not enough memory to read it";
            return false;
        }
        // In pieces, so that a large file shows its progress and can be stopped while it is read.
        constexpr std::uintmax_t kPiece = 4u << 20;
        // Each 4 MiB piece tells reading progress within the first 0.3: after the first piece of a
        // 40 MiB file, 0.03 is told. A short read or a stream error ends the load.
        for (std::uintmax_t done = 0; done < size;) {
            const std::uintmax_t piece = std::min(kPiece, size - done);
            in.read(text.data() + done, static_cast<std::streamsize>(piece));
            if (in.bad() || static_cast<std::uintmax_t>(in.gcount()) != piece) {
                resetScene();
                if (error) *error = path + ": cannot be read";
                return false;
            }
            done += piece;
            if (progress && !progress(kReadShare * static_cast<double>(done) / static_cast<double>(size))) {
                resetScene();
                if (error) *error = path + ": loading was stopped";
                return false;
            }
        }
    } else {
        std::string whole;
        char chunk[1 << 16];
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) whole.append(chunk, static_cast<size_t>(in.gcount()));
        if (in.bad()) {
            resetScene();
            if (error) *error = path + ": cannot be read";
            return false;
        }
        if (!text.allocate(whole.size())) {
            resetScene();
            if (error) *error = path + ": cannot be loaded: not enough memory to read it";
            return false;
        }
        // This path holds the text twice while copying, and it tells no progress while reading.
        std::copy(whole.begin(), whole.end(), text.data());
    }
    // The base folder passed on is the file's own folder as an absolute path, in generic form.
    const std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(path), fsError).parent_path();
    // Progress carries on from the reading share: parsing is told at 0.5, and nodes fill 0.5 to 1.
    return loadPaddedText(text.view(), path, folder.generic_string(), error, progress);
}

}  // namespace host
