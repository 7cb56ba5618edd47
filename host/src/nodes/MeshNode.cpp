/*
 * Implements a mesh node that either passes on the mesh from its input connection or, without one,
 * serves the geometry it owns. Compute fills the outputs from whichever source applies, and the
 * resolver functions give outside code access to the same geometry by pulling outMesh. Edits to a
 * node without history go straight to the owned geometry, after which changed must run so that the
 * outputs are computed again. installResolver has to be called before outside code can reach
 * meshes through these functions.
 */
#include "nodes/MeshNode.h"

#include "nodes/AddAttributes.h"
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MFnStringData.h>
#include "dg/Graph.h"

namespace reze {

MObject MeshNode::inMesh, MeshNode::outMesh, MeshNode::worldMesh, MeshNode::cachedInMesh, MeshNode::displayColors,
    MeshNode::displayColorChannel, MeshNode::uvSet, MeshNode::uvSetName;

MStatus MeshNode::initialize() {
    MFnTypedAttribute t;
    MFnNumericAttribute n;
    inMesh = t.create("inMesh", "i", MFnData::kMesh);
    // The setters act on the attribute t created last, so each group must stay ahead of the next
    // create call.
    t.setStorable(false);
    outMesh = t.create("outMesh", "o", MFnData::kMesh);
    t.setWritable(false);
    t.setStorable(false);
    worldMesh = t.create("worldMesh", "w", MFnData::kMesh);
    t.setWritable(false);
    t.setStorable(false);
    t.setArray(true);
    displayColors = n.create("displayColors", "dcol", MFnNumericData::kBoolean, 0);
    displayColorChannel = t.create("displayColorChannel", "dcc", MFnData::kString);
    // The names of the UV sets as other nodes (uvChooser) take them through connections.
    uvSetName = t.create("uvSetName", "uvsn", MFnData::kString);
    MFnCompoundAttribute c;
    uvSet = c.create("uvSet", "uvst");
    // uvSetName joins the node as a child of uvSet, which is why it is absent from the list of
    // added attributes below.
    c.addChild(uvSetName);
    c.setArray(true);
    REZE_ADD_ATTRIBUTES(&inMesh, &outMesh, &worldMesh, &displayColors, &displayColorChannel, &uvSet);
    attributeAffects(inMesh, outMesh);
    attributeAffects(inMesh, worldMesh);
    return MStatus::kSuccess;
}

static PlugRef refOf(NodeRec* n, const char* attr) {
    return PlugRef{std::static_pointer_cast<NodeRec>(n->shared_from_this()), n->type->find(attr), {}};
}

// History means an incoming connection on inMesh itself; the data that arrives through it is not
// looked at.
bool MeshNode::hasHistory() const {
    NodeRec* n = nodeRec();
    return n && n->graph->incoming(refOf(n, "inMesh")) != nullptr;
}

MStatus MeshNode::compute(const MPlug& plug, MDataBlock& data) {
    MObject a = plug.attribute();
    if (a != outMesh && a != worldMesh) return MStatus::kUnknownParameter;
    std::shared_ptr<DataRec> geom;
    if (hasHistory()) {
        MDataHandle in = data.inputValue(inMesh);
        MObject d = in.data();
        // Input that is not mesh data leaves geom null, and the fallback below then outputs an
        // empty mesh.
        if (d.apiType() == MFn::kMeshData) geom = static_cast<MeshDataRec*>(d.rec())->clone();
    } else {
        // The output gets a clone, not the owned record itself.
        geom = own->clone();
    }
    if (!geom) geom = std::make_shared<MeshDataRec>();
    MObject obj(geom);
    if (a == outMesh) {
        MDataHandle h = data.outputValue(outMesh);
        h.set(obj);
        h.setClean();
    } else {
        // A request for the whole worldMesh array is answered by filling element 0.
        MDataHandle h = data.outputValue(plug.isElement() ? plug : plug.elementByLogicalIndex(0));
        h.set(obj);
        h.setClean();
    }
    return MStatus::kSuccess;
}

namespace {

MeshGeom* resolve(NodeRec* n, bool forWrite) {
    auto* mesh = dynamic_cast<MeshNode*>(n->px);
    if (!mesh) return nullptr;
    // Without history the owned mesh is the source, so a write goes there and compute carries it
    // to the outputs. With history the write lands in the data held by outMesh and lasts only
    // until compute next sets that output.
    if (forWrite && !mesh->hasHistory()) return &mesh->own->geomForWrite();
    Slot* s = n->graph->pull(refOf(n, "outMesh"));
    if (!s || !s->data) return nullptr;
    auto* d = dynamic_cast<MeshDataRec*>(s->data.get());
    if (!d) return nullptr;
    return forWrite ? &d->geomForWrite() : const_cast<MeshGeom*>(&d->geom());
}

// The geometry value a reader of the node sees, the one resolve(n, false) reads.
std::shared_ptr<const MeshGeom> shared(NodeRec* n) {
    if (!dynamic_cast<MeshNode*>(n->px)) return nullptr;
    Slot* s = n->graph->pull(refOf(n, "outMesh"));
    auto* d = s && s->data ? dynamic_cast<MeshDataRec*>(s->data.get()) : nullptr;
    return d ? d->sharedGeom() : nullptr;
}

// Call after writing through resolve. Dirtying inMesh works though nothing is connected to it,
// because outMesh and worldMesh are declared as affected by it, so the next pull clones the edited
// geometry. With history this does nothing, since a recompute would replace the edited output.
void changed(NodeRec* n) {
    auto* mesh = dynamic_cast<MeshNode*>(n->px);
    if (!mesh || mesh->hasHistory()) return;
    mesh->own->geomForWrite().invalidateTopology();
    n->graph->dirty(refOf(n, "inMesh"));
}

}  // namespace

void MeshNode::installResolver() {
    MeshNodeResolver r;
    r.geom = resolve;
    r.changed = changed;
    r.shared = shared;
    setMeshNodeResolver(r);
}

}  // namespace reze
