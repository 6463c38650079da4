// The file-translator base class: what a translator answers for what it does not override.
#include <maya/MFileObject.h>
#include <maya/MPxFileTranslator.h>

MPxFileTranslator::MPxFileTranslator() = default;

MPxFileTranslator::~MPxFileTranslator() = default;

// Reading and writing fail by default, in step with haveReadMethod() and haveWriteMethod() below,
// which answer false until a subclass overrides them.
MStatus MPxFileTranslator::reader(const MFileObject&, const MString&, FileAccessMode) { return MStatus::kFailure; }

MStatus MPxFileTranslator::writer(const MFileObject&, const MString&, FileAccessMode) { return MStatus::kFailure; }

bool MPxFileTranslator::haveReadMethod() const { return false; }

bool MPxFileTranslator::haveWriteMethod() const { return false; }

bool MPxFileTranslator::haveNamespaceSupport() const { return false; }

bool MPxFileTranslator::haveReferenceMethod() const { return false; }

// Unlike the other capability queries, this one defaults to true, as canBeOpened() does.
bool MPxFileTranslator::allowMultipleFileOptimization() const { return true; }

MString MPxFileTranslator::defaultExtension() const { return MString(); }

// The default filter accepts any file name.
MString MPxFileTranslator::filter() const { return MString("*.*"); }

bool MPxFileTranslator::canBeOpened() const { return true; }

// By default every file is answered as not this translator's type; the buffer and size arguments
// are not looked at.
MPxFileTranslator::MFileKind MPxFileTranslator::identifyFile(const MFileObject&, const char*, short) const
{
    return kNotMyFileType;
}
