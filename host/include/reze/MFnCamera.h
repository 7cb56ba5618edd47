#pragma once
// Function set of camera shapes: where the camera is, where it looks and what its lens shows.
#include <reze/MFnDagNode.h>
#include <reze/MPoint.h>
#include <reze/MSpace.h>
#include <reze/MVector.h>

class MFnCamera : public MFnDagNode {
public:
    MFnCamera() = default;
    MFnCamera(const MObject& o, MStatus* st = nullptr);
    MFnCamera(const MDagPath& path, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kCamera; }
    MStatus setObject(const MObject& o) override;
    MStatus setObject(const MDagPath& path) override;

    // Positions and directions in world space (the default) or in the camera's own space.
    MPoint eyePoint(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MVector viewDirection(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MVector upDirection(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MVector rightDirection(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    MPoint centerOfInterestPoint(MSpace::Space space = MSpace::kObject, MStatus* st = nullptr) const;
    double centerOfInterest(MStatus* st = nullptr) const;

    bool isOrtho(MStatus* st = nullptr) const;
    double orthoWidth(MStatus* st = nullptr) const;
    double focalLength(MStatus* st = nullptr) const;
    double horizontalFilmAperture(MStatus* st = nullptr) const;
    double verticalFilmAperture(MStatus* st = nullptr) const;
    double horizontalFieldOfView(MStatus* st = nullptr) const;
    double nearClippingPlane(MStatus* st = nullptr) const;
    double farClippingPlane(MStatus* st = nullptr) const;
    MStatus setIsOrtho(bool on);
    MStatus setOrthoWidth(double w);
    MStatus setFocalLength(double mm);
    MStatus setNearClippingPlane(double d);
    MStatus setFarClippingPlane(double d);
    MStatus setCenterOfInterest(double d);

    // The view's extent at the near plane for a port of the given aspect (width / height).
    MStatus getViewingFrustum(double windowAspect, double& left, double& right, double& bottom, double& top,
                              bool applyOverscan = false, bool applySqueeze = false,
                              bool applyPanZoom = false) const;
    // Horizontal and vertical fields of view (radians) that a port of width x height shows.
    MStatus getPortFieldOfView(int width, int height, double& horizontalFOV, double& verticalFOV) const;
};
