/*
 * Checks that jsonText, and writeJsonText, which hands the same text to a sink in pieces, produce
 * exactly the bytes picojson's own serialize produces. picojsonText builds that reference text for
 * a JsonLayout, and expectSameTextInEveryLayout compares writer and reference for one value in all
 * three layouts. Fixed cases cover numbers, integers, strings and nesting, and a seeded random
 * sweep reaches doubles of every magnitude. The last two tests use a document of 40000 accessors:
 * one checks that the pieces join to the whole text, the other that a sink returning false ends
 * the writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "gltf/json_text.h"

using ovo::gltf::JsonLayout;
using ovo::gltf::jsonText;

namespace {

// What the document text was before it had a writer of its own: picojson's serialization, and
// for the host's text files every line end made CR LF.
std::string picojsonText(const picojson::value& value, JsonLayout layout) {
    // compact asks serialize for no indentation; indented and indentedCrLf both take its
    // prettified form and differ only in line ends.
    const std::string text = value.serialize(layout != JsonLayout::compact);
    if (layout != JsonLayout::indentedCrLf) return text;
    std::string lines;
    for (char c : text) {
        // A CR goes in before each LF, and the LF itself is appended next, so "a\nb" becomes
        // "a\r\nb".
        if (c == '\n') lines += '\r';
        lines += c;
    }
    return lines;
}

// The layout's integer is streamed after a failure so the message names which of the three layouts
// differed.
void expectSameTextInEveryLayout(const picojson::value& value) {
    for (JsonLayout layout : {JsonLayout::compact, JsonLayout::indented, JsonLayout::indentedCrLf})
        EXPECT_EQ(jsonText(value, layout), picojsonText(value, layout)) << "layout " << static_cast<int>(layout);
}

// memcpy carries the 64 bits into a double unchanged, so any bit pattern becomes a test value,
// including NaN and infinity, which the caller skips.
double bitsToDouble(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(JsonText, NumbersAreWrittenAsPicojsonWritesThem) {
    // The list covers signed zero, subnormals and the smallest normal, both sides of 2^53, large
    // powers of ten, the largest and lowest doubles, float values widened to double, and halves
    // such as 0.5 and 2.5.
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            5125.0,
                            0.1,
                            -0.95,
                            1.0 / 3.0,
                            100.0 / 7.0,
                            1e-7,
                            1e-300,
                            4.9406564584124654e-324,  // the smallest subnormal
                            2.2250738585072014e-308,
                            1e21,
                            1e22,
                            123456789012345678.0,
                            9007199254740991.0,   // 2^53 - 1: still written whole
                            9007199254740992.0,   // 2^53: written with 17 digits
                            -9007199254740992.0,
                            9007199254740993.0,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::lowest(),
                            static_cast<double>(0.1f),
                            static_cast<double>(3.14159274f),
                            static_cast<double>(-1e-38f),
                            0.5,
                            2.5,
                            1e16 + 0.5};
    for (double n : cases) {
        // SCOPED_TRACE adds n to every failure message raised inside this loop body.
        SCOPED_TRACE(n);
        expectSameTextInEveryLayout(picojson::value(n));
    }
}

TEST(JsonText, IntegersAreWrittenAsTheyAreAndStayIntegers) {
    // int64 max cannot be held exactly by a double, so these values show whether an integer-built
    // value is written from its integer form.
    for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{34963}, std::int64_t{1} << 53,
                           std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(n);
        const picojson::value value(n);
        expectSameTextInEveryLayout(value);
        // After writing, the value must still hold an int64 and not a double.
        EXPECT_TRUE(value.is<std::int64_t>());
    }
    // As the packer meets them: parsed from a document's text.
    picojson::value parsed;
    // parse returns an empty error string on success; "a" comes back as int64 max, as checked
    // below, and the other members mix negative, exponent and fraction forms.
    ASSERT_TRUE(picojson::parse(parsed, R"({"a":9223372036854775807,"b":-12,"c":1e300,"d":0.5,"e":12.0})").empty());
    expectSameTextInEveryLayout(parsed);
    EXPECT_EQ(parsed.get("a").get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
}

TEST(JsonText, RandomNumbersOfEveryMagnitudeAreWrittenAsPicojsonWritesThem) {
    // A fixed seed makes a failing case repeatable, and the failure message gives its index and
    // raw bits in hex.
    std::mt19937_64 random(20261216);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t bits = random();
        double n = bitsToDouble(bits);
        // Raw bits are NaN or infinity when all exponent bits are ones, and neither has a JSON
        // form, so such a case is skipped.
        if (!std::isfinite(n)) continue;
        // One case in four is narrowed to float and widened back, giving doubles with at most 24
        // significant bits, as float data has.
        if (i % 4 == 1) n = static_cast<double>(static_cast<float>(n));          // float data
        // One case in four is a whole number below 100000 times 2^-k, with k from 0 to 39; for
        // example 3 * 2^-2 = 0.75. These are short, exact binary fractions.
        if (i % 4 == 2) n = std::ldexp(static_cast<double>(random() % 100000), -static_cast<int>(random() % 40));
        // Dividing by 1e290 and rounding makes a whole number: small magnitudes round to zero and
        // the largest reach about 1.8e18.
        if (i % 4 == 3) n = std::round(n / 1e290);                               // whole numbers
        // Since 7 % 4 == 3, this replaces that case's value. The bits become an integer in [-2^54,
        // 2^54), and odd integers past 2^53 in magnitude have no double, so the conversion rounds
        // them.
        if (i % 8 == 7)  // whole numbers around the 2^53 limit of "%.f"
            n = static_cast<double>(static_cast<std::int64_t>(bits % (std::uint64_t{1} << 55)) - (std::int64_t{1} << 54));
        // Narrowing a large double to float gives infinity, so finiteness is checked again after
        // the transformations.
        if (!std::isfinite(n)) continue;
        const picojson::value value(n);
        // Only the compact layout is compared here, against serialize with no indentation, and
        // ASSERT ends the test at the first mismatch.
        ASSERT_EQ(jsonText(value, JsonLayout::compact), value.serialize()) << "case " << i << ", bits " << std::hex << bits;
    }
}

TEST(JsonText, StringsAreEscapedAsPicojsonEscapesThem) {
    std::string everyByte;
    // Bytes 1 to 255 in order. Byte 0 is covered instead by the length-10 string below, whose
    // explicit length keeps the NUL that a literal would cut off.
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::string cases[] = {"",
                                 "plain",
                                 "a/b\\c\"d",
                                 "tab\tline\nreturn\rfeed\fback\b",
                                 std::string("nul\0inside", 10),
                                 "\x7f\x1f\x01",
                                 "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 t\xc3\xa9st",  // UTF-8 kept as it is
                                 "\xff\xfe not UTF-8",
                                 everyByte};
    for (const std::string& s : cases) {
        SCOPED_TRACE(s);
        expectSameTextInEveryLayout(picojson::value(s));
        // Using the same string as an object key checks that keys are escaped the same way as
        // values.
        picojson::object keyed;
        keyed[s] = picojson::value(s);
        expectSameTextInEveryLayout(picojson::value(keyed));
    }
}

TEST(JsonText, NestingAndEmptyContainersAreLaidOutAsPicojsonLaysThemOut) {
    // The list covers top-level scalars, empty arrays and objects alone and nested, and deep mixed
    // nesting, because the indented layouts must match picojson's line breaks and indentation
    // around each of them.
    const char* documents[] = {
        "null",
        "true",
        "[]",
        "{}",
        "[[]]",
        "[{}]",
        "{\"a\":{}}",
        "{\"a\":[],\"b\":[[],[1]],\"c\":{\"d\":{\"e\":[false,null,\"x\"]}}}",
        "[1,[2,[3,[4,[5]]]],{\"k\":[{\"l\":{}}]}]",
        "{\"asset\":{\"generator\":\"Tarnwick ver1.5.4\",\"version\":\"2.0\"},\"scene\":0,"
        "\"accessors\":[{\"max\":[1.5,2,0.30000001192092896],\"min\":[-1,-2,-3],\"count\":3}]}",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        picojson::value value;
        // A non-empty error string means the entry failed to parse, and the test stops here.
        ASSERT_TRUE(picojson::parse(value, text).empty());
        expectSameTextInEveryLayout(value);
    }
}

}  // namespace

namespace {

// A document of a few MB, as a scene of thousands of meshes gives: many small objects.
picojson::value manyAccessors(int count) {
    // Each accessor holds two whole-number fields, a two-number array with fractional values and a
    // string, so 40000 of them make a text of several megabytes.
    picojson::array accessors;
    for (int i = 0; i < count; ++i) {
        picojson::object accessor;
        // The value is built from a double, so it is held as a double rather than as an int64.
        accessor["bufferView"] = picojson::value(static_cast<double>(i));
        accessor["count"] = picojson::value(static_cast<double>(i % 97 + 1));
        accessor["max"] = picojson::value(picojson::array{picojson::value(i * 0.1), picojson::value(1.0 / (i + 1))});
        accessor["type"] = picojson::value("VEC2");
        accessors.emplace_back(std::move(accessor));
    }
    picojson::object document;
    document["accessors"] = picojson::value(std::move(accessors));
    return picojson::value(std::move(document));
}

TEST(JsonText, PiecesHandedToASinkMakeTheWholeTextInOrder) {
    const picojson::value document = manyAccessors(40000);
    for (JsonLayout layout : {JsonLayout::compact, JsonLayout::indentedCrLf}) {
        std::string joined;
        int pieces = 0;
        // The sink receives each piece as a pointer and a size, and returning true asks for more;
        // writeJsonText returns true once every piece has been taken.
        ASSERT_TRUE(ovo::gltf::writeJsonText(document, layout, [&](const char* text, std::size_t size) {
            joined.append(text, size);
            ++pieces;
            return true;
        }));
        EXPECT_EQ(joined, picojsonText(document, layout));
        // More than one call shows that a text this large is handed over in parts.
        EXPECT_GT(pieces, 1) << "a text of " << joined.size() << " bytes came in one piece";
    }
}

TEST(JsonText, ASinkThatRefusesAPieceStopsTheWriting) {
    const picojson::value document = manyAccessors(40000);
    int pieces = 0;
    // The sink refuses the very first piece, so the writer returns false and, as the count
    // confirms, offers nothing more.
    EXPECT_FALSE(ovo::gltf::writeJsonText(document, JsonLayout::compact, [&](const char*, std::size_t) {
        ++pieces;
        return false;
    }));
    EXPECT_EQ(pieces, 1);
}

}  // namespace
