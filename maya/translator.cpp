/*
 * Implements the host's file-translator interface for glTF output. glTFExporter answers extension,
 * filter and file-type questions from its format, and offers no read method. glTFTranslator, the
 * object the host creates, forwards each call to its exporter or importer when one is set, and
 * otherwise returns a fixed fallback.
 */
#include "maya/translator.h"

#include <cctype>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

namespace {

bool endsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    // Compares the last strlen(suffix) characters under tolower, so "MODEL.GLB" matches ".glb".
    // The unsigned char casts keep tolower defined for bytes above 127.
    for (size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(text[text.size() - n + i]);
        const unsigned char b = static_cast<unsigned char>(suffix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

}  // namespace

glTFExporter::glTFExporter(int kind) : format(kind) {}

glTFExporter::~glTFExporter() = default;

MStatus glTFExporter::reader(const MFileObject&, const MString&, FileAccessMode)
{
    // haveReadMethod returns false, so this only reports the stray call and fails.
    std::cerr << "glTFExporter::reader called in error\n";
    return MStatus::kFailure;
}

bool glTFExporter::haveReadMethod() const { return false; }

bool glTFExporter::haveWriteMethod() const { return true; }

MString glTFExporter::defaultExtension() const
{
    // Any format other than glb and vrm, including out-of-range values, gets "gltf".
    if (format == kExportGlb) return MString("glb");
    if (format == kExportVrm) return MString("vrm");
    return MString("gltf");
}

MString glTFExporter::filter() const
{
    // Here the fallback for an unknown format is "*.glb".
    if (format == kExportGltf) return MString("*.gltf");
    if (format == kExportVrm) return MString("*.vrm");
    return MString("*.glb");
}

MPxFileTranslator::MFileKind glTFExporter::identifyFile(const MFileObject& file, const char*, short) const
{
    const char* suffix = nullptr;
    if (format == kExportGltf) suffix = ".gltf";
    else if (format == kExportGlb) suffix = ".glb";
    else if (format == kExportVrm) suffix = ".vrm";
    else return kNotMyFileType;

    const std::string name = file.name().asChar();
    // A bare ".vrm" names no file of ours: the name must be longer than its suffix.
    if (name.size() <= std::strlen(suffix)) return kNotMyFileType;
    return endsWithIgnoringCase(name, suffix) ? kIsMyFileType : kNotMyFileType;
}

void* glTFTranslator::creator()
{
    // With nothrow, a failed allocation returns null instead of throwing.
    return new (std::nothrow) glTFTranslator();
}

// Only a VRM exporter is made; importer stays empty, so reading always fails.
glTFTranslator::glTFTranslator() : exporter(std::make_shared<glTFExporter>(kExportVrm)) {}

glTFTranslator::~glTFTranslator()
{
    exporter.reset();
    importer.reset();
}

MStatus glTFTranslator::reader(const MFileObject& file, const MString& options, FileAccessMode mode)
{
    if (importer) return importer->reader(file, options, mode);
    return MStatus::kFailure;
}

MStatus glTFTranslator::writer(const MFileObject& file, const MString& options, FileAccessMode mode)
{
    if (exporter) return exporter->writer(file, options, mode);
    return MStatus::kFailure;
}

bool glTFTranslator::haveReadMethod() const { return importer ? importer->haveReadMethod() : false; }

bool glTFTranslator::haveWriteMethod() const { return exporter ? exporter->haveWriteMethod() : false; }

MString glTFTranslator::defaultExtension() const
{
    // The fallbacks apply only once exporter has been emptied, since the constructor sets it or
    // throws.
    return exporter ? exporter->defaultExtension() : MString("gltf");
}

MString glTFTranslator::filter() const
{
    return exporter ? exporter->filter() : MString("*.gltf;*.glb;*.vrm");
}

MPxFileTranslator::MFileKind glTFTranslator::identifyFile(const MFileObject& file, const char* buffer,
                                                          short size) const
{
    if (exporter) return exporter->identifyFile(file, buffer, size);
    return kNotMyFileType;
}
