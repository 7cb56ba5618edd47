/*
 * Creates the attribute, pairs names with numbers through addField, and translates either way with
 * fieldName and fieldIndex.
 */
#pragma once
// Short-valued attributes with named fields.
#include <reze/MFnAttribute.h>

class MFnEnumAttribute : public MFnAttribute {
public:
    MFnEnumAttribute() = default;
    MFnEnumAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kEnumAttribute; }
    // Takes the default as a number, since fields are added by later addField calls, once there is
    // an attribute to add them to.
    MObject create(const MString& longName, const MString& shortName, short defaultValue = 0,
                   MStatus* st = nullptr);
    MStatus addField(const MString& name, short value);
    MString fieldName(short value, MStatus* st = nullptr) const;
    short fieldIndex(const MString& name, MStatus* st = nullptr) const;
    MStatus setDefault(short v);
};
