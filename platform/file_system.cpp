/*
 * Implements the small file-system calls over POSIX and std::filesystem. copyFile opens its source
 * through openRegularFileForReading, so only a regular file is read. It then streams the file in
 * 64 KiB blocks into a StagedFile that is committed only after the whole source was read.
 * fileStatus maps stat modes onto FileType, and pathExists and copyFile's early check rest on it.
 * Failures come back as false, -1, an empty string or nullopt rather than as errors.
 */
#include "platform/file_system.h"

#include "platform/staged_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace ovo::platform {

bool copyFile(const std::string& source, const std::string& destination, bool failIfExists) {
    const int in = openRegularFileForReading(source);
    if (in < 0) return false;
    // Refuse early so that nothing is read for a copy that cannot land; the commit checks
    // again without a gap.
    if (failIfExists && pathExists(destination)) {
        close(in);
        return false;
    }
    StagedFile staged(destination);
    bool complete = staged.ok();
    std::vector<char> block(1 << 16);
    // A read interrupted by a signal is retried; any other read error makes the copy incomplete,
    // and a zero read is the end of the source. A failed staged write also ends the loop.
    while (complete) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) complete = false;
        if (got <= 0) break;
        complete = staged.write(block.data(), static_cast<size_t>(got));
    }
    close(in);
    // Nothing is committed unless every block was read and written.
    return complete && staged.commit(!failIfExists);
}

bool copyFileNoOverwrite(const std::string& source, const std::string& destination) {
    return copyFile(source, destination, true);
}

bool deleteFile(const std::string& path) {
    struct stat status {};
    // lstat judges a symbolic link itself, not its target, so a link to a folder is removed as a
    // link while a folder is refused.
    if (lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    return unlink(path.c_str()) == 0;
}

bool createDirectory(const std::string& path) {
    if (path.empty()) return false;
    // The 0777 mode is narrowed by the process umask.
    return mkdir(path.c_str(), 0777) == 0;
}

std::string getTempPath() {
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error || folder.empty()) return {};
    std::string text = folder.string();
    // back() is reached only for a non-empty path, checked above.
    if (text.back() != '/') text += '/';
    return text;
}

std::string createTempFile(const std::string& folder, const std::string& prefix,
                           const std::string& suffix) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '/';
    pattern += prefix + "XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // The suffix length tells mkstemps where the six X's end: folder /tmp, prefix ab and suffix
    // .tmp give /tmp/abXXXXXX.tmp, with the 4 trailing characters kept.
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    // Only the name is returned; the empty file stays for the caller.
    close(fd);
    return buffer.data();
}

std::string getFullPathName(const std::string& path) {
    if (path.empty()) return {};
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) return {};
    return absolute.lexically_normal().string();
}

namespace {

FileType fileTypeOf(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Directory;
    if (S_ISFIFO(mode)) return FileType::Fifo;
    if (S_ISCHR(mode)) return FileType::CharacterDevice;
    if (S_ISBLK(mode)) return FileType::BlockDevice;
    if (S_ISSOCK(mode)) return FileType::Socket;
    return FileType::Other;
}

}  // namespace

std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
    FileStatus result;
    result.type = fileTypeOf(status.st_mode);
    result.isDirectory = result.type == FileType::Directory;
    // Sizes of devices, FIFOs and folders are reported as 0.
    result.size = result.type == FileType::Regular ? static_cast<std::uint64_t>(status.st_size) : 0;
    return result;
}

const char* describeFileType(FileType type) {
    switch (type) {
        case FileType::Regular: return "a file";
        case FileType::Directory: return "a folder";
        case FileType::Fifo: return "a FIFO";
        case FileType::CharacterDevice:
        case FileType::BlockDevice: return "a device";
        case FileType::Socket: return "a socket";
        case FileType::Other: break;
    }
    return "no regular file";
}

int openRegularFileForReading(const std::string& path, std::uint64_t* size) {
    struct stat named {};
    if (path.empty() || stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return -1;
    // Without O_NONBLOCK the open of a FIFO put in the file's place since the stat would wait
    // for a writer for ever; O_NOCTTY keeps a terminal from becoming ours.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat opened {};
    // Once the descriptor is known to be a regular file, O_NONBLOCK is cleared so that later reads
    // are ordinary blocking reads.
    const int flags = fcntl(descriptor, F_GETFL);
    if (fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || flags < 0 ||
        fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(descriptor);
        return -1;
    }
    if (size) *size = static_cast<std::uint64_t>(opened.st_size);
    return descriptor;
}

bool pathExists(const std::string& path) { return fileStatus(path).has_value(); }

}  // namespace ovo::platform
