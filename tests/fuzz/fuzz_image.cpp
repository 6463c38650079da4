// Image decoding and conversion on arbitrary file content under every name an export meets:
// the imaging layer's loader, then the texture conversion into JPEG and PNG and the preview
// step. Each must convert or refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "platform/image.h"
#include "platform/imaging.h"
#include "texture/texture_conversion.h"

namespace {

const char* const kSourceExtensions[] = {".png", ".jpg", ".tga", ".bmp", ".gif", ".tif", ".psd", ".hdr"};
const char* const kTargetExtensions[] = {".png", ".jpg"};

std::string imageFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceMessages();
    imageFolder = fuzz::freshFolder("image");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string source =
        imageFolder + "/source" + kSourceExtensions[choice % (sizeof kSourceExtensions / sizeof *kSourceExtensions)];
    const std::string target = imageFolder + "/target" + kTargetExtensions[(choice >> 3) & 1];
    const std::string preview = imageFolder + "/preview" + kTargetExtensions[(choice >> 4) & 1];
    if (!fuzz::writeBytes(source, data + 1, size - 1)) return 0;

    ovo::platform::Image image;
    ovo::platform::loadImageFile(source, image);
    ovo::gltf::convertTextureFile(source, target, ovo::gltf::ExistingDestination::Replace);
    // Previews are made of images larger than the limit; a small limit lets tiny inputs reach it.
    if (choice & 0x20) ovo::gltf::makePreloadTexture(source, preview, 2, 1);

    std::error_code error;
    for (const std::string& path : {source, target, preview}) std::filesystem::remove(path, error);
    return 0;
}
