/*
 * Makes attributes whose number carries a unit and changes their default. Plain doubles are in
 * radians or centimetres, so a default of 180 degrees is passed as about 3.14159.
 */
#pragma once
// Attributes with a unit: time, angle (radians) or distance (centimetres).
#include <reze/MFnAttribute.h>
#include <reze/MTime.h>

class MFnUnitAttribute : public MFnAttribute {
public:
    enum Type { kInvalid = 0, kAngle, kDistance, kTime, kLast };

    MFnUnitAttribute() = default;
    MFnUnitAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kUnitAttribute; }

    MObject create(const MString& longName, const MString& shortName, Type t, double defaultValue = 0.0,
                   MStatus* st = nullptr);
    // Takes no Type, because an MTime default already implies a time attribute.
    MObject create(const MString& longName, const MString& shortName, const MTime& defaultValue,
                   MStatus* st = nullptr);
    Type unitType(MStatus* st = nullptr) const;
    MStatus setDefault(double v);
    MStatus setDefault(const MTime& v);
};
