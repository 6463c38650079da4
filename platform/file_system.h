// Small file-system operations with the results that the Windows calls they replace
// (CopyFileA, DeleteFileA, CreateDirectoryA, GetTempPathA, GetTempFileNameA,
// GetFullPathNameA, _stat64i32) give to their callers. Paths are narrow byte strings
// handed to the file system as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovo::platform {

// Copies the bytes of a regular file. With failIfExists an existing destination makes the
// copy fail and stays as it was; without it an existing file is replaced. The destination
// appears only complete: it is written under a temporary name beside it and moved into
// place at the end, so a failed copy leaves no partial file behind.
bool copyFile(const std::string& source, const std::string& destination, bool failIfExists);

// copyFile that never replaces an existing destination.
bool copyFileNoOverwrite(const std::string& source, const std::string& destination);

// Deletes a file (not a folder). False when there is none or it cannot be deleted.
bool deleteFile(const std::string& path);

// Creates one folder; its parent must exist. False when the folder (or a file of that
// name) already exists or it cannot be made.
bool createDirectory(const std::string& path);

// The system's temporary folder, ending with a separator; empty when there is none.
std::string getTempPath();

// Creates a new, empty file with a name no other file has: folder + prefix + a unique
// part + suffix. The file is made exclusively, so an existing file is never reused.
// Returns its path, or empty when no file could be made.
std::string createTempFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix = ".tmp");

// The absolute form of a path, relative to the current folder, with "." and ".." parts
// resolved by text (the file need not exist). Empty for an empty path.
std::string getFullPathName(const std::string& path);

enum class FileType { Regular, Directory, Fifo, CharacterDevice, BlockDevice, Socket, Other };

struct FileStatus {
    bool isDirectory = false;
    std::uint64_t size = 0;  // in bytes; 0 for a folder
    FileType type = FileType::Regular;
};

// Status of a file or folder, links followed; nothing when the path names neither.
std::optional<FileStatus> fileStatus(const std::string& path);

// "a folder", "a FIFO", "a device", "a socket", ...: what a path of that type is, for a message.
const char* describeFileType(FileType type);

// Opens a regular file (links followed) for reading and returns its descriptor, or -1. Anything
// else - a FIFO, a device, a socket, a folder - is refused without being opened for reading, so
// that the call never waits for a writer and reads no device. The file is opened without
// waiting and its type checked again on the open descriptor, so a file swapped for a FIFO in
// between is refused too. size, when given, gets the file's length.
int openRegularFileForReading(const std::string& path, std::uint64_t* size = nullptr);

// True when the path names an existing file or folder (a successful file status query).
bool pathExists(const std::string& path);

}  // namespace ovo::platform
