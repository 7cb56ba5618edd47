/*
 * Numbers the kinds of data value and gives the data function sets a common base that attaches
 * through MFnBase.
 */
#pragma once
// Kinds of data values and the base of the data function sets.
#include <reze/MFnBase.h>

class MFnData : public MFnBase {
public:
    // Values run from 0 without gaps: kString is 4, kAny is 20 and kLast is 21, the number of
    // entries before it. A new entry in the middle renumbers those after it.
    enum Type {
        kInvalid = 0,
        kNumeric,
        kPlugin,
        kPluginGeometry,
        kString,
        kMatrix,
        kStringArray,
        kDoubleArray,
        kFloatArray,
        kIntArray,
        kPointArray,
        kVectorArray,
        kComponentList,
        kMesh,
        kLattice,
        kNurbsCurve,
        kNurbsSurface,
        kSphere,
        kDynArrayAttrs,
        kSubdSurface,
        kAny,
        kLast
    };

    MFnData() = default;
    MFnData(const MObject& o, MStatus* st = nullptr) : MFnBase(o, st) {}
    MFn::Type type() const override { return MFn::kData; }
};
