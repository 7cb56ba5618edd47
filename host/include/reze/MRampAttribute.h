#pragma once
// Curve and colour ramps: an array of entries, each with a position, a value and an interpolation.
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MIntArray.h>
#include <reze/MFloatArray.h>
#include <memory>

class MRampAttribute {
public:
    enum MInterpolation { kNone = 0, kLinear = 1, kSmooth = 2, kSpline = 3 };

    MRampAttribute() = default;
    MRampAttribute(const MPlug& plug, MStatus* st = nullptr);
    MRampAttribute(const MObject& node, const MObject& attr, MStatus* st = nullptr);

    // The ramp is an array compound "<name>" with children "<name>_Position", "<name>_FloatValue"
    // and "<name>_Interp" (short names "<short>p", "<short>fv", "<short>i").
    static MObject createCurveRamp(const MString& longName, const MString& shortName, MStatus* st = nullptr);

    bool isCurveRamp(MStatus* st = nullptr) const { return true; }
    bool isColorRamp(MStatus* st = nullptr) const { return false; }
    unsigned int getNumEntries(MStatus* st = nullptr) const;
    // Entries in element order: logical indices, positions, values and interpolations.
    void getEntries(MIntArray& indices, MFloatArray& positions, MFloatArray& values,
                    MIntArray& interps, MStatus* st = nullptr) const;
    void addEntries(const MFloatArray& positions, const MFloatArray& values, const MIntArray& interps,
                    MStatus* st = nullptr);
    void deleteEntries(const MIntArray& indices, MStatus* st = nullptr);
    void setValueAtIndex(float value, unsigned int index, MStatus* st = nullptr);
    void setPositionAtIndex(float position, unsigned int index, MStatus* st = nullptr);
    void setInterpolationAtIndex(MInterpolation interp, unsigned int index, MStatus* st = nullptr);
    // The ramp's value at a position: entries sorted by position, ends held flat.
    void getValueAtPosition(float position, float& value, MStatus* st = nullptr) const;

private:
    struct Sorted;
    MPlug plug_;
    // The entries sorted by position as last read, with the graph's revision then: a ramp asked
    // for many positions reads its plugs once while nothing in the scene changes.
    mutable std::shared_ptr<const Sorted> sorted_;
};
