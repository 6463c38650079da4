#pragma once

#include <string>

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

// Maya's loader finds these three by name.
#if defined(MLL_EXPORT)
#define TARNWICK_EXPORT MLL_EXPORT
#elif defined(_WIN32)
#define TARNWICK_EXPORT extern "C" __declspec(dllexport)
#else
#define TARNWICK_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TARNWICK_EXPORT MStatus initializePlugin(MObject obj);
TARNWICK_EXPORT MStatus uninitializePlugin(MObject obj);
TARNWICK_EXPORT const char MApiVersion[];

// Product name and version as the module reports them at load.
inline constexpr const char* kProductName = "Tarnwick";
inline constexpr const char* kProductVersion = "1.5.4";
inline constexpr const char* kVendorName = "Morvela,Inc.";
inline constexpr const char* kTranslatorName = "VRM Export";
inline constexpr const char* kOptionsScriptName = "BrenmoorOptions";

// The options string the translator is registered with; the options dialog starts from it.
std::string defaultOptionsString();
