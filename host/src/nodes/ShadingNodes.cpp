#include "nodes/ShadingNodes.h"

#include <algorithm>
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
#include <reze/MPlugArray.h>
#include "core/Host.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/AddAttributes.h"
#include "nodes/MelArgs.h"

namespace reze {

namespace {

template <int Tag>
struct Plain : MPxNode {
    static void* creator() { return new Plain; }
};

MObject color(const char* l, const char* s, bool output = false) {
    MFnNumericAttribute n;
    MObject a = n.createColor(l, s);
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

MStatus addAll(std::initializer_list<MObject> attrs) {
    for (const MObject& a : attrs) {
        MStatus st = addAttributes({&a});
        if (!st) return st;
    }
    return MStatus::kSuccess;
}

MStatus initShadingEngine() {
    MFnTypedAttribute t;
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
    MPxNode::attributeAffects(c, out);
    return st;
}

MStatus initBlinn() {
    return addAll({color("specularColor", "sc"), number("eccentricity", "ec", MFnNumericData::kFloat, 0.3),
                   number("specularRollOff", "sro", MFnNumericData::kFloat, 0.7),
                   number("reflectivity", "rfl", MFnNumericData::kFloat, 0.5)});
}

MObject pair(const char* l, const char* s, double def) {
    MFnNumericAttribute n;
    MObject u = n.create((std::string(l) + "U").c_str(), (std::string(s) + "u").c_str(), MFnNumericData::kFloat, def);
    MObject v = n.create((std::string(l) + "V").c_str(), (std::string(s) + "v").c_str(), MFnNumericData::kFloat, def);
    return n.create(l, s, u, v);
}

MStatus initFile() {
    MFnNumericAttribute n;
    MObject alpha = n.create("outAlpha", "oa", MFnNumericData::kFloat, 1.0);
    n.setWritable(false);
    n.setStorable(false);
    return addAll({text("fileTextureName", "ftn"), color("outColor", "oc", true), alpha, pair("uvCoord", "uv", 0),
                   pair("coverage", "cov", 1), pair("translateFrame", "tf", 0), pair("repeatUV", "re", 1),
                   pair("offset", "of", 0), pair("noiseUV", "n", 0),
                   number("rotateFrame", "rf", MFnNumericData::kFloat, 0), number("rotateUV", "ro", MFnNumericData::kFloat, 0),
                   number("mirrorU", "mu", MFnNumericData::kBoolean, 0), number("mirrorV", "mv", MFnNumericData::kBoolean, 0),
                   number("wrapU", "wu", MFnNumericData::kBoolean, 1), number("wrapV", "wv", MFnNumericData::kBoolean, 1)});
}

MStatus initUvChooser() {
    MFnTypedAttribute t;
    MObject sets = t.create("uvSets", "uvs", MFnData::kString);
    t.setArray(true);
    return addAll({sets, pair("outUv", "ouv", 0)});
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
    t.setArray(true);
    t.setWritable(false);
    t.setStorable(false);
    MObject cr = t.create("create", "cr", MFnData::kNurbsCurve);
    return addAll({ws, cr});
}

std::shared_ptr<NodeRec> ensure(Graph& g, const char* type, const char* name) {
    if (auto n = g.findNode(name)) return n;
    auto n = g.makeNode(g.nodeType(type), name);
    if (n) g.addNode(n, true);
    return n;
}

// "box", "box.f[2]", "box.f[0:3]", "boxShape.f[*]": the mesh shape and the faces named (empty for all).
bool parseMember(Graph& g, const std::string& word, std::shared_ptr<NodeRec>& shape, std::vector<int>& faces,
                 bool& whole) {
    size_t dot = word.find(".f[");
    auto n = g.findNode(word.substr(0, dot));
    if (!n) return false;
    MDagPath p;
    if (!MDagPath::getAPathTo(MObject(n), p) || (!p.hasFn(MFn::kMesh) && !p.extendToShape()) || !p.hasFn(MFn::kMesh))
        return false;
    shape = sharedNode(p.node());
    whole = dot == std::string::npos;
    if (whole) return true;
    std::string r = word.substr(dot + 3);
    if (r.empty() || r.back() != ']') return false;
    r.pop_back();
    int count = MFnMesh(p.node()).numPolygons();
    if (r == "*") {
        whole = true;
        return true;
    }
    size_t colon = r.find(':');
    char* e1 = nullptr;
    char* e2 = nullptr;
    long a = std::strtol(r.c_str(), &e1, 10);
    long b = colon == std::string::npos ? a : std::strtol(r.c_str() + colon + 1, &e2, 10);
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
    std::map<NodeRec*, std::pair<std::shared_ptr<NodeRec>, std::vector<int>>> wanted;
    std::map<NodeRec*, bool> wholes;
    for (auto& w : words) {
        std::shared_ptr<NodeRec> shape;
        std::vector<int> faces;
        bool whole = false;
        if (!parseMember(g, w, shape, faces, whole)) return m.fail("sets: " + w + " is not a mesh or mesh faces");
        auto& e = wanted[shape.get()];
        e.first = shape;
        e.second.insert(e.second.end(), faces.begin(), faces.end());
        wholes[shape.get()] = wholes[shape.get()] || whole;
    }
    MFnDependencyNode sgFn((MObject(sg)));
    MPlug members = sgFn.findPlug("dagSetMembers"), faceLists = sgFn.findPlug("memberFaces");
    for (auto& kv : wanted) {
        MObject shape(kv.second.first);
        MPlug iog = MFnDependencyNode(shape).findPlug("instObjGroups").elementByLogicalIndex(0);
        // A face moves from the group it had: every other group of the mesh loses it.
        MPlugArray dests;
        iog.connectedTo(dests, false, true);
        std::vector<int> add = kv.second.second;
        bool whole = wholes[kv.first];
        for (const MPlug& d : dests) {
            if (!d.node().hasFn(MFn::kShadingEngine) || d.node() == MObject(sg)) continue;
            MPlug fl = MFnDependencyNode(d.node()).findPlug("memberFaces").elementByLogicalIndex(d.logicalIndex());
            MFnIntArrayData fd(fl.asMObject());
            MIntArray have = fl.asMObject().isNull() ? MIntArray() : fd.array();
            std::vector<int> keep;
            if (!whole) {
                if (have.length() == 0)
                    for (int f = 0; f < MFnMesh(shape).numPolygons(); ++f) keep.push_back(f);
                else
                    keep = have.vec();
                keep.erase(std::remove_if(keep.begin(), keep.end(),
                                          [&](int f) { return std::find(add.begin(), add.end(), f) != add.end(); }),
                           keep.end());
            }
            std::string dst = MFnDependencyNode(d.node()).name().str() + ".dagSetMembers[" + std::to_string(d.logicalIndex()) + "]";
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
        iog.connectedTo(dests, false, true);
        for (const MPlug& d : dests)
            if (d.node() == MObject(sg)) el = d;
        if (el.isNull()) {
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
    if (a.has("forceElement") || a.has("addElement")) {
        std::string sg = a.has("forceElement") ? a.str("forceElement") : a.str("addElement");
        MStatus st = assign(m, sg, words);
        if (st) r = MelValue::ofString(sg);
        return st;
    }
    // A new shading group (the other uses of sets are not needed here).
    auto n = m.host().graph().makeNode(m.host().graph().nodeType("shadingEngine"), a.str("name", "set1"));
    m.host().graph().addNode(n, true);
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
    if (!t || !t->creator || !t->isA(g.nodeType("lambert")))
        return m.fail("createAndAssignShader: Unknown shader type " + type);
    std::vector<std::string> targets(words.begin() + 1, words.end());
    targets.erase(std::remove(targets.begin(), targets.end(), std::string()), targets.end());
    if (targets.empty())
        for (auto& it : m.host().selection.items())
            if (NodeRec* n = nodeOf(it.node)) targets.push_back(n->name);
    auto shader = g.makeNode(t, type + "1");
    g.addNode(shader, true);
    auto sg = g.makeNode(g.nodeType("shadingEngine"), shader->name + "SG");
    g.addNode(sg, true);
    PlugRef out, in;
    g.parsePlug(shader->name + ".outColor", out);
    g.parsePlug(sg->name + ".surfaceShader", in);
    g.connect(out, in, true, nullptr);
    if (!targets.empty()) {
        MStatus st = assign(m, sg->name, targets);
        if (!st) return st;
    }
    r = MelValue::ofString(shader->name);
    return MStatus::kSuccess;
}

}  // namespace

void makeDefaultShadingNodes() {
    Host* h = Host::current();
    if (!h) return;
    ensure(h->graph(), "renderGlobals", "defaultRenderGlobals");
    ensure(h->graph(), "defaultTextureList", "defaultTextureList1");
}

void registerShading(Graph& g, Mel& mel) {
    auto reg = [&](const char* name, unsigned id, MCreatorFunction c, MInitializeFunction init, MFn::Type api,
                   const char* parent) { g.registerNodeType(name, id, c, init, MPxNode::kDependNode, api, parent, nullptr); };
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
