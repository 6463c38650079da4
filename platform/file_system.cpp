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
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat sourceStatus {};
    if (fstat(in, &sourceStatus) != 0 || !S_ISREG(sourceStatus.st_mode)) {
        close(in);
        return false;
    }
    // Refuse early so that nothing is read for a copy that cannot land; the commit checks
    // again without a gap.
    if (failIfExists && pathExists(destination)) {
        close(in);
        return false;
    }
    StagedFile staged(destination);
    bool complete = staged.ok();
    std::vector<char> block(1 << 16);
    while (complete) {
        const ssize_t got = read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) complete = false;
        if (got <= 0) break;
        complete = staged.write(block.data(), static_cast<size_t>(got));
    }
    close(in);
    return complete && staged.commit(!failIfExists);
}

bool copyFileNoOverwrite(const std::string& source, const std::string& destination) {
    return copyFile(source, destination, true);
}

bool deleteFile(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
    return unlink(path.c_str()) == 0;
}

bool createDirectory(const std::string& path) {
    if (path.empty()) return false;
    return mkdir(path.c_str(), 0777) == 0;
}

std::string getTempPath() {
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error || folder.empty()) return {};
    std::string text = folder.string();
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
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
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

std::optional<FileStatus> fileStatus(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) return std::nullopt;
    FileStatus result;
    result.isDirectory = S_ISDIR(status.st_mode);
    result.size = result.isDirectory ? 0 : static_cast<std::uint64_t>(status.st_size);
    return result;
}

bool pathExists(const std::string& path) { return fileStatus(path).has_value(); }

}  // namespace ovo::platform
