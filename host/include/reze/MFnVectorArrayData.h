/*
 * Wraps an array of vectors as a data object. Whole arrays go in through create or set and come
 * out through array or copyTo.
 */
#pragma once
#include <reze/MFnData.h>
#include <reze/MVectorArray.h>

class MFnVectorArrayData : public MFnData {
public:
    MFnVectorArrayData() = default;
    MFnVectorArrayData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kVectorArrayData; }
    MObject create(const MVectorArray& a, MStatus* st = nullptr);
    MObject create(MStatus* st = nullptr) { return create(MVectorArray(), st); }
    MVectorArray array(MStatus* st = nullptr) const;
    unsigned int length(MStatus* st = nullptr) const;
    /* Not const, so a const set has to read through array or copyTo instead. */
    MVector& operator[](unsigned int i);
    MStatus set(const MVectorArray& a);
    MStatus copyTo(MVectorArray& a) const;
};
