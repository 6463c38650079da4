#pragma once

#include <memory>
#include <vector>

#include <maya/MFileObject.h>
#include <maya/MPxFileTranslator.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

class MDagPath;

// Output kinds of glTFExporter::format.
enum ExportKind : int {
    kExportGltf = 0,  // plain glTF: .gltf, .bin and texture files in a folder named after the output
    kExportGlb = 1,   // binary glTF container
    kExportVrm = 2,   // binary glTF with the VRM extension
};

// The writing side: parses the options of an export, then runs it.
class glTFExporter : public MPxFileTranslator {
public:
    explicit glTFExporter(int kind);
    ~glTFExporter() override;

    MStatus reader(const MFileObject& file, const MString& options, FileAccessMode mode) override;
    MStatus writer(const MFileObject& file, const MString& options, FileAccessMode mode) override;
    bool haveReadMethod() const override;
    bool haveWriteMethod() const override;
    MString defaultExtension() const override;
    MString filter() const override;
    MFileKind identifyFile(const MFileObject& file, const char* buffer, short size) const override;

    // Collectors and pipeline of one export (export_driver.cpp).
    MStatus exportAllMeshes(const MString& outputPath);
    MStatus exportSelectedMeshes(const MString& outputPath);
    MStatus exportMeshPaths(const MString& outputPath, std::vector<MDagPath>& meshPaths);

    int format;
};

// The object Maya makes for the registered file type: reads through an importer that is never
// set and writes through one VRM exporter.
class glTFTranslator : public MPxFileTranslator {
public:
    static void* creator();

    glTFTranslator();
    ~glTFTranslator() override;

    MStatus reader(const MFileObject& file, const MString& options, FileAccessMode mode) override;
    MStatus writer(const MFileObject& file, const MString& options, FileAccessMode mode) override;
    bool haveReadMethod() const override;
    bool haveWriteMethod() const override;
    MString defaultExtension() const override;
    MString filter() const override;
    MFileKind identifyFile(const MFileObject& file, const char* buffer, short size) const override;

    std::shared_ptr<MPxFileTranslator> importer;
    std::shared_ptr<glTFExporter> exporter;
};
