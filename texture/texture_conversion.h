// Copying texture image files, converting them to another image format, and shrinking them
// into small preview copies. Free functions without state; each returns whether it did its
// job and prints nothing.
#pragma once

#include "platform/imaging.h"

#include <string>

namespace ovo::gltf {

// What a plain copy does with a destination that already exists. Conversions always replace it.
enum class ExistingDestination { Keep, Replace };

// What a copy (both names with the same extension) takes.
enum class CopyRule {
    // Any whole image of a type the imaging layer recognises that a decoder reads, or that is
    // of a sound kind no decoder here reads (an arithmetic-coded JPEG), whatever its name says.
    AnyImage,
    // Into a glTF image name (".png", ".jpg", ".jpeg"): only what glTF readers decode (a PNG
    // named .png, a JPEG of one or three components named .jpg) is copied; other content is
    // converted to the format the name gives, or left out when it cannot be.
    ReaderFormatsOnly,
};

// Copies the file when both paths have the same extension (a byte copy: the image is never
// re-encoded, see CopyRule), else converts it: through the imaging interface when either
// extension is ".tiff", ".tif" or ".bmp" (the source's in any letter case), through stb
// otherwise; the decoder is chosen by the file's content, whatever its name says. The
// extensions compare exactly for the copy and for the destination. With
// ExistingDestination::Keep an existing destination makes the copy fail. On failure, problem
// (when given) gets a short reason.
bool convertTextureFile(const std::string& source, const std::string& destination,
                        ExistingDestination existing = ExistingDestination::Keep, std::string* problem = nullptr,
                        CopyRule rule = CopyRule::AnyImage);

// Decodes the source as convertTextureFile decodes it for that destination: through the imaging
// interface or through stb. Checks on the pixels (is any transparent?) are made with this, so
// that they see what the conversion will see.
bool loadConversionSource(const std::string& source, const std::string& destination, ovo::platform::Image& image);

// Writes a preview of the source, its longer side scaled to target, when the source is larger
// than limit on either side. TIFF and BMP sources (".tif", ".tiff" or ".bmp" in any letter case)
// are first converted through the imaging interface into a temporary PNG in the temporary folder (beside the destination, in the
// export's folder, when there is none), which is removed again.
bool makePreloadTexture(const std::string& source, const std::string& destination, int limit, int target);

// The preview step of makePreloadTexture on a file of any format decoded here (the decoder
// chosen by content). The destination's extension picks
// the writer: ".jpg"/".jpeg" JPEG at quality 10, ".png", ".bmp"; ".gif" writes nothing and
// gives false; any other extension writes nothing and gives true.
bool shrinkImageFile(const std::string& source, const std::string& destination, int limit, int target);

// Decodes (the decoder chosen by content) and writes by the destination's extension: ".jpg"/".jpeg" JPEG at quality 95,
// ".png", ".bmp"; ".gif" writes nothing and gives false; any other extension writes nothing and
// gives true. False too when the destination cannot be written.
bool convertImageFileStb(const std::string& source, const std::string& destination);

// Loads the source with the imaging interface and saves it with the encoder of the
// destination's MIME type. Narrow paths are widened first; a path that is not valid UTF-8 or
// needs more than 260 UTF-16 units with its terminator gives false.
bool convertImageFileGdiplus(const std::string& source, const std::string& destination);
bool convertImageFileGdiplusW(const std::u16string& source, const std::u16string& destination);

// The first installed encoder whose MIME type is exactly the given one.
bool getEncoderClsid(const std::u16string& mimeType, ovo::platform::EncoderClsid& clsid);

// MIME type by the extension after the path's last "."; "image/jpeg" for any other and for none.
std::u16string getImageMimeTypeW(const std::u16string& path);

// The text from the last "." of the path to its end, dot included; empty without a ".".
std::string getFileExtension(const std::string& path);

}  // namespace ovo::gltf
