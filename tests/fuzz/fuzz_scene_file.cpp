// The scene-file loader on arbitrary text: it must load it or refuse it with one line, never
// crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include <host/scene.h>
#include <host/scene_file.h>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // Texture names stay as written (no base folder), so nothing outside the input is looked at
    // to resolve them.
    if (!host::loadSceneText(text, "fuzz.json", "", &error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    }
    host::resetScene();
    return 0;
}
