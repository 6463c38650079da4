#pragma once

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

// Makes a plug-in's entry points visible to the host's loader under their plain names.
#ifndef PLUGIN_EXPORT
#if defined(_WIN32)
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif
#endif

// The function that makes a new object of a registered class; the host owns what it returns.
typedef void* (*MCreatorFunction)();

// Function set over the plug-in object the host passes to initializePlugin and
// uninitializePlugin; registrations made through it belong to that plug-in.
class MFnPlugin {
public:
    static const MString kDefaultDataLocation;

    MFnPlugin(MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* ReturnStatus = nullptr);
    ~MFnPlugin();

    // Fails when a translator of that name is already registered or the name or creator is missing.
    MStatus registerFileTranslator(const MString& translatorName, const char* pixmapName,
                                   MCreatorFunction creatorFunction, const char* optionsScriptName = nullptr,
                                   const char* defaultOptionsString = nullptr, bool requiresFullMel = false,
                                   MString dataStorageLocation = kDefaultDataLocation);
    // Fails when this plug-in registered no translator of that name.
    MStatus deregisterFileTranslator(const MString& translatorName);

    MString vendor(MStatus* ReturnStatus = nullptr) const;
    MString version(MStatus* ReturnStatus = nullptr) const;
    MString apiVersion(MStatus* ReturnStatus = nullptr) const;
    MString name(MStatus* ReturnStatus = nullptr) const;

private:
    MObject object_;
};
