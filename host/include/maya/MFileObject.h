#pragma once

#include <maya/MStatus.h>
#include <maya/MString.h>

// A file name as the host hands it to a translator. The raw name is kept as given; the other
// forms are derived from it: name() is the part after the last "/" or "\\", path() the part up
// to and including that separator, and the resolved form is the absolute path.
class MFileObject {
public:
    MFileObject();
    MFileObject(const MFileObject& other);
    MFileObject& operator=(const MFileObject& other);
    ~MFileObject();

    MStatus setRawFullName(const MString& fullName);
    MStatus setRawName(const MString& name);
    MStatus setRawPath(const MString& path);

    MString rawFullName() const;
    MString rawName() const;
    MString rawPath() const;

    // No environment variables or project rules are applied: the expanded form is the raw one.
    MString expandedFullName() const;
    MString expandedPath() const;

    // Absolute forms; a relative raw name is taken from the current directory.
    MString resolvedFullName() const;
    MString resolvedName() const;
    MString resolvedPath() const;

    MString fullName() const;
    MString name() const;
    MString path() const;

    bool exists() const;

private:
    MString rawPath_;
    MString rawName_;
};
