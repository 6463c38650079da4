#include "platform/staged_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ovo::platform {

namespace {

// mkstemp makes files readable by the owner only; a finished file gets the permissions an
// ordinary newly created file would get.
mode_t defaultFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool moveWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// The temporary name is ".NAME.partial-XXXXXX", with NAME cut short (on a character boundary)
// where the whole would pass the longest file name a folder takes, so that every name the file
// system takes can be written.
constexpr std::size_t kMaxFileNameBytes = 255;
const std::string kTemporarySuffix = ".partial-XXXXXX";

std::string temporaryFileName(const std::string& name) {
    std::size_t keep = name.size();
    const std::size_t room = kMaxFileNameBytes - 1 - kTemporarySuffix.size();
    if (keep > room) {
        keep = room;
        // A UTF-8 continuation byte (10xxxxxx) is never the first byte left out.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return "." + name.substr(0, keep) + kTemporarySuffix;
}

}  // namespace

StagedFile::StagedFile(const std::string& destination) : destination_(destination) {
    const std::filesystem::path target(destination);
    if (target.filename().empty()) {
        errorNumber_ = EISDIR;
        return;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string pattern = (folder / temporaryFileName(target.filename().string())).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data());
    if (fd < 0) {
        errorNumber_ = errno;
        return;
    }
    descriptor_ = fd;
    temporaryPath_ = buffer.data();
    fchmod(descriptor_, defaultFileMode());
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporaryPath_.empty()) {
        unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

bool StagedFile::write(const void* data, size_t size) {
    if (!ok()) return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(descriptor_, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            errorNumber_ = errno;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool StagedFile::commit(bool replaceExisting) {
    if (!ok() || failed_) {
        discard();
        return false;
    }
    const int fd = descriptor_;
    descriptor_ = -1;
    // Some file systems report a failed write only when the file is closed.
    if (close(fd) != 0) {
        errorNumber_ = errno;
        discard();
        return false;
    }
    const bool moved = replaceExisting
                           ? std::rename(temporaryPath_.c_str(), destination_.c_str()) == 0
                           : moveWithoutReplacing(temporaryPath_, destination_);
    if (moved) {
        temporaryPath_.clear();
        return true;
    }
    errorNumber_ = errno;
    discard();
    return false;
}

bool writeFileReplacing(const std::string& path, const void* data, size_t size) {
    StagedFile staged(path);
    return staged.write(data, size) && staged.commit(true);
}

}  // namespace ovo::platform
