#pragma once

// Scene files: the JSON form of a host scene (see docs/scene-format.md).

#include <functional>
#include <string>

namespace host {

// Told how far a load has come, from 0 to 1, as it goes; answering false stops the load, which
// then fails with "<file>: loading was stopped".
using LoadProgress = std::function<bool(double fraction)>;

// Replaces the current scene with the one in the file. On failure the current scene is left
// empty and *error holds one line naming the file, the place in it and what is wrong:
//   "avatar.json: nodes[4] \"Spine\": parent \"Hip\" is not a node defined before it"
// Relative texture file names in the file are taken from the file's own folder.
bool loadSceneFile(const std::string& path, std::string* error, const LoadProgress& progress = nullptr);

// The same for scene text; `fileName` names it in errors and relative texture file names are
// taken from `baseFolder` (left as they are when it is empty).
bool loadSceneText(const std::string& text, const std::string& fileName, const std::string& baseFolder,
                   std::string* error);

// A load reads the text quickly, straight into the scene, and reads it again in full (which
// words every fault) only when the quick reading meets anything it does not take without doubt.
// Tests hold the two readings to the same scene with the forms that take one of them only; the
// quick one alone fails with "<file>: not taken by the quick reading" where it would give up.
enum class SceneTextReading { QuickThenFull, QuickOnly, FullOnly };
bool loadSceneTextWith(SceneTextReading reading, const std::string& text, const std::string& fileName,
                       const std::string& baseFolder, std::string* error);

}  // namespace host
