/*
 * Answers script questions about meshes, transforms, connections and the playback range, and edits
 * that range and plug aliases. The command functions read their words through MelArgs, resolve
 * names to a DAG path or a graph plug, and put the answer in r; bad input is reported through
 * m.fail. Mesh names go through meshPath, and vertexPoints turns a parsed vertex range into
 * coordinates for both pointPosition and getAttr. registerQueryCommands hands the functions to the
 * interpreter and has to run once a plain getAttr exists, because it wraps that one. The functions
 * keep no state between calls; aliasAttr passes its undo steps to recordEdit.
 */
#include "nodes/QueryCommands.h"

#include <cmath>
#include <cstdlib>
#include <reze/MAnimControl.h>
#include <reze/MDagPath.h>
#include <reze/MFnMesh.h>
#include <reze/MFnTransform.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/Aliases.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/MelArgs.h"

namespace reze {

namespace {

// The mesh a name stands for: the mesh itself or the first mesh under a transform.
bool meshPath(const std::string& name, MDagPath& path) {
    MSelectionList l;
    if (!l.add(MString(name)) || !l.getDagPath(0, path)) return false;
    // extendToShape moves path itself from the transform to its shape. The type is tested again
    // afterwards because that shape can be something other than a mesh, such as a curve.
    if (path.apiType() != MFn::kMesh && !path.extendToShape()) return false;
    return path.apiType() == MFn::kMesh;
}

// "node.vt[3]" or "node.vtx[2:5]": the node, and the first and last vertex.
bool vertexWord(const std::string& word, const char* attr, std::string& node, long long& first, long long& last) {
    // The last dot splits the word, so dots earlier in it stay with the node part.
    size_t dot = word.rfind('.');
    if (dot == std::string::npos) return false;
    std::string rest = word.substr(dot + 1), head = std::string(attr) + "[";
    // The head includes the bracket, so "vt" does not match "vtx[3]". An empty rest already fails
    // the comparison, which keeps back() from being called on an empty string.
    if (rest.compare(0, head.size(), head) != 0 || rest.back() != ']') return false;
    std::string range = rest.substr(head.size(), rest.size() - head.size() - 1);
    size_t colon = range.find(':');
    // For "box.vt[2:5]" the range is "2:5", giving a = "2" and b = "5". Without a colon b repeats
    // a, so "[3]" becomes the range 3 to 3.
    std::string a = range.substr(0, colon), b = colon == std::string::npos ? a : range.substr(colon + 1);
    auto whole = [](const std::string& s, long long& v) {
        // Digits alone are accepted, so signs, blanks and empty bounds fail. The limit of nine
        // digits keeps the value under 1000000000, which fits the unsigned index used later.
        if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
        v = std::atoll(s.c_str());
        return true;
    };
    node = word.substr(0, dot);
    // A descending range such as "[5:2]" is refused. The outputs may already be written when this
    // returns false, so callers use them only on true.
    return whole(a, first) && whole(b, last) && first <= last;
}

// The points of vertices first..last as x y z triples, in object or world space.
bool vertexPoints(Mel& m, const char* cmd, const std::string& node, long long first, long long last, bool world,
                  MelValue& out) {
    MDagPath path;
    if (!meshPath(node, path)) {
        m.fail(std::string(cmd) + ": No mesh matches name: " + node);
        return false;
    }
    MPointArray pts;
    MFnMesh(path).getPoints(pts, world ? MSpace::kWorld : MSpace::kObject);
    // Checking last is enough, because vertexWord has established 0 <= first <= last. With 8
    // points the highest accepted index is 7.
    if (last >= (long long)pts.length()) {
        m.fail(std::string(cmd) + ": The vertex index " + std::to_string(last) + " is out of range (the mesh has " +
               std::to_string(pts.length()) + " vertices).");
        return false;
    }
    // The result is reset only after both checks, so a failed call leaves out as it was.
    out = MelValue();
    out.type = MelValue::kFloatArray;
    // The triples are laid end to end: vertices 2 to 3 give six floats, x y z of 2 and then x y z
    // of 3.
    for (long long i = first; i <= last; ++i) out.fa.insert(out.fa.end(), {pts[(unsigned)i].x, pts[(unsigned)i].y, pts[(unsigned)i].z});
    return true;
}

MStatus polyEvaluate(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    // The flags take no value, so any other word counts as a mesh name; with none given, the
    // selection is used.
    if (!a.read(m, "polyEvaluate", w, {{"v", "vertex", 0}, {"f", "face", 0}, {"e", "edge", 0}, {"uv", "uvcoord", 0},
                                       {"t", "triangle", 0}}))
        return MStatus::kFailure;
    std::vector<std::string> names = a.positionalOrSelected(m.host());
    if (names.size() != 1) return m.fail("polyEvaluate: One mesh is expected.");
    MDagPath path;
    if (!meshPath(names[0], path)) return m.fail("polyEvaluate: No mesh matches name: " + names[0]);
    MFnMesh mesh(path);
    // The counts in the order the flags came; one count is an int, several an int array.
    std::vector<long long> counts;
    // The raw words are walked again because a.has() would tell which flags came but not in what
    // order. "-f -v" on a cube gives {6, 8}, and a repeated flag is counted again.
    for (auto& v : w) {
        std::string f = v.type == MelValue::kString ? v.s : std::string();
        if (f == "-v" || f == "-vertex") counts.push_back(mesh.numVertices());
        else if (f == "-f" || f == "-face") counts.push_back(mesh.numPolygons());
        else if (f == "-e" || f == "-edge") counts.push_back(mesh.numEdges());
        else if (f == "-uv" || f == "-uvcoord") counts.push_back(mesh.numUVs());
        else if (f == "-t" || f == "-triangle") {
            long long t = 0;
            // A polygon with n corners splits into n - 2 triangles: a quad gives 2 and a pentagon
            // 3, so a cube of six quads gives 12.
            for (int i = 0; i < mesh.numPolygons(); ++i) t += mesh.polygonVertexCount(i) - 2;
            counts.push_back(t);
        }
    }
    if (counts.empty()) return m.fail("polyEvaluate: Name what to count (-v, -f, -e, -uv or -t).");
    // The result type depends on the number of flags, so a script asking for one count gets a
    // plain int and not an array of one.
    if (counts.size() == 1) {
        r = MelValue::ofInt(counts[0]);
    } else {
        r = MelValue();
        r.type = MelValue::kIntArray;
        r.ia = counts;
    }
    return MStatus::kSuccess;
}

MStatus pointPosition(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "pointPosition", w, {{"w", "world", 0}, {"l", "local", 0}})) return MStatus::kFailure;
    std::vector<std::string> names = a.positionalStrings();
    std::string node;
    long long first, last;
    // The parser also accepts ranges, so first != last turns away "vtx[2:5]". "vtx[3:3]" still
    // names one vertex and passes.
    if (names.size() != 1 || !vertexWord(names[0], "vtx", node, first, last) || first != last)
        return m.fail("pointPosition: One vertex (mesh.vtx[i]) is expected.");
    // World space is the default. Only -local changes it, so -local wins when both flags are
    // given.
    return vertexPoints(m, "pointPosition", node, first, last, !a.has("local"), r) ? MStatus::kSuccess
                                                                                     : MStatus::kFailure;
}

MStatus xformQuery(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "xform", w, {{"q", "query", 0}, {"ws", "worldSpace", 0}, {"os", "objectSpace", 0},
                                {"t", "translation", 0}, {"ro", "rotation", 0}, {"s", "scale", 0}, {"m", "matrix", 0}}))
        return MStatus::kFailure;
    if (!a.has("query")) return m.fail("xform: Only queries (-q) are supported.");
    std::vector<std::string> names = a.positionalOrSelected(m.host());
    if (names.size() != 1) return m.fail("xform: One transform is expected.");
    MSelectionList l;
    MDagPath path;
    if (!l.add(MString(names[0])) || !l.getDagPath(0, path) || !path.hasFn(MFn::kTransform))
        return m.fail("xform: No transform matches name: " + names[0]);
    bool world = a.has("worldSpace");
    // The inclusive matrix is the node's own matrix times its parent's, so multiplying by the
    // parent's inverse leaves the node's own. A child at x = 2 under a parent at x = 5 has 7 in
    // world space and 2 here.
    MMatrix mat = world ? path.inclusiveMatrix() : path.inclusiveMatrix() * path.exclusiveMatrixInverse();
    r = MelValue();
    r.type = MelValue::kFloatArray;
    MFnTransform fn(path);
    // The tests run in a fixed order, so with several flags translation wins over matrix, matrix
    // over rotation, and rotation over scale.
    if (a.has("translation")) {
        // Points are row vectors in this matrix layout, which puts the translation in the fourth
        // row.
        r.fa = {mat[3][0], mat[3][1], mat[3][2]};
    } else if (a.has("matrix")) {
        // Written row by row, so the translation lands at entries 12 to 14 of the 16.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r.fa.push_back(mat[i][j]);
    } else if (a.has("rotation") || a.has("scale")) {
        // These two are read from the node's own attributes, which say nothing about the parents,
        // so a world space request is refused.
        if (world) return m.fail("xform: -rotation and -scale are answered in object space only.");
        const char* attr = a.has("rotation") ? "rotate" : "scale";
        for (const char* axis : {"X", "Y", "Z"}) {
            // Builds rotateX, rotateY, rotateZ or the scale equivalents. Angles are converted to
            // the user's unit, while scale factors pass through unchanged.
            double v = fn.findPlug(MString(std::string(attr) + axis)).asDouble();
            r.fa.push_back(a.has("rotation") ? m.angleToUi(v) : v);
        }
    } else {
        return m.fail("xform: Name what to query (-t, -ro, -s or -m).");
    }
    return MStatus::kSuccess;
}

// Holds the naming flags in one place, so connectionInfo and listConnections spell plugs the same
// way.
std::string plugText(Graph& g, const PlugRef& p) { return g.plugName(p, true, true, false); }

MStatus connectionInfo(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "connectionInfo", w, {{"sfd", "sourceFromDestination", 0}, {"dfs", "destinationFromSource", 0},
                                         {"is", "isSource", 0}, {"id", "isDestination", 0}, {"ied", "isExactDestination", 0},
                                         {"ies", "isExactSource", 0}}))
        return MStatus::kFailure;
    std::vector<std::string> names = a.positionalStrings();
    if (names.size() != 1) return m.fail("connectionInfo: One plug is expected.");
    Graph& g = m.host().graph();
    PlugRef p;
    if (!g.parsePlug(names[0], p)) return m.fail("connectionInfo: No object matches name: " + names[0]);
    // The two switches choose the side: in holds connections that end at p, out those that start
    // from it.
    auto in = g.connections(p, true, false);
    auto out = g.connections(p, false, true);
    if (a.has("sourceFromDestination")) {
        // A plug without a source answers with an empty string and not an error, so scripts can
        // test the result directly.
        r = MelValue::ofString(in.empty() ? std::string() : plugText(g, in[0]->src));
    } else if (a.has("destinationFromSource")) {
        r = MelValue::ofStrings({});
        // One source can feed many plugs, so the answer is an array, empty when nothing is
        // connected.
        for (auto& c : out) r.sa.push_back(plugText(g, c->dst));
    } else if (a.has("isSource") || a.has("isExactSource")) {
        r = MelValue::ofInt(!out.empty());
    } else if (a.has("isDestination") || a.has("isExactDestination")) {
        r = MelValue::ofInt(!in.empty());
    } else {
        return m.fail("connectionInfo: Name what to answer (-sfd, -dfs, -isSource or -isDestination).");
    }
    return MStatus::kSuccess;
}

MStatus listConnections(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "listConnections", w, {{"s", "source", 1}, {"d", "destination", 1}, {"p", "plugs", 1},
                                          {"c", "connections", 1}, {"t", "type", 1}, {"sh", "shapes", 1}}))
        return MStatus::kFailure;
    // The flags take on/off values: 1, 0, true, false, on, off, yes, no.
    auto flag = [&](const char* f, bool def) {
        // An absent flag takes its default. Any value outside the four off words counts as on, so
        // "2" means on.
        if (!a.has(f)) return def;
        std::string v = a.values(f)[0].asString();
        return !(v == "0" || v == "false" || v == "off" || v == "no");
    };
    bool sources = flag("source", true), destinations = flag("destination", true), plugs = flag("plugs", false),
         pairs = flag("connections", false);
    std::string type = a.str("type");
    Graph& g = m.host().graph();
    r = MelValue::ofStrings({});
    for (const std::string& name : a.positionalStrings()) {
        // A plug lists its own connections; a node those of all its plugs.
        std::vector<std::pair<PlugRef, PlugRef>> found;   // (this side, other side)
        // The two tests are separate and not an else-if: a connection from a node to itself has it
        // on both sides and is listed twice, once in each direction.
        auto take = [&](const std::shared_ptr<Connection>& c, const std::shared_ptr<NodeRec>& self) {
            bool asDst = c->dst.node == self, asSrc = c->src.node == self;
            if (asDst && sources) found.push_back({c->dst, c->src});
            if (asSrc && destinations) found.push_back({c->src, c->dst});
        };
        // A dot in the name marks a plug; without one the word is looked up as a node.
        if (name.find('.') != std::string::npos) {
            PlugRef p;
            if (!g.parsePlug(name, p)) return m.fail("listConnections: No object matches name: " + name);
            if (sources)
                for (auto& c : g.connections(p, true, false)) found.push_back({c->dst, c->src});
            if (destinations)
                for (auto& c : g.connections(p, false, true)) found.push_back({c->src, c->dst});
        } else {
            auto n = g.findNode(name);
            if (!n) return m.fail("listConnections: No object matches name: " + name);
            for (auto& c : n->conns) take(c, n);
        }
        // The second plug of each pair is the far side, whichever way the connection runs, so the
        // filter and the output below need not know the direction.
        for (auto& f : found) {
            if (!type.empty()) {
                bool ok = false;
                // Climbs from the far node's type through its parents, so a filter on "lambert"
                // also keeps a blinn, whose parent type is lambert.
                for (NodeType* t = f.second.node->type; t && !ok; t = t->parent) ok = t->name == type;
                if (!ok) continue;
            }
            // With pairs on, the near plug goes just before its partner, so the array holds two
            // entries per connection. The near side is a full plug name even when the far side is
            // only a node name.
            if (pairs) r.sa.push_back(plugText(g, f.first));
            r.sa.push_back(plugs ? plugText(g, f.second) : f.second.node->name);
        }
    }
    return MStatus::kSuccess;
}

MStatus playbackOptions(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    bool query = false;
    // The query flag is looked for before the real parse, because it decides whether the other
    // flags take a value: "-q -min" has none, "-min 5" has one.
    for (auto& v : w) query = query || (v.type == MelValue::kString && (v.s == "-q" || v.s == "-query"));
    int n = query ? 0 : 1;
    MelArgs a;
    if (!a.read(m, "playbackOptions", w, {{"q", "query", 0}, {"min", "minTime", n}, {"max", "maxTime", n},
                                          {"ast", "animationStartTime", n}, {"aet", "animationEndTime", n}}))
        return MStatus::kFailure;
    MTime::Unit ui = MTime::uiUnit();
    if (query) {
        // The first flag present in this order decides the answer; one query returns one time.
        MTime t = a.has("minTime")              ? MAnimControl::minTime()
                  : a.has("maxTime")            ? MAnimControl::maxTime()
                  : a.has("animationStartTime") ? MAnimControl::animationStartTime()
                  : a.has("animationEndTime")   ? MAnimControl::animationEndTime()
                                                : MTime();
        if (!a.has("minTime") && !a.has("maxTime") && !a.has("animationStartTime") && !a.has("animationEndTime"))
            return m.fail("playbackOptions: Name what to query (-min, -max, -ast or -aet).");
        r = MelValue::ofFloat(t.as(ui));
        return MStatus::kSuccess;
    }
    // Reads a flag's number and rejects infinity and not-a-number. The latter matters because lo >
    // hi is false for it and the range test would let it through.
    auto value = [&](const char* f, double& out) {
        out = a.num(f);
        if (std::isfinite(out)) return true;
        m.fail(std::string("playbackOptions: -") + f + " must be a finite time.");
        return false;
    };
    // Both ends start from the current range, so a single new end is checked against the one that
    // stays. With a range of 1 to 24, "-min 30" alone is refused, while "-min 30 -max 40" passes.
    double lo = MAnimControl::minTime().as(ui), hi = MAnimControl::maxTime().as(ui);
    if ((a.has("minTime") && !value("minTime", lo)) || (a.has("maxTime") && !value("maxTime", hi))) return MStatus::kFailure;
    if (lo > hi) return m.fail("playbackOptions: The start of the range comes after its end.");
    // Both ends are written only after they were read and compared, so a refused range leaves the
    // old one whole.
    MAnimControl::setMinTime(MTime(lo, ui));
    MAnimControl::setMaxTime(MTime(hi, ui));
    double s, e;
    if (a.has("animationStartTime") && value("animationStartTime", s)) MAnimControl::setAnimationStartTime(MTime(s, ui));
    if (a.has("animationEndTime") && value("animationEndTime", e)) MAnimControl::setAnimationEndTime(MTime(e, ui));
    r = MelValue::ofString("");
    return MStatus::kSuccess;
}

// "aliasAttr ALIAS node.plug" names the plug by the alias (an undoable edit); "aliasAttr -q node"
// lists the node's aliases and their plugs: alias, plug, alias, plug, ...
MStatus aliasAttr(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "aliasAttr", w, {{"q", "query", 0}})) return MStatus::kFailure;
    Graph& g = m.host().graph();
    const auto words = a.positionalStrings();
    if (a.has("query")) {
        // Any count of words other than one gives null and ends in the same error as an unknown
        // node.
        auto n = words.size() == 1 ? g.findNode(words[0]) : nullptr;
        if (!n) return m.fail("aliasAttr: Name one node to query.");
        r = MelValue::ofStrings({});
        for (auto& alias : plugAliases(g, n)) {
            r.sa.push_back(alias.first);
            r.sa.push_back(alias.second);
        }
        return MStatus::kSuccess;
    }
    PlugRef p;
    if (words.size() != 2) return m.fail("aliasAttr: Give an alias and the plug it names.");
    if (!g.parsePlug(words[1], p)) return m.fail("aliasAttr: No object matches name: " + words[1]);
    // The old alias has to be read before setAlias replaces it; undo needs it.
    const std::string before = aliasOf(g, p), after = words[0];
    std::string err;
    if (!setAlias(g, p, after, &err)) return m.fail("aliasAttr: " + err);
    // Recorded only after the edit succeeded. The first function applies the new alias again and
    // the second restores the old one. They hold the plug by value but the graph by reference, so
    // the graph must outlive the recorded edit.
    recordEdit(m.host(), "aliasAttr " + after + " " + words[1], [&g, p, after] { return setAlias(g, p, after, nullptr); },
               [&g, p, before] { return setAlias(g, p, before, nullptr); });
    r = MelValue::ofString("");
    return MStatus::kSuccess;
}

}  // namespace

void registerQueryCommands(Mel& mel) {
    mel.addBuiltin("aliasAttr", aliasAttr);
    mel.addBuiltin("polyEvaluate", polyEvaluate);
    mel.addBuiltin("pointPosition", pointPosition);
    mel.addBuiltin("xform", xformQuery);
    mel.addBuiltin("connectionInfo", connectionInfo);
    mel.addBuiltin("listConnections", listConnections);
    mel.addBuiltin("playbackOptions", playbackOptions);
    // getAttr reads a mesh's vertices as "mesh.vt[i]" and "mesh.vt[a:b]" (object space).
    Mel::Builtin plainGetAttr = *mel.findBuiltin("getAttr");
    // The plain getAttr was copied above, before this call replaces it under the same name, and
    // the wrapper owns that copy. It must be registered before this function runs, since the
    // lookup result is dereferenced at once.
    mel.addBuiltin("getAttr", [plainGetAttr](Mel& m, const std::vector<MelValue>& w, MelValue& r) {
        std::string node;
        long long first, last;
        // Only a single word of the vertex form is handled here. Calls with flags, and words that
        // do not parse, such as "box.vt[5:2]", go on to the plain command.
        if (w.size() == 1 && vertexWord(w[0].asString(), "vt", node, first, last))
            return vertexPoints(m, "getAttr", node, first, last, false, r) ? MStatus(MStatus::kSuccess)
                                                                           : MStatus(MStatus::kFailure);
        return plainGetAttr(m, w, r);
    });
}

}  // namespace reze
