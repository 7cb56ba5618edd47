#pragma once
// Components addressed by one index: vertices, edges, polygons, UVs.
#include <reze/MFnComponent.h>
#include <reze/MIntArray.h>

class MFnSingleIndexedComponent : public MFnComponent {
public:
    MFnSingleIndexedComponent() = default;
    MFnSingleIndexedComponent(const MObject& o, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kSingleIndexedComponent; }
    MStatus setObject(const MObject& o) override;

    // A new empty component of the kind (kMeshVertComponent, kMeshPolygonComponent, ...).
    MObject create(MFn::Type componentType, MStatus* st = nullptr);
    MStatus addElement(int element);
    MStatus addElements(MIntArray& elements);
    int element(int index, MStatus* st = nullptr) const;
    MStatus getElements(MIntArray& elements) const;
    MStatus setCompleteData(int numElements);
    MStatus getCompleteData(int& numElements) const;
};
