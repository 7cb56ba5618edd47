#pragma once
// The built-in anim curves (animCurveTL, TA, TU, TT): keys of (time, value) with tangents,
// evaluated at the time on "input" (connected to time1.outTime) and answered on "output".
//
// The keys live in the node and are mirrored, bit for bit, in the hidden, storable double
// array "keyData", so that scene files carry them without a format of their own. The mirror is
// written when "keyData" is read or the scene saved, not at each key edit.
#include <vector>
#include <reze/MPxNode.h>

namespace reze {

struct AnimKey {
    double time = 0.0;       // seconds
    double value = 0.0;
    int inType = 0, outType = 0;   // MFnAnimCurve::TangentType; 0 means the global default
    double inX = 1.0, inY = 0.0, outX = 1.0, outY = 0.0;   // fixed tangent directions
    bool breakdown = false;
};

class AnimCurveNode : public MPxNode {
public:
    static void* creator() { return new AnimCurveNode; }
    static MStatus initialize();
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;

    double evaluate(double seconds) const;
    // Index of the key at the time (within a microsecond), or -1.
    int find(double seconds) const;
    // Where a key of that time goes to keep the keys in time order.
    int insertionIndex(double seconds) const;
    // Dirties the output after a key edit; the keys reach "keyData" when it is next read.
    void store();
    std::vector<AnimKey> keys;
    int preInfinity = 0, postInfinity = 0;
    bool weighted = false;

    static constexpr int kFieldsPerKey = 9;
    // True when `count` doubles are whole keys as "keyData" holds them: in time order, each
    // tangent type one of MFnAnimCurve::TangentType's. A damaged array is never taken into keys.
    static bool keyDataSound(const double* data, size_t count);
    static MObject input, output, keyData, preInfinityAttr, postInfinityAttr, weightedTangents, useCurveColor, curveColor;

private:
    bool storing_ = false;
    void load();
    void writeKeyData();
};

AnimCurveNode* animCurveOf(const MObject& node);

}  // namespace reze
