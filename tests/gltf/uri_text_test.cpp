// File names as relative uris: encoded only where a uri reader would misread them, and decoded
// back to the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "gltf/uri_text.h"

namespace {

using ovo::gltf::decodeUriPath;
using ovo::gltf::encodeUriPath;

// Each row must hold both ways: encoding the path must give exactly the uri, and decoding that uri
// must give back the same bytes. So an escape that decoding cannot undo fails, and so does an
// escape of a character that readers take literally.
TEST(UriText, EncodesWhatReadersWouldMisreadAndKeepsOrdinaryNames)
{
    // A percent sign is always escaped, as %25, so it cannot start a false escape. Each byte above
    // 0x7F gets its own two upper-case hex digits.
    const struct Row {
        std::string path, uri;
    } rows[] = {
        {"./wood.png", "./wood.png"},
        {"../wood_2.jpg", "../wood_2.jpg"},
        {"scene.bin", "scene.bin"},
        {"./a-b~c(1)+d,e;f=g&h!i$j'k@l*m.png", "./a-b~c(1)+d,e;f=g&h!i$j'k@l*m.png"},
        {"./my wood#1.png", "./my%20wood%231.png"},
        {"./what?.png", "./what%3F.png"},
        {"./100%.png", "./100%25.png"},
        {"c:scene.bin", "c%3Ascene.bin"},
        {"./back\\slash.png", "./back%5Cslash.png"},
        {"./\xC3\xA9t\xC3\xA9.png", "./%C3%A9t%C3%A9.png"},
        {"./[x]{y}<z>\"q\"|^`.png", "./%5Bx%5D%7By%7D%3Cz%3E%22q%22%7C%5E%60.png"},
        {std::string("./tab\t\x7F.png"), "./tab%09%7F.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(encodeUriPath(row.path), row.uri);
        EXPECT_EQ(decodeUriPath(row.uri), row.path);
    }
}

// Decoding turns a percent sign into a byte only when two hex digits follow. A lone, short or
// non-hex escape is copied as it stands, and an escape of an ordinary letter, such as %41, is
// still decoded.
TEST(UriText, DecodingKeepsWhatIsNoEscape)
{
    const struct Row {
        std::string uri, path;
    } rows[] = {
        {"./100%.png", "./100%.png"},
        {"./a%2", "./a%2"},
        {"./a%zz.png", "./a%zz.png"},
        {"./%41%62.png", "./Ab.png"},
        {"%", "%"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uri);
        EXPECT_EQ(decodeUriPath(row.uri), row.path);
    }
}

}  // namespace
