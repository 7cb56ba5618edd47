#pragma once
// Attributes holding one data value of a fixed kind (string, mesh, matrix, plug-in data, ...).
#include <reze/MFnAttribute.h>
#include <reze/MTypeId.h>

class MFnTypedAttribute : public MFnAttribute {
public:
    MFnTypedAttribute() = default;
    MFnTypedAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kTypedAttribute; }

    MObject create(const MString& longName, const MString& shortName, MFnData::Type t,
                   MStatus* st = nullptr);
    MObject create(const MString& longName, const MString& shortName, MFnData::Type t,
                   const MObject& defaultData, MStatus* st = nullptr);
    // An attribute of a registered plug-in data type.
    MObject create(const MString& longName, const MString& shortName, const MTypeId& id,
                   const MObject& defaultData = MObject::kNullObj, MStatus* st = nullptr);
    MFnData::Type attrType(MStatus* st = nullptr) const;
    // The id of the plug-in data type an attribute of kPlugin data holds (0 for other data).
    MTypeId pluginDataType(MStatus* st = nullptr) const;
    MStatus getDefault(MObject& data) const;
    MStatus setDefault(const MObject& data);
};
