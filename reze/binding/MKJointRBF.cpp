// The host side of a radial-basis joint: channel values from the joint node,
// the per-vertex map from the skin cluster's weights of that joint.
#include "reze/binding/MKJointRBF.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include <reze/MPoint.h>
#include <reze/MTransformationMatrix.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KScalarSmoother.h"
#include "core/subdiv/KSubdivMesh.h"
#include "reze/util/SkinJoints.h"
#include "reze/util/KeysAndMatrices.h"

using namespace DorvantaSDK;

namespace {

void Error(const char* text) { MGlobal::displayError(text); }

// Children 0, 1 and 2 of a compound plug as floats into x, y and z; false
// when the plug is missing.
bool ReadTriple(const MFnDependencyNode& fn, const char* plugName, KPoint3& out)
{
    MStatus st;
    MPlug plug = fn.findPlug(plugName, &st);
    if (!st || plug.isNull()) {
        MGlobal::displayError(MString("MKJointRBF: can not find '") + plugName + "' plug.");
        return false;
    }
    // A plug that is not a compound leaves out unchanged and still counts as read; only a missing
    // plug answers false.
    if (plug.isCompound()) {
        plug.child(0).getValue(out.x);
        plug.child(1).getValue(out.y);
        plug.child(2).getValue(out.z);
    }
    return true;
}

} // namespace

MKJointRBF::MKJointRBF(KNode* owner_) : KJointRBF(owner_) {}

// The passed object is kept in jointNode even when it is not a joint; in that case the name and
// the channels are not read from it.
MKJointRBF::MKJointRBF(KNode* owner_, const MObject& joint, const MObject& skinCluster, int /*jointCount*/)
    : KJointRBF(owner_), jointNode(joint)
{
    if (joint.hasFn(MFn::kJoint)) {
        MStatus st;
        MFnDependencyNode fn(joint, &st);
        MString nodeName = st ? fn.name(&st) : MString();
        if (st)
            SetName(nodeName.asChar());
        else
            Error("MKJoint: can not get node name.");
        ReadJoint(joint);
    } else {
        Error("MKJointRBF: object does not have kJoint API.");
    }
    // The weights are looked up by joint name, so this has to come after SetName.
    LoadWeights(skinCluster, name ? name : "");
}

MKJointRBF::~MKJointRBF() {}

bool MKJointRBF::ReadJoint(const MObject& joint)
{
    MStatus st;
    MFnDependencyNode fn(joint, &st);
    // Printed on every read, so every evaluation of the pose delta shows one
    // line per joint.
    MGlobal::displayInfo(MString("joint ") + (name ? name : ""));
    if (!st) return false;
    bool ok = ReadTriple(fn, "translate", translate);
    // The call stands before "&& ok" on purpose: the other way round, a failed translate would
    // short-circuit and rotate would not be read.
    ok = ReadTriple(fn, "rotate", rotate) && ok;
    ok = ReadTriple(fn, "scale", scale) && ok;
    return ok;
}

// Plain transforms are accepted here, unlike in the constructor. The values come from the node
// passed in, and jointNode is not changed by it.
bool MKJointRBF::Update(const MObject& joint, float exponent, float scale_)
{
    if (!joint.hasFn(MFn::kJoint) && !joint.hasFn(MFn::kTransform)) {
        Error("MKJointRBF: object does not have kJoint API.");
        return false;
    }
    const bool ok = ReadJoint(joint);
    // Runs even when a channel could not be read; the weights then come from the value that
    // channel had before.
    ComputeWeights(exponent, scale_);
    return ok;
}

// Walks the connected elements of the matrix array and compares the name of each element's source
// node with the wanted one. An element that cannot be resolved is reported and skipped, so one bad
// connection does not hide the joints after it.
int MKJointRBF::FindMatrixIndex(const MObject& skinCluster, const char* jointName, bool allowTransforms) const
{
    int index = -1;
    MStatus st;
    MFnDependencyNode fn(skinCluster, &st);
    MObject attr = fn.attribute("matrix", &st);
    if (!st || attr.isNull()) {
        Error("MKJointRBF: null 'matrix' attribute.");
        return index;
    }
    MPlug matrix = fn.findPlug(attr, &st);
    if (!st || matrix.isNull()) {
        Error("MKJointRBF: can not find 'matrix' plug.");
        return index;
    }
    if (!matrix.isArray()) {
        Error("MKJointRBF: 'matrix' plug is not an array.");
        return index;
    }
    const MString wanted(jointName ? jointName : "");
    const unsigned int n = matrix.numConnectedElements();
    for (unsigned int i = 0; i < n; ++i) {
        // Here i counts connected elements only and is not the index the weights use. With
        // elements 0, 2 and 5 connected, i = 1 gives the element whose logical index is 2.
        MPlug element = matrix.connectionByPhysicalIndex(i, &st);
        if (!st || element.isNull()) {
            Error("MKJointRBF: can not get 'matrix' element by logical index.");
            continue;
        }
        if (!element.isConnected()) continue;
        MPlugArray sources;
        if (!element.connectedTo(sources, true, false, &st) || !st) {
            Error("MKJointRBF: can't get 'matrix' element connections.");
            continue;
        }
        // With several sources it would be unclear which joint the element stands for, so exactly
        // one is accepted.
        if (sources.length() != 1) {
            Error("MKJointRBF: unexpected number of 'matrix' element connections.");
            continue;
        }
        MObject source = sources[0].node();
        if (source.isNull()) {
            Error("MKJointRBF: can not get plug node.");
            continue;
        }
        // The element's own logical index: an existing element that is not
        // connected must not shift the later joints onto their neighbours'
        // weights.
        const int logical = (int)element.logicalIndex();
        // The loop does not stop at a match, so a later element with the same name replaces the
        // index.
        if (MFnDependencyNode(source).name() == wanted) {
            index = logical;
        } else if (allowTransforms && source.hasFn(MFn::kTransform)) {
            // The transform's own name did not match, so the joint that FindJoint gives for it is
            // compared instead.
            MObject joint;
            if (FindJoint(source, joint) && MFnDependencyNode(joint).name() == wanted) index = logical;
        }
    }
    return index;
}

// One walk over the weight list serves both loads: the sink decides whether a value goes into the
// map or into a smoother. It is called only for elements that could be read.
template <class Sink>
int MKJointRBF::ReadWeightList(const MObject& skinCluster, int matrixIndex, Sink sink)
{
    MStatus st;
    MFnDependencyNode fn(skinCluster, &st);
    // This is the attribute inside a weightList element, fetched once and then used to pick the
    // child plug of every element in the loop.
    MObject weightsAttr = fn.attribute("weights", &st);
    if (!st || weightsAttr.isNull()) {
        Error("MKJointRBF: null 'weights' attribute.");
        return -1;
    }
    MPlug list = fn.findPlug("weightList", &st);
    if (!st || list.isNull()) {
        Error("MKJointRBF: can not find 'weightList' plug.");
        return -1;
    }
    if (!list.isArray()) {
        Error("MKJointRBF: 'weightList' array plug expected.");
        return -1;
    }
    // Elements are taken by logical index 0 to m - 1, m being the number of
    // existing elements: with gaps, the highest logical indices are not read.
    const unsigned int m = list.numElements();
    // The map must have its full size before the loop, because the sink of LoadWeights writes
    // baseWeights[v] without a bounds check. Added entries start at 0.
    baseWeights.resize(m, 0.0f);
    int count = 0;
    for (unsigned int v = 0; v < m; ++v) {
        MPlug weights = list.elementByLogicalIndex(v, &st).child(weightsAttr, &st);
        if (!st || weights.isNull()) {
            Error("MKJointRBF: 'weightList' array plug expected.");
            continue;
        }
        // For matrix index 3 and v = 7 the value is weightList[7].weights[3]: the vertex comes
        // first, then the influence.
        MPlug w = weights.elementByLogicalIndex((unsigned int)matrixIndex, &st);
        if (!st || w.isNull()) {
            Error("MKJointRBF: can not fine 'weights[i]' plug.");
            continue;
        }
        double value = 0.0;
        w.getValue(value);
        sink(v, (float)value);
        // Skipped elements are not counted, so the answer can be smaller than m. The answer -1 is
        // kept for a skin whose attributes or plugs are not as expected.
        ++count;
    }
    return count;
}

int MKJointRBF::SkinIndexOf(const MObject& skinCluster, const char* jointName, bool fmFallback) const
{
    if (!skinCluster.hasFn(MFn::kSkinClusterFilter)) {
        Error("MKJointRBF: object does not have SkinClusterFileter API.");
        return -1;
    }
    // Under an "fmSkinCluster" the influences may be control transforms
    // standing for the joints upstream of them.
    MObject fm;
    // FindFmSkinCluster runs only when the caller allows the fallback, as LoadWeights does and
    // LoadSmoothedWeights does not. Only its answer matters here; the object it fills in is not
    // used further.
    const bool allowTransforms = fmFallback && FindFmSkinCluster(skinCluster, fm);
    MStatus st;
    MFnDependencyNode fn(skinCluster, &st);
    if (!st) {
        Error("MKJointRBF: can not attach FFnDependencyNode function set (3).");
        return -1;
    }
    const int index = FindMatrixIndex(skinCluster, jointName, allowTransforms);
    if (index == -1) Error("MKJointRBF: can not fund such joint.");
    return index;
}

int MKJointRBF::LoadWeights(const MObject& skinCluster, const char* jointName)
{
    const int index = SkinIndexOf(skinCluster, jointName, true);
    // Returning before ReadWeightList is what keeps the map untouched, since that method resizes
    // it. A failure is turned into 0, so a caller cannot tell it from an empty weight list.
    if (index == -1) return 0;
    const int count = ReadWeightList(skinCluster, index, [this](unsigned int v, float w) { baseWeights[v] = w; });
    return count < 0 ? 0 : count;
}

// The raw weights go into the smoother's own value array, are smoothed there and are then copied
// into the map. Without a smoother or its values the map is only resized, and the number of
// weights read is still answered.
int MKJointRBF::LoadSmoothedWeights(const MObject& skinCluster, const char* jointName, KScalarSmoother* smoother,
                                    int iterations)
{
    const int index = SkinIndexOf(skinCluster, jointName, false);
    if (index == -1) return 0;
    // The smoother may cover fewer vertices than the weight list has
    // elements: nothing is written past its end.
    float* values = smoother ? smoother->GetValues() : nullptr;
    const unsigned int size = values ? (unsigned int)smoother->GetVertCount() : 0u;
    const int count = ReadWeightList(skinCluster, index, [values, size](unsigned int v, float w) {
        if (v < size) values[v] = w;
    });
    if (count < 0) return 0;
    if (values) {
        // The pointer taken before this call is read again after it, so the smoother must keep its
        // array in the same place while smoothing.
        smoother->Smooth(iterations, true);
        // Both bounds are needed because either side may be the shorter one. With 10 list elements
        // and a smoother of 8 vertices, entries 8 and 9 of the map are not written here.
        for (size_t v = 0; v < baseWeights.size() && v < size; ++v) baseWeights[v] = values[v];
    }
    return count;
}

// Fills the same baseWeights that the weight loads fill, so whichever ran last decides what the
// map holds.
int MKJointRBF::ComputeDistanceMap(const MMatrix& worldToObject)
{
    KMeshObject* object = owner ? owner->GetMeshObject() : nullptr;
    KSubdivMesh* mesh = object ? object->GetMesh() : nullptr;
    // Leaves before the resize, so the map stays as it was when there is no mesh to measure.
    if (!mesh) return 0;
    MStatus st;
    const MVector t = MTransformationMatrix(GetWorldTM(jointNode)).getTranslation(MSpace::kWorld, &st);
    if (!st) {
        std::printf("can't get world translation\n");
        std::fflush(stdout);
    }
    // The translation is made a point because a vector times a matrix would ignore the matrix's
    // own translation, and the centre would miss the object's offset.
    const MPoint p = MPoint(t.x, t.y, t.z) * worldToObject;
    const KPoint3 centre((float)p.x, (float)p.y, (float)p.z);
    // Level 0 is the base mesh, so the map gets one entry per base vertex whatever finer levels
    // exist.
    const int n = mesh->GetLevelVertCount(0);
    baseWeights.resize((size_t)n);
    // The distance is a plain length in object space: with the centre at (0, 0, 0), a vertex at
    // (3, 4, 0) gets 5.
    for (int v = 0; v < n; ++v) baseWeights[v] = (*mesh->GetLevelVert(v, 0) - centre).Length();
    return n;
}
