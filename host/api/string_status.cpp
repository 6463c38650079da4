// MStatus, MString and MStringArray.

#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

// ---- MStatus ----

MString MStatus::errorString() const
{
    // Codes not listed here fall through to "Unknown status".
    switch (code_) {
    case kSuccess: return "Success";
    case kFailure: return "Failure";
    case kInsufficientMemory: return "Insufficient memory";
    case kInvalidParameter: return "Invalid parameter";
    case kLicenseFailure: return "License failure";
    case kUnknownParameter: return "Unknown parameter";
    case kNotImplemented: return "Not implemented";
    case kNotFound: return "Not found";
    case kEndOfFile: return "End of file";
    }
    return "Unknown status";
}

void MStatus::perror(const char* text) const
{
    // A null text prints as an empty prefix, so the output starts with ": ".
    std::cerr << (text ? text : "") << ": " << errorString().asChar() << "\n";
}

std::ostream& operator<<(std::ostream& out, const MStatus& status) { return out << status.errorString().asChar(); }

// ---- MString ----

const MString MString::argUnused("\x01" "argUnused");

MString& MString::operator+=(double value)
{
    char buffer[64];
    // %g keeps six significant digits. Example: 3.14159265 appends "3.14159", and 1e7 appends
    // "1e+07".
    std::snprintf(buffer, sizeof buffer, "%g", value);
    text_ += buffer;
    return *this;
}

// Empty pieces are dropped. Example: "a,,b," gives ["a", "b"], and an empty string gives an empty
// array.
MStatus MString::split(char delimiter, MStringArray& pieces) const
{
    pieces.clear();
    std::string piece;
    for (char c : text_) {
        if (c == delimiter) {
            if (!piece.empty())
                pieces.append(MString(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty())
        pieces.append(MString(piece));
    return MStatus::kSuccess;
}

int MString::index(char c) const
{
    const std::size_t p = text_.find(c);
    // -1 means not found.
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int MString::rindex(char c) const
{
    const std::size_t p = text_.rfind(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int MString::indexW(const MString& text) const
{
    const std::size_t p = text_.find(text.text_);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

// end is inclusive and both bounds are clamped. Example: "hello" with (1, 3) gives "ell", with
// (-2, 99) gives "hello", and any start > end gives an empty string.
MString MString::substring(int start, int end) const
{
    if (start < 0)
        start = 0;
    if (end >= static_cast<int>(text_.size()))
        end = static_cast<int>(text_.size()) - 1;
    if (start > end)
        return MString();
    return MString(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)));
}

MString MString::toLowerCase() const
{
    std::string s = text_;
    // The cast to unsigned char keeps negative char values out of tolower, where they are
    // undefined.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return MString(s);
}

MString MString::toUpperCase() const
{
    std::string s = text_;
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return MString(s);
}

namespace {

// The whole text (leading and trailing blanks allowed) as a number, read by a strtol-like function.
template <typename T, typename Read>
bool parseWhole(const std::string& text, T& out, Read read)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // errno is reset so a leftover ERANGE from an earlier call is not mistaken for overflow.
    errno = 0;
    const T v = read(begin, &end);
    // end == begin means no digits were read. This is how an empty or blank string fails.
    if (end == begin || errno == ERANGE)
        return false;
    // Trailing blanks are allowed, but anything else left over fails. Example: " 42 " passes and
    // "42abc" fails. Leading blanks are skipped by strtoll and strtod themselves.
    while (*end && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end)
        return false;
    out = v;
    return true;
}

bool parseLong(const std::string& text, long long& out)
{
    return parseWhole(text, out, [](const char* begin, char** end) { return std::strtoll(begin, end, 10); });
}

bool parseDouble(const std::string& text, double& out)
{
    return parseWhole(text, out, [](const char* begin, char** end) { return std::strtod(begin, end); });
}

} // namespace

bool MString::isInt() const
{
    long long v;
    // The text is read as long long so out-of-int values can be detected. Example: "3000000000"
    // parses but is not an int.
    return parseLong(text_, v) && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

bool MString::isDouble() const
{
    double v;
    return parseDouble(text_, v);
}

int MString::asInt() const
{
    long long v;
    // A failure returns 0, which cannot be told apart from the text "0" without isInt.
    if (!parseLong(text_, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(v);
}

unsigned int MString::asUnsigned() const
{
    long long v;
    // Negative text such as "-1" gives 0 instead of wrapping around.
    if (!parseLong(text_, v) || v < 0 || v > static_cast<long long>(std::numeric_limits<unsigned int>::max()))
        return 0;
    return static_cast<unsigned int>(v);
}

double MString::asDouble() const
{
    double v;
    return parseDouble(text_, v) ? v : 0.0;
}

// "^^" emits a single '^', and "^Ns" with N from 1 to 9 inserts argument N. Example: "^1s and ^2s"
// with "a" and "b" gives "a and b". An argument left as argUnused keeps its three-character marker
// in the output.
MStatus MString::format(const MString& form, const MString& arg1, const MString& arg2, const MString& arg3,
                        const MString& arg4, const MString& arg5, const MString& arg6, const MString& arg7,
                        const MString& arg8, const MString& arg9, const MString& arg10)
{
    const MString* args[10] = {&arg1, &arg2, &arg3, &arg4, &arg5, &arg6, &arg7, &arg8, &arg9, &arg10};
    const std::string& f = form.text_;
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '^' && i + 1 < f.size() && f[i + 1] == '^') {
            out += '^';
            ++i;
            continue;
        }
        if (f[i] == '^' && i + 2 < f.size() && f[i + 1] >= '1' && f[i + 1] <= '9' && f[i + 2] == 's') {
            const int n = f[i + 1] - '1';
            if (*args[n] == argUnused) {
                out.append(f, i, 3);
            } else {
                out += args[n]->text_;
            }
            i += 2;
            continue;
        }
        out += f[i];
    }
    // The result is built in a separate buffer and assigned only at the end, so form may be this
    // same string.
    text_ = out;
    return MStatus::kSuccess;
}

MString operator+(const MString& a, const MString& b)
{
    // Each operator+ copies the left side and appends through the matching +=, so the %g
    // formatting applies to doubles.
    MString r(a);
    r += b;
    return r;
}
MString operator+(const MString& a, const char* b)
{
    MString r(a);
    r += b;
    return r;
}
MString operator+(const char* a, const MString& b)
{
    MString r(a);
    r += b;
    return r;
}
MString operator+(const MString& a, int value)
{
    MString r(a);
    r += value;
    return r;
}
MString operator+(const MString& a, double value)
{
    MString r(a);
    r += value;
    return r;
}
std::ostream& operator<<(std::ostream& out, const MString& text) { return out << text.str(); }

// ---- MStringArray ----

namespace {
[[noreturn]] void stringIndexFault(unsigned int index, unsigned int size)
{
    // An out-of-range index prints the index and length, then aborts the process instead of
    // returning.
    std::fprintf(stderr, "MStringArray index %u out of range (length %u)\n", index, size);
    std::abort();
}
} // namespace

MString& MStringArray::operator[](unsigned int index)
{
    if (index >= items_.size())
        stringIndexFault(index, length());
    return items_[index];
}

const MString& MStringArray::operator[](unsigned int index) const
{
    if (index >= items_.size())
        stringIndexFault(index, length());
    return items_[index];
}

MStatus MStringArray::remove(unsigned int index)
{
    // Unlike operator[], an invalid index here returns kFailure rather than aborting.
    if (index >= items_.size())
        return MStatus::kFailure;
    items_.erase(items_.begin() + index);
    return MStatus::kSuccess;
}

MStatus MStringArray::insert(const MString& value, unsigned int index)
{
    // An index equal to the length is allowed and appends at the end.
    if (index > items_.size())
        return MStatus::kFailure;
    items_.insert(items_.begin() + index, value);
    return MStatus::kSuccess;
}

int MStringArray::indexOf(const MString& value) const
{
    // Returns the first equal item, or -1.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == value)
            return static_cast<int>(i);
    return -1;
}
