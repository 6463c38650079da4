#include "gltf/gltf_writer.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <utility>
#include <vector>

#include "gltf/object_register.h"
#include "gltf/vrm_extension.h"
#include "gltf/write_error.h"
#include "model/node.h"
#include "model/options.h"

namespace ovo::gltf {

namespace {

struct WriterSettings {
    bool vrm = false;
    bool preload = false;
    bool writePlain = true;
    bool dracoDeclared = false;
};

WriterSettings readSettings(const ovo::Options& options) {
    WriterSettings settings;
    settings.vrm = options.getInt("vrm_export", 0) > 0;
    settings.preload = options.getInt("make_preload_texture", 0) > 0;
    const int mode = options.getInt("output_buffer", 0);
    // 2 and above keep plain buffers while still declaring the Draco extension.
    settings.writePlain = mode != 1;
    settings.dracoDeclared = mode != 0;
    return settings;
}

std::string generatorText(const ovo::Options& options) {
    const std::string name = options.getString("generator_name", "");
    const std::string version = options.getString("generator_version", "");
    return version.empty() ? name : name + " " + version;
}

void setFrame(picojson::object& document, const ovo::Options& options, const WriterSettings& settings) {
    picojson::object asset;
    asset["generator"] = picojson::value(generatorText(options));
    asset["version"] = picojson::value("2.0");
    document["asset"] = picojson::value(std::move(asset));

    picojson::array used;
    picojson::array required;
    if (settings.dracoDeclared) {
        used.emplace_back("KHR_draco_mesh_compression");
        required.emplace_back("KHR_draco_mesh_compression");
    }
    if (settings.preload) {
        used.emplace_back("MVL_preloadUri");
        required.emplace_back("MVL_preloadUri");
    }
    if (settings.vrm) used.emplace_back("VRM");
    if (!used.empty()) document["extensionsUsed"] = picojson::value(std::move(used));
    if (!required.empty()) document["extensionsRequired"] = picojson::value(std::move(required));
}

// The document text with the line breaks of a text file on the host's platform (CR LF).
std::string toTextFileLines(const std::string& text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

enum class FileWrite { Written, CannotOpen, Failed };

// Writes the bytes and closes the file; a file that could not be written whole is removed, so a
// short file never stands in for a complete one.
FileWrite writeWholeFile(const std::string& path, const std::vector<std::pair<const void*, size_t>>& blocks) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return FileWrite::CannotOpen;
    bool written = true;
    for (const auto& [bytes, size] : blocks) {
        if (written && size > 0) written = std::fwrite(bytes, 1, size, file) == size;
    }
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (written && flushed && closed) return FileWrite::Written;
    std::remove(path.c_str());
    return FileWrite::Failed;
}

bool writeFiles(const std::string& path, const std::shared_ptr<ovo::Node>& root, const ovo::Options& options,
                const std::shared_ptr<ovo::Options>& optionsPointer, bool prettify) {
    const WriterSettings settings = readSettings(options);
    const std::string dir = getDirectoryPart(path);

    ObjectRegister reg;
    reg.name = getFileStem(path);
    picojson::value document{picojson::object()};
    setFrame(document.get<picojson::object>(), options, settings);

    if (!buildGltfJson(document, reg, root, settings.writePlain, settings.dracoDeclared)) return false;
    if (settings.vrm && !buildVrmExtension(document, root, optionsPointer)) return false;

    const std::string text = toTextFileLines(document.serialize(prettify));
    if (writeWholeFile(path, {{text.data(), text.size()}}) != FileWrite::Written) {
        std::cerr << "Couldn't write glTF outputfile : " << path << std::endl;
        return false;
    }

    if (reg.buffers.empty()) return false;

    const std::string binPath = dir + reg.buffers.front()->getUri();
    std::vector<std::pair<const void*, size_t>> blocks;
    for (const auto& buffer : reg.buffers) blocks.emplace_back(buffer->data.data(), buffer->data.size());
    if (writeWholeFile(binPath, blocks) != FileWrite::Written) {
        std::cerr << "Couldn't write bin outputfile :" << binPath << std::endl;
        return false;
    }
    return true;
}

}  // namespace

bool writeGltf(const std::string& path, const std::shared_ptr<ovo::Node>& root,
               const std::shared_ptr<ovo::Options>& options) {
    return writeGltfFiles(path, root, options, true);
}

bool writeGltfFiles(const std::string& path, const std::shared_ptr<ovo::Node>& root,
                    const std::shared_ptr<ovo::Options>& options, bool prettify) {
    try {
        const ovo::Options noOptions;
        return writeFiles(path, root, options ? *options : noOptions, options, prettify);
    } catch (const WriteError& e) {
        std::cerr << "Error: " << e.what() << std::endl;
    } catch (const std::bad_alloc&) {
        std::cerr << "Error: Out of memory while writing " << path << std::endl;
    } catch (const std::overflow_error&) {
        std::cerr << "Error: Not a finite number in the glTF document " << path << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "Error: Couldn't write " << path << ": " << e.what() << std::endl;
    }
    return false;
}

}  // namespace ovo::gltf
