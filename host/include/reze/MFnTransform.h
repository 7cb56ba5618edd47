/*
 * Reads and changes a transform node's placement, either whole as a matrix or by its translation,
 * rotation and scale. The set attaches to a node object or to a DAG path. Angles are in radians,
 * so a quarter turn is about 1.5708.
 */
#pragma once
// Function set of transform nodes: translation, rotation (radians) and scale.
#include <reze/MFnDagNode.h>
#include <reze/MEulerRotation.h>
#include <reze/MQuaternion.h>
#include <reze/MSpace.h>
#include <reze/MTransformationMatrix.h>
#include <reze/MVector.h>

class MFnTransform : public MFnDagNode {
public:
    MFnTransform() = default;
    MFnTransform(const MObject& o, MStatus* st = nullptr);
    MFnTransform(const MDagPath& path, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kTransform; }
    // Both forms are overridden together, since declaring just one here would hide the other from
    // callers using this class.
    MStatus setObject(const MObject& o) override;
    MStatus setObject(const MDagPath& path) override;

    // A new transform under the parent (the world when null).
    MObject create(const MObject& parent = MObject::kNullObj, MStatus* st = nullptr);

    MTransformationMatrix transformation(MStatus* st = nullptr) const;
    MStatus set(const MTransformationMatrix& m);

    // kTransform/kObject work on the node's own channels; kWorld goes through the parents.
    MVector getTranslation(MSpace::Space space, MStatus* st = nullptr) const;
    MVector translation(MSpace::Space space, MStatus* st = nullptr) const { return getTranslation(space, st); }
    MStatus setTranslation(const MVector& v, MSpace::Space space);
    MStatus translateBy(const MVector& v, MSpace::Space space);

    // The Euler and raw-angle forms take no space; only the quaternion form does, with kTransform
    // as its default.
    MStatus getRotation(MEulerRotation& r) const;
    MStatus getRotation(MQuaternion& q, MSpace::Space space = MSpace::kTransform) const;
    // The three angles mean nothing without their order, so both are handed back and belong
    // together in setRotation. The array size is not checked by the compiler: supply room for
    // three doubles.
    MStatus getRotation(double rot[3], MTransformationMatrix::RotationOrder& order) const;
    MStatus setRotation(const MEulerRotation& r);
    MStatus setRotation(const MQuaternion& q, MSpace::Space space = MSpace::kTransform);
    MStatus setRotation(const double rot[3], MTransformationMatrix::RotationOrder order);
    MStatus rotateBy(const MEulerRotation& r);
    MEulerRotation::RotationOrder rotationOrder(MStatus* st = nullptr) const;

    MStatus getScale(double scale[3]) const;
    MStatus setScale(const double scale[3]);
    MStatus scaleBy(const double scale[3]);

protected:
    // Names and values go in threes. The name table must be a plain array of const char pointers,
    // as one whose pointers are themselves const does not convert to this parameter.
    MStatus channels(const char* names[3], double out[3]) const;
    MStatus setChannels(const char* names[3], const double v[3]);
};
