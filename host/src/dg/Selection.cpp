// MSelectionList over nodes and plugs, and the node iterator.
#include <algorithm>
#include <reze/MSelectionList.h>
#include <reze/MItDependencyNodes.h>
#include "core/Host.h"
#include "dag/Components.h"
#include "dg/Graph.h"

using namespace reze;

// The name is tried as a component, then as a plug if it has a dot, then as a node. Components
// come first because a dotted component name would otherwise go to parsePlug. Each branch ends in
// the overload for what it found, so the duplicate rules live there and not here.
MStatus MSelectionList::add(const MString& name, bool) {
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    const std::string& s = name.str();
    MDagPath compPath;
    MObject comp;
    if (parseComponentName(s, compPath, comp)) return add(compPath, comp);
    if (s.find('.') != std::string::npos) {
        PlugRef r;
        if (!h->graph().parsePlug(s, r)) return MStatus(MStatus::kInvalidParameter, "no object matches name " + s);
        return add(Graph::toPlug(r));
    }
    auto n = h->graph().findNode(s);
    if (!n) return MStatus(MStatus::kInvalidParameter, "no object matches name " + s);
    return add(MObject(n));
}

// Adding a node that is already listed succeeds and changes nothing. Only entries for the whole
// node count as duplicates: a list that holds one of its plugs or components still gains a
// separate entry for the node.
MStatus MSelectionList::add(const MObject& node, bool) {
    if (node.isNull()) return MStatus::kInvalidParameter;
    for (auto& it : items_)
        if (it.node == node && it.plug.isNull() && it.component.isNull()) return MStatus::kSuccess;
    // The path is left invalid here; getDagPath works one out from the node when asked.
    items_.push_back({node, MPlug(), MObject(), MDagPath()});
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MPlug& plug, bool) {
    if (plug.isNull()) return MStatus::kInvalidParameter;
    for (auto& it : items_)
        if (it.plug == plug) return MStatus::kSuccess;
    // The plug's node is stored beside the plug, so getDependNode and hasItem answer for plug
    // entries too.
    items_.push_back({plug.node(), plug, MObject(), MDagPath()});
    return MStatus::kSuccess;
}

// Entries after the removed one move down by one, so a caller that removes several by index has to
// go from the highest index to the lowest.
MStatus MSelectionList::remove(unsigned int index) {
    if (index >= items_.size()) return MStatus::kInvalidParameter;
    items_.erase(items_.begin() + index);
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const {
    if (index >= items_.size()) return MStatus::kInvalidParameter;
    node = items_[index].node;
    return MStatus::kSuccess;
}

// An entry without a plug, such as a whole node, gives kInvalidParameter and leaves the caller's
// plug as it was.
MStatus MSelectionList::getPlug(unsigned int index, MPlug& plug) const {
    if (index >= items_.size() || items_[index].plug.isNull()) return MStatus::kInvalidParameter;
    plug = items_[index].plug;
    return MStatus::kSuccess;
}

// The most specific part of an entry names it: component, then plug, then node. The order matters
// because component and plug entries also carry a node, whose bare name would hide what was
// selected.
static std::string itemName(const MSelectionList::Item& it) {
    if (!it.component.isNull()) {
        auto names = componentNames(it.path, it.component);
        // Only the first name is used, which keeps one string per entry; with no names at all the
        // entry falls back to its node's name.
        if (!names.empty()) return names[0];
    }
    if (!it.plug.isNull()) return it.plug.name().str();
    NodeRec* n = nodeOf(it.node);
    return n ? n->name : std::string();
}

// String i belongs to entry i, since itemName returns exactly one string, empty when the node
// record can't be reached.
MStatus MSelectionList::getSelectionStrings(MStringArray& out) const {
    out.clear();
    for (auto& it : items_) out.append(MString(itemName(it)));
    return MStatus::kSuccess;
}

MStatus MSelectionList::getSelectionStrings(unsigned int index, MStringArray& out) const {
    out.clear();
    if (index >= items_.size()) return MStatus::kInvalidParameter;
    out.append(MString(itemName(items_[index])));
    return MStatus::kSuccess;
}

// Plug and component entries match through their node as well, so true doesn't mean that the node
// itself was added as a whole.
bool MSelectionList::hasItem(const MObject& node, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    for (auto& it : items_)
        if (it.node == node) return true;
    return false;
}

// Entries are the same when node, plug and component all agree; the path is not compared.
// kRemoveFromList drops matches, kXORWithList toggles, and other strategies append what is absent.
// With A and B listed, XOR with B and C erases B, appends C and leaves A, C.
MStatus MSelectionList::merge(const MSelectionList& other, MergeStrategy s) {
    for (auto& it : other.items_) {
        auto same = [&](const Item& x) { return x.node == it.node && x.plug == it.plug && x.component == it.component; };
        auto found = std::find_if(items_.begin(), items_.end(), same);
        if (s == kRemoveFromList) {
            if (found != items_.end()) items_.erase(found);
        } else if (s == kXORWithList && found != items_.end()) {
            items_.erase(found);
        } else if (found == items_.end()) {
            // Also reached by XOR when the entry was not found, which is the adding half of the
            // toggle.
            items_.push_back(it);
        }
    }
    return MStatus::kSuccess;
}

MItDependencyNodes::MItDependencyNodes(MFn::Type filter, MStatus* st) {
    MStatus s = reset(filter);
    if (st) *st = s;
}

// Takes a snapshot of the matching nodes, so nodes created later don't show up until the next
// reset. kInvalid as the filter lets every node through. The old list and position are cleared
// first, which leaves an empty iteration when there is no host.
MStatus MItDependencyNodes::reset(MFn::Type filter) {
    nodes_.clear();
    pos_ = 0;
    Host* h = Host::current();
    if (!h) return MStatus::kFailure;
    for (auto& n : h->graph().nodes()) {
        MObject o(n);
        if (filter == MFn::kInvalid || o.hasFn(filter)) nodes_.push_back(o);
    }
    return MStatus::kSuccess;
}

// Past the end the result is a null object with kFailure, also when the filter matched nothing.
MObject MItDependencyNodes::thisNode(MStatus* st) const {
    bool ok = pos_ < nodes_.size();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kFailure;
    return ok ? nodes_[pos_] : MObject();
}

// The duplicate test applies only when no component is given, and it compares nodes rather than
// paths. An entry with a component is appended even if an equal one is already there.
MStatus MSelectionList::add(const MDagPath& path, const MObject& component, bool) {
    if (!path.isValid()) return MStatus::kInvalidParameter;
    for (auto& it : items_)
        if (it.node == path.node() && it.plug.isNull() && it.component.isNull() && component.isNull())
            return MStatus::kSuccess;
    Item it{path.node(), MPlug(), component, path};
    items_.push_back(it);
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const {
    if (index >= items_.size()) return MStatus::kInvalidParameter;
    const Item& it = items_[index];
    // The work is done on a local copy, so the caller's path and component change only on success.
    // Entries added by node or plug have no valid path, and getAPathTo then has to find one; if it
    // can't, the call fails.
    MDagPath p = it.path;
    if (!p.isValid() && MDagPath::getAPathTo(it.node, p) != MStatus::kSuccess) return MStatus::kFailure;
    path = p;
    component = it.component;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const {
    MObject c;
    return getDagPath(index, path, c);
}
