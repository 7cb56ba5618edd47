/*
 * Creates an attribute and then widens or narrows what it takes, with matching addAccept and
 * removeAccept calls for data kinds, numeric types and type ids.
 */
#pragma once
// Attributes that accept values of several data kinds.
#include <reze/MFnAttribute.h>
#include <reze/MFnNumericData.h>
#include <reze/MTypeId.h>

class MFnGenericAttribute : public MFnAttribute {
public:
    MFnGenericAttribute() = default;
    MFnGenericAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kGenericAttribute; }

    MObject create(const MString& longName, const MString& shortName, MStatus* st = nullptr);
    // The enum's own type picks the overload, so equal numbers from MFnData and MFnNumericData
    // remain distinct.
    MStatus addAccept(MFnData::Type t);
    MStatus addAccept(MFnNumericData::Type t);
    MStatus addAccept(const MTypeId& id);
    MStatus removeAccept(MFnData::Type t);
    MStatus removeAccept(MFnNumericData::Type t);
    MStatus removeAccept(const MTypeId& id);
};
