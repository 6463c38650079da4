// Small real image files for the texture and imaging tests, made with the same libraries
// the code uses (stb, libtiff) or, for GIF, written byte for byte. Header-only: the platform
// tests include it too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <stb_image.h>
#include <stb_image_write.h>
#include <string>
#include <tiffio.h>
#include <vector>

namespace test_images {

namespace fs = std::filesystem;

struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<std::uint8_t> data;
};

// An image whose every sample is value(x, y, channel), cut to 8 bits.
template <typename Value>
Pixels generated(int width, int height, int channels, Value value) {
    Pixels p{width, height, channels, std::vector<std::uint8_t>(size_t(width) * height * channels)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p.data[(size_t(y) * width + x) * channels + c] = static_cast<std::uint8_t>(value(x, y, c));
    return p;
}

// A pattern in which neighbouring pixels and channels differ, so a shifted row or swapped
// channel shows.
inline Pixels pattern(int width, int height, int channels) {
    return generated(width, height, channels, [](int x, int y, int c) {
        return (x * 37 + y * 91 + c * 53 + (c == 3 ? 128 : 0)) & 0xFF;
    });
}

// A smooth ramp with a different level per channel, for lossy formats: a swapped channel
// or a shifted row still shows, but block coding has little to lose.
inline Pixels ramp(int width, int height, int channels) {
    return generated(width, height, channels, [width, height](int x, int y, int c) {
        return 20 + c * 55 + (x * 60) / width + (y * 40) / height;
    });
}

inline Pixels uniform(int width, int height, std::vector<std::uint8_t> colour) {
    Pixels p{width, height, int(colour.size()), {}};
    for (int i = 0; i < width * height; ++i) p.data.insert(p.data.end(), colour.begin(), colour.end());
    return p;
}

inline void writePng(const std::string& path, const Pixels& p) {
    ASSERT_TRUE(stbi_write_png(path.c_str(), p.width, p.height, p.channels, p.data.data(), 0)) << path;
}
inline void writeJpeg(const std::string& path, const Pixels& p) {
    ASSERT_TRUE(stbi_write_jpg(path.c_str(), p.width, p.height, p.channels, p.data.data(), 95)) << path;
}
inline void writeBmp(const std::string& path, const Pixels& p) {
    ASSERT_TRUE(stbi_write_bmp(path.c_str(), p.width, p.height, p.channels, p.data.data())) << path;
}

inline void writeTiff(const std::string& path, const Pixels& p, bool tiled = false) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr) << path;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.channels));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.channels <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    if (p.channels == 2 || p.channels == 4) {
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    const size_t row = size_t(p.width) * p.channels;
    if (tiled) {
        // 16 x 16 tiles: the reader must take its general route.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
        std::vector<std::uint8_t> tile(16 * 16 * p.channels);
        for (int ty = 0; ty < p.height; ty += 16)
            for (int tx = 0; tx < p.width; tx += 16) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < 16 && ty + y < p.height; ++y)
                    for (int x = 0; x < 16 && tx + x < p.width; ++x)
                        for (int c = 0; c < p.channels; ++c)
                            tile[(y * 16 + x) * p.channels + c] = p.data[(ty + y) * row + (tx + x) * p.channels + c];
                TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
        std::vector<std::uint8_t> line(row);
        for (int y = 0; y < p.height; ++y) {
            std::copy(p.data.begin() + y * row, p.data.begin() + (y + 1) * row, line.begin());
            TIFFWriteScanline(t, line.data(), uint32_t(y), 0);
        }
    }
    TIFFClose(t);
}

// A GIF with a four-colour palette. Its LZW stream restarts the code table every two pixels,
// so every code stays three bits wide and no compression is needed to write it.
inline void writeGif(const std::string& path, int width, int height, const std::vector<std::uint8_t>& indices,
                     const std::uint8_t palette[4][3]) {
    std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) { bytes.push_back(v & 0xFF); bytes.push_back((v >> 8) & 0xFF); };
    put16(width);
    put16(height);
    bytes.insert(bytes.end(), {0x81, 0, 0});  // global colour table of 4 entries
    for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), palette[i], palette[i] + 3);
    bytes.push_back(0x2C);
    put16(0); put16(0); put16(width); put16(height);
    bytes.push_back(0);
    bytes.push_back(2);  // minimum code size
    std::vector<int> codes;
    for (size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0) codes.push_back(4);  // clear
        codes.push_back(indices[i]);
    }
    codes.push_back(5);  // end of information
    std::vector<std::uint8_t> packed;
    unsigned bits = 0, count = 0;
    for (int code : codes) {
        bits |= unsigned(code) << count;
        count += 3;
        while (count >= 8) { packed.push_back(bits & 0xFF); bits >>= 8; count -= 8; }
    }
    if (count > 0) packed.push_back(bits & 0xFF);
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        bytes.push_back(std::uint8_t(n));
        bytes.insert(bytes.end(), packed.begin() + i, packed.begin() + i + n);
    }
    bytes.push_back(0);
    bytes.push_back(0x3B);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Decodes with stb (PNG, JPEG, BMP, GIF) and libtiff (TIFF) for checking results.
inline bool readBack(const std::string& path, Pixels& out) {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    if (TIFF* t = TIFFOpen(path.c_str(), "r")) {
        uint32_t w = 0, h = 0;
        uint16_t spp = 1;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
        TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
        out = Pixels{int(w), int(h), int(spp), std::vector<std::uint8_t>(size_t(w) * h * spp)};
        const tmsize_t row = TIFFScanlineSize(t);
        bool ok = row == tmsize_t(w) * spp;
        for (uint32_t y = 0; ok && y < h; ++y) ok = TIFFReadScanline(t, out.data.data() + y * row, y, 0) >= 0;
        TIFFClose(t);
        return ok;
    }
    int w = 0, h = 0, c = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &c, 0);
    if (!data) return false;
    out = Pixels{w, h, c, std::vector<std::uint8_t>(data, data + size_t(w) * h * c)};
    stbi_image_free(data);
    return true;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// Largest difference of any sample, for lossy results.
inline int maxDifference(const Pixels& a, const Pixels& b) {
    int worst = 0;
    for (size_t i = 0; i < a.data.size() && i < b.data.size(); ++i) worst = std::max(worst, std::abs(int(a.data[i]) - int(b.data[i])));
    return worst;
}

inline double meanDifference(const Pixels& a, const Pixels& b) {
    double sum = 0;
    const size_t n = std::min(a.data.size(), b.data.size());
    for (size_t i = 0; i < n; ++i) sum += std::abs(int(a.data[i]) - int(b.data[i]));
    return n ? sum / double(n) : 0.0;
}

inline std::set<std::string> listFolder(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = (fs::temp_directory_path() / ("tarnwick-test-" + std::to_string(seed()) + std::to_string(seed()))).string();
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes a folder the current folder for as long as it lives. Tests that look at what lands in
// the current folder work in one of their own, since ctest runs tests side by side.
class CurrentFolderSwitch {
public:
    explicit CurrentFolderSwitch(const std::string& folder) : previous_(fs::current_path()) {
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    ~CurrentFolderSwitch() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    CurrentFolderSwitch(const CurrentFolderSwitch&) = delete;
    CurrentFolderSwitch& operator=(const CurrentFolderSwitch&) = delete;

private:
    fs::path previous_;
};

}  // namespace test_images
