/*
 * Reads a tagged value as another type. The type field says which member holds the data, and the
 * functions here branch on it. asString, asFloat and asInt take one value out of whatever is held,
 * an array generally standing for its first element and an empty one for "" or 0. convert builds a
 * new value on top of these, and asStrings and printText give the text forms. Nothing here reports
 * an error: text that does not start with a number reads as 0.
 */
#include "mel/MelValue.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <reze/MString.h>

namespace reze {

const char* melTypeName(MelValue::Type t) {
    switch (t) {
    case MelValue::kInt: return "int";
    case MelValue::kFloat: return "float";
    case MelValue::kString: return "string";
    case MelValue::kVector: return "vector";
    case MelValue::kIntArray: return "int[]";
    case MelValue::kFloatArray: return "float[]";
    case MelValue::kStringArray: return "string[]";
    case MelValue::kVectorArray: return "vector[]";
    default: return "none";
    }
}

// Counts elements, not bytes: a string or a vector is 1, however long the text. sizeAnswer handles
// the string case for scripts.
size_t MelValue::size() const {
    switch (type) {
    case kIntArray: return ia.size();
    case kFloatArray: return fa.size();
    case kStringArray: return sa.size();
    case kVectorArray: return va.size();
    case kNone: return 0;
    default: return 1;
    }
}

static std::string vecText(const std::array<double, 3>& v) {
    return MString::formatNumber(v[0]) + " " + MString::formatNumber(v[1]) + " " + MString::formatNumber(v[2]);
}

std::string MelValue::asString() const {
    switch (type) {
    case kInt: return std::to_string(i);
    case kFloat: return MString::formatNumber(f);
    case kString: return s;
    case kVector: return vecText(v);
    case kIntArray: return ia.empty() ? std::string() : std::to_string(ia[0]);
    case kFloatArray: return fa.empty() ? std::string() : MString::formatNumber(fa[0]);
    case kStringArray: return sa.empty() ? std::string() : sa[0];
    case kVectorArray: return va.empty() ? std::string() : vecText(va[0]);
    default: return std::string();
    }
}

double MelValue::asFloat() const {
    switch (type) {
    case kInt: return (double)i;
    case kFloat: return f;
    // strtod takes the longest numeric prefix, so "12abc" gives 12 and "abc" gives 0.
    case kString: return std::strtod(s.c_str(), nullptr);
    case kVector: return v[0];
    case kIntArray: return ia.empty() ? 0.0 : (double)ia[0];
    case kFloatArray: return fa.empty() ? 0.0 : fa[0];
    case kStringArray: return sa.empty() ? 0.0 : std::strtod(sa[0].c_str(), nullptr);
    default: return 0.0;
    }
}

long long MelValue::intOf(double d) {
    // Truncated toward zero; out of range saturates and NaN is 0, so no conversion is undefined.
    if (std::isnan(d)) return 0;
    // As a double this limit rounds up to 2^63, one past INT64_MAX, so the test must be >=. The
    // next double below it is 2^63 - 1024, which the cast can hold.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return (long long)d;
}

long long MelValue::asInt() const {
    // Ints and strings skip asFloat, as a double is exact only up to 2^53. The price is that
    // string text is read as a decimal integer: "1e3" gives 1 here but 1000 through asFloat.
    if (type == kInt) return i;
    if (type == kString) return std::strtoll(s.c_str(), nullptr, 10);
    return intOf(asFloat());
}

bool MelValue::truth() const {
    // Only emptiness counts for strings and arrays, so "0" and the array {0} are both true.
    if (type == kString) return !s.empty();
    if (isArray()) return size() != 0;
    if (type == kVector) return v[0] != 0 || v[1] != 0 || v[2] != 0;
    return asFloat() != 0.0;
}

std::vector<std::string> MelValue::asStrings() const {
    std::vector<std::string> out;
    switch (type) {
    case kIntArray: for (auto x : ia) out.push_back(std::to_string(x)); break;
    case kFloatArray: for (auto x : fa) out.push_back(MString::formatNumber(x)); break;
    case kStringArray: out = sa; break;
    case kVectorArray: for (auto& x : va) out.push_back(vecText(x)); break;
    case kNone: break;
    default: out.push_back(asString()); break;
    }
    return out;
}

MelValue MelValue::convert(Type t) const {
    if (t == type || t == kNone) return *this;
    MelValue r;
    r.type = t;
    switch (t) {
    case kInt: r.i = asInt(); break;
    case kFloat: r.f = asFloat(); break;
    case kString: r.s = asString(); break;
    case kVector:
        // Array elements fill the components in order and missing ones stay 0: {5, 6} becomes (5,
        // 6, 0). Other sources repeat one number, so 2 becomes (2, 2, 2).
        if (type == kFloatArray || type == kIntArray)
            for (size_t k = 0; k < 3 && k < size(); ++k) r.v[k] = type == kFloatArray ? fa[k] : (double)ia[k];
        else r.v = {{asFloat(), asFloat(), asFloat()}};
        break;
    case kIntArray:
        if (type == kFloatArray) for (auto x : fa) r.ia.push_back(intOf(x));
        else if (type == kStringArray) for (auto& x : sa) r.ia.push_back(std::strtoll(x.c_str(), nullptr, 10));
        else if (!isArray() && type != kNone) r.ia.push_back(asInt());
        break;
    case kFloatArray:
        // A vector spreads into three elements, while an int, float or string gives an array of
        // one.
        if (type == kIntArray) for (auto x : ia) r.fa.push_back((double)x);
        else if (type == kStringArray) for (auto& x : sa) r.fa.push_back(std::strtod(x.c_str(), nullptr));
        else if (type == kVector) r.fa.assign(v.begin(), v.end());
        else if (!isArray() && type != kNone) r.fa.push_back(asFloat());
        break;
    case kStringArray: r.sa = asStrings(); break;
    case kVectorArray:
        if (type == kVector) r.va.push_back(v);
        break;
    default: break;
    }
    return r;
}

std::string MelValue::printText() const {
    if (!isArray()) return asString();
    std::string out;
    // Each element ends with a newline, the last included: {1, 2} prints "1\n2\n" and an empty
    // array prints nothing. Other values get no newline.
    for (auto& x : asStrings()) out += x + "\n";
    return out;
}

}  // namespace reze
