#pragma once
// A MEL value: int, float, string, vector or an array of one of them.
#include <array>
#include <string>
#include <vector>

namespace reze {

struct MelValue {
    enum Type { kNone, kInt, kFloat, kString, kVector, kIntArray, kFloatArray, kStringArray, kVectorArray };

    Type type = kNone;
    long long i = 0;
    double f = 0.0;
    std::string s;
    std::array<double, 3> v{{0, 0, 0}};
    std::vector<long long> ia;
    std::vector<double> fa;
    std::vector<std::string> sa;
    std::vector<std::array<double, 3>> va;

    static MelValue ofInt(long long x) { MelValue m; m.type = kInt; m.i = x; return m; }
    static MelValue ofFloat(double x) { MelValue m; m.type = kFloat; m.f = x; return m; }
    static MelValue ofString(const std::string& x) { MelValue m; m.type = kString; m.s = x; return m; }
    static MelValue ofVector(double a, double b, double c) { MelValue m; m.type = kVector; m.v = {{a, b, c}}; return m; }
    static MelValue ofStrings(const std::vector<std::string>& x) { MelValue m; m.type = kStringArray; m.sa = x; return m; }

    bool isArray() const { return type >= kIntArray; }
    size_t size() const;
    // What MEL's size() answers: a string's length in bytes, an array's element count.
    long long sizeAnswer() const { return type == kString ? (long long)s.size() : (long long)size(); }
    std::string asString() const;
    double asFloat() const;
    long long asInt() const;
    // A float as a MEL int (truncated, saturating; NaN gives 0).
    static long long intOf(double d);
    bool truth() const;
    std::vector<std::string> asStrings() const;
    // Converts to a declared type (MEL's assignment rules).
    MelValue convert(Type t) const;
    // Text for print: arrays one element per line.
    std::string printText() const;
};

const char* melTypeName(MelValue::Type t);

}  // namespace reze
