/*
 * Turns input mesh data into output mesh data for the host's deformation nodes. The built-in
 * deformers share one compute, which clones the mesh of an input, lets deformGeom move the clone's
 * points and stores it at the output of the same index. Group ids tie the other stages together:
 * one node picks an unused number, another tags the mesh's polygons with it, and the hook for
 * plug-in deformers gives the number to the point iterator. The attributes are static objects
 * filled in by each initialize, which must run before an instance computes, because the plugs are
 * looked up through them.
 */
#include "nodes/DeformerNodes.h"

#include "nodes/AddAttributes.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <reze/MArrayDataHandle.h>
#include <reze/MDagPath.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnSingleIndexedComponent.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MItGeometry.h>
#include <reze/MPlugArray.h>
#include <reze/MPxDeformerNode.h>
#include "core/Host.h"
#include "dg/Aliases.h"
#include "dg/Graph.h"

namespace reze {

namespace {

// Null for data of another type, which the callers take as "no mesh here". The type check must
// come first, since both static casts rest on it.
std::shared_ptr<MeshDataRec> meshCopy(const MObject& d) {
    if (d.apiType() != MFn::kMeshData) return nullptr;
    return std::static_pointer_cast<MeshDataRec>(static_cast<MeshDataRec*>(d.rec())->clone());
}

// Whether adding d to x gives other bits than x.
bool changesBits(double x, float d) {
    // With d = +0 only x = -0 answers true, as -0 + +0 is +0; d = -0 changes no x. A nonzero d
    // answers true without a look at x, even where the sum would round back to x.
    return d != 0.0f || (!std::signbit(d) && x == 0.0 && std::signbit(x));
}

// A null m is stored as an empty mesh, so a reader of the output finds mesh data even when the
// input had none.
void setMeshOut(MDataHandle h, const std::shared_ptr<MeshDataRec>& m) {
    h.set(MObject(m ? std::static_pointer_cast<DataRec>(m) : std::make_shared<MeshDataRec>()));
    // Marks the output as up to date; without it the value just stored would still count as dirty.
    h.setClean();
}

// Existing logical indices of an array plug.
std::vector<unsigned> indicesOf(const MPlug& arr) {
    // Array plugs are sparse: if just elements 2 and 7 exist, the result is {2, 7}. Use the values
    // as logical indices, not the positions.
    MIntArray idx;
    arr.getExistingArrayAttributeIndices(idx);
    return std::vector<unsigned>(idx.begin(), idx.end());
}

// The flags act on the attribute t created last, so they are set before t is used again. The mesh
// is not saved with the scene, since it can be evaluated anew, and an output cannot be written
// from outside.
MObject meshAttr(MFnTypedAttribute& t, const char* l, const char* s, bool output) {
    MObject a = t.create(l, s, MFnData::kMesh);
    t.setStorable(false);
    if (output) t.setWritable(false);
    return a;
}

}  // namespace

// ------------------------------------------------------------------ shared deformer body

double BuiltinDeformer::envelope(MDataBlock& data) { return data.inputValue(MPxDeformerNode::envelope).asFloat(); }

// An element plug computes its own index alone; the whole array computes one output for each input
// element that exists.
MStatus BuiltinDeformer::compute(const MPlug& plug, MDataBlock& data) {
    if (plug.attribute() != MPxDeformerNode::outputGeom) return MStatus::kUnknownParameter;
    MObject self = thisMObject();
    std::vector<unsigned> which;
    if (plug.isElement()) which.push_back(plug.logicalIndex());
    else which = indicesOf(MPlug(self, MPxDeformerNode::input));
    for (unsigned index : which) {
        MPlug in = MPlug(self, MPxDeformerNode::input).elementByLogicalIndex(index).child(MPxDeformerNode::inputGeom);
        auto m = meshCopy(data.inputValue(in).data());
        // Without mesh data the deformer is not called, but the output is still set below, so the
        // plug does not stay dirty.
        if (m) deformGeom(*m, data, index);
        setMeshOut(data.outputValue(MPlug(self, MPxDeformerNode::outputGeom).elementByLogicalIndex(index)), m);
    }
    return MStatus::kSuccess;
}

// ------------------------------------------------------------------ skinCluster

MObject SkinClusterNode::matrix, SkinClusterNode::bindPreMatrix, SkinClusterNode::geomMatrix,
    SkinClusterNode::maxInfluences, SkinClusterNode::normalizeWeights, SkinClusterNode::skinningMethod;

// Each setArray applies to the attribute created just before it, so its place between the create
// calls matters. The attributes are added to the node before attributeAffects names them.
MStatus SkinClusterNode::initialize() {
    MFnMatrixAttribute m;
    MFnNumericAttribute n;
    matrix = m.create("matrix", "ma");
    m.setArray(true);
    bindPreMatrix = m.create("bindPreMatrix", "pm");
    m.setArray(true);
    geomMatrix = m.create("geomMatrix", "gm");
    maxInfluences = n.create("maxInfluences", "mi", MFnNumericData::kInt, 5);
    normalizeWeights = n.create("normalizeWeights", "nw", MFnNumericData::kInt, 1);
    skinningMethod = n.create("skinningMethod", "sm", MFnNumericData::kInt, 0);
    REZE_ADD_ATTRIBUTES(&matrix, &bindPreMatrix, &geomMatrix, &maxInfluences, &normalizeWeights, &skinningMethod);
    for (MObject* a : {&matrix, &bindPreMatrix, &geomMatrix, &maxInfluences, &normalizeWeights, &skinningMethod})
        attributeAffects(*a, MPxDeformerNode::outputGeom);
    return MStatus::kSuccess;
}

void SkinClusterNode::deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned) {
    MeshGeom& geom = mesh.geomForWrite();
    MObject self = thisMObject();
    // Influence j moves a point by bindPreMatrix[j] * matrix[j], in the space the geometry
    // matrix puts the points in.
    std::map<unsigned, MMatrix> infl;
    MPlug mp(self, matrix), bp(self, bindPreMatrix);
    for (unsigned j : indicesOf(mp)) {
        // Stays the identity when this influence has no bindPreMatrix element; matrix[j] then
        // moves the point alone.
        MMatrix pre;
        if (bp.numElements()) {
            std::vector<unsigned> have = indicesOf(bp);
            if (std::find(have.begin(), have.end(), j) != have.end())
                pre = data.inputValue(bp.elementByLogicalIndex(j)).asMatrix();
        }
        // Points are row vectors, so the left matrix acts first. A pre-matrix that moves x by -2
        // and a matrix that moves it by +5 take a point at x = 2 to 0 and then to 5; swapped,
        // rotations would turn about the wrong centre.
        infl[j] = pre * data.inputValue(mp.elementByLogicalIndex(j)).asMatrix();
    }
    MMatrix gm = data.inputValue(geomMatrix).asMatrix();
    MMatrix gmInv = gm.inverse();
    double env = envelope(data);
    MPlug wl(self, MPxDeformerNode::weightList);
    for (unsigned v : indicesOf(wl)) {
        // Weights can outlive the points they were made for, so an index past the end of this mesh
        // is passed over.
        if (v >= geom.points.size()) continue;
        MPlug ws = wl.elementByLogicalIndex(v).child(MPxDeformerNode::weights);
        MPoint p = geom.points[v] * gm;
        double sum = 0, x = 0, y = 0, z = 0;
        for (unsigned j : indicesOf(ws)) {
            auto it = infl.find(j);
            // A weight whose influence has no matrix element is left out of both the blend and the
            // sum.
            if (it == infl.end()) continue;
            double w = data.inputValue(ws.elementByLogicalIndex(j)).asFloat();
            if (w == 0.0) continue;
            MPoint q = p * it->second;
            x += w * q.x;
            y += w * q.y;
            z += w * q.z;
            sum += w;
        }
        // A point without weight stays where it is.
        if (sum == 0.0) continue;
        // Back to the space of the stored points before the envelope is applied, since o below is
        // in that space.
        MPoint moved = MPoint(x, y, z) * gmInv;
        MPoint& o = geom.points.edit()[v];
        o = MPoint(o.x + env * (moved.x - o.x), o.y + env * (moved.y - o.y), o.z + env * (moved.z - o.z));
    }
}

// ------------------------------------------------------------------ tweak

MObject TweakNode::vlist, TweakNode::vertex, TweakNode::xVertex, TweakNode::yVertex, TweakNode::zVertex,
    TweakNode::relativeTweak;

MStatus TweakNode::initialize() {
    MFnNumericAttribute n;
    MFnCompoundAttribute c;
    xVertex = n.create("xVertex", "vx", MFnNumericData::kFloat, 0);
    yVertex = n.create("yVertex", "vy", MFnNumericData::kFloat, 0);
    zVertex = n.create("zVertex", "vz", MFnNumericData::kFloat, 0);
    // The order x, y, z is relied on by deformGeom, which reads the children by the numbers 0, 1
    // and 2.
    vertex = n.create("vertex", "vt", xVertex, yVertex, zVertex);
    n.setArray(true);
    vlist = c.create("vlist", "vl");
    c.addChild(vertex);
    c.setArray(true);
    relativeTweak = n.create("relativeTweak", "rtw", MFnNumericData::kBoolean, 1);
    REZE_ADD_ATTRIBUTES(&vlist, &relativeTweak);
    // Each level is named, so that a change to a single coordinate dirties the output just as a
    // change to a whole vertex does.
    for (MObject* a : {&vlist, &vertex, &xVertex, &yVertex, &zVertex})
        attributeAffects(*a, MPxDeformerNode::outputGeom);
    return MStatus::kSuccess;
}

// Adds vlist[index].vertex[k] to point k, so each input geometry has its own list of offsets.
void TweakNode::deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned index) {
    MPlug vl = MPlug(thisMObject(), vlist);
    std::vector<unsigned> have = indicesOf(vl);
    // No list for this input means no offsets. Leaving here avoids asking for an element that does
    // not exist and keeps the geometry shared with the input.
    if (std::find(have.begin(), have.end(), index) == have.end()) return;
    MPlug vt = vl.elementByLogicalIndex(index).child(vertex);
    for (unsigned k : indicesOf(vt)) {
        if (k >= mesh.geom().points.size()) continue;
        MPlug e = vt.elementByLogicalIndex(k);
        const float d[3] = {data.inputValue(e.child(0)).asFloat(), data.inputValue(e.child(1)).asFloat(),
                            data.inputValue(e.child(2)).asFloat()};
        // A zero tweak leaves the point as it is: the geometry is copied only for one that
        // changes it (+0 added to a -0 coordinate makes it +0).
        const MPoint& q = mesh.geom().points[k];
        if (!changesBits(q.x, d[0]) && !changesBits(q.y, d[1]) && !changesBits(q.z, d[2])) continue;
        // Fetched anew and not reached through q: geomForWrite may give this mesh its own copy,
        // while q refers to the geometry as it was read before.
        MPoint& p = mesh.geomForWrite().points.edit()[k];
        p.x += d[0];
        p.y += d[1];
        p.z += d[2];
    }
}

// ------------------------------------------------------------------ blendShape

MObject BlendShapeNode::weight, BlendShapeNode::inputTarget, BlendShapeNode::inputTargetGroup,
    BlendShapeNode::inputTargetItem, BlendShapeNode::inputGeomTarget, BlendShapeNode::aliasList;

// The nested compounds are built from the inside out, because c moves on to the next compound at
// each create; a child must be added before that.
MStatus BlendShapeNode::initialize() {
    MFnNumericAttribute n;
    MFnCompoundAttribute c;
    MFnTypedAttribute t;
    // "w" is the deformer weights' short name already.
    weight = n.create("weight", "wgt", MFnNumericData::kFloat, 0);
    n.setArray(true);
    n.setKeyable(true);
    inputGeomTarget = t.create("inputGeomTarget", "igt", MFnData::kMesh);
    inputTargetItem = c.create("inputTargetItem", "iti");
    c.addChild(inputGeomTarget);
    c.setArray(true);
    inputTargetGroup = c.create("inputTargetGroup", "itg");
    c.addChild(inputTargetItem);
    c.setArray(true);
    inputTarget = c.create("inputTarget", "it");
    c.addChild(inputTargetGroup);
    c.setArray(true);
    // The weights' aliases (see dg/Aliases.h), kept with the scene.
    aliasList = t.create("aliasList", "aal", MFnData::kStringArray);
    REZE_ADD_ATTRIBUTES(&weight, &inputTarget, &aliasList);
    // aliasList is left out on purpose: renaming a weight does not change the geometry.
    for (MObject* a : {&weight, &inputTarget, &inputTargetGroup, &inputTargetItem, &inputGeomTarget})
        attributeAffects(*a, MPxDeformerNode::outputGeom);
    return MStatus::kSuccess;
}

// Adds up the weighted differences of the targets. A base x of 1 with targets at 3 and 2 and
// weights 0.5 and 1 gives 1 + 0.5 * 2 + 1 * 1 = 3, with an envelope of 1.
void BlendShapeNode::deformGeom(MeshDataRec& mesh, MDataBlock& data, unsigned index) {
    MeshGeom& geom = mesh.geomForWrite();
    // Target t of input i is inputTarget[i].inputTargetGroup[t].inputTargetItem[6000]: its points
    // move the base by weight[t] times their difference.
    MObject self = thisMObject();
    MPlug groups = MPlug(self, inputTarget).elementByLogicalIndex(index).child(inputTargetGroup);
    // A snapshot of the points before any target is applied. Differences are taken from it and not
    // from the points being moved, so the result does not depend on the order of the targets; in
    // the example above the second target would otherwise find x at 2 and add nothing.
    std::vector<MPoint> base = geom.points;
    double env = envelope(data);
    for (unsigned t : indicesOf(groups)) {
        // The envelope scales each weight, so an envelope of 0 turns off every target. The zero
        // test comes before the target's mesh is read, which spares evaluating what feeds an idle
        // target.
        double w = data.inputValue(MPlug(self, weight).elementByLogicalIndex(t)).asFloat() * env;
        if (w == 0.0) continue;
        // Item 6000 is the only one read; a mesh connected at another item index does not take
        // part.
        MPlug item = groups.elementByLogicalIndex(t).child(inputTargetItem).elementByLogicalIndex(6000).child(inputGeomTarget);
        const MeshGeom* tg = meshGeomOf(data.inputValue(item).data(), false);
        // Points are paired by index, so a target with another point count is skipped; the loop
        // below would otherwise run past the end of the shorter list.
        if (!tg || tg->points.size() != base.size()) continue;
        std::vector<MPoint>& points = geom.points.edit();
        for (size_t v = 0; v < base.size(); ++v) points[v] += (MPoint(tg->points[v]) - base[v]) * w;
    }
}

// Reacts only when this node is the destination and the plug is a target mesh. The indices run
// from the outermost array inwards, so idx[0] is the input and idx[1] the group, which is also the
// weight's index. A shape under the transform "smile" connected at group 2 names weight[2]
// "smile".
MStatus BlendShapeNode::connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSrc) {
    PlugRef r;
    if (asSrc || plug.attribute() != inputGeomTarget || !Graph::toRef(plug, r) || r.idx.size() < 2 || r.idx[1] < 0)
        return MStatus::kUnknownParameter;
    MDagPath path;
    // pop goes from the shape up to its transform. A source outside the DAG has no path, and an
    // empty path after pop means there is no transform to take a name from; both leave the weight
    // unnamed.
    if (!MDagPath::getAPathTo(otherPlug.node(), path) || !path.pop() || path.length() == 0)
        return MStatus::kUnknownParameter;
    PlugRef w;
    Graph& g = *r.node->graph;
    // A weight named already (by the user, or by a scene that kept its alias) keeps its name.
    if (Graph::toRef(MPlug(thisMObject(), weight).elementByLogicalIndex(unsigned(r.idx[1])), w) && aliasOf(g, w).empty())
        setAlias(g, w, MFnDependencyNode(path.node()).name().asChar(), nullptr);
    // The same answer as on the early exits: naming is a side effect, and the connection itself is
    // left to the default handling.
    return MStatus::kUnknownParameter;
}

// ------------------------------------------------------------------ groupParts and groupId

MObject GroupPartsNode::inputGeometry, GroupPartsNode::outputGeometry, GroupPartsNode::groupId,
    GroupPartsNode::inputComponents;

MStatus GroupPartsNode::initialize() {
    MFnTypedAttribute t;
    MFnNumericAttribute n;
    inputGeometry = meshAttr(t, "inputGeometry", "ig", false);
    outputGeometry = meshAttr(t, "outputGeometry", "og", true);
    groupId = n.create("groupId", "gi", MFnNumericData::kInt, 0);
    inputComponents = t.create("inputComponents", "ic", MFnData::kString);
    REZE_ADD_ATTRIBUTES(&inputGeometry, &outputGeometry, &groupId, &inputComponents);
    for (MObject* a : {&inputGeometry, &groupId, &inputComponents}) attributeAffects(*a, outputGeometry);
    return MStatus::kSuccess;
}

// Passes the mesh on with a polygon group under groupId added. The deformer wired after it
// receives the same id and uses it to pick out its part of the mesh.
MStatus GroupPartsNode::compute(const MPlug& plug, MDataBlock& data) {
    if (plug.attribute() != outputGeometry) return MStatus::kUnknownParameter;
    auto m = meshCopy(data.inputValue(inputGeometry).data());
    if (m) {
        // The group covers every polygon ("f[*]", the whole mesh) under the group id.
        unsigned id = (unsigned)data.inputValue(groupId).asInt();
        // A mesh that already carries the id goes through unchanged, so no group is added twice
        // and the geometry stays shared with the input.
        bool have = false;
        for (auto& g : m->geom().groups) have = have || g.id == id;
        if (!have) {
            auto c = std::make_shared<ComponentRec>(MFn::kMeshPolygonComponent);
            // Sized once: a million polygons grown one at a time moved the list twenty times.
            resizeFresh(c->elements, size_t(std::max(m->geom().numPolygons(), 0)));
            // Writes each slot of the resized list: three polygons give 0, 1, 2.
            std::iota(c->elements.begin(), c->elements.end(), 0);
            ObjectGroup g;
            g.id = id;
            g.component = MObject(c);
            m->geomForWrite().groups.push_back(g);
        }
    }
    setMeshOut(data.outputValue(outputGeometry), m);
    return MStatus::kSuccess;
}

MObject GroupIdNode::groupId;

MStatus GroupIdNode::initialize() {
    MFnNumericAttribute n;
    groupId = n.create("groupId", "id", MFnNumericData::kInt, 0);
    REZE_ADD_ATTRIBUTES(&groupId);
    return MStatus::kSuccess;
}

// Runs after construction because thisMObject() is not usable inside a constructor. Ids 1 and 4 in
// the scene give 5: gaps are not filled, and the first id is 1, as the search starts from 0.
void GroupIdNode::postConstructor() {
    // Each new group id takes the next number above every id in the scene.
    int top = 0;
    // The new node may be in the graph already, so it is left out of the search by comparing
    // records. Without a current host there is nothing to search and the id is 1.
    if (Host* h = Host::current())
        for (auto& n : h->graph().nodes())
            if (n->type && n->type->name == "groupId" && n.get() != nodeRec())
                top = std::max(top, MFnDependencyNode(MObject(n)).findPlug("groupId").asInt());
    MFnDependencyNode(thisMObject()).findPlug("groupId").setValue(top + 1);
}

// ------------------------------------------------------------------ transformGeometry

MObject TransformGeometryNode::inputGeometry, TransformGeometryNode::outputGeometry, TransformGeometryNode::transform,
    TransformGeometryNode::invertTransform;

MStatus TransformGeometryNode::initialize() {
    MFnTypedAttribute t;
    MFnNumericAttribute n;
    MFnMatrixAttribute m;
    inputGeometry = meshAttr(t, "inputGeometry", "ig", false);
    outputGeometry = meshAttr(t, "outputGeometry", "og", true);
    transform = m.create("transform", "txf");
    invertTransform = n.create("invertTransform", "itf", MFnNumericData::kBoolean, 0);
    REZE_ADD_ATTRIBUTES(&inputGeometry, &outputGeometry, &transform, &invertTransform);
    for (MObject* a : {&inputGeometry, &transform, &invertTransform}) attributeAffects(*a, outputGeometry);
    return MStatus::kSuccess;
}

// Multiplies each point by the matrix, or by its inverse when invertTransform is on. Just the
// points are rewritten; the polygons come through from the copy as they were.
MStatus TransformGeometryNode::compute(const MPlug& plug, MDataBlock& data) {
    if (plug.attribute() != outputGeometry) return MStatus::kUnknownParameter;
    auto m = meshCopy(data.inputValue(inputGeometry).data());
    if (m) {
        MMatrix x = data.inputValue(transform).asMatrix();
        if (data.inputValue(invertTransform).asBool()) x = x.inverse();
        for (MPoint& p : m->geomForWrite().points.edit()) p = p * x;
    }
    setMeshOut(data.outputValue(outputGeometry), m);
    return MStatus::kSuccess;
}

// ------------------------------------------------------------------ plug-in deformers

void installDeformHook() {
    // Needs a current host: called before there is one, this installs nothing and reports nothing.
    Host* h = Host::current();
    if (!h) return;
    h->deformHook = [](MPxDeformerNode* node, MDataBlock& block, MDataHandle& out, unsigned index) {
        // An output that holds no mesh data is left alone, and the plug-in's deform is not called
        // for it.
        if (!meshGeomOf(out.data(), false)) return;
        MPlug gi = MPlug(node->thisMObject(), MPxDeformerNode::input).elementByLogicalIndex(index).child(MPxDeformerNode::groupId);
        int id = block.inputValue(gi).asInt();
        // The false asks for a writable iterator, so that positions set by the plug-in land in the
        // output's mesh.
        MItGeometry it(out, (unsigned)id, false);
        // The world matrix of the mesh the output feeds (identity when it feeds no shape).
        MMatrix world;
        MPlugArray dests;
        // Asks for the plugs this output feeds, not for the one that feeds it. The first mesh
        // shape among them with a DAG path decides the matrix.
        MPlug(node->thisMObject(), MPxDeformerNode::outputGeom).elementByLogicalIndex(index).connectedTo(dests, false, true);
        for (const MPlug& d : dests) {
            MDagPath p;
            if (d.node().hasFn(MFn::kMesh) && MDagPath::getAPathTo(d.node(), p)) {
                world = p.inclusiveMatrix();
                break;
            }
        }
        node->deform(block, it, world, index);
    };
}

}  // namespace reze
