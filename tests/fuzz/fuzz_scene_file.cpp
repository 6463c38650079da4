// The scene-file loader on arbitrary text: it must load it or refuse it with one line, never
// crash, hang or leak. Its two readings must agree: whatever the quick reading takes, the full
// one takes too and builds the same scene.
#include <cstddef>
#include <cstdint>
#include <string>

#include <host/scene.h>
#include <host/scene_file.h>

#include "fuzz_support.h"
#include "tests/support/scene_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // Texture names stay as written (no base folder), so nothing outside the input is looked at
    // to resolve them.
    if (!host::loadSceneText(text, "fuzz.json", "", &error)) {
        if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    }
    if (host::loadSceneTextWith(host::SceneTextReading::QuickOnly, text, "fuzz.json", "", &error)) {
        const std::string quick = tarnwick_test::sceneText();
        if (!host::loadSceneTextWith(host::SceneTextReading::FullOnly, text, "fuzz.json", "", &error)) __builtin_trap();
        if (tarnwick_test::sceneText() != quick) __builtin_trap();
    }
    host::resetScene();
    return 0;
}
