// The .gltf -> container packer on an arbitrary document, in a folder that also holds a real
// buffer and image files for the document to name. It must pack or refuse, never crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "gltf/glb.h"

#ifndef TARNWICK_FUZZ_DATA_DIR
#error "TARNWICK_FUZZ_DATA_DIR must name tests/fuzz/data"
#endif

namespace {

std::string packFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceMessages();
    packFolder = fuzz::freshFolder("container");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(TARNWICK_FUZZ_DATA_DIR "/container", error)) {
        std::filesystem::copy_file(entry.path(), packFolder + "/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string gltfPath = packFolder + "/fuzz.gltf";
    const std::string glbPath = packFolder + "/fuzz.glb";
    if (!fuzz::writeBytes(gltfPath, data, size)) return 0;
    ovo::gltf::convertGltfToGlb(gltfPath, glbPath);
    std::error_code error;
    std::filesystem::remove(glbPath, error);
    return 0;
}
