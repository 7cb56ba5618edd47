/*
 * Builds attributes that group other attributes: create makes the parent, addChild and removeChild
 * change its members, and numChildren with child walks them by index. Flags and names come from
 * MFnAttribute.
 */
#pragma once
#include <reze/MFnAttribute.h>

class MFnCompoundAttribute : public MFnAttribute {
public:
    MFnCompoundAttribute() = default;
    MFnCompoundAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kCompoundAttribute; }

    MObject create(const MString& longName, const MString& shortName, MStatus* st = nullptr);
    // Children are added before the compound joins a node type.
    MStatus addChild(const MObject& child);
    MStatus removeChild(const MObject& child);
    unsigned int numChildren(MStatus* st = nullptr) const;
    MObject child(unsigned int index, MStatus* st = nullptr) const;
};
