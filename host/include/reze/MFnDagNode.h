#pragma once
// Function set of DAG nodes: parents, children, paths and placement.
#include <reze/MFnDependencyNode.h>
#include <reze/MDagPath.h>
#include <reze/MBoundingBox.h>
#include <reze/MMatrix.h>

class MFnDagNode : public MFnDependencyNode {
public:
    enum { kNextPos = 0xff };

    MFnDagNode() = default;
    MFnDagNode(const MObject& o, MStatus* st = nullptr);
    MFnDagNode(const MDagPath& path, MStatus* st = nullptr);
    MFn::Type type() const override { return MFn::kDagNode; }
    MStatus setObject(const MObject& o) override;
    virtual MStatus setObject(const MDagPath& path);

    // Creates a node of the type under the parent (the world when null). A shape created
    // under the world gets a new transform as its parent; the transform is returned then.
    MObject create(const MTypeId& id, const MObject& parent = MObject::kNullObj, MStatus* st = nullptr);
    MObject create(const MTypeId& id, const MString& name, const MObject& parent = MObject::kNullObj,
                   MStatus* st = nullptr);
    MObject create(const MString& type, const MObject& parent = MObject::kNullObj, MStatus* st = nullptr);
    MObject create(const MString& type, const MString& name, const MObject& parent = MObject::kNullObj,
                   MStatus* st = nullptr);

    unsigned int parentCount(MStatus* st = nullptr) const;
    MObject parent(unsigned int i, MStatus* st = nullptr) const;
    unsigned int childCount(MStatus* st = nullptr) const;
    MObject child(unsigned int i, MStatus* st = nullptr) const;
    MStatus addChild(MObject& child, unsigned int index = kNextPos, bool keepExistingParents = false);
    MStatus removeChild(MObject& child);
    bool hasChild(const MObject& node, MStatus* st = nullptr) const;
    bool hasParent(const MObject& node, MStatus* st = nullptr) const;
    bool isChildOf(const MObject& node, MStatus* st = nullptr) const { return hasParent(node, st); }
    bool isParentOf(const MObject& node, MStatus* st = nullptr) const { return hasChild(node, st); }
    bool isInstanced(bool indirect = true, MStatus* st = nullptr) const;
    bool isIntermediateObject(MStatus* st = nullptr) const;
    MStatus setIntermediateObject(bool on);

    MStatus getPath(MDagPath& path) const;
    MStatus getAllPaths(MDagPathArray& paths) const;
    MDagPath dagPath(MStatus* st = nullptr) const;
    MString fullPathName(MStatus* st = nullptr) const;
    MString partialPathName(MStatus* st = nullptr) const;
    MMatrix transformationMatrix(MStatus* st = nullptr) const;
    MBoundingBox boundingBox(MStatus* st = nullptr) const;
    MObject dagRoot(MStatus* st = nullptr);

protected:
    // The path the set was attached through, when there is one.
    MDagPath path_;
    bool hasPath_ = false;
};
