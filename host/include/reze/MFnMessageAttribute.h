#pragma once
// Attributes with no value, used only to connect nodes.
#include <reze/MFnAttribute.h>

class MFnMessageAttribute : public MFnAttribute {
public:
    MFnMessageAttribute() = default;
    MFnMessageAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kMessageAttribute; }
    MObject create(const MString& longName, const MString& shortName, MStatus* st = nullptr);
};
