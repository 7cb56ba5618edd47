/*
 * Creates matrix attributes in float or double form and sets or reads their default value.
 */
#pragma once
#include <reze/MFnAttribute.h>
#include <reze/MMatrix.h>
#include <reze/MFloatMatrix.h>

class MFnMatrixAttribute : public MFnAttribute {
public:
    enum Type { kFloat = 0, kDouble };

    MFnMatrixAttribute() = default;
    MFnMatrixAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kMatrixAttribute; }

    /* The status comes after the type, so a caller who wants it must also name kDouble or kFloat. */
    MObject create(const MString& longName, const MString& shortName, Type t = kDouble, MStatus* st = nullptr);
    MStatus setDefault(const MMatrix& m);
    MStatus setDefault(const MFloatMatrix& m);
    MStatus getDefault(MMatrix& m) const;
};
