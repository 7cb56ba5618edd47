/*
 * Wraps a std::string and adds number appending, searching, splitting and parsing. Lengths count
 * bytes, in numChars too, so a multi-byte UTF-8 character counts more than once. The short,
 * unsigned and float readers are narrowed forms of asInt and asDouble. A null C string acts as
 * empty text in construction, assignment, appending and comparison.
 */
#pragma once
// The host's text value: 8-bit characters, numbers append in their shortest exact form.
#include <string>
#include <iosfwd>

class MStringArray;

class MString {
public:
    MString() = default;
    // Null is mapped to empty text because std::string must not be built from a null pointer. The
    // constructor is not explicit, so a literal converts wherever an MString is expected.
    MString(const char* s) : s_(s ? s : "") {}
    // A negative length gives empty text instead of turning into a huge size_t. Otherwise exactly
    // length bytes are copied, even past a terminator, so the buffer must hold that many: ("abc",
    // 2) gives "ab".
    MString(const char* s, int length) : s_(s ? std::string(s, length < 0 ? 0 : length) : std::string()) {}
    MString(const std::string& s) : s_(s) {}

    // Points into this object's buffer, so the pointer must not be used after the text changes or
    // the object is destroyed, as happens with a temporary at the end of its statement.
    const char* asChar() const { return s_.c_str(); }
    const char* asUTF8() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    unsigned int length() const { return (unsigned int)s_.size(); }
    unsigned int numChars() const { return (unsigned int)s_.size(); }
    void clear() { s_.clear(); }

    MString& operator=(const char* s) { s_ = s ? s : ""; return *this; }
    MString& operator+=(const MString& o) { s_ += o.s_; return *this; }
    MString& operator+=(const char* s) { if (s) s_ += s; return *this; }
    MString& operator+=(char c) { s_ += c; return *this; }
    MString& operator+=(double v);
    MString& operator+=(float v);
    MString& operator+=(int v);
    MString& operator+=(unsigned int v);
    // Goes through double, which holds every integer only up to 2^53; a larger 64-bit value may be
    // rounded before it is appended.
    MString& operator+=(long v) { return *this += (double)v; }
    MString& operator+=(unsigned long v) { return *this += (double)v; }
    MString& set(double v);
    MString& set(double v, int precision);
    MString& set(const char* s) { return *this = s; }

    bool operator==(const MString& o) const { return s_ == o.s_; }
    bool operator==(const char* o) const { return s_ == (o ? o : ""); }
    bool operator!=(const MString& o) const { return s_ != o.s_; }
    bool operator!=(const char* o) const { return !(*this == o); }
    bool operator<(const MString& o) const { return s_ < o.s_; }

    int index(char c) const;
    int rindex(char c) const;
    int indexW(const MString& s) const;
    int indexW(char c) const { return index(c); }
    int rindexW(char c) const { return rindex(c); }
    // Characters first..last inclusive; an empty text when the range is empty.
    MString substring(int first, int last) const;
    MString substringW(int first, int last) const { return substring(first, last); }
    MString toLowerCase() const;
    MString toUpperCase() const;
    MString& substitute(const MString& from, const MString& to);
    MString expandEnvironmentVariablesAndTilde() const;

    bool isShort() const { return isInt(); }
    bool isInt() const;
    bool isUnsigned() const;
    bool isFloat() const { return isDouble(); }
    bool isDouble() const;
    // Narrows the parsed int: with a 16-bit short, 70000 becomes 4464 (70000 - 65536). isShort
    // forwards to isInt and adds no range check of its own.
    short asShort() const { return (short)asInt(); }
    int asInt() const;
    // Reads a signed int first and converts it modulo 2^32 for a 32-bit int, so -1 becomes
    // 4294967295.
    unsigned int asUnsigned() const { return (unsigned int)asInt(); }
    float asFloat() const { return (float)asDouble(); }
    double asDouble() const;

    // Splits at every occurrence of the separator; empty pieces are dropped.
    int split(char separator, MStringArray& out) const;

    // Formats a double the way every text append does: integral values without a fraction.
    static std::string formatNumber(double v);

private:
    std::string s_;
};

// Free functions, so that a C string can stand on the left; at least one operand has to be an
// MString, because C++ does not allow overloading + for built-in types alone.
MString operator+(const MString& a, const MString& b);
MString operator+(const MString& a, const char* b);
MString operator+(const char* a, const MString& b);
MString operator+(const MString& a, double v);
MString operator+(const MString& a, int v);
MString operator+(const MString& a, unsigned int v);
MString operator+(const MString& a, long v);
MString operator+(const MString& a, unsigned long v);
MString operator+(const MString& a, float v);
std::ostream& operator<<(std::ostream& os, const MString& s);
