// Function sets of geometry data values and of components.
#include <reze/MFnComponent.h>
#include <reze/MFnGeometryData.h>
#include <reze/MFnMeshData.h>
#include <reze/MFnSingleIndexedComponent.h>

#include <algorithm>
#include <vector>
#include "geometry/MeshGeom.h"

using reze::ComponentRec;
using reze::MeshDataRec;
using reze::MeshGeom;
using reze::ObjectGroup;

namespace {

// The way from an object to its mesh geometry for all the group functions below, queries included.
// Null means the object holds no mesh data, and callers test for that.
MeshGeom* geomOfData(const MObject& o) {
    auto* d = dynamic_cast<MeshDataRec*>(o.rec());
    return d ? &d->geomForWrite() : nullptr;
}

// Accepts a null geometry, so callers can pass geomOfData's result straight in. The pointer leads
// into g->groups itself: do not keep it across adding or removing a group.
ObjectGroup* findGroup(MeshGeom* g, unsigned id) {
    if (!g) return nullptr;
    for (auto& gr : g->groups)
        if (gr.id == id) return &gr;
    return nullptr;
}

ComponentRec* compOf(const MObject& o) { return dynamic_cast<ComponentRec*>(o.rec()); }

}  // namespace

// ------------------------------------------------------------------ geometry data

MFnGeometryData::MFnGeometryData(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

// On a mismatch the object held before is dropped too, so later calls fail instead of working on
// the old data.
MStatus MFnGeometryData::setObject(const MObject& o) {
    obj_ = o.hasFn(MFn::kGeometryData) ? o : MObject();
    return obj_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

unsigned int MFnGeometryData::objectGroupCount(MStatus* st) const {
    MeshGeom* g = geomOfData(obj_);
    if (st) *st = g ? MStatus::kSuccess : MStatus::kFailure;
    return g ? (unsigned int)g->groups.size() : 0;
}

// Turns a position into a group id. On failure it returns 0, which could also be a group's id, so
// check the status to tell them apart. Positions shift when an earlier group is removed; ids do
// not.
unsigned int MFnGeometryData::objectGroup(unsigned int index, MStatus* st) const {
    MeshGeom* g = geomOfData(obj_);
    bool ok = g && index < g->groups.size();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return ok ? g->groups[index].id : 0;
}

// An object without mesh data answers false with a success status, unlike the other group queries.
bool MFnGeometryData::hasObjectGroup(unsigned int id, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return findGroup(geomOfData(obj_), id) != nullptr;
}

MFn::Type MFnGeometryData::objectGroupType(unsigned int id, MStatus* st) const {
    ObjectGroup* gr = findGroup(geomOfData(obj_), id);
    if (st) *st = gr ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (!gr) return MFn::kInvalid;
    // A group that has not been given a component yet reports polygons as its type.
    return gr->component.isNull() ? MFn::kMeshPolygonComponent : gr->component.apiType();
}

// Hands back the component the group holds, without the copy that setObjectGroupComponent makes. A
// null object with a success status means that the group exists but has no component yet.
MObject MFnGeometryData::objectGroupComponent(unsigned int id, MStatus* st) const {
    ObjectGroup* gr = findGroup(geomOfData(obj_), id);
    if (st) *st = gr ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return gr ? gr->component : MObject();
}

// Ids are unique within a geometry, so adding one that is present is refused. The new group starts
// with a null component.
MStatus MFnGeometryData::addObjectGroup(unsigned int id) {
    MeshGeom* g = geomOfData(obj_);
    if (!g || findGroup(g, id)) return MStatus::kInvalidParameter;
    ObjectGroup gr;
    gr.id = id;
    g->groups.push_back(gr);
    return MStatus::kSuccess;
}

MStatus MFnGeometryData::removeObjectGroup(unsigned int id) {
    MeshGeom* g = geomOfData(obj_);
    // Also covers missing mesh data, since findGroup answers null for a null g; the lines below
    // can then use g freely.
    if (!findGroup(g, id)) return MStatus::kInvalidParameter;
    g->groups.erase(std::remove_if(g->groups.begin(), g->groups.end(), [&](const ObjectGroup& x) { return x.id == id; }),
                    g->groups.end());
    return MStatus::kSuccess;
}

MStatus MFnGeometryData::setObjectGroupComponent(unsigned int id, const MObject& component) {
    ObjectGroup* gr = findGroup(geomOfData(obj_), id);
    ComponentRec* c = compOf(component);
    if (!gr || !c) return MStatus::kInvalidParameter;
    // The group keeps its own copy: later edits of the caller's component do not reach it.
    gr->component = MObject(std::make_shared<ComponentRec>(*c));
    return MStatus::kSuccess;
}

// Merges the given elements into the group's component, keeping the order they were first added
// in. Adding {2, 5} to {5, 1} gives {5, 1, 2}.
MStatus MFnGeometryData::addObjectGroupComponent(unsigned int id, const MObject& component) {
    ObjectGroup* gr = findGroup(geomOfData(obj_), id);
    ComponentRec* c = compOf(component);
    if (!gr || !c) return MStatus::kInvalidParameter;
    // The first component has nothing to merge with, so it is stored as a copy.
    if (gr->component.isNull()) return setObjectGroupComponent(id, component);
    ComponentRec* mine = compOf(gr->component);
    // Indices mean different things in different component types, such as vertices and faces, so
    // lists of unlike types are never mixed.
    if (mine->type != c->type) return MStatus::kInvalidParameter;
    for (int e : c->elements)
        if (std::find(mine->elements.begin(), mine->elements.end(), e) == mine->elements.end())
            mine->elements.push_back(e);
    return MStatus::kSuccess;
}

MStatus MFnGeometryData::removeObjectGroupComponent(unsigned int id, const MObject& component) {
    ObjectGroup* gr = findGroup(geomOfData(obj_), id);
    ComponentRec* c = compOf(component);
    if (!gr || !c || gr->component.isNull()) return MStatus::kInvalidParameter;
    ComponentRec* mine = compOf(gr->component);
    // Elements that the group does not list are passed over. A component that loses its last
    // element stays in place, empty but not null, so the group keeps its type.
    for (int e : c->elements) mine->elements.erase(std::remove(mine->elements.begin(), mine->elements.end(), e), mine->elements.end());
    return MStatus::kSuccess;
}

MStatus MFnGeometryData::copyObjectGroups(const MObject& from) {
    MeshGeom* g = geomOfData(obj_);
    MeshGeom* f = geomOfData(from);
    // Both sides are checked before the clear, so a failed call leaves the groups as they were.
    if (!g || !f) return MStatus::kInvalidParameter;
    g->groups.clear();
    for (auto& gr : f->groups) {
        ObjectGroup c;
        c.id = gr.id;
        // Each component is duplicated, so the two geometries can be edited apart afterwards. A
        // group without a component is copied without one.
        if (ComponentRec* r = compOf(gr.component)) c.component = MObject(std::make_shared<ComponentRec>(*r));
        g->groups.push_back(c);
    }
    return MStatus::kSuccess;
}

MFnMeshData::MFnMeshData(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

// Narrower than the base class: only mesh data is accepted, not other geometry data.
MStatus MFnMeshData::setObject(const MObject& o) {
    obj_ = o.apiType() == MFn::kMeshData ? o : MObject();
    return obj_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MObject MFnMeshData::create(MStatus* st) {
    // The new data also becomes this function set's object, so calls that follow work on what was
    // just returned.
    obj_ = MObject(std::make_shared<MeshDataRec>());
    if (st) *st = MStatus::kSuccess;
    return obj_;
}

// ------------------------------------------------------------------ components

MFnComponent::MFnComponent(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MStatus MFnComponent::setObject(const MObject& o) {
    obj_ = compOf(o) ? o : MObject();
    return obj_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

// A complete component counts by its stored total, whatever its lists hold. Otherwise vertex-face
// components count their pairs and the others their elements.
int MFnComponent::elementCount(MStatus* st) const {
    ComponentRec* c = compOf(obj_);
    if (st) *st = c ? MStatus::kSuccess : MStatus::kFailure;
    if (!c) return 0;
    if (c->complete) return c->completeCount;
    return c->type == MFn::kMeshVtxFaceComponent ? (int)c->pairs.size() : (int)c->elements.size();
}

MFn::Type MFnComponent::componentType(MStatus* st) const {
    ComponentRec* c = compOf(obj_);
    if (st) *st = c ? MStatus::kSuccess : MStatus::kFailure;
    return c ? c->type : MFn::kInvalid;
}

bool MFnComponent::isComplete(MStatus* st) const {
    ComponentRec* c = compOf(obj_);
    if (st) *st = c ? MStatus::kSuccess : MStatus::kFailure;
    return c && c->complete;
}

MStatus MFnComponent::setComplete(bool complete) {
    ComponentRec* c = compOf(obj_);
    if (!c) return MStatus::kFailure;
    // Changes only the flag; the total stays as it was. setCompleteData sets both together.
    c->complete = complete;
    return MStatus::kSuccess;
}

bool MFnComponent::isEqual(const MObject& other, MStatus* st) const {
    ComponentRec* a = compOf(obj_);
    ComponentRec* b = compOf(other);
    // Success means both objects are components that can be compared; two of different types still
    // answer false.
    if (st) *st = a && b ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (!a || !b || a->type != b->type) return false;
    // Sorts copies, so element order does not matter and neither component changes: {3, 1} equals
    // {1, 3}. Pairs are compared in their stored order.
    auto x = a->elements, y = b->elements;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y && a->pairs == b->pairs;
}

MFnSingleIndexedComponent::MFnSingleIndexedComponent(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

MStatus MFnSingleIndexedComponent::setObject(const MObject& o) {
    obj_ = o.hasFn(MFn::kSingleIndexedComponent) && compOf(o) ? o : MObject();
    return obj_.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}

MObject MFnSingleIndexedComponent::create(MFn::Type type, MStatus* st) {
    // Whether a type is single indexed is asked of a trial component. If it is not, the object
    // attached before stays in place.
    MObject probe(std::make_shared<ComponentRec>(type));
    if (!probe.hasFn(MFn::kSingleIndexedComponent)) {
        if (st) *st = MStatus::kInvalidParameter;
        return MObject();
    }
    obj_ = probe;
    if (st) *st = MStatus::kSuccess;
    return obj_;
}

MStatus MFnSingleIndexedComponent::addElement(int element) {
    ComponentRec* c = compOf(obj_);
    if (!c || element < 0) return MStatus::kInvalidParameter;
    // A component lists each element once, in the order first added.
    if (std::find(c->elements.begin(), c->elements.end(), element) == c->elements.end()) c->elements.push_back(element);
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::addElements(MIntArray& elements) {
    ComponentRec* c = compOf(obj_);
    if (!c) return MStatus::kInvalidParameter;
    int largest = -1;
    // The table below is indexed by the elements already present as well as the new ones, so its
    // size must cover both.
    for (int e : c->elements) largest = std::max(largest, e);
    for (int e : elements) {
        // The whole input is checked before anything is added, so one negative index leaves the
        // component unchanged.
        if (e < 0) return MStatus::kInvalidParameter;
        largest = std::max(largest, e);
    }
    // Each element once, in the order first added, as addElement keeps them; a table of the
    // elements already listed keeps a whole mesh's faces linear rather than a search per element.
    // Wild indices far beyond the count take the search instead of a table that size.
    if ((size_t)largest > 8 * (c->elements.size() + elements.length()) + 65536) {
        // With 10 elements in all the limit is 8 * 10 + 65536 = 65616. Two empty lists also come
        // here, because -1 cast to size_t is huge; the loop then does nothing.
        for (int e : elements) addElement(e);
        return MStatus::kSuccess;
    }
    // The cast comes before the + 1, so the largest int does not overflow.
    std::vector<bool> listed((size_t)largest + 1, false);
    for (int e : c->elements) listed[(size_t)e] = true;
    for (int e : elements)
        if (!listed[(size_t)e]) {
            // Marking each element as it is added also catches repeats within the input: {3, 3, 7}
            // added to {7} gives {7, 3}.
            listed[(size_t)e] = true;
            c->elements.push_back(e);
        }
    return MStatus::kSuccess;
}

int MFnSingleIndexedComponent::element(int index, MStatus* st) const {
    ComponentRec* c = compOf(obj_);
    bool ok = c && index >= 0 && ((c->complete && index < c->completeCount) || index < (int)c->elements.size());
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (!ok) return -1;
    // A complete component stands for 0 to completeCount - 1, so the element at a position is the
    // position itself.
    return c->complete ? index : c->elements[index];
}

// Replaces what the array held. A complete component is written out in full: a total of 4 gives 0,
// 1, 2, 3.
MStatus MFnSingleIndexedComponent::getElements(MIntArray& elements) const {
    ComponentRec* c = compOf(obj_);
    if (!c) return MStatus::kFailure;
    elements.clear();
    if (c->complete)
        for (int i = 0; i < c->completeCount; ++i) elements.append(i);
    else
        elements.vec() = c->elements;
    return MStatus::kSuccess;
}

// Stands for all of 0 to numElements - 1 without listing them. The explicit list is left alone,
// and getElements ignores it while the flag is set.
MStatus MFnSingleIndexedComponent::setCompleteData(int numElements) {
    ComponentRec* c = compOf(obj_);
    if (!c || numElements < 0) return MStatus::kInvalidParameter;
    c->complete = true;
    c->completeCount = numElements;
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::getCompleteData(int& numElements) const {
    ComponentRec* c = compOf(obj_);
    if (!c) return MStatus::kFailure;
    // A component that is not complete reports 0 with a success status, so 0 does not tell it from
    // a complete one with no elements; isComplete does.
    numElements = c->complete ? c->completeCount : 0;
    return MStatus::kSuccess;
}
