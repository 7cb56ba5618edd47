/*
 * Keeps entries in a vector, each with room for a node, a plug, a component and a DAG path. The
 * add overloads take names, objects, plugs or paths, the getters address one entry by index, and
 * merge combines two lists under a chosen strategy. The items accessor exposes the vector itself,
 * so edits made through it bypass add, remove and merge.
 */
#pragma once
// An ordered list of selected nodes and plugs.
#include <vector>
#include <reze/MDagPath.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>
#include <reze/MStatus.h>

class MSelectionList {
public:
    enum MergeStrategy { kMergeNormal = 0, kXORWithList, kRemoveFromList };

    MSelectionList() = default;

    // "node" or "node.plug"; fails when nothing has that name.
    MStatus add(const MString& name, bool searchChildNamespaces = false);
    // Merging with existing entries is off by default here and for DAG paths but on for plugs;
    // pass the flag explicitly where both kinds must be treated alike.
    MStatus add(const MObject& node, bool mergeWithExisting = false);
    MStatus add(const MPlug& plug, bool mergeWithExisting = true);
    // A DAG path, with a component of its mesh or without.
    MStatus add(const MDagPath& path, const MObject& component = MObject::kNullObj, bool mergeWithExisting = false);
    MStatus getDagPath(unsigned int index, MDagPath& path, MObject& component) const;
    MStatus getDagPath(unsigned int index, MDagPath& path) const;
    MStatus remove(unsigned int index);
    MStatus clear() { items_.clear(); return MStatus::kSuccess; }
    // Cannot fail: st, when given, is set to success, and isEmpty passes its own st through here.
    unsigned int length(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return (unsigned int)items_.size(); }
    bool isEmpty(MStatus* st = nullptr) const { return length(st) == 0; }
    MStatus getDependNode(unsigned int index, MObject& node) const;
    MStatus getPlug(unsigned int index, MPlug& plug) const;
    MStatus getSelectionStrings(MStringArray& out) const;
    MStatus getSelectionStrings(unsigned int index, MStringArray& out) const;
    bool hasItem(const MObject& node, MStatus* st = nullptr) const;
    MStatus merge(const MSelectionList& other, MergeStrategy s = kMergeNormal);

    // One struct serves nodes, plugs and DAG paths alike, so members that do not apply to an entry
    // may be left default-constructed.
    struct Item {
        MObject node;
        MPlug plug;
        MObject component;
        MDagPath path;   // for DAG items
    };
    // Refers to the list's own storage: pointers and iterators into it become invalid when the
    // vector reallocates or is cleared.
    std::vector<Item>& items() { return items_; }
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};
