#pragma once
// Function set of anim curves: keys of (time, value) with tangents, and evaluation.
#include <reze/MFnDependencyNode.h>
#include <reze/MDoubleArray.h>
#include <reze/MPlug.h>
#include <reze/MTime.h>
#include <reze/MTimeArray.h>

class MDGModifier;
class MAnimCurveChange;

class MFnAnimCurve : public MFnDependencyNode {
public:
    enum AnimCurveType {
        kAnimCurveTA = 0, kAnimCurveTL, kAnimCurveTT, kAnimCurveTU,
        kAnimCurveUA, kAnimCurveUL, kAnimCurveUT, kAnimCurveUU, kAnimCurveUnknown
    };
    enum TangentType {
        kTangentGlobal = 0, kTangentFixed, kTangentLinear, kTangentFlat, kTangentSmooth, kTangentStep,
        kTangentSlow, kTangentFast, kTangentClamped, kTangentPlateau, kTangentStepNext, kTangentAuto
    };
    enum InfinityType { kConstant = 0, kLinear, kCycle, kCycleRelative, kOscillate };

    MFnAnimCurve() = default;
    MFnAnimCurve(const MObject& o, MStatus* st = nullptr);
    // Attaches to the curve connected into the plug.
    MFnAnimCurve(const MPlug& plug, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kAnimCurve; }
    MStatus setObject(const MObject& o) override;

    // Creates a curve of the plug's kind, connects time1.outTime into it and it into the plug,
    // at once. The modifier, when given, only records the creation so that it can be undone.
    MObject create(const MPlug& plug, MDGModifier* modifier = nullptr, MStatus* st = nullptr);
    MObject create(const MPlug& plug, AnimCurveType type, MDGModifier* modifier = nullptr, MStatus* st = nullptr);
    MObject create(const MObject& node, const MObject& attribute, MDGModifier* modifier = nullptr,
                   MStatus* st = nullptr);
    // An unconnected curve.
    MObject create(AnimCurveType type, MDGModifier* modifier = nullptr, MStatus* st = nullptr);

    AnimCurveType animCurveType(MStatus* st = nullptr) const;
    bool isTimeInput(MStatus* st = nullptr) const;
    bool isUnitlessInput(MStatus* st = nullptr) const { return !isTimeInput(st); }
    unsigned int numKeys(MStatus* st = nullptr) const;
    unsigned int numKeyframes(MStatus* st = nullptr) const { return numKeys(st); }
    MTime time(unsigned int index, MStatus* st = nullptr) const;
    double value(unsigned int index, MStatus* st = nullptr) const;
    MStatus setValue(unsigned int index, double value, MAnimCurveChange* change = nullptr);
    // Moves a key in time; fails when another key is at that time.
    MStatus setTime(unsigned int index, const MTime& time, MAnimCurveChange* change = nullptr);
    // Adds a key (replacing the value of a key at the same time); returns its index.
    unsigned int addKey(const MTime& time, double value, TangentType inType = kTangentGlobal,
                        TangentType outType = kTangentGlobal, MAnimCurveChange* change = nullptr, MStatus* st = nullptr);
    MStatus addKeyframe(const MTime& time, double value, MAnimCurveChange* change = nullptr);
    MStatus addKeys(MTimeArray* times, MDoubleArray* values, TangentType inType = kTangentGlobal,
                    TangentType outType = kTangentGlobal, bool keepExistingKeys = false,
                    MAnimCurveChange* change = nullptr);
    MStatus remove(unsigned int index, MAnimCurveChange* change = nullptr);
    bool find(const MTime& time, unsigned int& index, MStatus* st = nullptr) const;
    unsigned int findClosest(const MTime& time, MStatus* st = nullptr) const;
    double evaluate(const MTime& time, MStatus* st = nullptr) const;
    MStatus evaluate(const MTime& time, double& value) const;

    TangentType inTangentType(unsigned int index, MStatus* st = nullptr) const;
    TangentType outTangentType(unsigned int index, MStatus* st = nullptr) const;
    MStatus setInTangentType(unsigned int index, TangentType t, MAnimCurveChange* change = nullptr);
    MStatus setOutTangentType(unsigned int index, TangentType t, MAnimCurveChange* change = nullptr);
    MStatus getTangent(unsigned int index, float& x, float& y, bool inTangent) const;
    MStatus setTangent(unsigned int index, float x, float y, bool inTangent, MAnimCurveChange* change = nullptr,
                       bool convertUnits = true);
    bool isBreakdown(unsigned int index, MStatus* st = nullptr) const;
    MStatus setIsBreakdown(unsigned int index, bool isBreakdown, MAnimCurveChange* change = nullptr);
    bool isWeighted(MStatus* st = nullptr) const;
    MStatus setIsWeighted(bool isWeighted, MAnimCurveChange* change = nullptr);
    bool isStatic(MStatus* st = nullptr) const;
    InfinityType preInfinityType(MStatus* st = nullptr) const;
    InfinityType postInfinityType(MStatus* st = nullptr) const;
    MStatus setPreInfinityType(InfinityType t, MAnimCurveChange* change = nullptr);
    MStatus setPostInfinityType(InfinityType t, MAnimCurveChange* change = nullptr);
};
