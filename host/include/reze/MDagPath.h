#pragma once
// A path through the DAG from a root down to one node: tells instances of a node apart.
#include <vector>
#include <reze/MObject.h>
#include <reze/MMatrix.h>
#include <reze/MString.h>
#include <reze/MStatus.h>

class MDagPathArray;

class MDagPath {
public:
    MDagPath() = default;

    static MStatus getAPathTo(const MObject& node, MDagPath& path);
    static MStatus getAllPathsTo(const MObject& node, MDagPathArray& paths);

    bool isValid(MStatus* st = nullptr) const;
    MObject node(MStatus* st = nullptr) const;
    // The lowest transform on the path: the node itself when it is a transform, else its parent.
    MObject transform(MStatus* st = nullptr) const;
    // Nodes below the world on the path.
    unsigned int length(MStatus* st = nullptr) const;
    MStatus push(const MObject& child);
    MStatus pop(unsigned int num = 1);
    unsigned int childCount(MStatus* st = nullptr) const;
    MObject child(unsigned int i, MStatus* st = nullptr) const;
    // Moves a transform's path down to its only shape (or the shape of index i).
    MStatus extendToShape();
    MStatus extendToShapeDirectlyBelow(unsigned int i);
    MStatus numberOfShapesDirectlyBelow(unsigned int& num) const;
    MStatus set(const MDagPath& src) { nodes_ = src.nodes_; return MStatus::kSuccess; }

    MFn::Type apiType(MStatus* st = nullptr) const;
    bool hasFn(MFn::Type type, MStatus* st = nullptr) const;
    bool isInstanced(bool indirect = true, MStatus* st = nullptr) const;
    unsigned int instanceNumber(MStatus* st = nullptr) const;

    // "|group|pCube1|pCubeShape1".
    MString fullPathName(MStatus* st = nullptr) const;
    // The shortest name that is unique in the scene.
    MString partialPathName(MStatus* st = nullptr) const;

    // Product of the local matrices from the node (inclusive) or its parent (exclusive) up to the world.
    MMatrix inclusiveMatrix(MStatus* st = nullptr) const;
    MMatrix exclusiveMatrix(MStatus* st = nullptr) const;
    MMatrix inclusiveMatrixInverse(MStatus* st = nullptr) const;
    MMatrix exclusiveMatrixInverse(MStatus* st = nullptr) const;

    bool operator==(const MDagPath& o) const { return nodes_ == o.nodes_; }
    bool operator!=(const MDagPath& o) const { return !(*this == o); }

    // Host side only: the nodes from the top of the path down.
    const std::vector<MObject>& nodes() const { return nodes_; }
    std::vector<MObject>& nodes() { return nodes_; }

private:
    std::vector<MObject> nodes_;
};
