/*
 * Wraps an array of doubles as a data value that can be created, read whole or by element, and
 * replaced.
 */
#pragma once
#include <reze/MFnData.h>
#include <reze/MDoubleArray.h>

class MFnDoubleArrayData : public MFnData {
public:
    MFnDoubleArrayData() = default;
    MFnDoubleArrayData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kDoubleArrayData; }
    MObject create(const MDoubleArray& a, MStatus* st = nullptr);
    /* Forwards a default-constructed array, so both forms share one creation path. */
    MObject create(MStatus* st = nullptr) { return create(MDoubleArray(), st); }
    MDoubleArray array(MStatus* st = nullptr) const;
    unsigned int length(MStatus* st = nullptr) const;
    /* Returns a plain reference with no status argument, so a bad index cannot be reported through
       an MStatus. */
    double& operator[](unsigned int i);
    MStatus set(const MDoubleArray& a);
    MStatus copyTo(MDoubleArray& a) const;
};
