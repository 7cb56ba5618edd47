/*
 * Builds numeric attributes and reads or changes their default and limits. Its calls take no
 * attribute argument, so they act on the object the set is attached to. Outcomes come back as
 * MStatus, and values read come back through reference arguments.
 */
#pragma once
// Numeric attributes: one value, or a compound of 2 or 3 numeric children.
#include <reze/MFnAttribute.h>
#include <reze/MFnNumericData.h>

class MFnNumericAttribute : public MFnAttribute {
public:
    MFnNumericAttribute() = default;
    MFnNumericAttribute(const MObject& o, MStatus* st = nullptr) : MFnAttribute(o, st) {}
    MFn::Type type() const override { return MFn::kNumericAttribute; }

    // Two- and three-component types get children named after the parent with 0, 1, 2 appended.
    MObject create(const MString& longName, const MString& shortName, MFnNumericData::Type t,
                   double defaultValue = 0.0, MStatus* st = nullptr);
    // The children are attributes made beforehand. Leaving child3 at its null default gives a
    // compound of two.
    MObject create(const MString& longName, const MString& shortName, const MObject& child1,
                   const MObject& child2, const MObject& child3 = MObject::kNullObj, MStatus* st = nullptr);
    MObject createColor(const MString& longName, const MString& shortName, MStatus* st = nullptr);
    MObject createPoint(const MString& longName, const MString& shortName, MStatus* st = nullptr);
    MFnNumericData::Type unitType(MStatus* st = nullptr) const;

    // The argument types pick the overload: 1 goes to int and 0.5 to double. A mixed pair such as
    // (1, 0.5) is ambiguous and does not compile, so give the components one type.
    MStatus setDefault(bool v);
    MStatus setDefault(int v);
    MStatus setDefault(float v);
    MStatus setDefault(double v);
    MStatus setDefault(int a, int b);
    MStatus setDefault(float a, float b);
    MStatus setDefault(double a, double b);
    MStatus setDefault(int a, int b, int c);
    MStatus setDefault(float a, float b, float c);
    MStatus setDefault(double a, double b, double c);
    MStatus getDefault(double& v) const;
    MStatus getDefault(float& v) const;
    MStatus getDefault(int& v) const;
    MStatus getDefault(bool& v) const;
    MStatus setMin(double v);
    MStatus setMax(double v);
    MStatus setMin(double a, double b, double c) { return setMin(a); }
    MStatus setMax(double a, double b, double c) { return setMax(a); }
    MStatus setSoftMin(double) { return MStatus::kSuccess; }
    MStatus setSoftMax(double) { return MStatus::kSuccess; }
    // Tells an attribute without a minimum from one whose minimum happens to be 0.
    bool hasMin(MStatus* st = nullptr) const;
    bool hasMax(MStatus* st = nullptr) const;
    MStatus getMin(double& v) const;
    MStatus getMax(double& v) const;
};
