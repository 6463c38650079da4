// Shared pieces of the fuzz targets: a private scratch folder for the files a target writes,
// removed when the fuzzer exits, and a sink for the one-line messages the exporter prints.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

// A folder of the system's temporary folder that only this process uses; made on first use.
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::error_code error;
        std::string base = std::filesystem::temp_directory_path(error).string();
        if (error || base.empty()) base = "/tmp";
        std::string pattern = base + "/tarnwick-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            std::cerr << "fuzz: cannot make a scratch folder in " << base << "\n";
            std::abort();
        }
        std::string made = buffer.data();
        static std::string removeAtExit;
        removeAtExit = made;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removeAtExit, ignored);
        });
        return made;
    }();
    return folder;
}

// Empties a sub-folder of the scratch folder (made when missing) and returns its path.
inline std::string freshFolder(const std::string& name)
{
    const std::string folder = scratchFolder() + "/" + name;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    return folder;
}

inline bool writeBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Keeps the exporter's messages off the terminal; the sanitizers and libFuzzer write to the
// error stream's file descriptor directly and are not affected.
inline void silenceMessages()
{
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    };
    // Never destroyed: the standard streams are flushed after the static objects are gone, and
    // a destroyed buffer there is a crash at exit.
    static NullBuffer* const sink = new NullBuffer;
    std::cerr.rdbuf(sink);
    std::cout.rdbuf(sink);
}

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
inline bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned int low = 0x80, high = 0xBF;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) length = 1;
        else if (c == 0xE0) { length = 2; low = 0xA0; }
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = 2;
        else if (c == 0xED) { length = 2; high = 0x9F; }
        else if (c == 0xF0) { length = 3; low = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) length = 3;
        else if (c == 0xF4) { length = 3; high = 0x8F; }
        else return false;
        if (i + length >= n) return false;
        for (size_t k = 1; k <= length; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + k]);
            const unsigned int lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (d < lo || d > hi) return false;
        }
        i += length + 1;
    }
    return true;
}

}  // namespace fuzz
