#include "gltf/gltf_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "gltf/json_text.h"
#include "gltf/object_register.h"
#include "gltf/vrm_extension.h"
#include "gltf/write_error.h"
#include "model/node.h"
#include "model/options.h"
#include "platform/staged_file.h"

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

// One output file written under a temporary name in its own folder. Nothing at the output name
// is opened, so a link planted there is replaced by the new file, never written through, and
// the earlier file stays as it was until the new one is complete.
struct OutputFile {
    std::string path;
    std::unique_ptr<ovo::platform::StagedFile> staged;
    int errorNumber = 0;

    bool open() {
        // A folder at the output name could not be replaced; finding it now keeps the other file
        // of the pair from being moved into place alone.
        struct stat status;
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            errorNumber = EISDIR;
            return false;
        }
        staged = std::make_unique<ovo::platform::StagedFile>(path);
        if (staged->ok()) return true;
        errorNumber = staged->errorNumber();
        return false;
    }

    bool append(const void* bytes, size_t size) {
        if (size == 0 || staged->write(bytes, size)) return true;
        errorNumber = staged->errorNumber();
        return false;
    }

    bool write(const std::vector<std::pair<const void*, size_t>>& blocks) {
        if (!open()) return false;
        for (const auto& [bytes, size] : blocks) {
            if (!append(bytes, size)) return false;
        }
        return true;
    }

    bool commit() {
        if (staged->commit(true)) return true;
        errorNumber = staged->errorNumber();
        return false;
    }

    std::string reason() const { return std::strerror(errorNumber != 0 ? errorNumber : EIO); }
};

void reportGltfFailure(const OutputFile& file) {
    std::cerr << "Couldn't write glTF outputfile : " << file.path << ": " << file.reason() << std::endl;
}

void reportBinFailure(const OutputFile& file) {
    std::cerr << "Couldn't write bin outputfile :" << file.path << ": " << file.reason() << std::endl;
}

// Held while the document and its buffer file are moved into place, so that two exports into one
// folder at once cannot leave the document of one beside the buffer of the other. Advisory; a
// folder that cannot be opened is written without it.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        descriptor_ = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor_ >= 0) {
            while (flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (descriptor_ >= 0) close(descriptor_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int descriptor_ = -1;
};

// With `kept`, the document is moved there instead of being written: only the .bin is written.
bool writeFiles(const std::string& path, const std::shared_ptr<ovo::Node>& root, const ovo::Options& options,
                const std::shared_ptr<ovo::Options>& optionsPointer, bool prettify, picojson::value* kept,
                SceneMeshLists meshLists) {
    const WriterSettings settings = readSettings(options);
    const std::string dir = getDirectoryPart(path);

    ObjectRegister reg;
    reg.name = getFileStem(path);
    reg.letGoOfSceneMeshLists = meshLists == SceneMeshLists::LetGo;
    picojson::value document{picojson::object()};
    setFrame(document.get<picojson::object>(), options, settings);

    if (!buildGltfJson(document, reg, root, settings.writePlain, settings.dracoDeclared)) return false;
    if (settings.vrm && !buildVrmExtension(document, root, optionsPointer)) return false;

    // Both files are written whole under temporary names first and only then moved into place,
    // the buffer before the document that names it: a failed or interrupted write leaves the
    // earlier pair as it was.
    // The text has the line breaks of a text file on the host's platform (CR LF), and goes to the
    // file piece by piece as it is made.
    OutputFile gltfFile{path, nullptr};
    const JsonLayout layout = prettify ? JsonLayout::indentedCrLf : JsonLayout::compact;
    if (!kept && (!gltfFile.open() || !writeJsonText(document, layout, [&](const char* text, size_t size) {
                      return gltfFile.append(text, size);
                  }))) {
        reportGltfFailure(gltfFile);
        return false;
    }

    if (reg.buffers.empty()) {
        // Nothing in the scene produced data: the document is still written, but the call fails.
        if (!kept && !gltfFile.commit()) reportGltfFailure(gltfFile);
        return false;
    }

    OutputFile binFile{dir + reg.buffers.front()->getUri(), nullptr};
    std::vector<std::pair<const void*, size_t>> blocks;
    for (const auto& buffer : reg.buffers) blocks.emplace_back(buffer->data.data(), buffer->data.size());
    if (!binFile.write(blocks)) {
        reportBinFailure(binFile);
        return false;
    }

    const FolderLock lock(dir);
    if (!binFile.commit()) {
        reportBinFailure(binFile);
        return false;
    }
    if (kept) {
        *kept = std::move(document);
        return true;
    }
    if (!gltfFile.commit()) {
        reportGltfFailure(gltfFile);
        return false;
    }
    return true;
}

// The one place the writer's failures become their line on the standard error stream.
bool reportingFailures(const std::string& path, const std::function<bool()>& write) {
    try {
        return write();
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

}  // namespace

bool writeGltf(const std::string& path, const std::shared_ptr<ovo::Node>& root,
               const std::shared_ptr<ovo::Options>& options, SceneMeshLists meshLists) {
    return writeGltfFiles(path, root, options, true, meshLists);
}

bool writeGltfFiles(const std::string& path, const std::shared_ptr<ovo::Node>& root,
                    const std::shared_ptr<ovo::Options>& options, bool prettify, SceneMeshLists meshLists) {
    return reportingFailures(path, [&] {
        const ovo::Options noOptions;
        return writeFiles(path, root, options ? *options : noOptions, options, prettify, nullptr, meshLists);
    });
}

bool writeGltfForContainer(const std::string& path, const std::shared_ptr<ovo::Node>& root,
                           const std::shared_ptr<ovo::Options>& options, picojson::value& document,
                           SceneMeshLists meshLists) {
    return reportingFailures(path, [&] {
        const ovo::Options noOptions;
        return writeFiles(path, root, options ? *options : noOptions, options, true, &document, meshLists);
    });
}

}  // namespace ovo::gltf
