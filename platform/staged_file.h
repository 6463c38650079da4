// A file written under a temporary name beside its destination and moved into place only
// once it is complete, so that readers never see a half-written destination and a failed
// write leaves whatever was there before.
#pragma once

#include <string>

namespace ovo::platform {

class StagedFile {
public:
    // Creates the temporary file in the destination's folder. ok() tells whether that worked.
    explicit StagedFile(const std::string& destination);
    ~StagedFile();  // removes the temporary file unless it was committed

    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool ok() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

    // The system's error number of the step that failed (making the file, a write, the close or
    // the move into place); 0 while nothing has failed.
    int errorNumber() const { return errorNumber_; }

    // Writes all bytes at the current position; false on any failure.
    bool write(const void* data, size_t size);

    // Closes the temporary file and gives it the destination's name. With replaceExisting an
    // existing destination is replaced in one step; without it an existing destination makes
    // the commit fail and stays unchanged. False on any failure; the temporary file is gone
    // afterwards either way.
    bool commit(bool replaceExisting);

private:
    void discard();

    std::string destination_;
    std::string temporaryPath_;
    int descriptor_ = -1;
    bool failed_ = false;
    int errorNumber_ = 0;
};

// Writes the bytes as the whole content of the file at path, replacing an existing file only
// once the new content is completely written.
bool writeFileReplacing(const std::string& path, const void* data, size_t size);

}  // namespace ovo::platform
