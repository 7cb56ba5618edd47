#pragma once
// Data values of a plug-in's own data type.
#include <reze/MFnData.h>
#include <reze/MTypeId.h>

class MPxData;

class MFnPluginData : public MFnData {
public:
    MFnPluginData() = default;
    MFnPluginData(const MObject& o, MStatus* st = nullptr) : MFnData(o, st) {}
    MFn::Type type() const override { return MFn::kPluginData; }
    // A new value of the registered type, made by its creator.
    MObject create(const MTypeId& id, MStatus* st = nullptr);
    MTypeId typeId(MStatus* st = nullptr) const;
    MPxData* data(MStatus* st = nullptr);
    const MPxData* constData(MStatus* st = nullptr) const;
};
