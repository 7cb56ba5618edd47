#pragma once
// Function set of mesh data values.
#include <reze/MFnGeometryData.h>

class MFnMeshData : public MFnGeometryData {
public:
    MFnMeshData() = default;
    MFnMeshData(const MObject& o, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kMeshData; }
    MStatus setObject(const MObject& o) override;
    // A new, empty mesh data value; the set attaches to it.
    MObject create(MStatus* st = nullptr);
};
