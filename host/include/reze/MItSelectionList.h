#pragma once
// Visits the items of a selection list, optionally only those of one kind. A filter on a shape
// kind (kMesh, ...) also takes a selected transform whose shape is of that kind, giving the
// path down to the shape; a component filter (kMeshComponent, ...) takes component items.
#include <reze/MDagPath.h>
#include <reze/MSelectionList.h>
#include <reze/MStringArray.h>

class MItSelectionList {
public:
    enum selItemType { kUnknownItem = -1, kDagSelectionItem = 0, kAnimSelectionItem, kDNselectionItem, kPlugSelectionItem };

    MItSelectionList(const MSelectionList& list, MFn::Type filter = MFn::kInvalid, MStatus* st = nullptr);
    bool isDone(MStatus* st = nullptr) const;
    MStatus next();
    MStatus reset();
    MStatus setFilter(MFn::Type filter);
    MStatus getDagPath(MDagPath& path, MObject& component) const;
    MStatus getDagPath(MDagPath& path) const;
    MStatus getDependNode(MObject& node) const;
    MStatus getPlug(MPlug& plug) const;
    MStatus getStrings(MStringArray& strings) const;
    selItemType itemType(MStatus* st = nullptr) const;
    bool hasComponents(MStatus* st = nullptr) const;

private:
    bool take(size_t i, MDagPath& path) const;
    void settle();
    MSelectionList list_;
    MFn::Type filter_ = MFn::kInvalid;
    size_t pos_ = 0;
    MDagPath path_;
};
