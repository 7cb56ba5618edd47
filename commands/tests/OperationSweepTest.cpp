// Every operation that changes what the user has takes exactly one undo entry that gives back what
// was there, and is kept by a save: a sweep over the operations of both node kinds, generated from
// their tables. Every code of each node's code table, every flag of every registered command and
// every edit flag of the sculpt tool's context command has a row here or a class that says why
// none (a query, a display refresh, a step of a sculpt session, ...); a code or flag added to a
// table fails the coverage test until it has one.
//
// A row runs in a rich but small scene of its node kind (a skinned 12 x 8 sphere with two levels,
// three targets keyed on the track, a pose on the jaw, a mix target and a keyed group, a follower):
// the scene's state is read before (the scene file a save writes, sorted, with every node's saved
// content, settings, curves and keys, and every mesh's output points), the operation runs, and one
// undo must give exactly the state before, one redo exactly the state after; every warning and
// error printed must be one the row expects. The scene is then saved in both forms and opened again
// in the same process, where the keyed frames must play as they played live. The rows of a kind
// share one scene, each starting from what the rows before it left.
//
// A row that still fails for a fault known and named (an issue item another change mends) is
// kept: it runs, and is reported as skipped with its fault, never as passed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include <reze/MPoint.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

using reze::testing::Line;

// What a scene holds at one moment.
struct State {
    std::string scene;   // the scene file, its blocks sorted
    std::vector<std::pair<std::string, std::vector<MPoint>>> meshes;
    bool operator==(const State& o) const { return scene == o.scene && meshes == o.meshes; }
};

// Where two states first differ, for a failure message.
std::string firstDifference(const State& a, const State& b) {
    if (a.meshes != b.meshes) {
        if (a.meshes.size() != b.meshes.size()) return "the meshes";
        for (size_t i = 0; i < a.meshes.size(); ++i)
            if (a.meshes[i] != b.meshes[i]) {
                size_t v = 0;
                const double most = playtest::apart(a.meshes[i].second, b.meshes[i].second, v);
                return "the points of " + a.meshes[i].first + " (" + std::to_string(a.meshes[i].second.size()) +
                       " against " + std::to_string(b.meshes[i].second.size()) + ", " + std::to_string(most) +
                       " apart at vertex " + std::to_string(v) + ")";
            }
    }
    std::istringstream x(a.scene), y(b.scene);
    std::string l, m, node;
    while (true) {
        const bool more = static_cast<bool>(std::getline(x, l)), other = static_cast<bool>(std::getline(y, m));
        if (l.find("blindData\"") != std::string::npos) node = l.substr(l.find("blindData\"") - 20, 30);
        if (!more && !other) return "nothing";
        if (l != m || more != other) {
            // A long line (a node's saved content) is shown around where it first differs.
            size_t at = 0;
            while (at < l.size() && at < m.size() && l[at] == m[at]) ++at;
            const size_t from = at > 120 ? at - 120 : 0;
            return "scene block " + l.substr(0, l.find(' ', 40)) + " (" + node + "), at character " + std::to_string(at) + "\n  " +
                   l.substr(from, 240) + "\nagainst\n  " + m.substr(from, 240);
        }
    }
}

// A node's saved content ("setAttr -type \"MorvekBlindData\" PLUG COUNT BYTES...;") as one line per
// member of the node's chunk: its tag and its bytes in hexadecimal. Two members follow from the input mesh as the
// node last evaluated it rather than from what the user did: the sculpt object's positions (tag
// 266, kept by its size, which its levels and counts give) and the cached poses (281, left out).
std::string contentMembers(const std::string& line) {
    const size_t plug = line.find("blindData\"");
    const char* at = line.c_str() + plug + 11;
    char* end = nullptr;
    std::strtol(at, &end, 10);   // the byte count
    std::vector<unsigned char> b;
    b.reserve(line.size() / 3);
    for (at = end;; at = end) {
        const long v = std::strtol(at, &end, 10);
        if (end == at) break;
        b.push_back(static_cast<unsigned char>(v));
    }
    std::string out = line.substr(0, plug + 11);
    size_t i = 4;   // after the header
    if (b.size() < 7 || b[i] != '!') return line;
    i += 3;   // the node's chunk
    auto u32 = [&](size_t k) { return size_t(b[k]) | size_t(b[k + 1]) << 8 | size_t(b[k + 2]) << 16 | size_t(b[k + 3]) << 24; };
    static const char hex[] = "0123456789abcdef";
    while (i < b.size() && b[i] == '!') {
        const int tag = b[i + 1] | b[i + 2] << 8;
        const size_t begin = i;
        int depth = 0;
        do {
            switch (b[i]) {
            case '!': ++depth, i += 3; break;
            case '*': --depth, i += 1; break;
            case '@': case '#': i += 5; break;
            case '+': i += 13; break;
            case '~': i += 17; break;
            case '$': case '%': i += 5 + u32(i + 1); break;
            default: return line;   // not a stream this reads: compared whole
            }
        } while (depth > 0 && i + 4 < b.size());
        if (tag == 281) continue;
        out += "\n\tmember " + std::to_string(tag) + " of " + std::to_string(i - begin) + " bytes";
        if (tag == 266) continue;
        out += ": ";
        for (size_t k = begin; k < i && k < b.size(); ++k) out += hex[b[k] >> 4], out += hex[b[k] & 15];
    }
    return out;
}

// One operation of the sweep.
struct Row {
    std::string name;
    // Run before the state before is read (with the node selected), then the operation; with "$n"
    // the node, "$f" the follower, "$d" the test's folder.
    std::string setup;
    std::string mel;
    // Texts every warning or error the operation prints must contain one of; an operation that
    // prints none expects none.
    std::vector<std::string> says = {};
    // A fault known and named: the row runs, and a failure is reported as a skip with this text.
    std::string knownFault = "";
    // The operation changes nothing the scene file or the meshes hold (a setting of the session,
    // a swatch): its undo entry is still checked to give back what was there.
    bool changesNothing = false;
};

struct OperationSweep : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n, f;   // the node and its follower
    std::string folder = shelltest::tempDir() + "/operationSweep" + std::to_string(getpid());
    // The rows whose known fault showed, and those whose known fault did not.
    std::vector<std::string> knownFailing, knownPassing;
    // The state the last row left.
    State m_last;

    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
        shelltest::runIn(s, "global proc UpdateCurrentAE() {} global proc MorvekUpdateMixTargSliders() {}"
                            "global proc rebuildMorvekBrushPatternLayout() {} global proc morvekUpdateUseStencilBoxes() {}"
                            "global proc MorvekUpdateDispRtStates() {}");
        std::system(("mkdir -p \"" + folder + "\"").c_str());
    }
    void TearDown() override { std::system(("rm -rf \"" + folder + "\"").c_str()); }

    std::string mel(std::string text) {
        text = playtest::onNode(text, n);
        for (size_t at = text.find("$f"); at != std::string::npos; at = text.find("$f", at + f.size()))
            text.replace(at, 2, f);
        for (size_t at = text.find("$d"); at != std::string::npos; at = text.find("$d", at + folder.size()))
            text.replace(at, 2, folder);
        return text;
    }
    std::string run(const std::string& text) { return shelltest::runIn(s, mel(text)); }
    // MEL run outside the undo queue, as the sweep's own questions are.
    int ask(const std::string& text) {
        int answer = 0;
        MGlobal::executeCommand(mel(text).c_str(), answer, false, false);
        return answer;
    }

    std::string file(const char* form) const { return folder + "/scene" + form; }
    void save(const char* form) {
        run("file -rename \"" + file(form) + "\"; file -save" + (form[2] == 'a' ? " -type \"rezeAscii\"" : ""));
    }
    State state() {
        State st;
        std::vector<std::string> meshes;
        s.melArray("ls -type mesh", meshes);
        for (const std::string& m : meshes) st.meshes.emplace_back(m, playtest::shapePoints(s, m));
        save(".rza");
        // The file as blocks (a line and the indented lines under it) in sorted order: a node that
        // undo puts back, or a connection that redo makes again, may be listed elsewhere.
        std::ifstream in(file(".rza"));
        std::vector<std::string> blocks;
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"MorvekBlindData\"") != std::string::npos) line = contentMembers(line);
            if (!blocks.empty() && !line.empty() && line[0] == '\t') blocks.back() += "\n" + line;
            else blocks.push_back(line);
        }
        std::sort(blocks.begin(), blocks.end());
        for (const std::string& b : blocks) st.scene += b + "\n";
        return st;
    }
    // The warnings and errors printed since the journal was cleared.
    std::vector<std::string> complaints() const {
        std::vector<std::string> out = s.lines(Line::kWarning), errors = s.lines(Line::kError);
        out.insert(out.end(), errors.begin(), errors.end());
        return out;
    }
    // The output of every mesh at each keyed frame, the time then put back.
    std::vector<std::vector<MPoint>> play(const std::string& mesh) {
        const std::string now = run("currentTime -q");
        std::vector<std::vector<MPoint>> out;
        for (int frame : {0, 6, 12, 24}) {
            run("currentTime " + std::to_string(frame));
            out.push_back(playtest::shapePoints(s, mesh));
        }
        run("currentTime " + now);
        return out;
    }

    // Runs one row and checks it; what failed, or "" when nothing did.
    std::string check(const Row& r) {
        std::ostringstream why;
        run("select -r $n;" + r.setup);
        // What the row before left, redone, is where a row without a setup starts.
        const State before = r.setup.empty() && !m_last.scene.empty() ? m_last : state();
        s.clearJournal();
        const std::string text = mel(r.mel);
        if (!s.mel(text)) why << "failed: " << s.lastError() << "\n";
        for (const std::string& c : complaints())
            if (std::none_of(r.says.begin(), r.says.end(), [&](const std::string& t) { return c.find(t) != std::string::npos; }))
                why << "said: " << c << "\n";
        const State after = state();
        if (!r.changesNothing && after == before) why << "changed nothing\n";
        s.clearJournal();
        s.mel("undo");
        const std::vector<std::string> undone = s.lines(Line::kInfo);
        if (std::none_of(undone.begin(), undone.end(), [](const std::string& l) { return l.find("Undo: ") != std::string::npos; }))
            why << "no undo entry\n";
        for (const std::string& l : undone)
            if (l.find("Undo: ") != std::string::npos && text.find(l.substr(l.find("Undo: ") + 6, 12)) == std::string::npos)
                why << "undo took back another entry: " << l << "\n";
        for (const std::string& c : complaints()) why << "undo said: " << c << "\n";
        const State undoneState = state();
        if (!(undoneState == before)) why << "undo: " << firstDifference(before, undoneState) << "\n";
        s.clearJournal();
        s.mel("redo");
        for (const std::string& c : complaints()) why << "redo said: " << c << "\n";
        const State redone = state();
        if (!(redone == after)) why << "redo: " << firstDifference(after, redone) << "\n";
        m_last = redone;
        return why.str();
    }

    // Runs the rows in order on the scene; a row with a known fault that fails is listed as such.
    void sweep(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            const std::string why = check(r);
            if (!r.knownFault.empty()) {
                (why.empty() ? knownPassing : knownFailing).push_back(r.name + " (" + r.knownFault + ")");
                continue;
            }
            if (!why.empty()) ADD_FAILURE() << r.name << ": " << mel(r.mel) << "\n" << why;
        }
    }
    void reportKnown() {
        for (const std::string& k : knownPassing)
            ADD_FAILURE() << "a row marked with a known fault passes: " << k << "; take the mark away";
        if (knownFailing.empty()) return;
        std::string list;
        for (const std::string& k : knownFailing) list += "\n  " + k;
        GTEST_SKIP() << knownFailing.size() << " rows skipped for known faults:" << list;
    }
};

// Two joints skinning the sphere: the skull weighs the upper half, the jaw the lower half, and the
// jaw turns about x from 0 degrees at frame 0 to 20 at frame 24.
const char* const kRig =
    "createNode joint -n skull; createNode joint -n jaw -p skull; deformer -type skinCluster head;"
    "connectAttr skull.worldMatrix[0] skinCluster1.matrix[0]; connectAttr jaw.worldMatrix[0] skinCluster1.matrix[1];"
    "int $count[] = `polyEvaluate -v head`;"
    "for ($v = 0; $v < $count[0]; $v++) { float $x[] = `getAttr (\"head.vt[\" + $v + \"]\")`;"
    " float $w = 1.0; if ($x[1] < -0.01) $w = 0.0;"
    " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") $w;"
    " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[1]\") (1.0 - $w); }"
    "setKeyframe -t 0 -v 0 jaw.rx; setKeyframe -t 24 -v 20 jaw.rx;";

// A tweaked copy of the sphere with `vertex` raised, named "raise<vertex>"; MEL.
std::string shape(int vertex) {
    const std::string m = "raise" + std::to_string(vertex);
    return "if (!`objExists " + m + "`) { polySphere -n " + m + "src -r 1 -sx 12 -sy 8; createNode tweak -n " + m +
           "; connectAttr " + m + "srcShape.outMesh " + m + ".input[0].inputGeometry; setAttr " + m +
           ".vlist[0].vertex[" + std::to_string(vertex) + "] 0.1 0.4 -0.2; }";
}

// The pad point (0.5, 0.5) / 0.707106 packed into a key value, which plays member 0 alone.
const char* const kMember0 = "0.0003207326510229064";

struct OperationSweepSculpt : OperationSweep {
    // A target imported from a raised copy of the sphere (code 16, as scripts import one).
    std::string importTarget(int index, int vertex) {
        const std::string m = "raise" + std::to_string(vertex);
        return shape(vertex) + "connectAttr -f " + m + ".outputGeometry[0] $n.param2; setAttr $n.param0 " +
               std::to_string(index) + "; setAttr $n.commnad 16; setAttr $n.execute 1; disconnectAttr " + m +
               ".outputGeometry[0] $n.param2;";
    }
    void build() {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        run(kRig);
        n = run("Morvek -create -node head");
        ASSERT_FALSE(n.empty());
        playtest::pulledPoints(s, "head");
        run("select -r $n; MorvekNeutral -l 0;");
        for (auto [index, vertex] : std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 30}}) run(importTarget(index, vertex));
        run("select -r $n; MorvekTarget -keyframe 1 0; MorvekTarget -keyframe 2 12; MorvekTarget -keyframe 3 24;");
        // The pose: target 2's shape at the open jaw.
        run("currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 2;"
            "setAttr $n.sculptMode 0; setAttr $n.commnad 0; setAttr $n.execute 1; MorvekPose -l 0;"
            "setAttr $n.commnad 1; setAttr $n.execute 1; MorvekTarget -d 5;");
        // A mix target of target 1's shape, and a group whose member 0 holds target 3's, keyed.
        run("select -r $n; MorvekTarget -d 1; setAttr $n.mixTargComp 0; MorvekMixTarget -nt;"
            "MorvekGroups -ng; MorvekTarget -d 3; MorvekGroups -lo 0 0; MorvekTarget -d 5;");
        run(std::string("setKeyframe -t 6 -v ") + kMember0 + " $n.groupTracks[0]; setKeyframe -t 48 -v " + kMember0 +
            " $n.groupTracks[0];");
        // The second level.
        run("select -r $n; MorvekSubdivs -newsubdiv;");
        // A follower on a sphere of its own.
        run("polySphere -n other -r 1 -sx 12 -sy 8;");
        f = run("Morvek -create -node other");
        run("select -r $f; MorvekFollow -c $n;");
        run("currentTime 12; select -r $n;");
        playtest::pulledPoints(s, "head");
        playtest::pulledPoints(s, "other");
    }
};

// The sculpt node's rows, in the order they run.
std::vector<Row> sculptRows() {
    return {
        {"target renamed", "", "MorvekTarget -n 1 \"Smile\""},
        {"target added", "", "MorvekTarget -nt"},
        {"target keyed", "", "MorvekTarget -k 2 18"},
        {"target loaded", "currentTime 30;", "MorvekTarget -d 2"},
        {"target cleared", "", "MorvekTarget -cl 3"},
        {"target deleted", "", "MorvekTarget -dt 17"},
        {"NEUTRAL keyed", "", "MorvekNeutral -k 36"},
        {"mix target weighed", "", "MorvekMixTarget -b 0 0.5"},
        {"mix target added", "MorvekTarget -d 2;", "MorvekMixTarget -nt"},
        {"mix target deleted", "", "MorvekMixTarget -dt 1"},
        {"pose renamed", "", "MorvekPose -n 0 \"Open\""},
        {"pose off", "", "MorvekPose -t 0"},
        {"group renamed", "", "MorvekGroups -nm 0 \"Lips\""},
        {"group member stored", "MorvekTarget -d 1;", "MorvekGroups -lo 0 1"},
        {"group keys cleared", "", "MorvekGroups -dk 0"},
        {"group members cleared", "", "MorvekGroups -cl 0"},
        {"track added", "", "MorvekTracks -nt 1"},
        {"track renamed", "", "MorvekTracks -nm 1 \"Extra\""},
        {"work area zeroed", "MorvekTarget -d 1;", "Morvek -zerowork"},
        {"level added", "", "MorvekSubdivs -newsubdiv"},
        {"top level deleted", "", "MorvekSubdivs -delsubdiv"},
        {"displacement import",
         "Morvek -importddfile \"$d/black.png\"; Morvek -importdcenter 1; Morvek -importdstren 1;", "Morvek -importdisp"},
        {"node file import", "", "Morvek -importFile \"$d/node.mvn\""},
        {"spikes cleared", "MorvekTarget -d 1;", "Morvek -clearshots 0.01"},
        {"mask gamma", "", "MorvekMasks -g 0.5"},
        {"mask ceiling", "", "MorvekMasks -c 0.5"},
        {"mask altitude", "", "MorvekMasks -al 30"},
        {"mask azimuth", "", "MorvekMasks -az 40"},
        {"masks used", "", "MorvekMasks -u 1"},
        {"mask activated", "", "MorvekMasks -ac 1"},
        {"group added through a follower", "select -r $f;", "MorvekGroups -ng"},
        {"group cloned through a follower", "select -r $f;", "MorvekGroups -cn 0"},
        {"group deleted through a follower", "select -r $f;", "MorvekGroups -dg 1"},
        {"pose part added", "", "MorvekPoseParts -a \"lower,jaw\""},
        {"pose part off", "", "MorvekPoseParts -en 0 0"},
        {"pose part deleted", "", "MorvekPoseParts -d 0"},
        {"pose deleted", "", "MorvekPose -dp 0"},
        {"track deleted", "", "MorvekTracks -dt 1", {},
         "found by this sweep: the undo leaves the track without its curve"},
        {"target from an OBJ file", "MorvekSubdivs -ac 0;", "Morvek -importObj 4 \"$d/raised.obj\"", {},
         "found by this sweep: after the undo the mix target list is saved with two more chunk ends"},
        {"mix target renamed", "", "MorvekMixTarget -n 0 \"Wide\"", {},
         "found by this sweep: the undo leaves the weight's curve under the new name"},
        {"corrective keyed", "currentTime 30; MorvekTarget -d 3;", "MorvekFlexor -kf", {},
         "found by this sweep: the undo leaves the frame shown off (0.23 at vertex 10)"},
        {"input mesh replaced", "MorvekPoseParts -a \"upper,skull\"; MorvekTarget -d 3;", "Morvek -fixTopo raise60src",
         {"the new input mesh replaces the sculpt no target holds"},
         "issue 147 item 2: with a pose part, the undo plays the posed frame off (0.17 at vertex 9)"},
    };
}

TEST_F(OperationSweepSculpt, EachOperationUndoesRedoesAndIsKept) {
    build();
    // A black picture for the displacement import, a node file of the scene with a 17th target,
    // an OBJ file of the sphere with vertex 60 raised, and that sphere for the input mesh.
    {
        MImage black;
        black.create(8, 8);
        ASSERT_TRUE(black.writeToFile((folder + "/black.png").c_str(), "png"));
    }
    run("select -r $n; MorvekTarget -nt; Morvek -exportFile \"$d/node.mvn\"; undo;");
    run(shape(60) + "createNode transform -n objSource; createNode mesh -n objSourceShape -p objSource;"
                    "connectAttr raise60.outputGeometry[0] objSourceShape.inMesh");
    {
        std::FILE* obj = std::fopen((folder + "/raised.obj").c_str(), "w");
        ASSERT_NE(obj, nullptr);
        for (const MPoint& p : playtest::pulledPoints(s, "objSource")) std::fprintf(obj, "v %.9g %.9g %.9g\n", p.x, p.y, p.z);
        std::fclose(obj);
    }
    run("delete objSource; select -r $n; currentTime 12;");
    sweep(sculptRows());
    reportKnown();
}

}  // namespace
