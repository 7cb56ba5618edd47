/*
 * Turns mesh component strings into a path plus an index list and back again, and walks a
 * selection list through a type filter. Both name functions read one table that pairs each tag
 * with its component type. The iterator holds a position and the path that take worked out for it;
 * moving, resetting or changing the filter goes through settle, which stops at the first accepted
 * item. The getters rely on that pair and do not filter again.
 */
#include "dag/Components.h"

#include <algorithm>
#include <reze/MFnMesh.h>
#include <reze/MItSelectionList.h>
#include "core/Host.h"
#include "dg/Graph.h"
#include "geometry/MeshGeom.h"

namespace reze {

namespace {
struct Kind {
    const char* tag;
    MFn::Type type;
};
const Kind kKinds[] = {{"vtx", MFn::kMeshVertComponent},
                       {"f", MFn::kMeshPolygonComponent},
                       {"e", MFn::kMeshEdgeComponent},
                       {"map", MFn::kMeshMapComponent}};
}  // namespace

bool parseComponentName(const std::string& name, MDagPath& path, MObject& component) {
    // The last dot parts node from tag, and the bracket is searched for from there on. In
    // "box.vtx[3]" the dot is at 3 and the bracket at 7, which leaves "vtx" and, further down,
    // "3".
    size_t dot = name.rfind('.');
    size_t br = name.find('[', dot == std::string::npos ? 0 : dot);
    if (dot == std::string::npos || br == std::string::npos || name.back() != ']') return false;
    std::string tag = name.substr(dot + 1, br - dot - 1);
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (tag == k.tag) kind = &k;
    if (!kind) return false;
    Host* h = Host::current();
    auto n = h ? h->graph().findNode(name.substr(0, dot)) : nullptr;
    if (!n) return false;
    MDagPath p;
    if (!MDagPath::getAPathTo(MObject(n), p)) return false;
    // A transform is accepted too when its shape is a mesh; p then leads to the shape, and that is
    // the path handed out.
    if (!p.hasFn(MFn::kMesh) && (!p.extendToShape() || !p.hasFn(MFn::kMesh))) return false;
    const MeshGeom* g = meshGeomOf(p.node(), false);
    if (!g) return false;
    // Texture coordinates are counted in the current UV set. With no current set the count is 0:
    // an explicit index then fails, while "*" succeeds with an empty component.
    int count = kind->type == MFn::kMeshVertComponent      ? g->numVertices()
                : kind->type == MFn::kMeshPolygonComponent ? g->numPolygons()
                : kind->type == MFn::kMeshEdgeComponent    ? (int)g->edges().size()
                                                           : (g->currentUV >= 0 ? (int)g->uvSets[g->currentUV].u.size() : 0);
    std::string range = name.substr(br + 1, name.size() - br - 2);
    auto c = std::make_shared<ComponentRec>(kind->type);
    if (range == "*") {
        for (int i = 0; i < count; ++i) c->elements.push_back(i);
    } else {
        size_t colon = range.find(':');
        std::string a = range.substr(0, colon), b = colon == std::string::npos ? a : range.substr(colon + 1);
        auto digits = [](const std::string& s) {
            // At most nine digits, so stoi cannot overflow a 32-bit int. Signs, blanks and the
            // empty half of "3:" are refused as well.
            return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!digits(a) || !digits(b)) return false;
        int lo = std::stoi(a), hi = std::stoi(b);
        if (lo > hi || hi >= count) return false;
        for (int i = lo; i <= hi; ++i) c->elements.push_back(i);
    }
    // The caller's arguments are written after the last check, so a false return leaves them as
    // they were.
    path = p;
    component = MObject(c);
    return true;
}

std::vector<std::string> componentNames(const MDagPath& path, const MObject& component) {
    std::vector<std::string> out;
    auto* c = dynamic_cast<ComponentRec*>(component.rec());
    if (!c) return out;
    const char* tag = "f";
    for (const Kind& k : kKinds)
        if (k.type == c->type) tag = k.tag;
    std::vector<int> e = c->elements;
    std::sort(e.begin(), e.end());
    std::string base = path.partialPathName().str() + "." + tag;
    // Each pass takes one run of consecutive indices: 5, 0, 1, 2 sorts to 0, 1, 2, 5 and gives
    // "[0:2]" and "[5]". A repeated index ends a run, so 1, 1, 2 gives "[1]" and "[1:2]".
    for (size_t i = 0; i < e.size();) {
        size_t j = i;
        while (j + 1 < e.size() && e[j + 1] == e[j] + 1) ++j;
        out.push_back(base + "[" + std::to_string(e[i]) + (j > i ? ":" + std::to_string(e[j]) : "") + "]");
        i = j + 1;
    }
    return out;
}

}  // namespace reze

// ====================================================================== MItSelectionList

using namespace reze;

MItSelectionList::MItSelectionList(const MSelectionList& list, MFn::Type filter, MStatus* st) : list_(list), filter_(filter) {
    settle();
    if (st) *st = MStatus::kSuccess;
}

namespace {
bool isComponentKind(MFn::Type t) {
    for (MFn::Type k = t; k != MFn::kInvalid; k = MFn::parentOf(k))
        if (k == MFn::kComponent) return true;
    return false;
}
}  // namespace

bool MItSelectionList::take(size_t i, MDagPath& path) const {
    const auto& it = list_.items()[i];
    bool hasComp = !it.component.isNull();
    MDagPath p = it.path;
    if (!p.isValid()) MDagPath::getAPathTo(it.node, p);
    path = p;
    if (filter_ == MFn::kInvalid) return true;
    if (isComponentKind(filter_)) return hasComp && it.component.hasFn(filter_);
    if (hasComp || !it.plug.isNull()) return false;
    if (it.node.hasFn(filter_)) return true;
    // A transform stands for its shape when the shape is of the kind asked for.
    if (!p.isValid()) return false;
    // The step to the shape is done on a copy, so path changes only when the shape matches. The
    // iterator then reports the shape, though the list holds the transform.
    MDagPath s = p;
    if (s.extendToShape() && s.hasFn(filter_)) {
        path = s;
        return true;
    }
    return false;
}

// take writes path_ for rejected items as well, so past the end it can hold a leftover. Readers
// must test pos_ before path_.
void MItSelectionList::settle() {
    while (pos_ < list_.items().size() && !take(pos_, path_)) ++pos_;
}

bool MItSelectionList::isDone(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return pos_ >= list_.items().size();
}

MStatus MItSelectionList::next() {
    if (pos_ >= list_.items().size()) return MStatus::kFailure;
    ++pos_;
    settle();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::reset() {
    pos_ = 0;
    settle();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::setFilter(MFn::Type filter) {
    filter_ = filter;
    return reset();
}

MStatus MItSelectionList::getDagPath(MDagPath& path, MObject& component) const {
    if (pos_ >= list_.items().size() || !path_.isValid()) return MStatus::kFailure;
    path = path_;
    component = list_.items()[pos_].component;
    return MStatus::kSuccess;
}

MStatus MItSelectionList::getDagPath(MDagPath& path) const {
    MObject c;
    return getDagPath(path, c);
}

MStatus MItSelectionList::getDependNode(MObject& node) const {
    if (pos_ >= list_.items().size()) return MStatus::kFailure;
    // The path goes first because take may have moved it from the selected transform to its shape.
    node = path_.isValid() ? path_.node() : list_.items()[pos_].node;
    return node.isNull() ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus MItSelectionList::getPlug(MPlug& plug) const {
    if (pos_ >= list_.items().size() || list_.items()[pos_].plug.isNull()) return MStatus::kFailure;
    plug = list_.items()[pos_].plug;
    return MStatus::kSuccess;
}

MStatus MItSelectionList::getStrings(MStringArray& strings) const {
    if (pos_ >= list_.items().size()) return MStatus::kFailure;
    return list_.getSelectionStrings((unsigned)pos_, strings);
}

MItSelectionList::selItemType MItSelectionList::itemType(MStatus* st) const {
    if (st) *st = pos_ < list_.items().size() ? MStatus::kSuccess : MStatus::kFailure;
    if (pos_ >= list_.items().size()) return kUnknownItem;
    const auto& it = list_.items()[pos_];
    // Tested before the path, since take looks for a path for plug items too.
    if (!it.plug.isNull()) return kPlugSelectionItem;
    return path_.isValid() ? kDagSelectionItem : kDNselectionItem;
}

bool MItSelectionList::hasComponents(MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return pos_ < list_.items().size() && !list_.items()[pos_].component.isNull();
}
