#pragma once
// Base of locator nodes (drawn helpers in the views).
#include <reze/MPxNode.h>
#include <reze/MBoundingBox.h>

#include <reze/M3dView.h>

class MDagPath;

class MPxLocatorNode : public MPxNode {
public:

    MPxLocatorNode() = default;
    Type type() const override { return kLocatorNode; }
    // Draws the locator in a view, with the view's matrices and the locator's world matrix loaded.
    virtual void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
                      M3dView::DisplayStatus status) {}
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    virtual bool excludeAsLocator() const { return false; }
    // Transparent locators are drawn after everything opaque in the view.
    virtual bool isTransparent() const { return false; }

    static MObject localPosition;
    static MObject localPositionX;
    static MObject localPositionY;
    static MObject localPositionZ;
    static MObject worldPosition;
    static MObject localScale;
    static MObject underWorldObject;
    static MObject visibility;
};
