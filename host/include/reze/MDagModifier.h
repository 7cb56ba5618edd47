#pragma once
// A modifier that also creates, parents and deletes DAG nodes.
#include <reze/MDGModifier.h>

class MDagModifier : public MDGModifier {
public:
    MDagModifier() = default;

    // A DAG node under the parent. A shape without a parent gets a new transform, which is
    // returned then; otherwise the new node is returned.
    MObject createNode(const MString& typeName, const MObject& parent = MObject::kNullObj, MStatus* st = nullptr);
    MObject createNode(const MTypeId& id, const MObject& parent = MObject::kNullObj, MStatus* st = nullptr);
    MStatus reparentNode(const MObject& node, const MObject& newParent = MObject::kNullObj);
    // Deletes a DAG node together with everything below it (children first).
    MStatus deleteNode(const MObject& node);
    // The node the last createNode made (the shape, when a transform was made for it).
    MObject lastCreated() const { return last_; }

private:
    MObject last_;
};
