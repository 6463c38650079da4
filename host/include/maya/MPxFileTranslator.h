#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

class MFileObject;

// Base class of a file translator: the host calls these to read and write files of one type.
// The defaults answer as the host's own base class does: no read or write method, a generic
// filter, and no claim on any file.
class MPxFileTranslator {
public:
    enum MFileKind {
        kIsMyFileType,
        kCouldBeMyFileType,
        kNotMyFileType,
    };

    enum FileAccessMode {
        kUnknownAccessMode = 0,
        kOpenAccessMode = 1,
        kReferenceAccessMode = 2,
        kImportAccessMode = 3,
        kSaveAccessMode = 4,
        kExportAccessMode = 5,
        kExportActiveAccessMode = 6,
    };

    MPxFileTranslator();
    virtual ~MPxFileTranslator();

    virtual MStatus reader(const MFileObject& file, const MString& optionsString, FileAccessMode mode);
    virtual MStatus writer(const MFileObject& file, const MString& optionsString, FileAccessMode mode);
    virtual bool haveReadMethod() const;
    virtual bool haveWriteMethod() const;
    virtual bool haveNamespaceSupport() const;
    virtual bool haveReferenceMethod() const;
    virtual bool allowMultipleFileOptimization() const;
    virtual MString defaultExtension() const;
    virtual MString filter() const;
    virtual bool canBeOpened() const;
    virtual MFileKind identifyFile(const MFileObject& file, const char* buffer, short bufferLen) const;
};
