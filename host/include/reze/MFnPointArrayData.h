/*
 * Wraps an array of points as a data object. Whole arrays go in through create or set and out
 * through copyTo, while the index operator reaches a single point.
 */
#pragma once
#include <reze/MFnData.h>
#include <reze/MPointArray.h>

class MFnPointArrayData : public MFnData {
public:
    MFnPointArrayData() = default;
    MFnPointArrayData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kPointArrayData; }
    MObject create(const MPointArray& a, MStatus* st = nullptr);
    MObject create(MStatus* st = nullptr) { return create(MPointArray(), st); }
    // The stored points; changes through the reference change the value.
    MPointArray array(MStatus* st = nullptr);
    unsigned int length(MStatus* st = nullptr) const;
    // Has no status to report a bad index, so check against length first.
    MPoint& operator[](unsigned int i);
    MStatus set(const MPointArray& a);
    MStatus copyTo(MPointArray& a) const;
};
