// Checks on the bytes of an image file made before a decoder sees them: which format the
// content is (as the decoders tell it, not by the file's name), whether the file holds all the
// data its header announces, and whether the header asks for more pixels than data of that size
// can hold. The stb decoders read past the end of a file as zeros and report success, and trust
// some header fields they should not, so a cut or damaged file must be refused here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovo::platform {

enum class ImageFormat { Unknown, Png, Jpeg, Bmp, Gif, Psd, Tga, Tiff, Unchecked };

// The format the content is, in the order in which stb_image tries its decoders (TIFF, which
// stb does not read, first). Unchecked: a format stb reads but whose completeness is not
// checked here (Softimage PIC, PNM, Radiance HDR); such files are not decoded.
ImageFormat imageFormatOf(const std::uint8_t* data, std::size_t size);

// The JPEG stream from its start-of-image marker to its end-of-image marker: every segment lies
// inside the file, Huffman and quantisation tables are well formed (stb_image 2.27 writes past
// a table given more than 256 codes), a frame and a scan come before the end, and the frame's
// size is no more than its entropy-coded data can describe (each 8 x 8 block takes at least one
// bit). False for anything else, a file cut short included.
bool jpegStreamSound(const std::uint8_t* data, std::size_t size);
// The same, also giving the frame's size.
bool jpegStreamSound(const std::uint8_t* data, std::size_t size, int& width, int& height);

// True when the frame of a JPEG stream is Huffman coded, baseline, extended or progressive, at
// 8 bits a sample: the JPEG that stb_image and glTF readers decode. False for arithmetic-coded,
// lossless, hierarchical and 12-bit frames, and when no frame header is found.
bool jpegFrameIsHuffman8Bit(const std::uint8_t* data, std::size_t size);

// The number of components of a JPEG stream's frame; 0 when no frame header is found.
int jpegFrameComponents(const std::uint8_t* data, std::size_t size);

// The image's size as its header gives it, read without a decoder, for the formats
// imageDataComplete checks other than TIFF. False when the header is cut short or malformed, or
// the size is outside isSupportedImageSize.
bool imageHeaderSize(ImageFormat format, const std::uint8_t* data, std::size_t size, int& width, int& height);

// True when the file holds the whole image its header describes, of a size that data of the
// file's length can hold. width and height are the decoder's reading of the header.
bool imageDataComplete(ImageFormat format, const std::uint8_t* data, std::size_t size, int width, int height);

// The first image of a GIF file: its place on the logical screen, its size, where its image
// descriptor starts, and how many bytes of coded data its sub-blocks hold. False when the blocks
// before it or its own data run past the end of the file, or no image comes before the trailer.
struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::size_t descriptorAt = 0;
    std::uint64_t dataBytes = 0;
};
bool gifFirstFrame(const std::uint8_t* data, std::size_t size, GifFrame& frame);

// The bytes of a regular image file; ok false when it cannot be opened or read, is not a
// regular file (it is then not opened for reading), its first bytes are no image format
// imageFormatOf knows, or it is larger than kMaxImageFileBytes. Only the first
// kImageHeaderBytes are read of a file that is refused.
constexpr std::size_t kImageHeaderBytes = 4096;
std::vector<std::uint8_t> readWholeFile(const char* path, bool& ok);

}  // namespace ovo::platform
