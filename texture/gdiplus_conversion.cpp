/*
 * Converts images through the platform imaging layer. Narrow UTF-8 paths are first widened and
 * checked against the 260-unit buffer limit. They are then narrowed back for loading and saving.
 * The encoder is the installed one whose MIME type matches the destination's extension.
 */
#include "texture/texture_conversion.h"

#include "platform/utf16.h"

#include <map>

namespace ovo::gltf {

namespace {

// The size of the wide path buffers, terminator included.
constexpr size_t kMaxWidePath = 260;

bool widenPath(const std::string& path, std::u16string& wide) {
    // A path needing exactly 259 UTF-16 units passes, because the terminator makes 260. One
    // needing 260 units fails, as does any text that is not valid UTF-8.
    return ovo::platform::utf8ToUtf16(path, wide) && wide.size() + 1 <= kMaxWidePath;
}

}  // namespace

std::u16string getImageMimeTypeW(const std::u16string& path) {
    static const std::map<std::u16string, std::u16string> types = {
        {u".jpg", u"image/jpeg"}, {u".jpeg", u"image/jpeg"}, {u".png", u"image/png"},
        {u".tiff", u"image/tiff"}, {u".tif", u"image/tiff"}, {u".tga", u"image/tga"},
        {u".bmp", u"image/bmp"},
    };
    const size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos) {
        // Lookup is exact, so ".PNG" or ".Tif" miss the table and fall back to JPEG.
        const auto found = types.find(path.substr(dot));
        if (found != types.end()) return found->second;
    }
    return u"image/jpeg";
}

bool getEncoderClsid(const std::u16string& mimeType, ovo::platform::EncoderClsid& clsid) {
    for (const auto& encoder : ovo::platform::getImageEncoders()) {
        if (encoder.mimeType == mimeType) {
            clsid = encoder.clsid;
            return true;
        }
    }
    return false;
}

bool convertImageFileGdiplusW(const std::u16string& source, const std::u16string& destination) {
    std::string narrowSource, narrowDestination;
    // The conversion back to UTF-8 is needed because the platform load and save calls take narrow
    // paths.
    if (!ovo::platform::utf16ToUtf8(source, narrowSource) ||
        !ovo::platform::utf16ToUtf8(destination, narrowDestination)) {
        return false;
    }
    ovo::platform::Image image;
    if (!ovo::platform::loadImageFile(narrowSource, image)) return false;
    ovo::platform::EncoderClsid encoder;
    // Fails before anything is written when no installed encoder offers the type.
    if (!getEncoderClsid(getImageMimeTypeW(destination), encoder)) return false;
    return ovo::platform::saveImageFile(image, narrowDestination, encoder);
}

bool convertImageFileGdiplus(const std::string& source, const std::string& destination) {
    std::u16string wideSource, wideDestination;
    if (!widenPath(source, wideSource) || !widenPath(destination, wideDestination)) return false;
    return convertImageFileGdiplusW(wideSource, wideDestination);
}

}  // namespace ovo::gltf
