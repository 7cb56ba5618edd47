#pragma once
// "MorvekSurface": the shape through which the sculpt node draws its mesh itself. It owns no
// geometry: its one attribute, "displayCbk", receives the node's surface value, and everything
// the shape's UI draws comes from the engine and the display cache that value points to.
#include <reze/MPxSurfaceShape.h>
#include <reze/MTypeId.h>

class MorvekSurfaceCallback;

class MorvekSurfaceShape : public MPxSurfaceShape {
public:
    MorvekSurfaceShape() = default;
    ~MorvekSurfaceShape() override = default;

    void postConstructor() override;
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    bool isBounded() const override { return true; }
    // The display cache's box; (-100, -100, -100)..(100, 100, 100) for a value without a cache,
    // an empty box without a value.
    MBoundingBox boundingBox() const override;
    void transformUsing(const MMatrix& mat, const MObjectArray& components) override {}
    void transformUsing(const MMatrix& mat, const MObjectArray& components, MVertexCachingMode mode,
                        MPointArray* cache) override {}
    void componentToPlugs(MObject& component, MSelectionList& list) const override {}
    MObject geometryData() const override { return MObject(); }
    // The points of the surface as the shape draws it (the display cache's vertices, in the shape's
    // space), for the host to frame; null without a display cache.
    MPxGeometryIterator* geometryIteratorSetup(MObjectArray& componentList, MObject& components,
                                               bool forReadOnly = false) override;
    // Only a sculpt node may feed "displayCbk"; everything else is left to the host.
    MStatus legalConnection(const MPlug& plug, const MPlug& otherPlug, bool asSrc, bool& isLegal) const override;

    // A new copy of the value held by "displayCbk" (the caller deletes it), or null with the
    // reason shown as an error.
    MorvekSurfaceCallback* getDisplayCallback() const;

    static void* creator();
    static MStatus initialize();
    static const MTypeId id;
    static const MString typeName;
    static MObject displayCbk;
};
