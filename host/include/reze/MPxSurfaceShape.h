#pragma once
// Base of plug-in surface shapes: a DAG shape the plug-in draws itself.
#include <reze/MPxNode.h>
#include <reze/MBoundingBox.h>
#include <reze/MMatrix.h>

class MObjectArray;
class MPointArray;
class MPxGeometryIterator;
class MSelectionList;

class MPxSurfaceShape : public MPxNode {
public:
    // How the second form of transformUsing treats cached vertex positions.
    enum MVertexCachingMode { kNormal = 0, kUpdate, kRestore };

    MPxSurfaceShape() = default;
    Type type() const override { return kSurfaceShape; }
    virtual bool isBounded() const { return false; }
    virtual MBoundingBox boundingBox() const { return MBoundingBox(); }
    // Releases cached geometry; called when the shape's inputs change.
    virtual void childChanged() {}
    // Moves the given components (all of them when the list is empty) by the matrix.
    virtual void transformUsing(const MMatrix& mat, const MObjectArray& components) {}
    virtual void transformUsing(const MMatrix& mat, const MObjectArray& components, MVertexCachingMode mode,
                                MPointArray* cache) {}
    // Turns a component into the plugs that hold its values.
    virtual void componentToPlugs(MObject& component, MSelectionList& list) const {}
    // The shape's geometry as a data object; null when it has none to give.
    virtual MObject geometryData() const { return MObject(); }
    // A new iterator over the shape's points (the caller deletes it); null when the shape has no
    // points to give.
    virtual MPxGeometryIterator* geometryIteratorSetup(MObjectArray& componentList, MObject& components,
                                                       bool forReadOnly = false) {
        return nullptr;
    }

    // Whether renderers include the shape (true unless the shape says otherwise).
    void setRenderable(bool on) { renderable_ = on; }
    bool isRenderable() const { return renderable_; }

    static MObject visibility;
    static MObject intermediateObject;
    static MObject isTemplated;
    static MObject instObjGroups;

private:
    bool renderable_ = true;
};
