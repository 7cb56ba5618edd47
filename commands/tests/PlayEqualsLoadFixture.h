#pragma once
// What the "what plays is what loads" sweeps of both node kinds share: a row's kind of stored shape,
// MEL naming the node under test, a mesh's points once the output is pulled, and how far apart two
// point lists lie.
#include <string>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "plugin/tests/ShellFixture.h"

namespace playtest {

// One kind of stored shape: MEL on node $n that stores the work area in it, loads it back into the
// work area, and keys it (or its driver) so that `frame` plays it at full weight.
struct Kind {
    const char* name;
    const char* store;
    const char* load;
    const char* key;
    int frame;
    int unplayed;        // a frame that shows none of it (-1: every frame shows it)
    bool atBase = true;  // its row runs at output level 0 too
    // MEL that rigs the mesh before its node is made (its row runs on a scene of its own), or null.
    const char* rig = nullptr;
};

// Two joints skinning the sphere "head": the skull weighs the upper half, the jaw the lower half,
// and the jaw turns about x from 0 degrees at frame 0 to 20 at frame 24; MEL. (The points are read
// in one query before any weight is set: a query a vertex had the skin deform the mesh again after
// each weight set, and took most of a second a rig.)
inline constexpr const char* kRig =
    "createNode joint -n skull; createNode joint -n jaw -p skull; deformer -type skinCluster head;"
    "connectAttr skull.worldMatrix[0] skinCluster1.matrix[0]; connectAttr jaw.worldMatrix[0] skinCluster1.matrix[1];"
    "int $count[] = `polyEvaluate -v head`; float $rigAt[] = `getAttr (\"head.vt[0:\" + ($count[0] - 1) + \"]\")`;"
    "for ($v = 0; $v < $count[0]; $v++) {"
    " float $w = 1.0; if ($rigAt[3 * $v + 1] < -0.01) $w = 0.0;"
    " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") $w;"
    " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[1]\") (1.0 - $w); }"
    "setKeyframe -t 0 -v 0 jaw.rx; setKeyframe -t 24 -v 20 jaw.rx;";

// The MEL with every "$n" replaced by the node's name.
inline std::string onNode(std::string mel, const std::string& node) {
    for (size_t at = mel.find("$n"); at != std::string::npos; at = mel.find("$n", at + node.size()))
        mel.replace(at, 2, node);
    return mel;
}

// The MEL with every `what` replaced by `by`.
inline std::string replaced(std::string mel, const std::string& what, const std::string& by) {
    for (size_t at = mel.find(what); at != std::string::npos; at = mel.find(what, at + by.size()))
        mel.replace(at, what.size(), by);
    return mel;
}

// MEL making a tweaked copy of the sphere "head" (12 x 8) with `vertex` raised, its tweak node
// named "raise<vertex>" (made once): the shape a target import takes from it.
inline std::string raisedShape(int vertex) {
    const std::string m = "raise" + std::to_string(vertex);
    return "if (!`objExists " + m + "`) { polySphere -n " + m + "src -r 1 -sx 12 -sy 8; createNode tweak -n " + m +
           "; connectAttr " + m + "srcShape.outMesh " + m + ".input[0].inputGeometry; setAttr " + m + ".vlist[0].vertex[" +
           std::to_string(vertex) + "] 0.1 0.4 -0.2; }";
}

// The points of the mesh shape `shape` once the node's output is pulled, as a query of its vertices
// pulls it.
inline std::vector<MPoint> shapePoints(reze::testing::HostSession& s, const std::string& shape) {
    shelltest::runIn(s, "pointPosition " + shape + ".vtx[0]");
    MSelectionList sel;
    MObject o;
    if (sel.add(shape.c_str())) sel.getDependNode(0, o);
    MPointArray p;
    MFnMesh(o).getPoints(p);
    std::vector<MPoint> out;
    for (unsigned int i = 0; i < p.length(); ++i) out.push_back(p[i]);
    return out;
}

// The points of mesh `mesh` (its shape "<mesh>Shape"), pulled as above.
inline std::vector<MPoint> pulledPoints(reze::testing::HostSession& s, const std::string& mesh) {
    return shapePoints(s, mesh + "Shape");
}

// The largest distance between two point lists of one length, and where.
inline double apart(const std::vector<MPoint>& a, const std::vector<MPoint>& b, size_t& at) {
    double most = 0;
    at = 0;
    for (size_t v = 0; v < a.size() && v < b.size(); ++v)
        if (a[v].distanceTo(b[v]) > most) most = a[v].distanceTo(b[v]), at = v;
    return most;
}

}  // namespace playtest
