/*
 * Extends the transform function set with joint creation and an orientation that can be read or
 * set as Euler angles or as a quaternion.
 */
#pragma once
// Function set of joints: a transform with an orientation applied after its rotation.
#include <reze/MFnTransform.h>

class MFnIkJoint : public MFnTransform {
public:
    MFnIkJoint() = default;
    MFnIkJoint(const MObject& o, MStatus* st = nullptr);
    MFnIkJoint(const MDagPath& path, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kJoint; }
    MStatus setObject(const MObject& o) override;
    // Both setObject forms are overridden together; declaring just one here would hide the other
    // from callers using this class.
    MStatus setObject(const MDagPath& path) override;

    MObject create(const MObject& parent = MObject::kNullObj, MStatus* st = nullptr);
    MStatus getOrientation(MEulerRotation& r) const;
    MStatus getOrientation(MQuaternion& q) const;
    MStatus setOrientation(const MEulerRotation& r);
    MStatus setOrientation(const MQuaternion& q);
};
