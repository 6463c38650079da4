#include "maya/texture_file_table.h"

#include "model/options.h"
#include "platform/file_system.h"
#include "texture/texture_conversion.h"

#include <iostream>
#include <optional>
#include <set>

namespace {

constexpr int kPreviewSizeLimit = 256;
constexpr int kPreviewTargetSize = 128;

}  // namespace

void copyTextureFiles(TextureFileTable& table) {
    const bool previews = ovo::Options::getGlobalOptions()->getInt("make_preload_texture", 0) > 0;
    // Converting to JPEG or PNG promises files every glTF reader decodes, also where a source
    // already has the asked extension.
    const int format = ovo::Options::getGlobalOptions()->getInt("convert_texture_format", 0);
    const ovo::gltf::CopyRule copyRule =
        format == 1 || format == 2 ? ovo::gltf::CopyRule::ReaderFormatsOnly : ovo::gltf::CopyRule::AnyImage;

    // A source may itself lie in the working folder under a name that another source's output
    // (or preview) received; such a file belongs to the user's scene and is never written over.
    std::set<std::string> sourceFiles;
    for (const auto& entry : table.outputPaths) sourceFiles.insert(ovo::platform::getFullPathName(entry.first));

    table.presentOutputs.clear();
    table.writtenPreviews.clear();
    for (const auto& entry : table.outputPaths) {
        const std::string source = ovo::platform::getFullPathName(entry.first);
        const std::string output = ovo::platform::getFullPathName(entry.second);
        if (source == output) {
            // Named by the document as it is, so it must be an image file, not a FIFO a reader
            // would wait on or a device.
            const std::optional<ovo::platform::FileStatus> status = ovo::platform::fileStatus(output);
            if (status && status->type == ovo::platform::FileType::Regular) {
                table.presentOutputs.insert(entry.second);
            } else if (status) {
                std::cerr << "Warning: Texture file left out, it is " << ovo::platform::describeFileType(status->type)
                          << ", not a regular file : " << source << "\n";
            }
            continue;
        }

        if (sourceFiles.count(output) == 0) {
            // An output left by an earlier export into the same folder is replaced, so that the
            // folder never keeps an outdated copy of a changed texture.
            std::string problem;
            if (ovo::gltf::convertTextureFile(source, output, ovo::gltf::ExistingDestination::Replace, &problem,
                                             copyRule) &&
                ovo::platform::pathExists(output)) {
                table.presentOutputs.insert(entry.second);
            } else if (ovo::platform::pathExists(source)) {
                // The document then leaves the texture out (its file is missing); say which and
                // why. A source that is not there was named when its material was read.
                if (problem.empty()) problem = "it could not be copied to " + entry.second;
                std::cerr << "Warning: Texture file left out, " << problem << " : " << source << "\n";
            }
        }
        if (previews) {
            // Only images larger than the preview limit get one.
            const std::string preview = getPreloadTextureFileName(output);
            if (sourceFiles.count(preview) == 0 &&
                ovo::gltf::makePreloadTexture(source, preview, kPreviewSizeLimit, kPreviewTargetSize) &&
                ovo::platform::pathExists(preview)) {
                table.writtenPreviews.insert(getPreloadTextureFileName(entry.second));
            }
        }
    }
}
