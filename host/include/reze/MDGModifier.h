#pragma once
// A queue of graph edits that can be done, undone and redone.
#include <memory>
#include <vector>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MTypeId.h>
#include <reze/MString.h>
#include <reze/MTime.h>

namespace reze { struct ModifierOp; }

class MDGModifier {
public:
    MDGModifier();
    virtual ~MDGModifier();
    MDGModifier(const MDGModifier&) = delete;
    MDGModifier& operator=(const MDGModifier&) = delete;

    // The new node exists at once (as a handle); it joins the graph at doIt.
    MObject createNode(const MTypeId& id, MStatus* st = nullptr);
    MObject createNode(const MString& typeName, MStatus* st = nullptr);
    MStatus deleteNode(const MObject& node);
    MStatus renameNode(const MObject& node, const MString& newName);
    MStatus connect(const MPlug& src, const MPlug& dst);
    MStatus connect(const MObject& srcNode, const MObject& srcAttr, const MObject& dstNode, const MObject& dstAttr);
    MStatus disconnect(const MPlug& src, const MPlug& dst);
    MStatus disconnect(const MObject& srcNode, const MObject& srcAttr, const MObject& dstNode, const MObject& dstAttr);
    MStatus addAttribute(const MObject& node, const MObject& attr);
    MStatus removeAttribute(const MObject& node, const MObject& attr);
    MStatus removeMultiInstance(const MPlug& plug, bool breakConnections);
    MStatus newPlugValue(const MPlug& plug, const MObject& value);
    MStatus newPlugValueBool(const MPlug& plug, bool v);
    MStatus newPlugValueInt(const MPlug& plug, int v);
    MStatus newPlugValueFloat(const MPlug& plug, float v);
    MStatus newPlugValueDouble(const MPlug& plug, double v);
    MStatus newPlugValueString(const MPlug& plug, const MString& v);
    MStatus newPlugValueMTime(const MPlug& plug, const MTime& v);
    // MEL run at doIt; its undo runs at undoIt when the MEL was undoable.
    MStatus commandToExecute(const MString& mel);

    // Runs the edits not yet done, in order; stops at the first failure.
    virtual MStatus doIt();
    // Reverses the done edits in reverse order.
    virtual MStatus undoIt();

protected:
    MStatus queue(std::unique_ptr<reze::ModifierOp> op);
    std::vector<std::unique_ptr<reze::ModifierOp>> ops_;
    size_t done_ = 0;
};
