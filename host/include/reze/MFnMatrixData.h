/*
 * Stores a matrix as a data value and reads it back as a plain matrix or as a transformation.
 */
#pragma once
#include <reze/MFnData.h>
#include <reze/MMatrix.h>
#include <reze/MTransformationMatrix.h>

class MFnMatrixData : public MFnData {
public:
    MFnMatrixData() = default;
    MFnMatrixData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kMatrixData; }
    MObject create(const MMatrix& m, MStatus* st = nullptr);
    /* Reduces the transformation to its MMatrix before creating, so the plain-matrix overload does
       the work and receives just the combined result. */
    MObject create(const MTransformationMatrix& m, MStatus* st = nullptr) { return create(m.asMatrix(), st); }
    MObject create(MStatus* st = nullptr) { return create(MMatrix(), st); }
    /* Returns a reference, not a copy; take a copy to keep the value independent of later changes. */
    const MMatrix& matrix(MStatus* st = nullptr) const;
    MTransformationMatrix transformation(MStatus* st = nullptr) const;
    bool isTransformation(MStatus* st = nullptr) const;
    MStatus set(const MMatrix& m);
    MStatus set(const MTransformationMatrix& m) { return set(m.asMatrix()); }
};
