// File names as the host hands them to translators.
#include <maya/MFileObject.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Position just after the last "/" or "\\", 0 when there is none.
size_t nameStart(const std::string& full)
{
    // find_last_of with "/\\" accepts either separator, so "a\\b/c.ma" splits after the "/",
    // giving 4.
    const size_t slash = full.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string absoluteOf(const std::string& path)
{
    // An empty path stays empty instead of resolving to the current directory.
    if (path.empty()) return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    // If the path cannot be made absolute, it is returned unchanged.
    if (error) return path;
    // lexically_normal folds "." and ".." segments, and generic_string writes "/" separators.
    return absolute.lexically_normal().generic_string();
}

}  // namespace

MFileObject::MFileObject() = default;
MFileObject::MFileObject(const MFileObject& other) = default;
MFileObject& MFileObject::operator=(const MFileObject& other) = default;
MFileObject::~MFileObject() = default;

MStatus MFileObject::setRawFullName(const MString& fullName)
{
    const std::string full = fullName.asChar();
    // The directory keeps its trailing separator so that rawFullName can rebuild the name by
    // concatenation: "scenes/shot.ma" splits into "scenes/" and "shot.ma", and a bare name leaves
    // the path empty.
    const size_t start = nameStart(full);
    rawPath_ = MString(full.substr(0, start));
    rawName_ = MString(full.substr(start));
    return MStatus::kSuccess;
}

MStatus MFileObject::setRawName(const MString& name)
{
    rawName_ = name;
    return MStatus::kSuccess;
}

MStatus MFileObject::setRawPath(const MString& path)
{
    std::string text = path.asChar();
    // A separator is appended so that rawPath_ + rawName_ forms a full name: "dir" becomes "dir/",
    // while an empty path stays empty.
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    rawPath_ = MString(text);
    return MStatus::kSuccess;
}

MString MFileObject::rawFullName() const { return rawPath_ + rawName_; }
MString MFileObject::rawName() const { return rawName_; }
MString MFileObject::rawPath() const { return rawPath_; }

// No variables are expanded, so the expanded names equal the raw ones.
MString MFileObject::expandedFullName() const { return rawFullName(); }
MString MFileObject::expandedPath() const { return rawPath_; }

MString MFileObject::resolvedFullName() const
{
    // Without a name the result is empty, even when a path is set.
    if (rawName_.length() == 0) return MString();
    return MString(absoluteOf(rawFullName().asChar()));
}

MString MFileObject::resolvedName() const { return rawName_; }

MString MFileObject::resolvedPath() const
{
    // The path is cut from the resolved full name, so it is absolute and ends with "/".
    const std::string full = resolvedFullName().asChar();
    return MString(full.substr(0, nameStart(full)));
}

MString MFileObject::fullName() const { return rawFullName(); }
MString MFileObject::name() const { return rawName_; }
MString MFileObject::path() const { return rawPath_; }

bool MFileObject::exists() const
{
    std::error_code error;
    // The error_code overload makes a filesystem error read as false instead of throwing.
    return rawName_.length() > 0 && std::filesystem::exists(std::filesystem::path(rawFullName().asChar()), error);
}
