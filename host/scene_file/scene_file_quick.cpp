// The quick reading of a scene file: one pass over the text that builds the scene as it goes,
// with the large number lists (points, normals, UVs, face lists) read straight into the
// geometry's vectors. It keeps no tree or index of the file; the small values (attributes, the
// entries of the sections after the nodes) are read one at a time into a QuickValue and handed
// to the same readers the full reading uses.
//
// Anything it cannot take without doubt makes it give up, and the caller reads the text again
// with the full reading from a fresh scene. So it only needs to be right on what it accepts:
// - the text is JSON as the parser takes it: the whole text is UTF-8, whitespace is the four
//   JSON characters, numbers follow the JSON grammar, nothing follows the document;
// - a number is the double the parser's element gives: a whole number without fraction or
//   exponent is an integer converted to double (so "-0" is 0), any other is rounded correctly
//   (std::from_chars, as the parser rounds); text out of range is given up on;
// - strings without escapes or control characters (anything else is given up on);
// - a repeated key, where the full reading keeps the last one, is given up on;
// - the sections are applied in the order the full reading applies them; a file that gives them
//   in another order, or sets the unit or time after them, is given up on.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "scene/large_blocks.h"
#include "scene_file_reader.h"

namespace host {

namespace {

// Thrown where the quick reading cannot be sure of what the full reading would do.
struct GiveUp {};

[[noreturn]] void giveUp() { throw GiveUp(); }

// Attribute values and section entries are a few levels deep; deeper text is left to the full
// reading, which refuses what is too deep before it parses.
constexpr int kMaxQuickDepth = 16;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The run of decimal digits at p, up to eight of them: `count` is how many there are, the
// result their value. The text is followed by the parser's padding of zeros, which ends a run.
std::uint64_t leadingDigits(const char* p, int& count)
{
    std::uint64_t value = 0;
    int n = 0;
    while (n < 8 && isDigit(p[n])) {
        value = value * 10 + static_cast<unsigned>(p[n] - '0');
        ++n;
    }
    count = n;
    return value;
}

std::uint64_t power10(int n)
{
    std::uint64_t value = 1;
    while (n-- > 0) value *= 10;
    return value;
}

class Cursor {
public:
    explicit Cursor(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    double readPart() const { return end_ == begin_ ? 1.0 : static_cast<double>(p_ - begin_) / (end_ - begin_); }

    char peek()
    {
        skipSpace();
        return p_ < end_ ? *p_ : '\0';
    }
    void expect(char c)
    {
        if (peek() != c) giveUp();
        ++p_;
    }
    bool take(char c)
    {
        if (peek() != c) return false;
        ++p_;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        return p_ == end_;
    }

    std::string_view string()
    {
        expect('"');
        const char* start = p_;
        for (;; ++p_) {
            if (p_ == end_) giveUp();
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') break;
            if (c == '\\' || c < 0x20) giveUp();
        }
        const std::string_view text(start, static_cast<size_t>(p_ - start));
        ++p_;
        return text;
    }

    bool boolean()
    {
        skipSpace();
        if (literal("true")) return true;
        if (literal("false")) return false;
        giveUp();
    }

    double number()
    {
        skipSpace();
        double value = 0.0;
        p_ = scanNumber(p_, end_, value);
        return value;
    }

    // A whole number that fits an int, as the full reading's integer lists take it.
    int integer()
    {
        skipSpace();
        int value = 0;
        p_ = scanInteger(p_, end_, value);
        return value;
    }

    template <typename Each>
    void eachInArray(Each each)
    {
        expect('[');
        if (take(']')) return;
        do each();
        while (take(','));
        expect(']');
    }

    template <typename Each>
    void eachMember(Each each)
    {
        expect('{');
        if (take('}')) return;
        do {
            const std::string_view key = string();
            expect(':');
            each(key);
        } while (take(','));
        expect('}');
    }

    // The list's numbers appended to `list`, with a local cursor: this is where the time goes.
    void integers(std::vector<int>& list)
    {
        expect('[');
        if (take(']')) return;
        reserveLarge(list, list.size() + countFlat());
        const char* p = p_;
        for (;;) {
            p = skipSpace(p, end_);
            int value = 0;
            p = scanInteger(p, end_, value);
            list.push_back(value);
            p = skipSpace(p, end_);
            if (p < end_ && *p == ',') {
                ++p;
                continue;
            }
            if (p < end_ && *p == ']') break;
            giveUp();
        }
        p_ = p + 1;
    }

    // [[a, b, c], ...]: each entry exactly N numbers that T holds, handed to `add`; `reserve` is
    // told how many entries there are.
    template <size_t N, typename T, typename Reserve, typename Add>
    void tuples(Reserve reserve, Add add)
    {
        expect('[');
        if (take(']')) return;
        reserve(countTuples());
        const char* p = p_;
        for (;;) {
            p = skipSpace(p, end_);
            if (!(p < end_ && *p == '[')) giveUp();
            ++p;
            std::array<T, N> tuple;
            for (size_t k = 0; k < N; ++k) {
                p = skipSpace(p, end_);
                if (k > 0) {
                    if (!(p < end_ && *p == ',')) giveUp();
                    p = skipSpace(p + 1, end_);
                }
                double number = 0.0;
                p = scanNumber(p, end_, number);
                tuple[k] = narrowed<T>(number);
            }
            p = skipSpace(p, end_);
            if (!(p < end_ && *p == ']')) giveUp();
            add(tuple);
            p = skipSpace(p + 1, end_);
            if (p < end_ && *p == ',') {
                ++p;
                continue;
            }
            if (p < end_ && *p == ']') break;
            giveUp();
        }
        p_ = p + 1;
    }

    // An animation curve's keys, [[time, value], [time, value, "tangent"], ...], in ascending
    // time, straight into the curve's list: a long curve is millions of keys, and a value of its
    // own for each key and each of its numbers would cost many times what the key holds.
    void curveKeys(std::vector<CurveKey>& keys)
    {
        expect('[');
        if (take(']')) return;
        keys.reserve(countTuples());
        do {
            expect('[');
            CurveKey key;
            key.time = number();
            expect(',');
            key.value = number();
            if (take(',')) key.tangent = tangentNamed(string());
            expect(']');
            if (!keys.empty() && !(key.time > keys.back().time)) giveUp();
            keys.push_back(key);
        } while (take(','));
        expect(']');
    }

    void value(QuickValue& out, int depth)
    {
        if (depth > kMaxQuickDepth) giveUp();
        switch (peek()) {
        case '{':
            out.kind = QuickValue::Kind::Object;
            eachMember([&](std::string_view key) {
                out.members.emplace_back(std::string(key), QuickValue());
                value(out.members.back().second, depth + 1);
            });
            std::stable_sort(out.members.begin(), out.members.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t i = 1; i < out.members.size(); ++i)
                if (out.members[i].first == out.members[i - 1].first) giveUp();
            return;
        case '[':
            out.kind = QuickValue::Kind::Array;
            eachInArray([&] {
                const char next = peek();
                if (out.items.empty() && (next == '-' || isDigit(next))) {
                    out.numbers.push_back(number());
                    return;
                }
                if (out.items.empty() && !out.numbers.empty()) {
                    // Not all numbers after all: every entry becomes a value.
                    out.values();
                    out.numbers.clear();
                }
                out.items.emplace_back();
                value(out.items.back(), depth + 1);
            });
            return;
        case '"':
            out.kind = QuickValue::Kind::String;
            out.text = std::string(string());
            return;
        case 't':
        case 'f':
            out.kind = QuickValue::Kind::Bool;
            out.flag = boolean();
            return;
        default:
            out.kind = QuickValue::Kind::Number;
            out.value = number();
            return;
        }
    }

private:
    void skipSpace() { p_ = skipSpace(p_, end_); }

    // The entries of the list whose text starts here, counted ahead so that its vector is
    // allocated once: large lists would otherwise be copied as they grow, and fresh memory is
    // dear. Only a size to reserve; the reading itself checks the text.
    size_t countFlat() const
    {
        const char* close = static_cast<const char*>(std::memchr(p_, ']', static_cast<size_t>(end_ - p_)));
        return close ? countOf(p_, close, ',') + 1 : 0;
    }

    // How often c occurs in [p, end), eight bytes at a time.
    static size_t countOf(const char* p, const char* end, char c)
    {
        const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(c);
        size_t count = 0;
        for (; end - p >= 8; p += 8) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, p, sizeof bytes);
            // A byte of c becomes 0; the top bit of every byte that was 0, exactly.
            const std::uint64_t x = bytes ^ pattern;
            const std::uint64_t zero = ~(((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7F7F7F7F7F7F7F7FULL) | x | 0x7F7F7F7F7F7F7F7FULL);
            count += static_cast<size_t>(((zero >> 7) * 0x0101010101010101ULL) >> 56);
        }
        for (; p < end; ++p) count += *p == c;
        return count;
    }

    // The same for a list of lists of numbers, which ends at the first "]]".
    size_t countTuples() const
    {
        for (const char* q = p_; q < end_; ++q) {
            q = static_cast<const char*>(std::memchr(q, ']', static_cast<size_t>(end_ - q)));
            if (!q) return 0;
            const char* next = skipSpace(q + 1, end_);
            if (next < end_ && *next == ']') return countOf(p_, q, '[');
        }
        return 0;
    }

    static const char* skipSpace(const char* p, const char* end)
    {
        // Compact text has none: one test for the usual case (the padding's zero ends the text).
        if (static_cast<unsigned char>(*p) > ' ') return p;
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        return p;
    }

    // The number at p (JSON grammar), as the parser's element gives it as a double; returns the
    // end of its text. Numbers of up to 19 significant digits with a small power of ten are
    // exact in a double before one multiplication or division, which rounds correctly; other
    // ones go through std::from_chars, which rounds correctly as well.
    static const char* scanNumber(const char* p, const char* end, double& out)
    {
        const char* start = p;
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        // The common short forms first: at most seven digits before and after the point.
        int wholeDigits = 0;
        std::uint64_t mantissa = leadingDigits(p, wholeDigits);
        if (wholeDigits > 0 && wholeDigits < 8 && !(*p == '0' && wholeDigits > 1)) {
            const char* q = p + wholeDigits;
            bool integral = true;
            int exponent = 0;
            bool simple = true;
            if (q < end && *q == '.') {
                integral = false;
                int fractionDigits = 0;
                const std::uint64_t fraction = leadingDigits(q + 1, fractionDigits);
                if (fractionDigits == 0) giveUp();
                if (fractionDigits == 8) simple = false;
                mantissa = mantissa * power10(fractionDigits) + fraction;
                exponent = -fractionDigits;
                q += 1 + fractionDigits;
            }
            if (q < end && (*q == 'e' || *q == 'E')) simple = false;
            if (simple) {
                static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
                if (integral) {
                    // A signed integer, as the parser types it; -0 is 0.
                    out = static_cast<double>(negative ? -static_cast<std::int64_t>(mantissa)
                                                       : static_cast<std::int64_t>(mantissa));
                } else {
                    // Below 10^15 and divided by at most 10^8: both exact, the one division
                    // rounds correctly.
                    const double value = static_cast<double>(mantissa) / kPowers[-exponent];
                    out = negative ? -value : value;
                }
                return q;
            }
        }
        return scanLongNumber(start, end, out);
    }

    // Kept out of line, so that the short forms above stay small where they are inlined.
    __attribute__((noinline)) static const char* scanLongNumber(const char* p, const char* end, double& out)
    {
        const char* start = p;
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        std::uint64_t mantissa = 0;
        int significant = 0;  // digits in the mantissa, leading zeros left out
        int exponent = 0;     // of ten
        bool overflow = false;
        if (p < end && *p == '0') {
            ++p;
        } else if (p < end && isDigit(*p)) {
            for (; p < end && isDigit(*p); ++p) {
                const unsigned digit = static_cast<unsigned>(*p - '0');
                if (mantissa > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
                mantissa = mantissa * 10 + digit;
                ++significant;
            }
        } else {
            giveUp();
        }
        bool integral = true;
        if (p < end && *p == '.') {
            integral = false;
            ++p;
            if (!(p < end && isDigit(*p))) giveUp();
            for (; p < end && isDigit(*p); ++p) {
                const unsigned digit = static_cast<unsigned>(*p - '0');
                if (mantissa == 0 && digit == 0) {
                    --exponent;
                    continue;
                }
                if (significant < 19) mantissa = mantissa * 10 + digit;
                ++significant;
                --exponent;
            }
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            bool down = false;
            if (p < end && (*p == '+' || *p == '-')) down = *p++ == '-';
            if (!(p < end && isDigit(*p))) giveUp();
            int power = 0;
            for (; p < end && isDigit(*p); ++p) power = std::min(power * 10 + (*p - '0'), 100000);
            exponent += down ? -power : power;
        }
        if (integral) {
            // As the parser types it: a signed integer when it fits, else an unsigned one.
            if (overflow) giveUp();
            constexpr std::uint64_t kSignedLimit = std::uint64_t(1) << 63;
            if (negative) {
                if (mantissa > kSignedLimit) giveUp();
                out = mantissa == kSignedLimit ? static_cast<double>(std::numeric_limits<std::int64_t>::min())
                                               : static_cast<double>(-static_cast<std::int64_t>(mantissa));
            } else {
                out = mantissa < kSignedLimit ? static_cast<double>(static_cast<std::int64_t>(mantissa))
                                              : static_cast<double>(mantissa);
            }
            return p;
        }
        static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (significant <= 19 && mantissa <= (std::uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
            const double whole = static_cast<double>(mantissa);
            const double value = exponent < 0 ? whole / kPowers[-exponent] : whole * kPowers[exponent];
            out = negative ? -value : value;
            return p;
        }
        const std::from_chars_result read = std::from_chars(start, p, out);
        if (read.ec != std::errc() || read.ptr != p || !std::isfinite(out)) giveUp();
        return p;
    }

    static const char* scanInteger(const char* p, const char* end, int& out)
    {
        const char* start = p;
        const bool negative = p < end && *p == '-';
        if (negative) ++p;
        int count = 0;
        const std::uint64_t digits = leadingDigits(p, count);
        const char* q = p + count;
        const bool plain = count > 0 && count < 8 && !(*p == '0' && count > 1) &&
                           !(q < end && (*q == '.' || *q == 'e' || *q == 'E'));
        if (plain) {
            out = negative ? -static_cast<int>(digits) : static_cast<int>(digits);
            return q;
        }
        double number = 0.0;
        p = scanNumber(start, end, number);
        if (number != std::floor(number) || number < INT_MIN || number > INT_MAX) giveUp();
        out = static_cast<int>(number);
        return p;
    }

    static TangentType tangentNamed(std::string_view name)
    {
        if (name == "linear") return TangentType::Linear;
        if (name == "step") return TangentType::Step;
        if (name == "flat") return TangentType::Flat;
        giveUp();
    }

    bool literal(const char* word)
    {
        const size_t length = std::strlen(word);
        if (static_cast<size_t>(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return false;
        p_ += length;
        return true;
    }

    // A value the stored type cannot hold is a fault of the file.
    template <typename T>
    static T narrowed(double number)
    {
        if (std::fabs(number) > static_cast<double>(std::numeric_limits<T>::max())) giveUp();
        return static_cast<T>(number);
    }

    const char* begin_;
    const char* p_;
    const char* end_;
};

// The keys of one object, each allowed once.
class KeySet {
public:
    void add(int bit)
    {
        if (seen_ & (1u << bit)) giveUp();
        seen_ |= 1u << bit;
    }
    bool has(int bit) const { return (seen_ & (1u << bit)) != 0; }

private:
    unsigned seen_ = 0;
};

MeshGeometry readGeometry(Cursor& in)
{
    enum { Points, FaceCounts, FaceConnects, Normals, NormalIds, Uvs, UvIds };
    MeshGeometry geometry;
    KeySet keys;
    in.eachMember([&](std::string_view key) {
        if (key == "points") {
            keys.add(Points);
            in.tuples<3, double>([&](size_t n) { reserveLarge(geometry.points, n); },
                                 [&](const Double3& point) { geometry.points.push_back(point); });
        } else if (key == "faceCounts") {
            keys.add(FaceCounts);
            in.integers(geometry.faceCounts);
        } else if (key == "faceConnects") {
            keys.add(FaceConnects);
            in.integers(geometry.faceConnects);
        } else if (key == "normals") {
            keys.add(Normals);
            in.tuples<3, float>([&](size_t n) { reserveLarge(geometry.normals, n); },
                                [&](const Float3& normal) { geometry.normals.push_back(normal); });
        } else if (key == "normalIds") {
            keys.add(NormalIds);
            in.integers(geometry.normalIds);
        } else if (key == "uvs") {
            keys.add(Uvs);
            in.tuples<2, float>(
                [&](size_t n) {
                    reserveLarge(geometry.us, n);
                    reserveLarge(geometry.vs, n);
                },
                [&](const std::array<float, 2>& uv) {
                    geometry.us.push_back(uv[0]);
                    geometry.vs.push_back(uv[1]);
                });
        } else if (key == "uvIds") {
            keys.add(UvIds);
            in.integers(geometry.uvIds);
        } else {
            giveUp();
        }
    });
    if (!keys.has(Points) || !keys.has(FaceCounts) || !keys.has(FaceConnects)) giveUp();
    if (keys.has(Normals) != keys.has(NormalIds) || keys.has(Uvs) != keys.has(UvIds)) giveUp();
    // The full reading's own checks that validateGeometry (run by createMesh) does not make.
    long long corners = 0;
    for (const int count : geometry.faceCounts) {
        if (count < 3) giveUp();
        corners += count;
    }
    if (corners > std::numeric_limits<int>::max()) giveUp();
    const size_t cornerCount = static_cast<size_t>(corners);
    if (keys.has(NormalIds) && geometry.normalIds.size() != cornerCount) giveUp();
    if (keys.has(UvIds) && geometry.uvIds.size() != cornerCount) giveUp();
    return geometry;
}

void readNode(Cursor& in, const LoadContext& context)
{
    enum { Name, Type, Parent, Geometry, AddAttributes, Attributes };
    KeySet keys;
    std::string name, type, parentName;
    MeshGeometry geometry;
    QuickValue added, attributes;
    in.eachMember([&](std::string_view key) {
        if (key == "name") {
            keys.add(Name);
            name = std::string(in.string());
        } else if (key == "type") {
            keys.add(Type);
            type = std::string(in.string());
        } else if (key == "parent") {
            keys.add(Parent);
            parentName = std::string(in.string());
        } else if (key == "geometry") {
            keys.add(Geometry);
            geometry = readGeometry(in);
        } else if (key == "addAttributes") {
            keys.add(AddAttributes);
            in.value(added, 0);
        } else if (key == "attributes") {
            keys.add(Attributes);
            in.value(attributes, 0);
        } else {
            giveUp();
        }
    });
    if (!keys.has(Name) || !keys.has(Type) || !isKnownType(type)) giveUp();
    NodePtr parent;
    if (keys.has(Parent)) {
        parent = currentScene().findNode(parentName);
        if (!parent) giveUp();
    }
    if ((type == "mesh") != keys.has(Geometry)) giveUp();
    const NodePtr node = type == "mesh" ? createMesh(name, parent, std::move(geometry)) : createNode(type, name, parent);
    // Places are only for the wording of faults, which the quick reading leaves to the full one.
    if (keys.has(AddAttributes)) addAttributes(node, added, std::string());
    if (keys.has(Attributes)) readAttributes(node, attributes, std::string(), context);
}

// One entry of the animation curves, its keys read by the cursor itself; the curve is made and
// its attributes set as the full reading does.
void readAnimCurve(Cursor& in, const LoadContext& context)
{
    enum { Name, Drives, Keys, Attributes };
    KeySet keys;
    std::string name, driven;
    std::vector<CurveKey> curveKeys;
    QuickValue attributes;
    in.eachMember([&](std::string_view key) {
        if (key == "name") {
            keys.add(Name);
            name = std::string(in.string());
        } else if (key == "drives") {
            keys.add(Drives);
            driven = std::string(in.string());
        } else if (key == "keys") {
            keys.add(Keys);
            in.curveKeys(curveKeys);
        } else if (key == "attributes") {
            keys.add(Attributes);
            in.value(attributes, 0);
        } else {
            giveUp();
        }
    });
    if (!keys.has(Name) || !keys.has(Drives) || !keys.has(Keys)) giveUp();
    const NodePtr curve = createAnimCurve(name, driven, std::move(curveKeys));
    if (keys.has(Attributes)) readAttributes(curve, attributes, std::string(), context);
}

// Each entry of a section list as a QuickValue, handed to `read` with its index.
template <typename Read>
void readEntries(Cursor& in, Read read)
{
    size_t index = 0;
    in.eachInArray([&] {
        QuickValue entry;
        in.value(entry, 0);
        read(entry, index++);
    });
}

}  // namespace

bool readSceneQuickly(std::string_view text, const LoadContext& context)
{
    // The parser refuses documents larger than it can index; its message stays.
    if (text.size() > simdjson::SIMDJSON_MAXSIZE_BYTES) return false;
    if (!simdjson::validate_utf8(text.data(), text.size())) return false;
    // The sections in the order the full reading applies them; the unit and time come before.
    enum { Format, Version, Unit, CurrentTime, Nodes, Connections, ShadingAssignments, SkinClusters, BlendShapes,
           AnimCurves, Selection };
    try {
        Cursor in(text);
        Scene& scene = currentScene();
        KeySet keys;
        int lastSection = -1;
        auto section = [&](int which) {
            keys.add(which);
            if (which < lastSection) giveUp();
            lastSection = which;
        };
        in.eachMember([&](std::string_view key) {
            if (key == "format") {
                keys.add(Format);
                if (in.string() != "tarnwick-scene") giveUp();
            } else if (key == "version") {
                keys.add(Version);
                if (in.number() != 1.0) giveUp();
            } else if (key == "unit") {
                keys.add(Unit);
                if (lastSection >= 0) giveUp();
                scene.linearUnit = unitNamed(std::string(in.string()), std::string());
            } else if (key == "currentTime") {
                keys.add(CurrentTime);
                if (lastSection >= 0) giveUp();
                scene.currentTime = in.number();
            } else if (key == "nodes") {
                section(Nodes);
                in.eachInArray([&] {
                    if (context.nodeProgress && !context.nodeProgress(in.readPart())) throw LoadStopped();
                    readNode(in, context);
                });
            } else if (key == "connections") {
                section(Connections);
                readEntries(in, [&](const QuickValue& e, size_t i) { readConnection(e, i, std::string()); });
            } else if (key == "shadingAssignments") {
                section(ShadingAssignments);
                readEntries(in, [&](const QuickValue& e, size_t i) { readShadingAssignment(e, i, std::string()); });
            } else if (key == "skinClusters") {
                section(SkinClusters);
                readEntries(in, [&](const QuickValue& e, size_t i) { readSkinCluster(e, i, std::string(), context); });
            } else if (key == "blendShapes") {
                section(BlendShapes);
                readEntries(in, [&](const QuickValue& e, size_t i) { readBlendShape(e, i, std::string(), context); });
            } else if (key == "animCurves") {
                section(AnimCurves);
                in.eachInArray([&] { readAnimCurve(in, context); });
            } else if (key == "selection") {
                section(Selection);
                QuickValue list;
                in.value(list, 0);
                readSelection(list, std::string());
            } else {
                giveUp();
            }
        });
        if (!in.atEnd() || !keys.has(Format)) giveUp();
    } catch (const GiveUp&) {
        return false;
    } catch (const SceneFileFault&) {
        return false;
    } catch (const std::exception&) {
        // Scene errors and anything else: the full reading words them.
        return false;
    }
    return true;
}

}  // namespace host
