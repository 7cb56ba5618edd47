/*
 * Implements the string class over one std::string, working in bytes: number formatting,
 * searching, slicing, substitution, expansion and parsing. Appending or setting a double goes
 * through formatNumber, which aims for the shortest text that reads back to the same value. The +
 * operators copy the left side and use +=, so both spell a number alike. Searches return -1 for no
 * match, and the parsers stop at the first character that doesn't belong to a number.
 */
#include <reze/MString.h>
#include <reze/MStringArray.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {
// How many significant digits the shortest text that reads back to v holds (1 to most): no fewer
// digits can read back, so a search for the shortest %g text may start there.
template <typename T>
int shortestDigits(T v, int most) {
    // Infinity and NaN have no digits to count, and 1 simply starts the caller's search at its
    // lowest precision.
    if (!std::isfinite(v)) return 1;
    char digits[64];
    const auto r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::scientific);
    if (r.ec != std::errc()) return 1;
    int n = 0;
    // Stops at the exponent so that its digits aren't counted: 0.25 is written as 2.5e-01 and
    // gives 2.
    for (const char* c = digits; c != r.ptr && *c != 'e'; ++c)
        if (*c >= '0' && *c <= '9') ++n;
    return n < 1 ? 1 : (n > most ? most : n);
}
}  // namespace

std::string MString::formatNumber(double v) {
    char buf[64];
    // Whole numbers are written out in full, because %g at the shortest precision would turn
    // 1000000 into 1e+06. Below 1e15 they are exact in a double and fit the buffer easily.
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        // Negative zero prints with a sign, which is dropped here.
        if (std::strcmp(buf, "-0") == 0) return "0";
        return buf;
    }
    // The shortest text that reads back to the same double, in %g's form. The digit count comes
    // from the shortest round-trip conversion, so that a number takes one formatting instead of up
    // to seventeen; the loop still confirms it and goes on where %g's rounding does not read back.
    for (int p = shortestDigits(v, 17); p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        // For 1234.5 the search starts at 5 digits and stops at once. NaN never equals itself, so
        // the loop runs to its end and still leaves "nan" in the buffer.
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

MString& MString::operator+=(double v) { s_ += formatNumber(v); return *this; }

// Floats get their own search, read back with strtof. Formatted as a double, 0.1f would come out
// as 0.10000000149011612 and not as 0.1. Nine digits are enough to tell any two floats apart.
MString& MString::operator+=(float v) {
    char buf[64];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15f) return *this += (double)v;
    for (int p = shortestDigits(v, 9); p <= 9; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, (double)v);
        if (std::strtof(buf, nullptr) == v) break;
    }
    s_ += buf;
    return *this;
}

MString& MString::operator+=(int v) { s_ += std::to_string(v); return *this; }
MString& MString::operator+=(unsigned int v) { s_ += std::to_string(v); return *this; }

MString& MString::set(double v) { s_ = formatNumber(v); return *this; }

// Fixed notation with the given number of decimals: 2.567 with precision 2 gives "2.57". A
// negative precision counts as 0, since printf would take it as no precision and print six
// decimals.
MString& MString::set(double v, int precision) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", precision < 0 ? 0 : precision, v);
    s_ = buf;
    return *this;
}

int MString::index(char c) const {
    auto p = s_.find(c);
    return p == std::string::npos ? -1 : (int)p;
}

int MString::rindex(char c) const {
    auto p = s_.rfind(c);
    return p == std::string::npos ? -1 : (int)p;
}

int MString::indexW(const MString& s) const {
    auto p = s_.find(s.s_);
    return p == std::string::npos ? -1 : (int)p;
}

// Both ends are inclusive and are clamped to the string: 1 to 3 of "abcdef" is "bcd". On an empty
// string last becomes -1, which falls below first and gives an empty result.
MString MString::substring(int first, int last) const {
    if (first < 0) first = 0;
    if (last >= (int)s_.size()) last = (int)s_.size() - 1;
    if (last < first) return MString();
    return MString(s_.substr(first, last - first + 1));
}

MString MString::toLowerCase() const {
    std::string r = s_;
    // The cast is needed because tolower is undefined for negative values, which a plain char
    // above 127 can be.
    for (auto& c : r) c = (char)std::tolower((unsigned char)c);
    return r;
}

MString MString::toUpperCase() const {
    std::string r = s_;
    for (auto& c : r) c = (char)std::toupper((unsigned char)c);
    return r;
}

MString& MString::substitute(const MString& from, const MString& to) {
    // An empty search text matches at every position without moving forward, so the loop below
    // would never end.
    if (from.s_.empty()) return *this;
    std::string out;
    size_t pos = 0, hit;
    while ((hit = s_.find(from.s_, pos)) != std::string::npos) {
        out += s_.substr(pos, hit - pos) + to.s_;
        // Continues after the match in the source text, so inserted text is never searched again:
        // replacing "a" by "aa" in "aba" gives "aabaa" and ends.
        pos = hit + from.s_.size();
    }
    s_ = out + s_.substr(pos);
    return *this;
}

// A tilde is expanded only as the first character. A variable name runs over letters, digits and
// underscores, and an unset variable is replaced by nothing.
MString MString::expandEnvironmentVariablesAndTilde() const {
    std::string out;
    for (size_t i = 0; i < s_.size(); ++i) {
        if (s_[i] == '~' && i == 0) {
            const char* h = std::getenv("HOME");
            out += h ? h : "";
        } else if (s_[i] == '$') {
            size_t j = i + 1;
            while (j < s_.size() && (std::isalnum((unsigned char)s_[j]) || s_[j] == '_')) ++j;
            const char* v = std::getenv(s_.substr(i + 1, j - i - 1).c_str());
            out += v ? v : "";
            // The loop's own increment then lands on the character after the name: for "$HOME/x" j
            // is 5, i becomes 4, and the next turn copies the slash.
            i = j - 1;
        } else {
            out += s_[i];
        }
    }
    return out;
}

// The whole text has to be consumed, so "12a" is rejected, though strtol does skip leading blanks.
bool MString::isInt() const {
    if (s_.empty()) return false;
    char* end = nullptr;
    std::strtol(s_.c_str(), &end, 10);
    return end && *end == '\0';
}

bool MString::isUnsigned() const { return isInt() && s_[0] != '-'; }

bool MString::isDouble() const {
    if (s_.empty()) return false;
    char* end = nullptr;
    std::strtod(s_.c_str(), &end);
    return end && *end == '\0';
}

// Unlike isInt, these accept a leading number and ignore the rest, so "12abc" gives 12; text that
// doesn't start with a number gives 0.
int MString::asInt() const { return (int)std::strtol(s_.c_str(), nullptr, 10); }
double MString::asDouble() const { return std::strtod(s_.c_str(), nullptr); }

// Empty pieces are dropped, so repeated, leading or trailing separators add nothing: "a||b|" split
// at '|' gives "a" and "b" and returns 2.
int MString::split(char separator, MStringArray& out) const {
    out.clear();
    std::string cur;
    for (char c : s_) {
        if (c == separator) {
            if (!cur.empty()) out.append(MString(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so it must be added here.
    if (!cur.empty()) out.append(MString(cur));
    return (int)out.length();
}

MString operator+(const MString& a, const MString& b) { MString r(a); r += b; return r; }
MString operator+(const MString& a, const char* b) { MString r(a); r += b; return r; }
MString operator+(const char* a, const MString& b) { MString r(a); r += b; return r; }
MString operator+(const MString& a, double v) { MString r(a); r += v; return r; }
MString operator+(const MString& a, int v) { MString r(a); r += v; return r; }
MString operator+(const MString& a, unsigned int v) { MString r(a); r += v; return r; }
MString operator+(const MString& a, long v) { MString r(a); r += v; return r; }
MString operator+(const MString& a, unsigned long v) { MString r(a); r += v; return r; }
MString operator+(const MString& a, float v) { MString r(a); r += v; return r; }
std::ostream& operator<<(std::ostream& os, const MString& s) { return os << s.str(); }
