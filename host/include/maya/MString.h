#pragma once
#include <maya/MStatus.h>

#include <ostream>
#include <string>

class MStringArray;

// The host's string: a narrow byte string.
class MString {
public:
    MString() = default;
    MString(const char* text) : text_(text ? text : "") {}
    MString(const char* text, int length) : text_(text ? std::string(text, length > 0 ? length : 0) : std::string()) {}
    MString(const std::string& text) : text_(text) {}

    const char* asChar() const { return text_.c_str(); }
    const char* asUTF8() const { return text_.c_str(); }
    unsigned int length() const { return static_cast<unsigned int>(text_.size()); }
    unsigned int numChars() const { return length(); }
    bool isEmpty() const { return text_.empty(); }
    void clear() { text_.clear(); }

    MString& operator=(const char* text) { text_ = text ? text : ""; return *this; }
    MString& operator+=(const MString& other) { text_ += other.text_; return *this; }
    MString& operator+=(const char* text) { if (text) text_ += text; return *this; }
    MString& operator+=(char c) { text_ += c; return *this; }
    MString& operator+=(int value) { text_ += std::to_string(value); return *this; }
    MString& operator+=(unsigned int value) { text_ += std::to_string(value); return *this; }
    MString& operator+=(double value);

    bool operator==(const MString& other) const { return text_ == other.text_; }
    bool operator==(const char* text) const { return text_ == (text ? text : ""); }
    bool operator!=(const MString& other) const { return text_ != other.text_; }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator<(const MString& other) const { return text_ < other.text_; }

    // Splits at every occurrence of `delimiter`; empty pieces are dropped, as the host does.
    MStatus split(char delimiter, MStringArray& pieces) const;

    // Index of the first/last occurrence of `c`, or -1.
    int index(char c) const;
    int rindex(char c) const;
    int indexW(const MString& text) const;
    // Characters from `start` to `end` inclusive; an empty string for a range outside the text.
    MString substring(int start, int end) const;
    MString substringW(int start, int end) const { return substring(start, end); }
    MString toLowerCase() const;
    MString toUpperCase() const;

    // Whole-text numeric conversions; a text that is not a number gives 0.
    bool isInt() const;
    bool isDouble() const;
    bool isFloat() const { return isDouble(); }
    int asInt() const;
    unsigned int asUnsigned() const;
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }

    // Replaces the markers ^1s ... ^9s of `form` by the arguments; an argument left at
    // argUnused leaves its marker as it stands. "^^" gives one "^".
    MStatus format(const MString& form,
                   const MString& arg1 = argUnused, const MString& arg2 = argUnused,
                   const MString& arg3 = argUnused, const MString& arg4 = argUnused,
                   const MString& arg5 = argUnused, const MString& arg6 = argUnused,
                   const MString& arg7 = argUnused, const MString& arg8 = argUnused,
                   const MString& arg9 = argUnused, const MString& arg10 = argUnused);

    static const MString argUnused;

    const std::string& str() const { return text_; }

private:
    std::string text_;
};

MString operator+(const MString& a, const MString& b);
MString operator+(const MString& a, const char* b);
MString operator+(const char* a, const MString& b);
MString operator+(const MString& a, int value);
MString operator+(const MString& a, double value);
inline bool operator==(const char* a, const MString& b) { return b == a; }
inline bool operator!=(const char* a, const MString& b) { return b != a; }
std::ostream& operator<<(std::ostream& out, const MString& text);
