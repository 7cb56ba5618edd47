/*
 * Hands out handles to one node's values, single or array, each addressed by plug or by attribute.
 * The returned handles do the reading and writing, and setClean() and isClean() deal with the
 * state of a value. The block borrows its node through a raw pointer and must not be used after
 * the node is gone.
 */
#pragma once
// The values of one node during compute. inputValue pulls upstream values first.
#include <reze/MDataHandle.h>
#include <reze/MArrayDataHandle.h>
#include <reze/MDGContext.h>

class MPlug;

class MDataBlock {
public:
    MDataHandle inputValue(const MPlug& plug, MStatus* st = nullptr);
    MDataHandle inputValue(const MObject& attr, MStatus* st = nullptr);
    MDataHandle outputValue(const MPlug& plug, MStatus* st = nullptr);
    MDataHandle outputValue(const MObject& attr, MStatus* st = nullptr);
    MArrayDataHandle inputArrayValue(const MPlug& plug, MStatus* st = nullptr);
    MArrayDataHandle inputArrayValue(const MObject& attr, MStatus* st = nullptr);
    MArrayDataHandle outputArrayValue(const MPlug& plug, MStatus* st = nullptr);
    MArrayDataHandle outputArrayValue(const MObject& attr, MStatus* st = nullptr);
    MStatus setClean(const MPlug& plug);
    MStatus setClean(const MObject& attr);
    bool isClean(const MPlug& plug, MStatus* st = nullptr);
    bool isClean(const MObject& attr, MStatus* st = nullptr);
    // Returns a copy of the shared normal context, whatever the node is being evaluated for.
    MDGContext context(MStatus* st = nullptr) { return MDGContext::fsNormal; }

    // Host side only.
    explicit MDataBlock(reze::NodeRec* node) : node_(node) {}
    reze::NodeRec* nodeRec() const { return node_; }

private:
    reze::NodeRec* node_ = nullptr;
};
