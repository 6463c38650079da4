// The imaging interface: load an image file, and save an image with the encoder that
// belongs to a MIME type. Loading reads TIFF, BMP (run-length coded ones too), PNG, JPEG and GIF
// (first frame), told apart by their content; encoders exist for PNG, JPEG, BMP and TIFF. No library here
// writes GIF, so there is no GIF encoder.
#pragma once

#include "platform/image.h"

#include <string>
#include <vector>

namespace ovo::platform {

// Identifies one installed encoder.
struct EncoderClsid {
    int value = 0;  // 0: no encoder
    bool operator==(const EncoderClsid& other) const { return value == other.value; }
};

struct ImageEncoderInfo {
    EncoderClsid clsid;
    std::u16string mimeType;  // e.g. u"image/png"
};

// The installed encoders, in a fixed order.
const std::vector<ImageEncoderInfo>& getImageEncoders();

// False when the file cannot be read, is none of the five formats, is damaged, or its size is
// outside isSupportedImageSize.
bool loadImageFile(const std::string& path, Image& image);

// Decodes a file of any format the decoders here read, chosen by its content whatever its name
// says: TIFF through libtiff, the others as decodeImageBytes does (stb_image_codec.h). On
// anything but Decoded, reason (when given) says why in a few words.
DecodeOutcome decodeImageFile(const std::string& path, Image& image, std::string* reason = nullptr);

// The MIME type of the file's content when it is a whole image of a format this layer recognises
// ("image/png", "image/jpeg", "image/bmp", "image/gif", "image/tiff", "image/tga",
// "image/vnd.adobe.photoshop"), as the checks made before decoding find it; empty for anything
// else. Nothing but a TIFF is decoded (libtiff must read it whole), so an image no decoder here
// reads (an arithmetic-coded JPEG, a run-length BMP, a grey PSD) is still recognised, whatever
// the file's name says.
std::string completeImageTypeOf(const std::string& path);

// True when completeImageTypeOf gives exactly this MIME type.
bool fileHoldsImageOfType(const std::string& path, const std::string& mimeType);

// The MIME type the first bytes of the file announce (the same types), whether or not the rest
// is whole; empty when they announce none of them or the file cannot be read.
std::string imageTypeAnnouncedBy(const std::string& path);

// Saves with the given encoder, replacing an existing file only once the new one is complete.
// False for an unknown encoder, an empty image, or a file that cannot be written; a failed
// save leaves no file behind and an existing file unchanged.
bool saveImageFile(const Image& image, const std::string& path, const EncoderClsid& encoder);

}  // namespace ovo::platform
