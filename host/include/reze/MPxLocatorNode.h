#pragma once
// Base of locator nodes (drawn helpers in the views).
#include <reze/MPxNode.h>
#include <reze/MBoundingBox.h>

class M3dView;
class MDagPath;

class MPxLocatorNode : public MPxNode {
public:
    enum DisplayStyle { kFlatShaded, kGouraudShaded, kWireFrame, kPoints, kBoundingBox };
    enum DisplayStatus { kActive, kLive, kDormant, kInvisible, kHilite, kTemplate, kActiveTemplate,
                         kActiveComponent, kLead, kIntermediateObject, kActiveAffected, kNoStatus };

    MPxLocatorNode() = default;
    Type type() const override { return kLocatorNode; }
    virtual void draw(M3dView& view, const MDagPath& path, DisplayStyle style, DisplayStatus status) {}
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    virtual bool excludeAsLocator() const { return false; }

    static MObject localPosition;
    static MObject localPositionX;
    static MObject localPositionY;
    static MObject localPositionZ;
    static MObject worldPosition;
    static MObject localScale;
    static MObject underWorldObject;
    static MObject visibility;
};
