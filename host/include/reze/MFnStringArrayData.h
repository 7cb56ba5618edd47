/*
 * Wraps an array of strings as a data object. Whole arrays go in through create or set and come
 * out through array or copyTo.
 */
#pragma once
#include <reze/MFnData.h>
#include <reze/MStringArray.h>

class MFnStringArrayData : public MFnData {
public:
    MFnStringArrayData() = default;
    MFnStringArrayData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kStringArrayData; }
    MObject create(const MStringArray& a, MStatus* st = nullptr);
    MObject create(MStatus* st = nullptr) { return create(MStringArray(), st); }
    MStringArray array(MStatus* st = nullptr) const;
    unsigned int length(MStatus* st = nullptr) const;
    /* Returns a reference, so one string can be assigned in place; with length 3 the valid indices
       are 0 to 2. */
    MString& operator[](unsigned int i);
    MStatus set(const MStringArray& a);
    MStatus copyTo(MStringArray& a) const;
};
