/*
 * Lists, adds and removes the object groups of a geometry value and edits the component each one
 * holds. A walk over the groups runs from objectGroupCount to objectGroup, whose result feeds the
 * calls that take an id.
 */
#pragma once
// Function set of geometry data values: their object groups (face sets by id).
#include <reze/MFnData.h>

class MFnGeometryData : public MFnData {
public:
    MFnGeometryData() = default;
    MFnGeometryData(const MObject& o, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kGeometryData; }
    MStatus setObject(const MObject& o) override;

    unsigned int objectGroupCount(MStatus* st = nullptr) const;
    // Takes a position and returns an id. Both are unsigned int, so the compiler will not catch
    // one passed for the other.
    unsigned int objectGroup(unsigned int index, MStatus* st = nullptr) const;
    bool hasObjectGroup(unsigned int id, MStatus* st = nullptr) const;
    MFn::Type objectGroupType(unsigned int id, MStatus* st = nullptr) const;
    MObject objectGroupComponent(unsigned int id, MStatus* st = nullptr) const;
    MStatus addObjectGroup(unsigned int id);
    MStatus removeObjectGroup(unsigned int id);
    MStatus setObjectGroupComponent(unsigned int id, const MObject& component);
    MStatus addObjectGroupComponent(unsigned int id, const MObject& component);
    MStatus removeObjectGroupComponent(unsigned int id, const MObject& component);
    MStatus copyObjectGroups(const MObject& from);
};
