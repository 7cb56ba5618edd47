/*
 * Wraps an array of ints as a data value, with whole-array access through array, set and copyTo.
 */
#pragma once
#include <reze/MFnData.h>
#include <reze/MIntArray.h>

class MFnIntArrayData : public MFnData {
public:
    MFnIntArrayData() = default;
    MFnIntArrayData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kIntArrayData; }
    MObject create(const MIntArray& a, MStatus* st = nullptr);
    /* Starts from an empty MIntArray by way of the overload above. */
    MObject create(MStatus* st = nullptr) { return create(MIntArray(), st); }
    MIntArray array(MStatus* st = nullptr) const;
    unsigned int length(MStatus* st = nullptr) const;
    /* Gives a modifiable int, and has no status to signal a bad index. */
    int& operator[](unsigned int i);
    MStatus set(const MIntArray& a);
    MStatus copyTo(MIntArray& a) const;
};
