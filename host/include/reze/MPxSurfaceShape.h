#pragma once
// Base of plug-in surface shapes: a DAG shape the plug-in draws itself.
#include <reze/MPxNode.h>
#include <reze/MBoundingBox.h>

class MPxSurfaceShape : public MPxNode {
public:
    MPxSurfaceShape() = default;
    Type type() const override { return kSurfaceShape; }
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    // Releases cached geometry; called when the shape's inputs change.
    virtual void childChanged() {}

    static MObject visibility;
    static MObject intermediateObject;
    static MObject isTemplated;
    static MObject instObjGroups;
};
