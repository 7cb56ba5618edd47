// The shading groups of a mesh: which group each polygon belongs to.
#include <reze/MFnMesh.h>

#include <algorithm>
#include <reze/MFnIntArrayData.h>
#include <reze/MPlugArray.h>
#include "dg/Graph.h"

// Builds a per-polygon table of positions in the shaders array by following one instance's
// outgoing connections to shading groups and painting each group's faces over the table in turn.
MStatus MFnMesh::getConnectedShaders(unsigned int instanceNumber, MObjectArray& shaders, MIntArray& indices) const {
    shaders.clear();
    indices.clear();
    if (!reze::nodeOf(target_)) return MStatus::kFailure;   // a data value has no shading
    int count = numPolygons();
    // Polygons that no group claims keep -1, also when the call fails just below.
    indices.vec().assign((size_t)count, -1);
    MPlug iog = findPlug("instObjGroups");
    if (iog.isNull()) return MStatus::kFailure;
    MPlugArray dests;
    iog.elementByLogicalIndex(instanceNumber).connectedTo(dests, false, true);
    // Groups in the order the mesh joined them; a later group's faces win.
    std::vector<std::pair<unsigned, MPlug>> ordered;
    for (const MPlug& d : dests)
        if (d.node().hasFn(MFn::kShadingEngine)) ordered.push_back({d.logicalIndex(), d});
    for (auto& od : ordered) {
        const MPlug& d = od.second;
        MObject sg = d.node();
        int at = -1;
        // A group connected more than once keeps its first position, so shaders holds no
        // duplicates.
        for (unsigned i = 0; i < shaders.length(); ++i)
            if (shaders[i] == sg) at = (int)i;
        if (at < 0) {
            at = (int)shaders.length();
            shaders.append(sg);
        }
        // The connection's own logical index selects the matching memberFaces element.
        MPlug fl = MFnDependencyNode(sg).findPlug("memberFaces").elementByLogicalIndex(d.logicalIndex());
        MObject data = fl.asMObject();
        MIntArray faces = data.isNull() ? MIntArray() : MFnIntArrayData(data).array();
        // No face list means the whole mesh: with 4 polygons, group 0 without a list and then
        // group 1 with faces 1 and 2 give 0, 1, 1, 0.
        if (faces.length() == 0)
            std::fill(indices.vec().begin(), indices.vec().end(), at);
        // Face numbers outside the mesh are skipped, which keeps the write within indices.
        for (int f : faces)
            if (f >= 0 && f < count) indices[(unsigned)f] = at;
    }
    return MStatus::kSuccess;
}
