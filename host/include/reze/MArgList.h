#pragma once
// The words a command was called with, flags included, in order.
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

    unsigned int length(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return (unsigned int)args_.size(); }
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

    MArgList& addArg(const MString& s) { args_.push_back(s.str()); return *this; }
    MArgList& addArg(int v) { args_.push_back(std::to_string(v)); return *this; }
    MArgList& addArg(double v) { args_.push_back(MString::formatNumber(v)); return *this; }
    MArgList& addArg(bool v) { args_.push_back(v ? "1" : "0"); return *this; }

    const std::vector<std::string>& words() const { return args_; }

private:
    std::vector<std::string> args_;
};
