#pragma once
// The words a command was called with, flags included, in order.
#include <cstddef>
#include <string>
#include <vector>
#include <reze/MString.h>
#include <reze/MStatus.h>
#include <reze/MIntArray.h>
#include <reze/MDoubleArray.h>
#include <reze/MStringArray.h>
#include <reze/MVector.h>
#include <reze/MPoint.h>
#include <reze/MTime.h>

class MArgList {
public:
    MArgList() = default;

    unsigned int length(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return (unsigned int)starts_.size(); }
    bool asBool(unsigned int index, MStatus* st = nullptr) const;
    int asInt(unsigned int index, MStatus* st = nullptr) const;
    double asDouble(unsigned int index, MStatus* st = nullptr) const;
    MString asString(unsigned int index, MStatus* st = nullptr) const;
    MTime asTime(unsigned int index, MStatus* st = nullptr) const;
    double asDistance(unsigned int index, MStatus* st = nullptr) const { return asDouble(index, st); }
    double asAngle(unsigned int index, MStatus* st = nullptr) const { return asDouble(index, st); }
    // Three consecutive numbers starting at index, which is advanced past them.
    MVector asVector(unsigned int& index, unsigned int numElements = 3, MStatus* st = nullptr) const;
    MPoint asPoint(unsigned int& index, unsigned int numElements = 3, MStatus* st = nullptr) const;
    MStringArray asStringArray(unsigned int& index, MStatus* st = nullptr) const;
    MIntArray asIntArray(unsigned int& index, MStatus* st = nullptr) const;
    MDoubleArray asDoubleArray(unsigned int& index, MStatus* st = nullptr) const;
    // Position of a flag ("-f" or "-flag"), or length() when absent.
    unsigned int flagIndex(const char* shortFlag, const char* longFlag = nullptr) const;

    MArgList& addArg(const MString& s) { return addWord(s.str().data(), s.str().size()); }
    MArgList& addArg(int v) { return addArg(MString(std::to_string(v))); }
    MArgList& addArg(double v) { return addArg(MString::formatNumber(v)); }
    MArgList& addArg(bool v) { return addWord(v ? "1" : "0", 1); }
    // A word from its characters, as the host's readers add them (a scene's plug-in value can be
    // millions of words: they are packed one after another, never one string each).
    MArgList& addWord(const char* chars, size_t count);
    // Room for this many more words of this many characters in all.
    void reserve(size_t words, size_t chars);

    std::vector<std::string> words() const;

private:
    const char* wordAt(size_t i) const { return chars_.data() + starts_[i]; }
    size_t wordSize(size_t i) const { return (i + 1 < starts_.size() ? starts_[i + 1] : chars_.size()) - 1 - starts_[i]; }
    std::string wordString(size_t i) const { return std::string(wordAt(i), wordSize(i)); }
    bool number(size_t i, double& v) const;

    // Every word followed by a NUL, in order, and where each starts.
    std::string chars_;
    std::vector<size_t> starts_;
};
