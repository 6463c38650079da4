// The options string of every output kind: any bytes must give settings whose texts are valid
// UTF-8 (they go into the written document) and whose kind-fixed values hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include <maya/MString.h>

#include "fuzz_support.h"
#include "maya/export_options.h"
#include "maya/translator.h"
#include "model/options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const int kind = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const ExportSettings s = parseExportOptions(MString(text.c_str()), kind, "Tarnwick");

    for (const std::string* value :
         {&s.generatorName, &s.vrmProductTitle, &s.vrmProductVersion, &s.vrmProductAuthor,
          &s.vrmProductContactInformation, &s.vrmProductReference, &s.vrmLicenseOtherPermissionUrl,
          &s.vrmLicenseLicenseType, &s.vrmLicenseOtherLicenseUrl}) {
        if (!fuzz::isValidUtf8(*value)) __builtin_trap();
    }
    if (kind == kExportVrm && (s.vrmExport != 1 || s.outputBuffer != 0 || s.outputAnimations != 0)) __builtin_trap();
    if (kind != kExportGltf && (s.outputGlb != 1 || s.outputOnefile != 1 || s.makePreloadTexture != 0)) __builtin_trap();

    ovo::Options store;
    storeExportSettings(s, store);
    return 0;
}
