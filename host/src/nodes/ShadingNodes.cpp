/*
 * Defines shading nodes that carry attributes without computing anything, the commands that build
 * shading groups and put meshes in them, and the reader of a file node's texture placement.
 * registerShading adds the node types and commands first; makeDefaultShadingNodes then relies on
 * those types. Both commands go through assign, which stores membership in two places that must
 * agree: a connection into dagSetMembers[i] and the face list in memberFaces[i]. The placement
 * attribute names are shared by initFile and TexturePlacement::of, so what is created and what is
 * read cannot drift apart.
 */
#include "nodes/ShadingNodes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <reze/MDGModifier.h>
#include <reze/MFnCompoundAttribute.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnIntArrayData.h>
#include <reze/MFnMesh.h>
#include <reze/MFnMessageAttribute.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MIntArray.h>
#include <reze/MPlug.h>
#include <reze/MPlugArray.h>
#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/AddAttributes.h"
#include "nodes/MelArgs.h"

namespace reze {

namespace {

// The tag makes a separate class, and so a separate creator, for each node type. No compute is
// added, so the nodes act as holders of attributes and connections.
template <int Tag>
struct Plain : MPxNode {
    static void* creator() { return new Plain; }
};

MObject color(const char* l, const char* s, bool output = false) {
    MFnNumericAttribute n;
    MObject a = n.createColor(l, s);
    // An output is neither set from outside nor saved. The function set still points at the
    // attribute just created, so these calls apply to it.
    if (output) {
        n.setWritable(false);
        n.setStorable(false);
    }
    return a;
}

MObject number(const char* l, const char* s, MFnNumericData::Type t, double def) {
    MFnNumericAttribute n;
    return n.create(l, s, t, def);
}

MObject text(const char* l, const char* s) {
    MFnTypedAttribute t;
    return t.create(l, s, MFnData::kString);
}

MObject messages(const char* l, const char* s) {
    MFnMessageAttribute m;
    MObject a = m.create(l, s);
    m.setArray(true);
    return a;
}

// Adds the attributes in the order given and stops at the first failure, returning its status;
// those added before it stay.
MStatus addAll(std::initializer_list<MObject> attrs) {
    for (const MObject& a : attrs) {
        MStatus st = addAttributes({&a});
        if (!st) return st;
    }
    return MStatus::kSuccess;
}

MStatus initShadingEngine() {
    MFnTypedAttribute t;
    // Runs parallel to dagSetMembers: element i lists the faces of the mesh connected to
    // dagSetMembers[i]. An empty list stands for the whole mesh, a rule assign depends on
    // throughout.
    MObject faces = t.create("memberFaces", "mfc", MFnData::kIntArray);
    t.setArray(true);
    t.setHidden(true);
    return addAll({color("surfaceShader", "ss"), color("volumeShader", "vs"), color("displacementShader", "ds"),
                   messages("dagSetMembers", "dsm"), faces});
}

MStatus initLambert() {
    MObject out = color("outColor", "oc", true), tr = color("transparency", "it");
    MObject c = color("color", "c");
    MFnNumericAttribute(c).setDefault(0.5f, 0.5f, 0.5f);   // a new material is mid grey
    MStatus st = addAll({c, tr, color("ambientColor", "ac"), color("incandescence", "ic"),
                         number("diffuse", "dc", MFnNumericData::kFloat, 0.8), out,
                         color("outTransparency", "ot", true)});
    // Declares that outColor depends on color, once addAll has put both on the type.
    MPxNode::attributeAffects(c, out);
    return st;
}

// Adds only what lambert lacks. The type is registered with lambert as its parent, which supplies
// color and the outColor that createAndAssignShader connects.
MStatus initBlinn() {
    return addAll({color("specularColor", "sc"), number("eccentricity", "ec", MFnNumericData::kFloat, 0.3),
                   number("specularRollOff", "sro", MFnNumericData::kFloat, 0.7),
                   number("reflectivity", "rfl", MFnNumericData::kFloat, 0.5)});
}

// A pair of floats: a compound named name (short) with the children u (us) and v (vs).
MObject pair(const char* name, const char* shortName, const char* u, const char* us, const char* v, const char* vs,
             double def) {
    MFnNumericAttribute n;
    // The children have to exist before the compound that joins them, and both take the same
    // default.
    MObject cu = n.create(u, us, MFnNumericData::kFloat, def);
    MObject cv = n.create(v, vs, MFnNumericData::kFloat, def);
    return n.create(name, shortName, cu, cv);
}

// The file node's placement: one list of names for the node and its readers.
namespace place {
// The six names are long and short name of the compound, then of its U child, then of its V child.
// initFile uses them all; TexturePlacement::of looks up the compound by the first and reaches the
// children by position.
const char* const kRepeat[] = {"repeatUV", "re", "repeatU", "reu", "repeatV", "rev"};
const char* const kOffset[] = {"offset", "of", "offsetU", "ofu", "offsetV", "ofv"};
const char* const kRotate[] = {"rotateUV", "ro"};
const char* const kWrapU[] = {"wrapU", "wu"};
const char* const kWrapV[] = {"wrapV", "wv"};
const char* const kDefaultColor[] = {"defaultColor", "dc"};
}  // namespace place

// Taking a reference to an array of exactly six makes a shorter list, such as kRotate, a compile
// error and not a read past its end.
MObject pair(const char* const (&names)[6], double def) {
    return pair(names[0], names[1], names[2], names[3], names[4], names[5], def);
}

MStatus initFile() {
    MFnNumericAttribute n;
    MObject alpha = n.create("outAlpha", "oa", MFnNumericData::kFloat, 1.0);
    // These must come straight after the create call, while n still refers to outAlpha.
    n.setWritable(false);
    n.setStorable(false);
    MObject outside = color(place::kDefaultColor[0], place::kDefaultColor[1]);
    MFnNumericAttribute(outside).setDefault(0.5f, 0.5f, 0.5f);
    // With the defaults of repeat 1, offset 0 and rotation 0, TexturePlacement::place leaves
    // coordinates from 0 up to but not including 1 where they are.
    return addAll({text("fileTextureName", "ftn"), color("outColor", "oc", true), alpha,
                   pair("uvCoord", "uv", "uCoord", "u", "vCoord", "v", 0),
                   pair("coverage", "cov", "coverageU", "cu", "coverageV", "cv", 1),
                   pair("translateFrame", "tf", "translateFrameU", "tfu", "translateFrameV", "tfv", 0),
                   pair(place::kRepeat, 1), pair(place::kOffset, 0),
                   pair("noiseUV", "n", "noiseU", "nu", "noiseV", "nv", 0),
                   number("rotateFrame", "rf", MFnNumericData::kFloat, 0),
                   number(place::kRotate[0], place::kRotate[1], MFnNumericData::kFloat, 0),
                   number("mirrorU", "mu", MFnNumericData::kBoolean, 0), number("mirrorV", "mv", MFnNumericData::kBoolean, 0),
                   number(place::kWrapU[0], place::kWrapU[1], MFnNumericData::kBoolean, 1),
                   number(place::kWrapV[0], place::kWrapV[1], MFnNumericData::kBoolean, 1), outside});
}

MStatus initUvChooser() {
    MFnTypedAttribute t;
    MObject sets = t.create("uvSets", "uvs", MFnData::kString);
    t.setArray(true);
    return addAll({sets, pair("outUv", "ouv", "outU", "ou", "outV", "ov", 0)});
}

MStatus initRenderGlobals() {
    return addAll({text("preMel", "prm"), text("postMel", "pom"), text("preRenderMel", "prlm"),
                   text("postRenderMel", "polm"), text("preRenderLayerMel", "prlr"), text("postRenderLayerMel", "porl"),
                   number("imageFormat", "if", MFnNumericData::kInt, 8)});
}

MStatus initTextureList() { return addAll({messages("textures", "tx")}); }

MStatus initNurbsCurve() {
    MFnTypedAttribute t;
    MObject ws = t.create("worldSpace", "ws", MFnData::kNurbsCurve);
    // The flags belong to worldSpace and are set before t is reused, since the next create makes t
    // refer to the other attribute.
    t.setArray(true);
    t.setWritable(false);
    t.setStorable(false);
    MObject cr = t.create("create", "cr", MFnData::kNurbsCurve);
    return addAll({ws, cr});
}

std::shared_ptr<NodeRec> ensure(Graph& g, const char* type, const char* name) {
    // An existing node of that name is returned as it is, so repeated calls do not add a second
    // one. Null comes back when the node cannot be made.
    if (auto n = g.findNode(name)) return n;
    auto n = g.makeNode(g.nodeType(type), name);
    if (n) g.addNode(n, true);
    return n;
}

// "box", "box.f[2]", "box.f[0:3]", "boxShape.f[*]": the mesh shape and the faces named (empty for all).
bool parseMember(Graph& g, const std::string& word, std::shared_ptr<NodeRec>& shape, std::vector<int>& faces,
                 bool& whole) {
    size_t dot = word.find(".f[");
    // Without ".f[" dot is npos and substr returns the whole word; "box.f[0:3]" looks up "box".
    auto n = g.findNode(word.substr(0, dot));
    if (!n) return false;
    MDagPath p;
    // A transform is extended to its shape, and the mesh test is repeated because the shape may be
    // of another kind.
    if (!MDagPath::getAPathTo(MObject(n), p) || (!p.hasFn(MFn::kMesh) && !p.extendToShape()) || !p.hasFn(MFn::kMesh))
        return false;
    shape = sharedNode(p.node());
    whole = dot == std::string::npos;
    if (whole) return true;
    std::string r = word.substr(dot + 3);
    if (r.empty() || r.back() != ']') return false;
    r.pop_back();
    int count = MFnMesh(p.node()).numPolygons();
    // "[*]" is treated like naming the mesh itself, so it ends up as an empty face list and not as
    // a list of all faces.
    if (r == "*") {
        whole = true;
        return true;
    }
    size_t colon = r.find(':');
    char* e1 = nullptr;
    char* e2 = nullptr;
    // strtol stops at the first character it cannot use. For "0:3" the first call gives 0 and
    // stops at the colon, and the second gives 3 and stops at the end.
    long a = std::strtol(r.c_str(), &e1, 10);
    long b = colon == std::string::npos ? a : std::strtol(r.c_str() + colon + 1, &e2, 10);
    // A range must have its first number end exactly at the colon and its second at the end of the
    // text; a single number must reach the end. The bounds are then checked against the mesh: a
    // cube with 6 faces takes "0:5" but not "0:6".
    if ((colon == std::string::npos ? *e1 : (*e2 || e1 != r.c_str() + colon)) || a < 0 || b < a || b >= count)
        return false;
    for (long i = a; i <= b; ++i) faces.push_back((int)i);
    return true;
}

// Puts objects or faces into a shading group: mesh.instObjGroups[0] feeds one of the group's
// dagSetMembers elements, whose memberFaces lists the faces (empty for the whole mesh).
MStatus assign(Mel& m, const std::string& sgName, const std::vector<std::string>& words) {
    Graph& g = m.host().graph();
    auto sg = g.findNode(sgName);
    if (!sg || !MObject(sg).hasFn(MFn::kShadingEngine)) return m.fail("sets: No shading group named " + sgName);
    // Words are grouped by mesh, so "box.f[1]" and "box.f[4]" become one entry with faces 1 and 4.
    // The key is a raw pointer; the shared pointer in the value keeps the node alive.
    std::map<NodeRec*, std::pair<std::shared_ptr<NodeRec>, std::vector<int>>> wanted;
    std::map<NodeRec*, bool> wholes;
    for (auto& w : words) {
        std::shared_ptr<NodeRec> shape;
        std::vector<int> faces;
        bool whole = false;
        // All words are parsed before anything in the graph changes, so a bad word leaves every
        // assignment as it was.
        if (!parseMember(g, w, shape, faces, whole)) return m.fail("sets: " + w + " is not a mesh or mesh faces");
        auto& e = wanted[shape.get()];
        e.first = shape;
        e.second.insert(e.second.end(), faces.begin(), faces.end());
        // Naming the whole mesh once is enough: "box.f[2]" together with "box" assigns all of it.
        wholes[shape.get()] = wholes[shape.get()] || whole;
    }
    MFnDependencyNode sgFn((MObject(sg)));
    MPlug members = sgFn.findPlug("dagSetMembers"), faceLists = sgFn.findPlug("memberFaces");
    // The map is ordered by address, so meshes are handled in no meaningful order.
    for (auto& kv : wanted) {
        MObject shape(kv.second.first);
        MPlug iog = MFnDependencyNode(shape).findPlug("instObjGroups").elementByLogicalIndex(0);
        // A face moves from the group it had: every other group of the mesh loses it.
        MPlugArray dests;
        iog.connectedTo(dests, false, true);
        std::vector<int> add = kv.second.second;
        bool whole = wholes[kv.first];
        for (const MPlug& d : dests) {
            // The target group is skipped here because it gains faces and is dealt with below.
            // Connections to other kinds of node are left alone.
            if (!d.node().hasFn(MFn::kShadingEngine) || d.node() == MObject(sg)) continue;
            // The index of the connected dagSetMembers element also finds that group's face list
            // for this mesh.
            MPlug fl = MFnDependencyNode(d.node()).findPlug("memberFaces").elementByLogicalIndex(d.logicalIndex());
            MFnIntArrayData fd(fl.asMObject());
            MIntArray have = fl.asMObject().isNull() ? MIntArray() : fd.array();
            std::vector<int> keep;
            if (!whole) {
                // An empty list means the whole mesh, so it is spelled out before faces can be
                // taken away. If a cube belongs wholly to another group and face 2 moves, that
                // group keeps 0, 1, 3, 4 and 5.
                if (have.length() == 0)
                    for (int f = 0; f < MFnMesh(shape).numPolygons(); ++f) keep.push_back(f);
                else
                    keep = have.vec();
                keep.erase(std::remove_if(keep.begin(), keep.end(),
                                          [&](int f) { return std::find(add.begin(), add.end(), f) != add.end(); }),
                           keep.end());
            }
            std::string dst = MFnDependencyNode(d.node()).name().str() + ".dagSetMembers[" + std::to_string(d.logicalIndex()) + "]";
            // A group left with no faces has to be disconnected. Storing the empty list would mean
            // the opposite, that it holds the whole mesh. When the whole mesh moves, keep was
            // never filled and every other group takes this path.
            if (keep.empty()) {
                PlugRef a, b;
                g.parsePlug(iog.name().str(), a);
                g.parsePlug(dst, b);
                g.disconnect(a, b, nullptr);
            } else {
                MIntArray k;
                k.vec() = keep;
                fl.setValue(MFnIntArrayData().create(k));
            }
        }
        // Into this group: its element for the mesh, or a new one.
        MPlug el;
        // The connections are read again, since the loop above may have removed some.
        iog.connectedTo(dests, false, true);
        for (const MPlug& d : dests)
            if (d.node() == MObject(sg)) el = d;
        if (el.isNull()) {
            // Takes the lowest free element: with 0 and 2 connected, the mesh goes to 1. Connected
            // elements are not renumbered, which keeps their face lists in step.
            unsigned idx = 0;
            while (members.elementByLogicalIndex(idx).isConnected()) ++idx;
            el = members.elementByLogicalIndex(idx);
            PlugRef a, b;
            g.parsePlug(iog.name().str(), a);
            g.parsePlug(el.name().str(), b);
            std::string err;
            if (!g.connect(a, b, true, &err)) return m.fail("sets: " + err);
            if (!whole) {
                MIntArray f;
                f.vec() = add;
                faceLists.elementByLogicalIndex(el.logicalIndex()).setValue(MFnIntArrayData().create(f));
            }
        } else {
            MPlug fl = faceLists.elementByLogicalIndex(el.logicalIndex());
            MFnIntArrayData fd(fl.asMObject());
            MIntArray have = fl.asMObject().isNull() ? MIntArray() : fd.array();
            // The list stays empty, meaning the whole mesh, if the whole mesh is assigned now or
            // was already in this group. Adding faces to a group that holds the whole mesh
            // therefore does not narrow it.
            std::vector<int> all = whole || have.length() == 0 ? std::vector<int>() : have.vec();
            if (!whole && have.length())
                for (int f : add)
                    if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
            MIntArray f;
            f.vec() = all;
            fl.setValue(MFnIntArrayData().create(f));
        }
    }
    return MStatus::kSuccess;
}

MStatus setsCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "sets", w,
                {{"e", "edit", 0}, {"fe", "forceElement", 1}, {"add", "addElement", 1}, {"n", "name", 1},
                 {"r", "renderable", 1}, {"nss", "noSurfaceShader", 1}, {"em", "empty", 0}}))
        return MStatus::kFailure;
    std::vector<std::string> words = a.positionalOrSelected(m.host());
    // Both flags lead to the same assignment, and -forceElement names the group when both are
    // given. The words are the members, or the selection when no words came.
    if (a.has("forceElement") || a.has("addElement")) {
        std::string sg = a.has("forceElement") ? a.str("forceElement") : a.str("addElement");
        MStatus st = assign(m, sg, words);
        if (st) r = MelValue::ofString(sg);
        return st;
    }
    // A new shading group (the other uses of sets are not needed here).
    auto n = m.host().graph().makeNode(m.host().graph().nodeType("shadingEngine"), a.str("name", "set1"));
    m.host().graph().addNode(n, true);
    // The words may have come from the selection, so without -empty a new group takes in whatever
    // is selected.
    if (!a.has("empty") && !words.empty()) {
        MStatus st = assign(m, n->name, words);
        if (!st) return st;
    }
    r = MelValue::ofString(n->name);
    return MStatus::kSuccess;
}

MStatus createAndAssignShaderCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "createAndAssignShader", w, {})) return MStatus::kFailure;
    std::vector<std::string> words = a.positionalStrings();
    if (words.empty()) return m.fail("createAndAssignShader: A shader type is expected.");
    std::string type = words[0];
    Graph& g = m.host().graph();
    NodeType* t = g.nodeType(type);
    // Only types derived from lambert, or lambert itself, are accepted: the code below connects
    // outColor, which lambert defines.
    if (!t || !t->creator || !t->isA(g.nodeType("lambert")))
        return m.fail("createAndAssignShader: Unknown shader type " + type);
    std::vector<std::string> targets(words.begin() + 1, words.end());
    // Empty arguments are dropped first, so passing "" as the target falls back to the selection
    // just like passing nothing.
    targets.erase(std::remove(targets.begin(), targets.end(), std::string()), targets.end());
    if (targets.empty())
        for (auto& it : m.host().selection.items())
            if (NodeRec* n = nodeOf(it.node)) targets.push_back(n->name);
    // For type "blinn" the name asked for is "blinn1". The group's name is built from the name the
    // shader really has, for example "blinn1SG".
    auto shader = g.makeNode(t, type + "1");
    g.addNode(shader, true);
    auto sg = g.makeNode(g.nodeType("shadingEngine"), shader->name + "SG");
    g.addNode(sg, true);
    PlugRef out, in;
    // Plugs are looked up by node name, so both nodes are added to the graph before this.
    g.parsePlug(shader->name + ".outColor", out);
    g.parsePlug(sg->name + ".surfaceShader", in);
    g.connect(out, in, true, nullptr);
    // With no target and nothing selected, the shader and its group are still made and connected,
    // just without members.
    if (!targets.empty()) {
        MStatus st = assign(m, sg->name, targets);
        if (!st) return st;
    }
    r = MelValue::ofString(shader->name);
    return MStatus::kSuccess;
}

}  // namespace

// Copies the placement out of a file node. Any attribute the node lacks leaves that field at the
// value a new TexturePlacement has, so other node kinds can be passed too.
TexturePlacement TexturePlacement::of(const MObject& file) {
    TexturePlacement t;
    MFnDependencyNode fn(file);
    auto pairOf = [&](const char* const (&names)[6], double out[2]) {
        MPlug p = fn.findPlug(names[0]);
        // Leaves out untouched unless the plug exists and has both children.
        if (p.isNull() || p.numChildren() < 2) return;
        out[0] = p.child(0).asDouble();
        out[1] = p.child(1).asDouble();
    };
    pairOf(place::kRepeat, t.repeat);
    pairOf(place::kOffset, t.offset);
    MPlug p = fn.findPlug(place::kRotate[0]);
    // The angle is taken as radians, which is what place gives to cos and sin.
    if (!p.isNull()) t.rotate = p.asDouble();
    p = fn.findPlug(place::kWrapU[0]);
    if (!p.isNull()) t.wrap[0] = p.asBool();
    p = fn.findPlug(place::kWrapV[0]);
    if (!p.isNull()) t.wrap[1] = p.asBool();
    p = fn.findPlug(place::kDefaultColor[0]);
    if (!p.isNull() && p.numChildren() >= 3)
        for (unsigned k = 0; k < 3; ++k) t.outside[k] = float(p.child(k).asDouble());
    return t;
}

// Turns a surface coordinate into a texture coordinate in place. The order matters: rotation
// first, then repeat and offset, then wrapping. False means the point lies outside the image.
bool TexturePlacement::place(double& u, double& v) const {
    if (rotate != 0.0) {
        // Rotates about the centre of the unit square. du and dv are saved first because u is
        // overwritten before v is computed. A quarter turn takes (1, 0.5) to (0.5, 1).
        const double c = std::cos(rotate), s = std::sin(rotate), du = u - 0.5, dv = v - 0.5;
        u = 0.5 + c * du - s * dv;
        v = 0.5 + s * du + c * dv;
    }
    u = u * repeat[0] + offset[0];
    v = v * repeat[1] + offset[1];
    // Subtracting the floor keeps the fractional part, for negative values too: -0.25 becomes
    // 0.75. With repeat 2, u = 0.75 becomes 1.5 and wraps to 0.5; without wrapping it stays 1.5
    // and the result is false.
    if (wrap[0]) u -= std::floor(u);
    if (wrap[1]) v -= std::floor(v);
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;   // false for not a number too
}

bool TexturePlacement::operator==(const TexturePlacement& o) const {
    // Exact comparison, so a placement holding a not-a-number differs even from itself. A field
    // added to the struct has to be added here, or a change to it goes unnoticed.
    return repeat[0] == o.repeat[0] && repeat[1] == o.repeat[1] && offset[0] == o.offset[0] &&
           offset[1] == o.offset[1] && rotate == o.rotate && wrap[0] == o.wrap[0] && wrap[1] == o.wrap[1] &&
           outside[0] == o.outside[0] && outside[1] == o.outside[1] && outside[2] == o.outside[2];
}

void makeDefaultShadingNodes() {
    Host* h = Host::current();
    // Without a current host there is no graph to fill. The calls below can be repeated, because
    // ensure returns nodes that already exist.
    if (!h) return;
    ensure(h->graph(), "renderGlobals", "defaultRenderGlobals");
    ensure(h->graph(), "defaultTextureList", "defaultTextureList1");
}

void registerShading(Graph& g, Mel& mel) {
    auto reg = [&](const char* name, unsigned id, MCreatorFunction c, MInitializeFunction init, MFn::Type api,
                   const char* parent) { g.registerNodeType(name, id, c, init, MPxNode::kDependNode, api, parent, nullptr); };
    // The last text is the parent type's name. lambert is registered before blinn, which names it
    // as its parent.
    reg("shadingEngine", 0, Plain<1>::creator, initShadingEngine, MFn::kShadingEngine, "node");
    reg("lambert", 0, Plain<2>::creator, initLambert, MFn::kLambert, "node");
    reg("blinn", 0, Plain<3>::creator, initBlinn, MFn::kBlinn, "lambert");
    reg("file", 0x52544654, Plain<4>::creator, initFile, MFn::kFileTexture, "node");
    reg("uvChooser", 0, Plain<5>::creator, initUvChooser, MFn::kUvChooser, "node");
    reg("renderGlobals", 0, Plain<6>::creator, initRenderGlobals, MFn::kRenderGlobals, "node");
    reg("defaultTextureList", 0, Plain<7>::creator, initTextureList, MFn::kTextureList, "node");
    reg("nurbsCurve", 0, Plain<8>::creator, initNurbsCurve, MFn::kNurbsCurve, "shape");
    mel.addBuiltin("sets", setsCmd);
    mel.addBuiltin("createAndAssignShader", createAndAssignShaderCmd);
}

}  // namespace reze
