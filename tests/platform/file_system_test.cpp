/*
 * Tests the platform file helpers, each test inside its own temporary folder. Covered are copying
 * with and without overwrite, deleting, one-level directory creation, status and type queries,
 * opening only regular files for reading, fresh temp files, textual path resolution, and
 * StagedFile writes that appear only on commit. Several tests list the folder after failing calls
 * to show that nothing extra was left. POSIX calls (stat, mkfifo, symlink, mkdir, read) set up and
 * inspect the files.
 */
#include "platform/file_system.h"
#include "platform/staged_file.h"

#include "../texture/test_images.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace test_images;
using namespace ovo::platform;

// A new TempFolder per test lets each test reuse short names such as "a" without clashes.
class FileSystem : public ::testing::Test {
protected:
    TempFolder folder;
    std::string at(const std::string& name) const { return folder / name; }
};

TEST_F(FileSystem, CopyKeepsOrReplacesAnExistingDestination) {
    writeBytes(at("a"), "first");
    writeBytes(at("b"), "second");
    EXPECT_TRUE(copyFileNoOverwrite(at("a"), at("copy")));
    EXPECT_EQ(readBytes(at("copy")), "first");
    // copyFileNoOverwrite refuses an existing destination and leaves it as it was. copyFile with
    // true refuses the same way, while with false it replaces the destination.
    EXPECT_FALSE(copyFileNoOverwrite(at("b"), at("copy")));
    EXPECT_EQ(readBytes(at("copy")), "first");
    EXPECT_FALSE(copyFile(at("b"), at("copy"), true));
    EXPECT_TRUE(copyFile(at("b"), at("copy"), false));
    EXPECT_EQ(readBytes(at("copy")), "second");
    EXPECT_FALSE(copyFileNoOverwrite(at("a"), at("a"))) << "a file is never copied onto itself";
    EXPECT_EQ(readBytes(at("a")), "first");
}

TEST_F(FileSystem, CopiesLargeAndEmptyFilesWhole) {
    // Stepping by 7 over 300000 bytes cycles through every byte value, zeros included, so a copy
    // cut at a NUL or at a buffer boundary would differ.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    writeBytes(at("big"), big);
    writeBytes(at("empty"), "");
    EXPECT_TRUE(copyFileNoOverwrite(at("big"), at("big2")));
    EXPECT_TRUE(copyFileNoOverwrite(at("empty"), at("empty2")));
    EXPECT_EQ(readBytes(at("big2")), big);
    EXPECT_TRUE(fs::exists(at("empty2")));
    EXPECT_EQ(fs::file_size(at("empty2")), 0u);
}

TEST_F(FileSystem, FailedCopiesLeaveNothingBehind) {
    writeBytes(at("a"), "content");
    writeBytes(at("file"), "x");
    fs::create_directories(at("dir"));
    // The rows are: a missing source, a folder as source, a destination under a file, a
    // destination under a missing folder, a folder as destination, an empty source and an empty
    // destination. Each row must fail with both overwrite settings.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {at("missing"), at("out1")},   {at("dir"), at("out2")},  {at("a"), at("file/out")},
        {at("a"), at("nowhere/out")},  {at("a"), at("dir")},     {"", at("out3")},
        {at("a"), ""},
    };
    for (const auto& [source, destination] : rows) {
        EXPECT_FALSE(copyFile(source, destination, true)) << source << " -> " << destination;
        EXPECT_FALSE(copyFile(source, destination, false)) << source << " -> " << destination;
    }
    EXPECT_EQ(listFolder(folder.path()), (std::set<std::string>{"a", "dir", "file"}));
    EXPECT_TRUE(listFolder(at("dir")).empty());
}

TEST_F(FileSystem, CopiedFilesGetOrdinaryPermissions) {
    writeBytes(at("a"), "content");
    ASSERT_TRUE(copyFileNoOverwrite(at("a"), at("b")));
    struct stat original {}, copy {};
    ASSERT_EQ(stat(at("a").c_str(), &original), 0);
    ASSERT_EQ(stat(at("b").c_str(), &copy), 0);
    // Only the rwx bits are compared, and the copy must carry the same bits as its source.
    EXPECT_EQ(copy.st_mode & 0777, original.st_mode & 0777);
}

TEST_F(FileSystem, DeleteRemovesFilesOnly) {
    writeBytes(at("a"), "x");
    fs::create_directories(at("dir"));
    EXPECT_TRUE(deleteFile(at("a")));
    EXPECT_FALSE(fs::exists(at("a")));
    EXPECT_FALSE(deleteFile(at("a")));
    // deleteFile refuses a folder, and the folder stays.
    EXPECT_FALSE(deleteFile(at("dir")));
    EXPECT_TRUE(fs::is_directory(at("dir")));
}

TEST_F(FileSystem, CreateDirectoryMakesOneLevel) {
    EXPECT_TRUE(createDirectory(at("new")));
    EXPECT_TRUE(fs::is_directory(at("new")));
    EXPECT_FALSE(createDirectory(at("new"))) << "already there";
    // A missing parent folder is not created along the way.
    EXPECT_FALSE(createDirectory(at("deep/er")));
    EXPECT_FALSE(createDirectory(""));
}

TEST_F(FileSystem, StatusTellsFilesFromFolders) {
    writeBytes(at("a"), "12345");
    const auto file = fileStatus(at("a"));
    ASSERT_TRUE(file.has_value());
    EXPECT_FALSE(file->isDirectory);
    EXPECT_EQ(file->size, 5u);
    const auto dir = fileStatus(folder.path());
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->isDirectory);
    EXPECT_FALSE(fileStatus(at("missing")).has_value());
    // An empty path counts as not existing.
    EXPECT_FALSE(pathExists(""));
    EXPECT_TRUE(pathExists(at("a")));
}

// Only regular files are opened for reading, links followed; a FIFO, a device or a folder is
// refused at once (a FIFO opened for reading would wait for a writer for ever) and copied by no one.
TEST_F(FileSystem, OnlyRegularFilesAreOpenedForReading) {
    writeBytes(at("image.png"), "12345");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink(at("pipe").c_str(), at("pipe.png").c_str()), 0);
    ASSERT_EQ(symlink(at("image.png").c_str(), at("link.png").c_str()), 0);
    ASSERT_EQ(mkdir(at("folder.png").c_str(), 0700), 0);
    // pipe.png is a link to the FIFO and reports Fifo, so both opening and status go through links
    // to their target.
    const struct {
        std::string path;
        bool opens;
        FileType type;
    } rows[] = {
        {at("image.png"), true, FileType::Regular},    {at("link.png"), true, FileType::Regular},
        {at("pipe"), false, FileType::Fifo},           {at("pipe.png"), false, FileType::Fifo},
        {"/dev/zero", false, FileType::CharacterDevice}, {at("folder.png"), false, FileType::Directory},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        std::uint64_t size = 0;
        const int descriptor = openRegularFileForReading(row.path, &size);
        EXPECT_EQ(descriptor >= 0, row.opens);
        if (descriptor >= 0) {
            EXPECT_EQ(size, 5u);
            char bytes[8] = {};
            // The returned descriptor works with plain read and must be closed by the caller.
            EXPECT_EQ(read(descriptor, bytes, sizeof bytes), 5) << "reads as a plain descriptor";
            close(descriptor);
        }
        // The type is checked for every row, including those refused for reading.
        ASSERT_TRUE(fileStatus(row.path));
        EXPECT_EQ(fileStatus(row.path)->type, row.type);
        // copyFile succeeds for exactly the rows that open.
        EXPECT_EQ(copyFile(row.path, at("copy"), false), row.opens);
        // Removing the copy means the next row's no-overwrite copy starts with no destination.
        std::remove(at("copy").c_str());
    }
}

TEST_F(FileSystem, TemporaryFilesAreFreshAndExclusive) {
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        // The name starts with the folder and prefix, ends with the suffix, and names an empty
        // file that already exists; twenty calls must give twenty distinct names.
        const std::string name = createTempFile(folder.path(), "tmp", ".png");
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.rfind(folder.path() + "/tmp", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png");
        EXPECT_TRUE(fs::exists(name));
        EXPECT_EQ(fs::file_size(name), 0u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
    EXPECT_EQ(createTempFile(folder.path() + "/", "x").rfind(folder.path() + "/x", 0), 0u) << "no doubled separator";
    // A missing folder gives an empty string instead of a name.
    EXPECT_TRUE(createTempFile(at("missing"), "tmp").empty());
}

TEST_F(FileSystem, TempPathEndsWithASeparator) {
    const std::string temp = getTempPath();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '/');
    EXPECT_TRUE(fs::is_directory(temp));
}

TEST(FullPathName, ResolvesDotsByText) {
    const std::string current = fs::current_path().string();
    // "." and ".." are resolved as text, doubled separators are collapsed, and relative paths are
    // prefixed with the current directory; an empty path stays empty.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/a/b/../c/./d.png", "/a/c/d.png"},
        {"/a//b", "/a/b"},
        {"rel/x.png", current + "/rel/x.png"},
        {"./rel/../y", current + "/y"},
        {"", ""},
    };
    for (const auto& [path, expected] : rows) EXPECT_EQ(getFullPathName(path), expected) << path;
}

TEST_F(FileSystem, StagedFilesAppearOnlyWhenCommitted) {
    {
        StagedFile staged(at("out.bin"));
        ASSERT_TRUE(staged.ok());
        EXPECT_TRUE(staged.write("abc", 3));
        EXPECT_FALSE(fs::exists(at("out.bin")));
    }  // dropped without commit
    // Dropping an uncommitted StagedFile leaves nothing behind in the folder, neither the target
    // nor any staging file.
    EXPECT_TRUE(listFolder(folder.path()).empty());

    writeBytes(at("out.bin"), "old");
    {
        StagedFile staged(at("out.bin"));
        staged.write("new", 3);
        // commit(false) refuses to replace an existing file, and the old content stays.
        EXPECT_FALSE(staged.commit(false)) << "an existing file is kept";
    }
    EXPECT_EQ(readBytes(at("out.bin")), "old");
    EXPECT_TRUE(writeFileReplacing(at("out.bin"), "new", 3));
    EXPECT_EQ(readBytes(at("out.bin")), "new");
    // A successful replacement leaves only the target file in the folder.
    EXPECT_EQ(listFolder(folder.path()), std::set<std::string>{"out.bin"});
    EXPECT_FALSE(writeFileReplacing(at("no/such/folder.bin"), "x", 1));
}
