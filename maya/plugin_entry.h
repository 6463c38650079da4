#pragma once

#include <string>

// Product name and version as the module reports them at load.
inline constexpr const char* kProductName = "Tarnwick";
inline constexpr const char* kProductVersion = "1.5.4";
inline constexpr const char* kVendorName = "Morvela,Inc.";
inline constexpr const char* kTranslatorName = "VRM Export";
inline constexpr const char* kOptionsScriptName = "BrenmoorOptions";

// The options string the translator is registered with; the options dialog starts from it.
std::string defaultOptionsString();
