// Every operation that changes what the user has takes exactly one undo entry that gives back what
// was there, and is kept by a save: a sweep over the operations of both node kinds, generated from
// their tables. Every code of each node's code table, every flag of every registered command and
// every edit flag of the sculpt tool's context has a row here or a class that says why none (a
// query, a display refresh, a step of a sculpt session, ...); a code or flag added to a table fails
// the coverage test until it has one. The codes that change a node, which its own lists name, run
// in CodeUndo's table of every such code; here the commands and the tool send them as users do.
//
// A row runs in a rich but small scene of its node kind (a skinned 12 x 8 sphere with two levels,
// three targets keyed on the track, a pose on the jaw, a mix target and a keyed group; for the
// sculpt node a follower too). One pass reads the scene's state before each row (the scene file a
// save writes, sorted, with every node's saved content member by member, its settings, curves,
// keys and connections, and every mesh's output points), runs the operation, and checks that one
// undo gives exactly the state before and one redo exactly the state after, and that every warning
// and error printed is one the row expects. Another pass saves the scene after each row, in each
// form by turns, and opens it again in the same process, where the keyed frames must play as they
// played live; the scene the rows left plays in a new process as it plays opened in this one.
// Opening a scene converts its legacy nodes, so the legacy pass reopens the scene its rows left.
// The rows of the flags that had none at first run in the first pass only.
// The rows of a pass share one scene, each starting from what the rows before it left.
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
#include "commands/tests/OperationSweepRows.h"
#include "commands/tests/TrackCurvesCheck.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/legacy/MorvekNodeCodes.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "plugin/MorvekRegistration.h"
#include "tools/MorvekToolContextCmd.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

using reze::testing::Line;

// What a scene holds at one moment.
struct State {
    std::string scene;   // the scene file, its blocks sorted
    std::vector<std::pair<std::string, std::vector<MPoint>>> meshes;
    // Where the sculpt nodes' curves and track lists part (read beside, not compared).
    std::string parted;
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

// A value of the command protocol's plugs (the code, its operands and triggers): what a script
// last sent, which the next call writes over, and not what the user has.
bool protocolPlug(const std::string& line) {
    for (const char* plug : {".commnad\"", ".param0\"", ".param1\"", ".param2\"", ".param3\"", ".execute\"", ".execute0\""})
        if (line.find(plug) != std::string::npos && line.find("setAttr") != std::string::npos) return true;
    return false;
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
    // A fault known and named that a save and reopen after the row shows.
    std::string knownReopenFault = "";
    // Run after the row's checks (the sculpt tool put back up).
    std::string after = "";
    // The undo entry's name where it is not the operation's command (an entry the node makes).
    std::string entry = "";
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
    // The output meshes the reopen checks play.
    std::vector<std::string> meshes = {"headShape", "otherShape"};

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
            if (protocolPlug(line)) continue;
            if (!blocks.empty() && !line.empty() && line[0] == '\t') blocks.back() += "\n" + line;
            else blocks.push_back(line);
        }
        std::sort(blocks.begin(), blocks.end());
        for (const std::string& b : blocks) st.scene += b + "\n";
        st.parted = partedCurves();
        return st;
    }
    // Where the curves of the scene's sculpt nodes of either kind (a node converted on open among
    // them) part from their track lists; read in the process beside each state the checks read.
    std::string partedCurves() {
        std::string out;
        std::vector<std::string> nodes;
        s.melArray("ls -type " + std::string(MorvekNode2::typeName.asChar()) + " -type " + MorvekNode::typeName.asChar(),
                   nodes);
        for (const std::string& node : nodes) out += trackcurves::parted(sculpttest::obj(node));
        return out;
    }
    // The partings `now` shows that `was` did not, each line led by `when`.
    static std::string newlyParted(const char* when, const std::string& now, const std::string& was) {
        std::istringstream lines(trackcurves::newlyParted(now, was));
        std::string out;
        for (std::string l; std::getline(lines, l);) out += std::string(when) + "curve parted: " + l + "\n";
        return out;
    }
    // The warnings and errors printed since the journal was cleared.
    std::vector<std::string> complaints() const {
        std::vector<std::string> out = s.lines(Line::kWarning), errors = s.lines(Line::kError);
        out.insert(out.end(), errors.begin(), errors.end());
        return out;
    }
    // The frames the reopen checks play: the keys of the targets, the group and the jaw lie on and
    // between them.
    static constexpr int kFrames[] = {0, 12, 24};
    // The output of the node and of its follower at each frame, the time then put back.
    std::vector<std::vector<MPoint>> play() {
        const std::string now = run("currentTime -q");
        std::vector<std::vector<MPoint>> out;
        for (int frame : kFrames) {
            run("currentTime " + std::to_string(frame));
            for (const std::string& mesh : meshes) out.push_back(playtest::shapePoints(s, mesh));
        }
        run("currentTime " + now);
        return out;
    }
    // Where two plays first differ by more than the points' float rounding, or "".
    std::string playDifference(const std::vector<std::vector<MPoint>>& a, const std::vector<std::vector<MPoint>>& b) const {
        if (a.size() != b.size()) return "the meshes";
        for (size_t i = 0; i < a.size(); ++i) {
            size_t v = 0;
            const double d = a[i].size() != b[i].size() ? 1e9 : playtest::apart(a[i], b[i], v);
            if (d > 1e-4)
                return meshes[i % meshes.size()] + " at frame " + std::to_string(kFrames[i / meshes.size()]) +
                       " off by " + std::to_string(d) + " at vertex " + std::to_string(v);
        }
        return "";
    }
    // The scene saved in `form` and opened again in this process: each frame plays as it played
    // live. The rows go on in the scene opened.
    std::string reopened(const char* form) {
        const std::vector<std::vector<MPoint>> live = play();
        const std::string partedLive = partedCurves();
        save(form);
        run("file -f -open \"" + file(form) + "\"");
        m_last = State();
        const std::string d = playDifference(live, play());
        const std::string parted = newlyParted("reopened: ", partedCurves(), partedLive);
        return (d.empty() ? "" : std::string("reopened from ") + form + ": " + d + "\n") + parted;
    }

    // Runs one row and checks it; what failed, or "" when nothing did.
    std::string check(const Row& r) {
        std::ostringstream why;
        run((n.rfind("MorvekND", 0) == 0 ? "select -r $n;" : "select -cl;") + r.setup);
        // What the row before left, redone, is where a row without a setup starts.
        const State before = r.setup.empty() && !m_last.scene.empty() ? m_last : state();
        s.clearJournal();
        const std::string text = mel(r.mel);
        if (!s.mel(text)) why << "failed: " << s.lastError() << "\n";
        for (const std::string& c : complaints())
            if (std::none_of(r.says.begin(), r.says.end(), [&](const std::string& t) { return c.find(t) != std::string::npos; }))
                why << "said: " << c << "\n";
        const State after = state();
        if (after == before) why << "changed nothing\n";
        why << newlyParted("", after.parted, before.parted);
        s.clearJournal();
        s.mel("undo");
        const std::vector<std::string> undone = s.lines(Line::kInfo);
        if (std::none_of(undone.begin(), undone.end(), [](const std::string& l) { return l.find("Undo: ") != std::string::npos; }))
            why << "no undo entry\n";
        for (const std::string& l : undone) {
            if (l.find("Undo: ") == std::string::npos) continue;
            const std::string name = l.substr(l.find("Undo: ") + 6);
            if (r.entry.empty() ? text.find(name.substr(0, 12)) == std::string::npos : name.find(mel(r.entry)) != 0)
                why << "undo took back another entry: " << l << "\n";
        }
        for (const std::string& c : complaints()) why << "undo said: " << c << "\n";
        const State undoneState = state();
        if (!(undoneState == before)) why << "undo: " << firstDifference(before, undoneState) << "\n";
        why << newlyParted("undo: ", undoneState.parted, before.parted);
        s.clearJournal();
        s.mel("redo");
        for (const std::string& c : complaints()) why << "redo said: " << c << "\n";
        const State redone = state();
        if (!(redone == after)) why << "redo: " << firstDifference(after, redone) << "\n";
        why << newlyParted("redo: ", redone.parted, before.parted);
        m_last = redone;
        return why.str();
    }

    // Runs the rows in order on the scene, each checked by its undo and redo; a row with a known
    // fault that fails is listed as such.
    void sweep(const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            report(r, check(r), r.knownFault);
            if (!r.after.empty()) run(r.after), m_last = State();
        }
    }
    // Runs the rows in order on the scene, each followed by a save and a reopen, in each form by
    // turns; the rows go on in the scene opened.
    void sweepSaved(const std::vector<Row>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            run("select -r $n;" + r.setup);
            s.mel(mel(r.mel));
            if (!r.after.empty()) run(r.after);
            report(r, reopened(i % 2 ? ".rza" : ".rzb"), r.knownReopenFault);
        }
    }
    void report(const Row& r, const std::string& why, const std::string& knownFault) {
        if (!knownFault.empty()) {
            (why.empty() ? knownPassing : knownFailing).push_back(r.name + " (" + knownFault + ")");
            return;
        }
        if (!why.empty()) ADD_FAILURE() << r.name << ": " << mel(r.mel) << "\n" << why;
    }
    // The points of both outputs at each frame, written by MEL and read back.
    std::string writeFramesMel() const {
        std::string mel =
            "global proc writePoints(string $mesh, string $file) {"
            "  int $v[] = `polyEvaluate -v $mesh`; float $p[] = `getAttr ($mesh + \".vt[0:\" + ($v[0] - 1) + \"]\")`;"
            "  int $f = `fopen $file \"w\"`; fprint $f $p;"
            "  fclose $f; }";
        for (int frame : kFrames)
            for (const std::string& mesh : meshes)
                mel += "currentTime " + std::to_string(frame) + "; writePoints(\"" + mesh + "\", \"" + folder + "/" + mesh +
                       std::to_string(frame) + ".txt\");";
        return mel;
    }
    std::vector<std::vector<double>> readFrames() const {
        std::vector<std::vector<double>> out;
        for (int frame : kFrames)
            for (const std::string& mesh : meshes) {
                std::ifstream in(folder + "/" + mesh + std::to_string(frame) + ".txt");
                out.emplace_back();
                for (double x; in >> x;) out.back().push_back(x);
            }
        return out;
    }
    // The scene the rows left, opened in a new process, plays as it plays opened in this one.
    void newProcessAgrees() {
        save(".rzb");
        run("file -f -open \"" + file(".rzb") + "\"");
        shelltest::runIn(s, writeFramesMel());
        const std::vector<std::vector<double>> here = readFrames();
        shelltest::rezebatchOutput("-interactive -plugin " + std::string(MORVEK_MODULE) + " -file \"" + file(".rzb") +
                                   "\" -command '" + commandtest::uiStubs() + writeFramesMel() + "'");
        const std::vector<std::vector<double>> there = readFrames();
        ASSERT_EQ(there.size(), here.size());
        for (size_t i = 0; i < here.size(); ++i) {
            ASSERT_FALSE(here[i].empty());
            ASSERT_EQ(there[i].size(), here[i].size()) << "frame " << kFrames[i / meshes.size()];
            for (size_t k = 0; k < here[i].size(); ++k)
                EXPECT_NEAR(there[i][k], here[i][k], 1e-4) << "frame " << kFrames[i / meshes.size()] << ", coordinate " << k;
        }
    }
    // The rows with a known fault, skipped; those whose fault did not show this time are named so
    // that the mark can go once the fault is mended.
    void reportKnown() {
        if (knownFailing.empty() && knownPassing.empty()) return;
        std::string list;
        for (const std::string& k : knownFailing) list += "\n  " + k;
        for (const std::string& k : knownPassing) list += "\n  passed this time: " + k;
        GTEST_SKIP() << knownFailing.size() + knownPassing.size() << " rows skipped for known faults:" << list;
    }
};

using playtest::kRig;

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
    void writeInputs();
};

// The sculpt tool put up on the node (made once), and put down again.
const char* const kToolUp =
    "MorvekTarget -d 1; if (!`MorvekToolContext -exists MorvekToolContext1`) MorvekToolContext MorvekToolContext1;"
    "setToolTo MorvekToolContext1;";
const char* const kToolDown = "setToolTo selectSuperContext;";

// The space settings of the poses ("psdSpace") and of the corrective sculpts ("csSpace") written by
// setAttr, as a script or the Attribute Editor writes them: each to tangent space and back to
// object space, the values both node kinds take. A write carries the offsets the targets hold into
// the space it names.
std::vector<Row> spaceSettingRows() {
    std::vector<Row> rows;
    for (const char* plug : {"psdSpace", "csSpace"})
        for (const auto& [value, space] : {std::pair<const char*, const char*>{"2", "tangent"}, {"1", "object"}})
            rows.push_back({std::string(plug) + " written: " + space + " space", "",
                            "setAttr $n." + std::string(plug) + " " + value});
    return rows;
}
// `rows` with the space settings' rows before the row named `name`.
std::vector<Row> withSpaceSettingRowsBefore(const char* name, std::vector<Row> rows) {
    const std::vector<Row> spaces = spaceSettingRows();
    rows.insert(std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.name == name; }), spaces.begin(),
                spaces.end());
    return rows;
}

// The sculpt node's rows, in the order they run.
std::vector<Row> sculptRows() {
    std::vector<Row> rows = {
        {"target from an OBJ file", "MorvekSubdivs -ac 0;", "Morvek -importObj 4 \"$d/raised.obj\""},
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
        {"displacement picture named", "", "Morvek -importddfile \"$d/black.png\""},
        {"displacement strength", "", "Morvek -importdstren 0.5"},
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
        {"work area inverted by the tool",
         "MorvekTarget -d 1; if (!`MorvekToolContext -exists MorvekToolContext1`) MorvekToolContext MorvekToolContext1;"
         "setToolTo MorvekToolContext1;",
         "MorvekToolContext -e -invertdelta MorvekToolContext1", {}, "", "", "setToolTo selectSuperContext;",
         "MorvekStroke -edited $n"},
        {"track deleted", "MorvekTracks -nt 1;", "MorvekTracks -dt 1"},
        {"mix target renamed", "", "MorvekMixTarget -n 0 \"Wide\""},
        {"corrective keyed", "currentTime 30; MorvekTarget -d 3;", "MorvekFlexor -kf"},
        {"input mesh replaced", "MorvekPoseParts -a \"upper,skull\"; MorvekTarget -d 3;", "Morvek -fixTopo raise60src",
         {"the new input mesh replaces the sculpt no target holds"}},
    };
    // While the pose and the corrective sculpt hold offsets.
    return withSpaceSettingRowsBefore("input mesh replaced", rows);
}

// The pose parts panel's list, open, showing the parts "lower" and "upper" with the one at
// `item` (from 1) picked, as the user picks it; MEL.
std::string pickPart(int item) {
    return "if (!`window -exists morvekPartsPanel`) { window morvekPartsPanel; columnLayout; textScrollList morvekPartsList;"
           " setParent \"..\"; } textScrollList -e -removeAll morvekPartsList;"
           "textScrollList -e -append lower -append upper morvekPartsList;"
           "textScrollList -e -selectIndexedItem " + std::to_string(item) + " morvekPartsList;";
}

// The rows of the flags that had none before, in the order they run, on the scene the rows above
// left. They run in the pass that checks undo and redo (whose state is the saved
// scene) but not in the pass that saves and reopens after each row, which they would make twice
// as long.
std::vector<Row> flagRows() {
    return {
        {"UVs wrapped", "", "Morvek -wrapUVs 1"},
        {"joints posed from the NEUTRAL", "setAttr skull.rotateY 15; setAttr skull.translateX 0.1;", "Morvek -zerojoints"},
        {"NEUTRAL loaded into the work area", "", "MorvekNeutral -d"},
        {"target stored from the work area", "MorvekTarget -d 2;", "MorvekTarget -l 1"},
        {"NEUTRAL taken again keeping the targets' shapes", "", "MorvekTarget -ln"},
        {"NEUTRAL extracted", "", "MorvekNeutral -ex"},
        {"group member loaded", "", "MorvekGroups -da 0 0"},
        {"group evaluated in full", "", "MorvekGroups -fe 0"},
        {"group curves reconnected", "{ string $c[] = `listConnections -s 1 -d 0 $n.groupTracks[0]`; if (size($c)) delete $c; }",
         "MorvekGroups -rc 0"},
        {"group colour", "", "MorvekGroups -bk 0 0.2 0.4 0.6"},
        {"group blur", "", "MorvekGroups -bl 0 3"},
        {"group joint delay", "", "MorvekGroups -jd 0 2"},
        {"group joints off", "", "MorvekGroups -jo 1"},
        {"mix target stored from the work area", "MorvekTarget -d 2;", "MorvekMixTarget -l 0"},
        {"mix target loaded", "", "MorvekMixTarget -d 0"},
        {"mix target cleared", "", "MorvekMixTarget -cl 0"},
        {"mix target keys cleared", "MorvekMixTarget -k 0;", "MorvekMixTarget -ck 0"},
        {"mix target off", "", "MorvekMixTarget -t 0"},
        {"mix target space", "", "MorvekMixTarget -s \"Object\""},
        {"mix target joints off", "", "MorvekMixTarget -jo 1"},
        {"track curves reconnected", "{ string $c[] = `listConnections -s 1 -d 0 $n.subTracks[0]`; if (size($c)) delete $c; }",
         "MorvekTracks -rc 0"},
        {"track activated", "", "MorvekTracks -ac 1"},
        {"track disabled", "", "MorvekTracks -en 1 0"},
        // The host's key commands on the curves of a track and of a group.
        {"key set on a track's curve", "", "setKeyframe -t 18 -v 2 $n.subTracks[0]"},
        {"key moved on a track's curve", "", "keyframe -e -t 18 -tc 20 $n.subTracks[0]"},
        {"key pasted on a track's curve", "copyKey -t 12 $n.subTracks[0];", "pasteKey -t 40 $n.subTracks[0]"},
        {"key cut from a track's curve", "", "cutKey -t 20 $n.subTracks[0]"},
        {"key set on a group's curve", "", std::string("setKeyframe -t 30 -v ") + kMember0 + " $n.groupTracks[0]"},
        {"key moved on a group's curve", "", "keyframe -e -t 30 -tc 33 $n.groupTracks[0]"},
        {"key cut from a group's curve", "", "cutKey -t 33 $n.groupTracks[0]"},
        // Run on the follower (which holds fewer tracks than its lead here), these go to the top of
        // its lead chain, which hands them on.
        {"target added through a follower", "select -r $f;", "MorvekTarget -nt"},
        {"mix target added through a follower", "select -r $f;", "MorvekMixTarget -nt"},
        {"track added through a follower", "select -r $f;", "MorvekTracks -nt 1"},
        // The node renders its top level by default: the row turns that off first, so that turning
        // it on changes the node.
        {"top level rendered", "MorvekSubdivs -frt 0;", "MorvekSubdivs -frt 1"},
        {"levels' shape not smoothed", "", "MorvekSubdivs -sg 0"},
        {"levels' colours not smoothed", "", "MorvekSubdivs -sc 1"},
        {"levels' UVs not smoothed", "", "MorvekSubdivs -su 1"},
        {"pose stored from the work area", "MorvekTarget -d 2;", "MorvekPose -l 0"},
        {"pose loaded", "MorvekTarget -d 1;", "MorvekPose -d 0"},
        {"pose space", "", "MorvekPose -s 2"},
        {"pose cache on", "", "MorvekPose -co 1"},
        {"corrective loaded", "", "MorvekFlexor -d 0"},
        // The corrective was keyed with the skull straight: its pose turns the skull back.
        {"joints posed from a corrective", "setAttr skull.ry 15;", "MorvekFlexor -j 0"},
        // The skin taken into the corrective with the skull turned: its joint records take the turn;
        // the skull is straightened and taken again after, for the rows that follow.
        {"skin taken into a corrective", "setAttr skull.ry 15;", "MorvekFlexor -gs 0", {}, "", "",
         "setAttr skull.ry 0; select -r $n; MorvekFlexor -gs 0;"},
        {"mix targets from a blend shape",
         "if (!`objExists bsNode`) { polySphere -n bsBase -r 1 -sx 12 -sy 8; polySphere -n bsTarget -r 1.2 -sx 12 -sy 8;"
         " deformer -type blendShape -n bsNode bsBase;"
         " connectAttr bsTargetShape.outMesh bsNode.inputTarget[0].inputTargetGroup[0].inputTargetItem[6000].inputGeomTarget; }"
         "select -r $n;",
         "MorvekBlendShape -im bsNode", {}, "", "", "", "MorvekStroke -content $n"},
        {"follower sculpts with its lead", "select -r $f;", "MorvekFollow -m 1"},
        {"skin after the node", "", "Morvek -skinAfter"},
        {"skin before the node", "", "Morvek -skinBefore"},
        {"smoothing iterations", "", "Morvek -objsmit 2"},
        {"proxy shape", "", "Morvek -proxy 1"},
        {"work area cleared by the tool", kToolUp, "MorvekToolContext -e -cleardelta MorvekToolContext1", {},
         "", "",
         kToolDown, "MorvekStroke -filled $n"},
        {"corrective keyed in a sculpt session", kToolUp, "MorvekFlexor -kf", {}, "", "", kToolDown},
        {"reference picture loaded by the tool", kToolUp,
         "MorvekToolContext -e -loadRefImg 0 \"$d/black.png\" MorvekToolContext1", {},
         "", "", kToolDown, "MorvekStroke -refImages $n"},
        {"brush set by the tool", kToolUp, "MorvekToolContext -e -brushMode 12 MorvekToolContext1", {}, "", "", kToolDown,
         "MorvekStroke -settings $n"},
        {"channel set by the tool", kToolUp, "MorvekToolContext -e -affectvertcolor 1 MorvekToolContext1", {}, "", "",
         std::string("setAttr $n.affectVertColor 0;") + kToolDown, "MorvekStroke -settings $n"},
        // The colours painted in one colour (the geometry affected too, which the fill leaves),
        // the stencil taken from them, and the colours from the stencil.
        {"colours filled by the tool",
         std::string(kToolUp) + "MorvekToolContext -e -affectvertcolor 1 MorvekToolContext1;"
                                "MorvekToolContext -e -vertexcolor 0.2 0.4 0.6 MorvekToolContext1;",
         "MorvekToolContext -e -filldelta MorvekToolContext1", {}, "", "", "", "MorvekStroke"},
        {"stencil from the colours by the tool", "", "MorvekToolContext -e -colorToStencil MorvekToolContext1", {}, "",
         "", "", "MorvekStroke"},
        {"colours from the stencil by the tool", "", "MorvekToolContext -e -stencilToColor MorvekToolContext1", {}, "",
         "", std::string(kToolDown) + "MorvekToolContext -e -affectvertcolor 0 MorvekToolContext1;", "MorvekStroke"},
        // Two pose parts, the lower picked in the panel's list: its mask into the stencil, the
        // stencil into the upper part's mask, and the upper part's mask less the lower's.
        {"stencil from the pose part picked",
         "MorvekPoseParts -a \"lower,jaw\"; MorvekPoseParts -a \"upper,skull\";" + pickPart(1), "MorvekPoseParts -p2s"},
        {"pose part picked from the stencil", pickPart(2), "MorvekPoseParts -s2p"},
        {"pose parts less the part picked", pickPart(1), "MorvekPoseParts -na", {}, "", "",
         "deleteUI morvekPartsPanel; MorvekPoseParts -d 1; MorvekPoseParts -d 0;"},
        {"NEUTRAL cleared", "", "MorvekNeutral -cl 1"},
        {"node added to a selected mesh", "if (!`objExists extra`) polySphere -n extra -r 1 -sx 6 -sy 4; select -r extra;",
         "Morvek -addmulti", {}, "", "", "undo;"},
        {"every node purged", "", "Morvek -purgeall", {}, "", "", "undo;"},
        {"node deleted", "", "Morvek -delete", {}, "", "", "undo;"},
        // Last: a second UV set on the input mesh stays for the rows after.
        {"UV set switched", "if (size(`polyUVSet -q -allUVSets headShapeOrig`) < 2) polyUVSet -copy -newUVSet \"map2\" headShapeOrig;"
                            "Morvek -updateuvsets;",
         "Morvek -activeuvset 1", {}, "", "", "Morvek -activeuvset 0;"},
    };
}

// Every row of the sculpt node, in the order the pass that checks undo and redo runs them: the
// flags' rows go before the input mesh is replaced, which takes the skin away from the node.
std::vector<Row> everySculptRow() {
    std::vector<Row> rows = sculptRows(), flags = flagRows();
    auto at = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.name == "input mesh replaced"; });
    rows.insert(at, flags.begin(), flags.end());
    return rows;
}

// The files the rows read: a black picture for the displacement import, a node file of the scene
// with a 17th target, an OBJ file of the sphere with vertex 60 raised, and that sphere for the
// input mesh.
void OperationSweepSculpt::writeInputs() {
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
}

TEST_F(OperationSweepSculpt, EachOperationsUndoGivesBackTheSceneAndItsRedoTheSceneAfter) {
    build();
    writeInputs();
    sweep(everySculptRow());
    reportKnown();
}

using OperationSweepSculptSaved = OperationSweepSculpt;

// After each row the scene saved and opened again plays every frame as it played live, and the
// scene the rows left plays in a new process as it plays opened in this one.
TEST_F(OperationSweepSculptSaved, EachOperationIsKeptBySaves) {
    build();
    writeInputs();
    sweepSaved(sculptRows());
    newProcessAgrees();
    reportKnown();
}

// The legacy deformer on the same scene, without a follower, driven by its codes as its panels
// drive it: operands and code first, then the trigger write, which is the one undo step.
struct OperationSweepLegacy : OperationSweepSculpt {
    // Code `code` with `param0` written, as setup MEL.
    static std::string code(int code, int param0, const char* trigger = "execute") {
        return "setAttr $n.param0 " + std::to_string(param0) + "; setAttr $n.commnad " + std::to_string(code) +
               "; setAttr $n." + trigger + " 1;";
    }
    void build() {
        meshes = {"headShape"};
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        run(kRig);
        n = run("MorvekNew -geometry head -isdeformer");
        ASSERT_FALSE(n.empty());
        run("connectAttr -f time1.outTime $n.inTime; select -cl;");
        playtest::pulledPoints(s, "head");
        run(code(170, 0));
        for (auto [index, vertex] : std::vector<std::pair<int, int>>{{1, 10}, {2, 20}, {3, 30}}) run(importTarget(index, vertex));
        for (auto [index, frame] : std::vector<std::pair<int, int>>{{1, 0}, {2, 12}, {3, 24}})
            run("setAttr $n.param1 " + std::to_string(frame) + ";" + code(11, index));
        // The pose at the open jaw, with the tool down.
        run("currentTime 24; getAttr head.vt[0];" + code(10, 2) +
            "setAttr $n.sculptMode 0; setAttr $n.commnad 0; setAttr $n.execute 1;" + code(131, 0) +
            "setAttr $n.commnad 1; setAttr $n.execute 1;" + code(10, 5));
        run(code(10, 1) + "setAttr $n.mixTargComp 0;" + code(204, 0));
        run(code(46, 0, "execute0") + code(10, 3) + "setAttr $n.param1 0;" + code(49, 0) + code(10, 5));
        run(std::string("setKeyframe -t 6 -v ") + kMember0 + " $n.groupTracks[0]; setKeyframe -t 48 -v " + kMember0 +
            " $n.groupTracks[0];");
        run(code(92, 0));
        run("currentTime 12; select -cl;");
        playtest::pulledPoints(s, "head");
    }
};

// The legacy node's rows: its list codes, whose trigger write is one undo step.
std::vector<Row> legacyRows() {
    using L = OperationSweepLegacy;
    std::vector<Row> rows = {
        {"target deleted", "", L::code(23, 1)},
        {"target imported over", shape(70) + "connectAttr -f raise70.outputGeometry[0] $n.param2;", L::code(16, 2)},
        {"NEUTRAL imported", shape(60) + "connectAttr -f raise60.outputGeometry[0] $n.param2;", L::code(178, 0)},
        {"mix target deleted", "", L::code(205, 0)},
        {"group members cleared", "", L::code(48, 0)},
        {"group deleted", "", L::code(47, 0)},
        {"pose switched off", "", L::code(130, 0)},
        {"pose deleted", "", L::code(138, 0)},
        {"NEUTRAL folded", "", L::code(175, 0)},
    };
    // While the pose holds its offsets.
    return withSpaceSettingRowsBefore("pose switched off", rows);
}

TEST_F(OperationSweepLegacy, EachListCodesUndoGivesBackTheSceneAndItsRedoTheSceneAfter) {
    build();
    sweep(legacyRows());
    reportKnown();
}

using OperationSweepLegacySaved = OperationSweepLegacy;

// Opening a scene converts its legacy nodes, so that the rows cannot go on in the scene opened:
// the rows run on the legacy node, and the scene they left, saved in each form and opened (its
// node converted), plays every frame as it played live; in a new process too.
TEST_F(OperationSweepLegacySaved, TheScenesTheListCodesLeaveAreKeptBySaves) {
    for (const char* form : {".rzb", ".rza"}) {
        SCOPED_TRACE(form);
        build();
        for (const Row& r : legacyRows()) run("select -cl;" + r.setup + r.mel);
        const std::string why = reopened(form);
        EXPECT_EQ(why, "");
    }
    newProcessAgrees();
}

// ------------------------------------------------------------------ what covers each code and flag

// Why a code or flag has no row of its own, or which row it has.
enum class Why {
    kRow,          // a row of this sweep runs it (the note names the row)
    kOtherSweep,   // a row of another sweep runs it, or a row here runs its code path (the note says which)
    kQuery,        // answers and changes nothing
    kDisplay,      // refreshes what is drawn (swatches, highlights, caches, the UI) or reports
    kSession,      // a step of a sculpt session, a stroke or a tool's recording, undone as the session's
    kFile,         // saves, reads or writes the node's state; the reopen checks cover it
    kBake,         // writes a picture file and changes nothing in the scene
    kInternal,     // sent by the node itself, a lead to its followers or the plug-in's callbacks
    kModifier,     // changes only what another flag of the same call does
    kGraphEdit,    // a graph edit that the command's modifier undoes
    kToolSetting,  // a setting of the sculpt tool, kept on the node and taken by the next stroke
    kPreference,   // reads the user's preferences, which no scene holds
    kNoOperation,  // sends what the node takes with no change (the note says why)
    kKnown,        // changes the scene and fails for a fault known and named (the note)
    kNoRow,        // changes the scene and has no row yet: reported with the known faults
};
struct CoveredCode {
    int code;
    Why why;
    const char* note;
};
struct CoveredFlag {
    const char* command;
    const char* flag;   // the short name, without its dash
    Why why;
    const char* note;
};

// The note of a code that CodeUndo's table runs: every code of a node's table that changes it.
const char* const kEveryChangingCode = "CodeUndo: every code that changes the node";

const CoveredCode kSculptCodes[] = {
    {MorvekCode::eStartSculpt, Why::kSession, ""},
    {MorvekCode::eFinishSculpt, Why::kSession, ""},
    {MorvekCode::eFinishSculptAndMark, Why::kSession, ""},
    {MorvekCode::eClearMark, Why::kSession, ""},
    {MorvekCode::eExportDelta, Why::kFile, ""},
    {MorvekCode::eHitTest, Why::kSession, ""},
    {MorvekCode::eUndo, Why::kSession, ""},
    {MorvekCode::eGetPhonemeTargetName, Why::kQuery, ""},
    {MorvekCode::eSetPhonemeTargetName, Why::kRow, "target renamed"},
    {MorvekCode::eCreateTargetFromDelta, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eLoadTargetToWorkArea, Why::kRow, "target loaded"},
    {MorvekCode::eAddTargetKey, Why::kRow, "target keyed"},
    {MorvekCode::eClearTargetFlag, Why::kDisplay, ""},
    {MorvekCode::eUpdateTargetSwatch, Why::kDisplay, ""},
    {MorvekCode::eWriteTargetSwatch, Why::kDisplay, ""},
    {MorvekCode::eGetTargetFlag, Why::kQuery, ""},
    {MorvekCode::eImportTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eImportTargetFromObj, Why::kRow, "target from an OBJ file"},
    {MorvekCode::eExtractTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetNumTargets, Why::kQuery, ""},
    {MorvekCode::eGetNumTargetsA, Why::kQuery, ""},
    {MorvekCode::eGetNumTargetsB, Why::kQuery, ""},
    {MorvekCode::eAddExtraTarget, Why::kRow, "target added"},
    {MorvekCode::eDeletePhonemeTarget, Why::kRow, "target deleted"},
    {MorvekCode::eIsTargetEmpty, Why::kQuery, ""},
    {MorvekCode::eGetControlFlag, Why::kQuery, ""},
    {MorvekCode::eSetControlFlag, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eQueryActiveControl, Why::kQuery, ""},
    {MorvekCode::eSaveNode, Why::kFile, ""},
    {MorvekCode::eRestoreNode, Why::kFile, ""},
    {MorvekCode::eStoreBlindData, Why::kFile, ""},
    {MorvekCode::eImportNodeFile, Why::kRow, "node file import"},
    {MorvekCode::eExportNodeFile, Why::kFile, ""},
    {MorvekCode::ePostLoadRebuild, Why::kFile, ""},
    {MorvekCode::eClearShots, Why::kRow, "spikes cleared"},
    {MorvekCode::eGetNumTracks, Why::kQuery, ""},
    {MorvekCode::eGetTrack, Why::kQuery, ""},
    {MorvekCode::eGetTrackType, Why::kQuery, ""},
    {MorvekCode::eRenameTrack, Why::kRow, "track renamed"},
    {MorvekCode::eAddTracks, Why::kRow, "track added"},
    {MorvekCode::eDeleteTrack, Why::kRow, "track deleted"},
    {MorvekCode::eSetActiveTrack, Why::kInternal, ""},
    {MorvekCode::eGetActiveTrack, Why::kQuery, ""},
    {MorvekCode::eSetTrackEnabled, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetTrackEnabled, Why::kQuery, ""},
    {MorvekCode::eGetNumGroups, Why::kQuery, ""},
    {MorvekCode::eGetGroupName, Why::kQuery, ""},
    {MorvekCode::eSetGroupName, Why::kRow, "group renamed"},
    {MorvekCode::eGroupHasKeys, Why::kQuery, ""},
    {MorvekCode::eAddGroup, Why::kRow, "group added through a follower"},
    {MorvekCode::eCloneGroup, Why::kRow, "group cloned through a follower"},
    {MorvekCode::eRemoveGroup, Why::kRow, "group deleted through a follower"},
    {MorvekCode::eClearGroup, Why::kRow, "group members cleared"},
    {MorvekCode::eCreateGroupTarget, Why::kRow, "group member stored"},
    {MorvekCode::eLoadGroupTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eUpdateGroupSwatch, Why::kDisplay, ""},
    {MorvekCode::eWriteGroupSwatch, Why::kDisplay, ""},
    {MorvekCode::eWriteGroupSwatchAnim, Why::kSession, ""},
    {MorvekCode::eClearGroupTargetFlag, Why::kDisplay, ""},
    {MorvekCode::eGetGroupTargetName, Why::kQuery, ""},
    {MorvekCode::eBeginGroupBlend, Why::kSession, ""},
    {MorvekCode::eSelectGroupController, Why::kSession, ""},
    {MorvekCode::eBlendGroup, Why::kSession, ""},
    {MorvekCode::eKeyGroup, Why::kSession, ""},
    {MorvekCode::eEndGroupBlend, Why::kSession, ""},
    {MorvekCode::eDeleteGroupKey, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eClearGroupKeys, Why::kRow, "group keys cleared"},
    {MorvekCode::eGetFullRecEval, Why::kQuery, ""},
    {MorvekCode::eSetFullRecEval, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eIsGroupTargetEmpty, Why::kQuery, ""},
    {MorvekCode::eSetGroupColorR, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetGroupColorR, Why::kQuery, ""},
    {MorvekCode::eSetGroupColorG, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetGroupColorG, Why::kQuery, ""},
    {MorvekCode::eSetGroupColorB, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetGroupColorB, Why::kQuery, ""},
    {MorvekCode::eGetGroupsActive, Why::kQuery, ""},
    {MorvekCode::eGetNumPatterns, Why::kQuery, ""},
    {MorvekCode::eAddPattern, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekCode::eDeletePattern, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekCode::eLoadPattern, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekCode::eSelectPattern, Why::kToolSetting, ""},
    {MorvekCode::eHitPattern, Why::kSession, ""},
    {MorvekCode::eGetSelectedPattern, Why::kQuery, ""},
    {MorvekCode::eGetPatternName, Why::kQuery, ""},
    {MorvekCode::eSetPatternName, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekCode::eWritePatternSwatch, Why::kDisplay, ""},
    {MorvekCode::eGetPatternSwatchName, Why::kQuery, ""},
    {MorvekCode::eReloadPatterns, Why::kDisplay, ""},
    {MorvekCode::eRebuildPatterns, Why::kDisplay, ""},
    {MorvekCode::eGetNumLevels, Why::kQuery, ""},
    {MorvekCode::eGetActiveLevel, Why::kQuery, ""},
    {MorvekCode::eSetActiveLevel, Why::kInternal, ""},
    {MorvekCode::eGetLevelType, Why::kQuery, ""},
    {MorvekCode::eGetLevelNumVerts, Why::kQuery, ""},
    {MorvekCode::eGetLevelNumFaces, Why::kQuery, ""},
    {MorvekCode::eGetLevelName, Why::kQuery, ""},
    {MorvekCode::eSubdivide, Why::kRow, "level added"},
    {MorvekCode::eDeleteTopLevel, Why::kRow, "top level deleted"},
    {MorvekCode::eSubdivideFollower, Why::kInternal, ""},
    {MorvekCode::eDeleteTopLevelFollower, Why::kInternal, ""},
    {MorvekCode::eReplaceInputMesh, Why::kRow, "input mesh replaced"},
    {MorvekCode::eGetBaseDeltaPoints, Why::kQuery, ""},
    {MorvekCode::eClearDelta, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eInvertDelta, Why::kRow, "work area inverted by the tool"},
    {MorvekCode::eFillDelta, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eColorToStencil, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eStencilToColor, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eUpdateFalloff, Why::kDisplay, ""},
    {MorvekCode::eUpdateFalloff2, Why::kDisplay, ""},
    {MorvekCode::ePreRender, Why::kDisplay, ""},
    {MorvekCode::ePostRender, Why::kDisplay, ""},
    {MorvekCode::eRefreshStencilCallback, Why::kDisplay, ""},
    {MorvekCode::eSelectNone, Why::kSession, ""},
    {MorvekCode::eExpandSelection, Why::kSession, ""},
    {MorvekCode::eReduceSelection, Why::kSession, ""},
    {MorvekCode::eHideSelected, Why::kSession, ""},
    {MorvekCode::eShowHidden, Why::kSession, ""},
    {MorvekCode::eInvertHidden, Why::kSession, ""},
    {MorvekCode::eGetNumUVSets, Why::kQuery, ""},
    {MorvekCode::eGetUVSetName, Why::kQuery, ""},
    {MorvekCode::eSetUVChannel, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eSetObjSmIt, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eBakeNormalMap, Why::kBake, ""},
    {MorvekCode::eBakeDisplacementMap, Why::kBake, ""},
    {MorvekCode::eBakeVertColorMap, Why::kBake, ""},
    {MorvekCode::eImportDisplacement, Why::kRow, "displacement import"},
    {MorvekCode::eImportDisplacementAt, Why::kInternal, ""},
    {MorvekCode::eImportMeshData, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eBakeUpstreamTweaks, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eReevalPoses, Why::kInternal, ""},
    {MorvekCode::eGetPoseName, Why::kQuery, ""},
    {MorvekCode::eSetPoseName, Why::kRow, "pose renamed"},
    {MorvekCode::eTogglePose, Why::kRow, "pose off"},
    {MorvekCode::eCreatePose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eCreatePosePreDef, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eLoadPoseToWorkArea, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eCheckJointNames, Why::kInternal, ""},
    {MorvekCode::eGoToPose, Why::kDisplay, ""},
    {MorvekCode::eResetPoseSwatch, Why::kDisplay, ""},
    {MorvekCode::eUpdatePoseSwatch, Why::kDisplay, ""},
    {MorvekCode::eGetNumPoses, Why::kQuery, ""},
    {MorvekCode::eAddPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eDeletePose, Why::kRow, "pose deleted"},
    {MorvekCode::eImportPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eExtractPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eUpdatePoseDeltas, Why::kInternal, ""},
    {MorvekCode::eIsPoseEmpty, Why::kQuery, ""},
    {MorvekCode::eClearTargetDeltas, Why::kRow, "target cleared"},
    {MorvekCode::eGetNumRefImages, Why::kQuery, ""},
    {MorvekCode::eIsRefImageEmpty, Why::kQuery, ""},
    {MorvekCode::eWriteRefImageSwatch, Why::kDisplay, ""},
    {MorvekCode::eGetRefImageSwatchPath, Why::kQuery, ""},
    {MorvekCode::eLoadRefImage, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetVisibleRefImage, Why::kQuery, ""},
    {MorvekCode::eShowRefImage, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eUpdateRefImageCallback, Why::kDisplay, ""},
    {MorvekCode::eGetNumFlexors, Why::kQuery, ""},
    {MorvekCode::eIsFlexorEmpty, Why::kQuery, ""},
    {MorvekCode::eCreateCSKeys, Why::kRow, "corrective keyed"},
    {MorvekCode::eSetFlexorJoints, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetFlexorSkin, Why::kQuery, ""},
    {MorvekCode::eCreateFlexorDelta, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eNeutralize, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eRebuildNeutralJoints, Why::kInternal, ""},
    {MorvekCode::eRebuildNeutralJointsIfEmpty, Why::kInternal, ""},
    {MorvekCode::eRebuildNeutralJointsPreDef, Why::kInternal, ""},
    {MorvekCode::eRebuildNeutralCJointsPreDefIfEmpty, Why::kInternal, ""},
    {MorvekCode::eCreateDeltaFromNeutral, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eZeroJoints, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eAddNeutralKey, Why::kRow, "NEUTRAL keyed"},
    {MorvekCode::eInvalidateNeutralSwatch, Why::kDisplay, ""},
    {MorvekCode::eClearNeutral, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eApplyNeutralJoints, Why::kInternal, ""},
    {MorvekCode::eWriteNeutralSwatch, Why::kDisplay, ""},
    {MorvekCode::eImportNeutral, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eImportNeutralObj, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eExtractNeutral, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetNeutralState, Why::kQuery, ""},
    {MorvekCode::eImportMixTargets, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eAddPosePart, Why::kRow, "pose part added"},
    {MorvekCode::eDeletePosePart, Why::kRow, "pose part deleted"},
    {MorvekCode::eRefreshPartsHighlight, Why::kDisplay, ""},
    {MorvekCode::eGetPosePartName, Why::kQuery, ""},
    {MorvekCode::eGetNumPoseParts, Why::kQuery, ""},
    {MorvekCode::eReportPosePart, Why::kQuery, ""},
    {MorvekCode::eEnablePosePart, Why::kRow, "pose part off"},
    {MorvekCode::eIsPosePartEnabled, Why::kQuery, ""},
    {MorvekCode::ePartToStencil, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eStencilToPart, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eNormalizeAgainstPart, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eShowJointHighlight, Why::kDisplay, ""},
    {MorvekCode::eHideJointHighlight, Why::kDisplay, ""},
    {MorvekCode::eClearTrackCurves, Why::kInternal, ""},
    {MorvekCode::eCreateTrackCurves, Why::kInternal, ""},
    {MorvekCode::eReleasePatternImages, Why::kDisplay, ""},
    {MorvekCode::eGetNumMasks, Why::kQuery, ""},
    {MorvekCode::eGetMaskName, Why::kQuery, ""},
    {MorvekCode::eUpdateDynMasks, Why::kDisplay, ""},
    {MorvekCode::eUpdateBrushImage, Why::kDisplay, ""},
    {MorvekCode::eUpdateDisplayMaps, Why::kDisplay, ""},
    {MorvekCode::eGetNumMixTargets, Why::kQuery, ""},
    {MorvekCode::eCreateMixTarget, Why::kRow, "mix target added"},
    {MorvekCode::eDeleteMixTarget, Why::kRow, "mix target deleted"},
    {MorvekCode::eRenameMixTarget, Why::kRow, "mix target renamed"},
    {MorvekCode::eGetMixTargetName, Why::kQuery, ""},
    {MorvekCode::eMixTargetSpace, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eLoadMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eStoreMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eClearMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eToggleMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eToggleMixTracks, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eIsMixTargetOn, Why::kQuery, ""},
    {MorvekCode::eGetMixShowKeys, Why::kQuery, ""},
    {MorvekCode::eToggleMixShowKeys, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eAddMixKey, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eHasMixKey, Why::kQuery, ""},
    {MorvekCode::eGetNumMixKeys, Why::kQuery, ""},
    {MorvekCode::eSyncMixFollowers, Why::kInternal, ""},
    {MorvekCode::eClearMixKeys, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eStoreMixWeight, Why::kRow, "mix target weighed"},
    {MorvekCode::eGetMixTrackValue, Why::kQuery, ""},
    {MorvekCode::eReevaluateFollower, Why::kInternal, ""},
    {MorvekCode::eUpdateMtlIds, Why::kDisplay, ""},
    {MorvekCode::eRebuildMtlSet, Why::kInternal, ""},
    {MorvekCode::eHasMtlSet, Why::kQuery, ""},
    {MorvekCode::eSaveMtlTextures, Why::kFile, ""},
    {MorvekCode::eRefreshOctTree, Why::kDisplay, ""},
    {MorvekCode::eApplyAnimState, Why::kInternal, ""},
    {MorvekCode::eApplyAnimState2, Why::kInternal, ""},
    {MorvekCode::eZeroWork, Why::kRow, "work area zeroed"},
    {MorvekCode::eApplyMixJoints, Why::kInternal, ""},
    {MorvekCode::eRebuildTargets, Why::kInternal, ""},
    {MorvekCode::ePreRenderFrame, Why::kDisplay, ""},
    {MorvekCode::eIsPoseCacheMissing, Why::kQuery, ""},
    {MorvekCode::eGetGroupBlur, Why::kQuery, ""},
    {MorvekCode::eSetGroupBlur, Why::kOtherSweep, kEveryChangingCode},
    {MorvekCode::eGetGroupJointDelay, Why::kQuery, ""},
    {MorvekCode::eSetGroupJointDelay, Why::kOtherSweep, kEveryChangingCode},
};
const CoveredCode kLegacyCodes[] = {
    {MorvekLegacyCode::eStartSculpt, Why::kSession, ""},
    {MorvekLegacyCode::eFinishSculpt, Why::kSession, ""},
    {MorvekLegacyCode::eFinishSculptAndMark, Why::kSession, ""},
    {MorvekLegacyCode::eClearMark, Why::kSession, ""},
    {MorvekLegacyCode::eExportDelta, Why::kFile, ""},
    {MorvekLegacyCode::eHitTest, Why::kSession, ""},
    {MorvekLegacyCode::eUndoStroke, Why::kSession, ""},
    {MorvekLegacyCode::eGetPhonemeTargetName, Why::kQuery, ""},
    {MorvekLegacyCode::eSetPhonemeTargetName, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eCreateTargetFromDelta, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eLoadTargetToWorkArea, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eAddTargetKey, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eClearTargetFlag, Why::kDisplay, ""},
    {MorvekLegacyCode::eUpdateTargetSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eWriteTargetSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetTargetFlag, Why::kQuery, ""},
    {MorvekLegacyCode::eImportTarget, Why::kRow, "target imported over"},
    {MorvekLegacyCode::eImportTargetFromObj, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eExtractTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetNumTargets, Why::kQuery, ""},
    {MorvekLegacyCode::eGetNumTargetsA, Why::kQuery, ""},
    {MorvekLegacyCode::eGetNumTargetsB, Why::kQuery, ""},
    {MorvekLegacyCode::eAddExtraTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeletePhonemeTarget, Why::kRow, "target deleted"},
    {MorvekLegacyCode::eIsTargetEmpty, Why::kQuery, ""},
    {MorvekLegacyCode::eSaveNode, Why::kFile, ""},
    {MorvekLegacyCode::eRestoreNode, Why::kFile, ""},
    {MorvekLegacyCode::eStoreBlindData, Why::kFile, ""},
    {MorvekLegacyCode::eImportNodeFile, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eExportNodeFile, Why::kFile, ""},
    {MorvekLegacyCode::ePostLoadRebuild, Why::kFile, ""},
    {MorvekLegacyCode::eClearShots, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetNumTracks, Why::kQuery, ""},
    {MorvekLegacyCode::eGetTrack, Why::kQuery, ""},
    {MorvekLegacyCode::eGetTrackType, Why::kQuery, ""},
    {MorvekLegacyCode::eRenameTrack, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eAddTracks, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeleteTrack, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eSetActiveTrack, Why::kInternal, ""},
    {MorvekLegacyCode::eGetTrackSwitches, Why::kQuery, ""},
    {MorvekLegacyCode::eSetTrackEnabled, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eIsTrackEnabled, Why::kQuery, ""},
    {MorvekLegacyCode::eGetNumGroups, Why::kQuery, ""},
    {MorvekLegacyCode::eGetGroupName, Why::kQuery, ""},
    {MorvekLegacyCode::eSetGroupName, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetGroupFlag, Why::kQuery, ""},
    {MorvekLegacyCode::eAddGroup, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eRemoveGroup, Why::kRow, "group deleted"},
    {MorvekLegacyCode::eClearGroupTargets, Why::kRow, "group members cleared"},
    {MorvekLegacyCode::eCreateGroupTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eLoadGroupTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eUpdateGroupTargetSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eWriteGroupSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eWriteGroupSwatchUnmarked, Why::kDisplay, ""},
    {MorvekLegacyCode::eClearGroupTargetFlag, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetGroupTargetName, Why::kQuery, ""},
    {MorvekLegacyCode::eGroupToFollowers, Why::kInternal, ""},
    {MorvekLegacyCode::eSelectGroupController, Why::kSession, ""},
    {MorvekLegacyCode::eSetGroupWeight, Why::kSession, ""},
    {MorvekLegacyCode::eKeyGroup, Why::kSession, ""},
    {MorvekLegacyCode::eSyncGroupFollowers, Why::kInternal, ""},
    {MorvekLegacyCode::eDeleteGroupKey, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeleteGroupKeys, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetFullRecEval, Why::kQuery, ""},
    {MorvekLegacyCode::eSetFullRecEval, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eIsGroupTargetEmpty, Why::kQuery, ""},
    {MorvekLegacyCode::eSetGroupColorR, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetGroupColorR, Why::kQuery, ""},
    {MorvekLegacyCode::eSetGroupColorG, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetGroupColorG, Why::kQuery, ""},
    {MorvekLegacyCode::eSetGroupColorB, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetGroupColorB, Why::kQuery, ""},
    {MorvekLegacyCode::eGetNumPatterns, Why::kQuery, ""},
    {MorvekLegacyCode::eAddPattern, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekLegacyCode::eDeletePattern, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekLegacyCode::eLoadPattern, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekLegacyCode::eSelectPattern, Why::kToolSetting, ""},
    {MorvekLegacyCode::eTogglePattern, Why::kToolSetting, ""},
    {MorvekLegacyCode::eGetSelectedPattern, Why::kQuery, ""},
    {MorvekLegacyCode::eGetPatternName, Why::kQuery, ""},
    {MorvekLegacyCode::eSetPatternName, Why::kOtherSweep, "PatternUndo.ScriptEditsAreUndoneAndRedoneOnBothKinds: the pattern list, which the scene does not hold"},
    {MorvekLegacyCode::eWritePatternSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetPatternSwatchName, Why::kQuery, ""},
    {MorvekLegacyCode::eReloadPatterns, Why::kDisplay, ""},
    {MorvekLegacyCode::eRebuildPatternMaps, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetNumLevels, Why::kQuery, ""},
    {MorvekLegacyCode::eGetActiveLevel, Why::kQuery, ""},
    {MorvekLegacyCode::eSetActiveLevel, Why::kInternal, ""},
    {MorvekLegacyCode::eGetLevelType, Why::kQuery, ""},
    {MorvekLegacyCode::eGetLevelNumVerts, Why::kQuery, ""},
    {MorvekLegacyCode::eGetLevelNumFaces, Why::kQuery, ""},
    {MorvekLegacyCode::eGetLevelName, Why::kQuery, ""},
    {MorvekLegacyCode::eSubdivide, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeleteTopLevel, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eSubdivideFollower, Why::kInternal, ""},
    {MorvekLegacyCode::eDeleteTopLevelFollower, Why::kInternal, ""},
    {MorvekLegacyCode::eReplaceInputMesh, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetDeltaPoints, Why::kQuery, ""},
    {MorvekLegacyCode::eClearLayer, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eInvertLayer, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eFillLayer, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eStencilFromColors, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eColorsFromStencil, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eUpdateFalloff, Why::kDisplay, ""},
    {MorvekLegacyCode::eUpdateFalloff2, Why::kDisplay, ""},
    {MorvekLegacyCode::eLeaveSculptTool, Why::kSession, ""},
    {MorvekLegacyCode::eRefreshOutput, Why::kDisplay, ""},
    {MorvekLegacyCode::eSetStencilCallback, Why::kDisplay, ""},
    {MorvekLegacyCode::eSelectNone, Why::kSession, ""},
    {MorvekLegacyCode::eExpandSelection, Why::kSession, ""},
    {MorvekLegacyCode::eReduceSelection, Why::kSession, ""},
    {MorvekLegacyCode::eHideSelected, Why::kSession, ""},
    {MorvekLegacyCode::eShowHidden, Why::kSession, ""},
    {MorvekLegacyCode::eInvertHidden, Why::kSession, ""},
    {MorvekLegacyCode::eGetNumUVSets, Why::kQuery, ""},
    {MorvekLegacyCode::eGetUVSetName, Why::kQuery, ""},
    {MorvekLegacyCode::eSetUVChannel, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eBakeNormalMap, Why::kBake, ""},
    {MorvekLegacyCode::eBakeDisplacementMap, Why::kBake, ""},
    {MorvekLegacyCode::eBakeVertColorMap, Why::kBake, ""},
    {MorvekLegacyCode::eImportDisplacement, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eImportDisplacementAt, Why::kInternal, ""},
    {MorvekLegacyCode::eImportMeshData, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetPoseName, Why::kQuery, ""},
    {MorvekLegacyCode::eSetPoseName, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eTogglePoseEnabled, Why::kRow, "pose switched off"},
    {MorvekLegacyCode::eCreatePose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eCreateDeltaFromPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eClearPoseSwatchFlag, Why::kDisplay, ""},
    {MorvekLegacyCode::eUpdatePoseSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetNumPoses, Why::kQuery, ""},
    {MorvekLegacyCode::eAddPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeletePose, Why::kRow, "pose deleted"},
    {MorvekLegacyCode::eImportPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eExtractPose, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eUpdatePoseDeltas, Why::kInternal, ""},
    {MorvekLegacyCode::eIsPoseEmpty, Why::kQuery, ""},
    {MorvekLegacyCode::eClearTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetNumRefImages, Why::kQuery, ""},
    {MorvekLegacyCode::eGetRefImagePathState, Why::kQuery, ""},
    {MorvekLegacyCode::eWriteRefImageSwatch, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetRefImageSwatchName, Why::kQuery, ""},
    {MorvekLegacyCode::eLoadRefImage, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetShownRefImage, Why::kQuery, ""},
    {MorvekLegacyCode::eToggleRefImage, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eUpdateRefImageCallback, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetNumFlexors, Why::kQuery, ""},
    {MorvekLegacyCode::eIsFlexorEmpty, Why::kQuery, ""},
    {MorvekLegacyCode::eCreateCSKeys, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eNeutralize, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eRebuildNeutralJoints, Why::kInternal, ""},
    {MorvekLegacyCode::eEnsureNeutralFromInput, Why::kInternal, ""},
    {MorvekLegacyCode::eCreateDeltaFromNeutral, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eAddNeutralKey, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eClearNeutralSwatchFlag, Why::kDisplay, ""},
    {MorvekLegacyCode::eFoldNeutralIntoTargets, Why::kRow, "NEUTRAL folded"},
    {MorvekLegacyCode::eSetNeutralJoints, Why::kInternal, ""},
    {MorvekLegacyCode::eRetransformNeutral, Why::kInternal, ""},
    {MorvekLegacyCode::eImportNeutral, Why::kRow, "NEUTRAL imported"},
    {MorvekLegacyCode::eImportNeutralFromFile, Why::kOtherSweep, "ListReferrersSweep: NEUTRAL import from OBJ"},
    {MorvekLegacyCode::eExtractNeutral, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eIsNeutralEmpty, Why::kQuery, ""},
    {MorvekLegacyCode::eImportMixTargets, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eAddPosePart, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeletePosePart, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eRefreshPartsHighlight, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetPosePartName, Why::kQuery, ""},
    {MorvekLegacyCode::eGetNumPoseParts, Why::kQuery, ""},
    {MorvekLegacyCode::eSelectPosePart, Why::kSession, ""},
    {MorvekLegacyCode::eGetPosePart, Why::kQuery, ""},
    {MorvekLegacyCode::eCopyPartsMaskToStencil, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eCopyStencilToPartsMask, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eSubtractPartFromOthers, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eShowJointHighlight, Why::kDisplay, ""},
    {MorvekLegacyCode::eHideJointHighlight, Why::kDisplay, ""},
    {MorvekLegacyCode::eClearTrackCurves, Why::kInternal, ""},
    {MorvekLegacyCode::eCreateTrackCurves, Why::kInternal, ""},
    {MorvekLegacyCode::eReloadStencilPattern, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetNumMasks, Why::kQuery, ""},
    {MorvekLegacyCode::eGetMaskName, Why::kQuery, ""},
    {MorvekLegacyCode::eUpdateDynMask, Why::kDisplay, ""},
    {MorvekLegacyCode::eUpdateBrushPreview, Why::kDisplay, ""},
    {MorvekLegacyCode::eUpdateDisplayMaps, Why::kDisplay, ""},
    {MorvekLegacyCode::eGetNumMixTargets, Why::kQuery, ""},
    {MorvekLegacyCode::eCreateMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eDeleteMixTarget, Why::kRow, "mix target deleted"},
    {MorvekLegacyCode::eRenameMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetMixTargetName, Why::kQuery, ""},
    {MorvekLegacyCode::eMixTargetSpace, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eLoadMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eStoreMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eClearMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eToggleMixTarget, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eToggleMixTracks, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eIsMixTargetOn, Why::kQuery, ""},
    {MorvekLegacyCode::eGetMixTargetFlag2, Why::kQuery, ""},
    {MorvekLegacyCode::eToggleMixTargetFlag2, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eAddMixKey, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eHasMixKeyAtTime, Why::kQuery, ""},
    {MorvekLegacyCode::eGetNumMixKeys, Why::kQuery, ""},
    {MorvekLegacyCode::eSyncMixFollowers, Why::kInternal, ""},
    {MorvekLegacyCode::eDeleteMixKeys, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eStoreMixWeight, Why::kOtherSweep, kEveryChangingCode},
    {MorvekLegacyCode::eGetMixTrackValue, Why::kQuery, ""},
    {MorvekLegacyCode::eRefreshFollowerOutput, Why::kDisplay, ""},
    {MorvekLegacyCode::eRebuildMtlSet, Why::kInternal, ""},
    {MorvekLegacyCode::eSaveAndRebuildMtlSet, Why::kInternal, ""},
    {MorvekLegacyCode::eCheckTextureFiles, Why::kFile, ""},
    {MorvekLegacyCode::eApplyAnimState2, Why::kInternal, ""},
};

// A setting the sculpt tool sets: its focused test undoes and redoes each kind.
const char* const kToolSetUndone =
    "ToolSettingsUndo.EachSettingIsOneStepUndoneAndRedoneExactly: the set is one undo step of its own, in a sculpt session too";

const CoveredFlag kCommandFlags[] = {
    {"MorvekNew", "g", Why::kModifier, ""},
    {"MorvekNew", "d", Why::kOtherSweep, "UndoSweep: legacy node"},
    {"MorvekNew", "t", Why::kOtherSweep, "UndoSweep: node by the creation command"},
    {"MorvekVersion", "v", Why::kQuery, ""},
    {"MorvekVersion", "vi", Why::kQuery, ""},
    {"Morvek", "cuv", Why::kQuery, ""},
    {"Morvek", "am", Why::kRow, "node added to a selected mesh"},
    {"Morvek", "c", Why::kOtherSweep, "UndoSweep: new node"},
    {"Morvek", "nt", Why::kModifier, ""},
    {"Morvek", "d", Why::kRow, "node deleted"},
    {"Morvek", "ae", Why::kDisplay, ""},
    {"Morvek", "rp", Why::kPreference, ""},
    {"Morvek", "ed", Why::kFile, ""},
    {"Morvek", "v", Why::kQuery, ""},
    {"Morvek", "vi", Why::kQuery, ""},
    {"Morvek", "bd", Why::kQuery, ""},
    {"Morvek", "sc", Why::kDisplay, ""},
    {"Morvek", "ft", Why::kRow, "input mesh replaced"},
    {"Morvek", "rtm", Why::kNoOperation, "the sculpt node keeps the code it sends with no operation"},
    {"Morvek", "iob", Why::kRow, "target from an OBJ file"},
    {"Morvek", "imf", Why::kRow, "node file import"},
    {"Morvek", "exf", Why::kFile, ""},
    {"Morvek", "sa", Why::kRow, "skin after the node"},
    {"Morvek", "sb", Why::kRow, "skin before the node"},
    {"Morvek", "hps", Why::kQuery, ""},
    {"Morvek", "hts", Why::kQuery, ""},
    {"Morvek", "csh", Why::kRow, "spikes cleared"},
    {"Morvek", "pga", Why::kRow, "every node purged"},
    {"Morvek", "pgt", Why::kOtherSweep, "UndoSweep: purge"},
    {"Morvek", "pu", Why::kOtherSweep, "UndoSweep: purge a legacy node"},
    {"Morvek", "sh", Why::kQuery, ""},
    {"Morvek", "zt", Why::kModifier, ""},
    {"Morvek", "zw", Why::kRow, "work area zeroed"},
    {"Morvek", "zj", Why::kRow, "joints posed from the NEUTRAL"},
    {"Morvek", "idf", Why::kRow, "displacement picture named"},
    {"Morvek", "inf", Why::kOtherSweep, "as -importdstren and -importddfile: one setting each"},
    {"Morvek", "ink", Why::kOtherSweep, "as -importdstren and -importddfile: one setting each"},
    {"Morvek", "ins", Why::kOtherSweep, "as -importdstren and -importddfile: one setting each"},
    {"Morvek", "iuv", Why::kOtherSweep, "as -importdstren and -importddfile: one setting each"},
    {"Morvek", "ids", Why::kRow, "displacement strength"},
    {"Morvek", "idc", Why::kOtherSweep, "as -importdstren and -importddfile: one setting each"},
    {"Morvek", "imd", Why::kRow, "displacement import"},
    {"Morvek", "pvd", Why::kDisplay, ""},
    {"Morvek", "uu", Why::kNoOperation, "reads the mesh's UV sets again, which changes nothing while the mesh is as it was"},
    {"Morvek", "nuv", Why::kQuery, ""},
    {"Morvek", "uvn", Why::kQuery, ""},
    {"Morvek", "auv", Why::kRow, "UV set switched"},
    {"Morvek", "os", Why::kRow, "smoothing iterations"},
    {"Morvek", "neu", Why::kOtherSweep, "UndoSweep: neutralise"},
    {"Morvek", "wrp", Why::kRow, "UVs wrapped"},
    {"Morvek", "in", Why::kQuery, ""},
    {"Morvek", "no", Why::kModifier, ""},
    {"Morvek", "ham", Why::kQuery, ""},
    {"Morvek", "hmt", Why::kQuery, ""},
    {"Morvek", "x", Why::kRow, "proxy shape"},
    {"MorvekTime", "mv", Why::kModifier, ""},
    {"MorvekSetVer", "mv", Why::kInternal, "stamps the version plugs, which a save does not keep; the node's creation runs it"},
    {"MorvekSetVer", "all", Why::kInternal, "stamps the version plugs, which a save does not keep; the node's creation runs it"},
    {"MorvekDiag", "gl", Why::kQuery, ""},
    {"MorvekDiag", "pa", Why::kQuery, ""},
    {"MorvekSculpt", "m", Why::kOtherSweep, "UndoSweep: sculpt a mesh"},
    {"MorvekSel", "-", Why::kSession, ""},
    {"MorvekPick", "-", Why::kSession, ""},
    {"MorvekOutlinerPick", "it", Why::kDisplay, ""},
    {"MorvekOutlinerPick", "tt", Why::kDisplay, ""},
    {"MorvekOutlinerPick", "im", Why::kDisplay, ""},
    {"MorvekImport", "ti", Why::kOtherSweep, "UndoSweep: import a target"},
    {"MorvekImport", "pi", Why::kModifier, ""},
    {"MorvekImport", "src", Why::kModifier, ""},
    {"MorvekImport", "h", Why::kModifier, ""},
    {"MorvekExport", "ti", Why::kOtherSweep, "UndoSweep: export a target"},
    {"MorvekExport", "pi", Why::kModifier, ""},
    {"MorvekExport", "h", Why::kModifier, ""},
    {"MorvekNeutral", "l", Why::kOtherSweep, "UndoSweep: make the NEUTRAL"},
    {"MorvekNeutral", "d", Why::kRow, "NEUTRAL loaded into the work area"},
    {"MorvekNeutral", "k", Why::kRow, "NEUTRAL keyed"},
    {"MorvekNeutral", "i", Why::kDisplay, ""},
    {"MorvekNeutral", "iv", Why::kDisplay, ""},
    {"MorvekNeutral", "nn", Why::kQuery, ""},
    {"MorvekNeutral", "z", Why::kQuery, ""},
    {"MorvekNeutral", "cl", Why::kRow, "NEUTRAL cleared"},
    {"MorvekNeutral", "ex", Why::kRow, "NEUTRAL extracted"},
    {"MorvekNeutral", "nj", Why::kModifier, ""},
    {"MorvekTarget", "l", Why::kRow, "target stored from the work area"},
    {"MorvekTarget", "d", Why::kRow, "target loaded"},
    {"MorvekTarget", "k", Why::kRow, "target keyed"},
    {"MorvekTarget", "n", Why::kRow, "target renamed"},
    {"MorvekTarget", "i", Why::kDisplay, ""},
    {"MorvekTarget", "iv", Why::kDisplay, ""},
    {"MorvekTarget", "tn", Why::kQuery, ""},
    {"MorvekTarget", "sn", Why::kQuery, ""},
    {"MorvekTarget", "en", Why::kQuery, ""},
    {"MorvekTarget", "nt", Why::kRow, "target added"},
    {"MorvekTarget", "dt", Why::kRow, "target deleted"},
    {"MorvekTarget", "ln", Why::kRow, "NEUTRAL taken again keeping the targets' shapes"},
    {"MorvekTarget", "nn", Why::kQuery, ""},
    {"MorvekTarget", "z", Why::kQuery, ""},
    {"MorvekTarget", "m", Why::kQuery, ""},
    {"MorvekTarget", "cl", Why::kRow, "target cleared"},
    {"MorvekTarget", "as", Why::kQuery, ""},
    {"MorvekTarget", "jo", Why::kOtherSweep, "CodeUndo: its code (eSetControlFlag); on this scene it changes nothing a save or the output shows"},
    {"MorvekTarget", "je", Why::kQuery, ""},
    {"MorvekGroups", "to", Why::kQuery, ""},
    {"MorvekGroups", "ng", Why::kRow, "group added through a follower"},
    {"MorvekGroups", "cn", Why::kRow, "group cloned through a follower"},
    {"MorvekGroups", "dg", Why::kRow, "group deleted through a follower"},
    {"MorvekGroups", "lo", Why::kRow, "group member stored"},
    {"MorvekGroups", "da", Why::kRow, "group member loaded"},
    {"MorvekGroups", "nm", Why::kRow, "group renamed"},
    {"MorvekGroups", "img", Why::kDisplay, ""},
    {"MorvekGroups", "mim", Why::kDisplay, ""},
    {"MorvekGroups", "iv", Why::kDisplay, ""},
    {"MorvekGroups", "imn", Why::kQuery, ""},
    {"MorvekGroups", "bd", Why::kSession, ""},
    {"MorvekGroups", "rec", Why::kOtherSweep, "GroupRecordUndo and FollowerIndexSweep: a recording runs on timer ticks, which these rows do not give"},
    {"MorvekGroups", "dk", Why::kRow, "group keys cleared"},
    {"MorvekGroups", "hk", Why::kQuery, ""},
    {"MorvekGroups", "fe", Why::kRow, "group evaluated in full"},
    {"MorvekGroups", "rc", Why::kRow, "group curves reconnected"},
    {"MorvekGroups", "nn", Why::kQuery, ""},
    {"MorvekGroups", "z", Why::kQuery, ""},
    {"MorvekGroups", "bk", Why::kRow, "group colour"},
    {"MorvekGroups", "br", Why::kQuery, ""},
    {"MorvekGroups", "bg", Why::kQuery, ""},
    {"MorvekGroups", "bb", Why::kQuery, ""},
    {"MorvekGroups", "cl", Why::kRow, "group members cleared"},
    {"MorvekGroups", "ao", Why::kOtherSweep, "FollowerIndexSweep; CodeUndo: setting commands undo their settings"},
    {"MorvekGroups", "as", Why::kQuery, ""},
    {"MorvekGroups", "bl", Why::kRow, "group blur"},
    {"MorvekGroups", "jd", Why::kRow, "group joint delay"},
    {"MorvekGroups", "jo", Why::kRow, "group joints off"},
    {"MorvekGroups", "je", Why::kQuery, ""},
    {"MorvekMixTarget", "l", Why::kRow, "mix target stored from the work area"},
    {"MorvekMixTarget", "d", Why::kRow, "mix target loaded"},
    {"MorvekMixTarget", "cl", Why::kRow, "mix target cleared"},
    {"MorvekMixTarget", "k", Why::kOtherSweep, "FollowerIndexSweep: a mix target keyed on a lead and on its follower"},
    {"MorvekMixTarget", "hk", Why::kQuery, ""},
    {"MorvekMixTarget", "nk", Why::kQuery, ""},
    {"MorvekMixTarget", "ck", Why::kRow, "mix target keys cleared"},
    {"MorvekMixTarget", "b", Why::kRow, "mix target weighed"},
    {"MorvekMixTarget", "f", Why::kDisplay, ""},
    {"MorvekMixTarget", "n", Why::kRow, "mix target renamed"},
    {"MorvekMixTarget", "tn", Why::kQuery, ""},
    {"MorvekMixTarget", "nt", Why::kRow, "mix target added"},
    {"MorvekMixTarget", "dt", Why::kRow, "mix target deleted"},
    {"MorvekMixTarget", "nn", Why::kQuery, ""},
    {"MorvekMixTarget", "ta", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekMixTarget", "t", Why::kRow, "mix target off"},
    {"MorvekMixTarget", "sh", Why::kDisplay, ""},
    {"MorvekMixTarget", "s", Why::kRow, "mix target space"},
    {"MorvekMixTarget", "ak", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekMixTarget", "co", Why::kOtherSweep, "FollowerIndexSweep; CodeUndo: setting commands undo their settings"},
    {"MorvekMixTarget", "as", Why::kQuery, ""},
    {"MorvekMixTarget", "ah", Why::kQuery, ""},
    {"MorvekMixTarget", "jo", Why::kRow, "mix target joints off"},
    {"MorvekTracks", "nt", Why::kRow, "track added"},
    {"MorvekTracks", "rc", Why::kRow, "track curves reconnected"},
    {"MorvekTracks", "dt", Why::kRow, "track deleted"},
    {"MorvekTracks", "ac", Why::kRow, "track activated"},
    {"MorvekTracks", "en", Why::kRow, "track disabled"},
    {"MorvekTracks", "nm", Why::kRow, "track renamed"},
    {"MorvekTracks", "tl", Why::kQuery, ""},
    {"MorvekTracks", "ti", Why::kQuery, ""},
    {"MorvekTracks", "tp", Why::kQuery, ""},
    {"MorvekPoseParts", "a", Why::kRow, "pose part added"},
    {"MorvekPoseParts", "d", Why::kRow, "pose part deleted"},
    {"MorvekPoseParts", "n", Why::kQuery, ""},
    {"MorvekPoseParts", "t", Why::kQuery, ""},
    {"MorvekPoseParts", "aj", Why::kQuery, ""},
    {"MorvekPoseParts", "hi", Why::kDisplay, ""},
    {"MorvekPoseParts", "ien", Why::kQuery, ""},
    {"MorvekPoseParts", "en", Why::kRow, "pose part off"},
    {"MorvekPoseParts", "in", Why::kDisplay, ""},
    {"MorvekPoseParts", "hia", Why::kDisplay, ""},
    {"MorvekPoseParts", "uhi", Why::kDisplay, ""},
    {"MorvekPoseParts", "p2s", Why::kRow, "stencil from the pose part picked"},
    {"MorvekPoseParts", "s2p", Why::kRow, "pose part picked from the stencil"},
    {"MorvekPoseParts", "na", Why::kRow, "pose parts less the part picked"},
    {"MorvekMasks", "u", Why::kRow, "masks used"},
    {"MorvekMasks", "t", Why::kQuery, ""},
    {"MorvekMasks", "a", Why::kQuery, ""},
    {"MorvekMasks", "ac", Why::kRow, "mask activated"},
    {"MorvekMasks", "n", Why::kQuery, ""},
    {"MorvekMasks", "c", Why::kRow, "mask ceiling"},
    {"MorvekMasks", "al", Why::kRow, "mask altitude"},
    {"MorvekMasks", "az", Why::kRow, "mask azimuth"},
    {"MorvekMasks", "g", Why::kRow, "mask gamma"},
    {"MorvekScrub", "am", Why::kDisplay, ""},
    {"MorvekScrub", "fw", Why::kDisplay, ""},
    {"MorvekScrub", "bw", Why::kDisplay, ""},
    {"MorvekStroke", "-", Why::kSession, ""},
    {"MorvekSubdivs", "n", Why::kRow, "level added"},
    {"MorvekSubdivs", "d", Why::kRow, "top level deleted"},
    {"MorvekSubdivs", "ac", Why::kOtherSweep, "UndoSweep: active level"},
    {"MorvekSubdivs", "tl", Why::kQuery, ""},
    {"MorvekSubdivs", "tp", Why::kQuery, ""},
    {"MorvekSubdivs", "nv", Why::kQuery, ""},
    {"MorvekSubdivs", "nf", Why::kQuery, ""},
    {"MorvekSubdivs", "nm", Why::kQuery, ""},
    {"MorvekSubdivs", "ol", Why::kOtherSweep, "UndoSweep: output level"},
    {"MorvekSubdivs", "frt", Why::kRow, "top level rendered"},
    {"MorvekSubdivs", "sg", Why::kRow, "levels' shape not smoothed"},
    {"MorvekSubdivs", "sc", Why::kRow, "levels' colours not smoothed"},
    {"MorvekSubdivs", "su", Why::kRow, "levels' UVs not smoothed"},
    {"MorvekRender", "prr", Why::kDisplay, ""},
    {"MorvekRender", "prf", Why::kDisplay, ""},
    {"MorvekRender", "por", Why::kDisplay, ""},
    {"MorvekPose", "l", Why::kRow, "pose stored from the work area"},
    {"MorvekPose", "d", Why::kRow, "pose loaded"},
    {"MorvekPose", "j", Why::kDisplay, ""},
    {"MorvekPose", "gs", Why::kInternal, "checks the pose's joint names against the skin, as the node does itself"},
    {"MorvekPose", "n", Why::kRow, "pose renamed"},
    {"MorvekPose", "i", Why::kDisplay, ""},
    {"MorvekPose", "iv", Why::kDisplay, ""},
    {"MorvekPose", "tn", Why::kQuery, ""},
    {"MorvekPose", "np", Why::kQuery, ""},
    {"MorvekPose", "dp", Why::kRow, "pose deleted"},
    {"MorvekPose", "nn", Why::kQuery, ""},
    {"MorvekPose", "z", Why::kQuery, ""},
    {"MorvekPose", "t", Why::kRow, "pose off"},
    {"MorvekPose", "jo", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekPose", "ao", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekPose", "lv", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekPose", "uw", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekPose", "bi", Why::kDisplay, ""},
    {"MorvekPose", "s", Why::kRow, "pose space"},
    {"MorvekPose", "ex", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekPose", "sc", Why::kOtherSweep, "CodeUndo: setting commands undo their settings"},
    {"MorvekPose", "co", Why::kRow, "pose cache on"},
    {"MorvekPose", "cm", Why::kQuery, ""},
    {"MorvekFlexor", "z", Why::kQuery, ""},
    {"MorvekFlexor", "tn", Why::kQuery, ""},
    {"MorvekFlexor", "s", Why::kOtherSweep, "UndoSweep: corrective space"},
    {"MorvekFlexor", "ak", Why::kOtherSweep, "UndoSweep: corrective autokey"},
    {"MorvekFlexor", "j", Why::kRow, "joints posed from a corrective"},
    {"MorvekFlexor", "gs", Why::kRow, "skin taken into a corrective"},
    {"MorvekFlexor", "d", Why::kRow, "corrective loaded"},
    {"MorvekFlexor", "kf", Why::kRow, "corrective keyed"},
    {"MorvekBlendShape", "re", Why::kQuery, ""},
    {"MorvekBlendShape", "im", Why::kRow, "mix targets from a blend shape"},
    {"MorvekBlendShape", "ft", Why::kQuery, ""},
    {"MorvekBlendShape", "bs", Why::kQuery, ""},
    {"MorvekFollow", "c", Why::kOtherSweep, "UndoSweep: follow a lead"},
    {"MorvekFollow", "d", Why::kOtherSweep, "UndoSweep: stop following"},
    {"MorvekFollow", "ca", Why::kQuery, ""},
    {"MorvekFollow", "p", Why::kQuery, ""},
    {"MorvekFollow", "m", Why::kRow, "follower sculpts with its lead"},
    {"MorvekFollow", "nf", Why::kQuery, ""},
};
const CoveredFlag kToolFlags[] = {
    {"MorvekToolContext", "is", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "is2", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "ppr", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uf2", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bm", Why::kRow, "brush set by the tool"},
    {"MorvekToolContext", "ppm", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "acc", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bt", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bs", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "sym", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "sys", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "syr", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "ni", Why::kToolSetting, ""},
    {"MorvekToolContext", "rt", Why::kToolSetting, ""},
    {"MorvekToolContext", "ts", Why::kToolSetting, ""},
    {"MorvekToolContext", "rs", Why::kToolSetting, ""},
    {"MorvekToolContext", "ss", Why::kToolSetting, ""},
    {"MorvekToolContext", "os", Why::kToolSetting, ""},
    {"MorvekToolContext", "apt", Why::kOtherSweep, "PatternUndo.TheToolsPatternEditsAreUndoneAndRedone: the pattern list, which the scene does not hold"},
    {"MorvekToolContext", "dpt", Why::kOtherSweep, "PatternUndo.TheToolsPatternEditsAreUndoneAndRedone: the pattern list, which the scene does not hold"},
    {"MorvekToolContext", "spt", Why::kToolSetting, ""},
    {"MorvekToolContext", "hpt", Why::kSession, ""},
    {"MorvekToolContext", "spn", Why::kOtherSweep, "PatternUndo.TheToolsPatternEditsAreUndoneAndRedone: the pattern list, which the scene does not hold"},
    {"MorvekToolContext", "lpt", Why::kOtherSweep, "PatternUndo.TheToolsPatternEditsAreUndoneAndRedone: the pattern list, which the scene does not hold"},
    {"MorvekToolContext", "prr", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pro", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prs", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "par", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pao", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pis", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pas", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "p2m", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pch", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "csa", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pmd", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prw", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prh", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prc", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prt", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prp", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pem", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pcm", Why::kToolSetting, "drops the warp the user gave the projected brush pattern, which the next stroke takes; neither the scene nor the node's content holds it"},
    {"MorvekToolContext", "pso", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "pru", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prv", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "prf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "puv", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "qfn", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "ch", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "avg", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "avc", Why::kRow, "channel set by the tool"},
    {"MorvekToolContext", "avs", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "avt", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "ats", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "vc", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "cvc", Why::kQuery, "changes nothing: the sculpt node gives its code no operation"},
    {"MorvekToolContext", "fvc", Why::kQuery, "changes nothing: the sculpt node gives its code no operation"},
    {"MorvekToolContext", "ivc", Why::kNoOperation, "the sculpt node gives its code no operation, and no tool drives the legacy node"},
    {"MorvekToolContext", "ste", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uwn", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uwt", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uws", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uvd", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "uwv", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "dim", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "gls", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "shd", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "shf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "shz", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "shl", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "spe", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "sps", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "dif", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "cbf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "oo", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "us", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "sr", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "sa", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "txs", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "txo", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "hs", Why::kSession, ""},
    {"MorvekToolContext", "sh", Why::kSession, ""},
    {"MorvekToolContext", "ih", Why::kSession, ""},
    {"MorvekToolContext", "sn", Why::kSession, ""},
    {"MorvekToolContext", "es", Why::kSession, ""},
    {"MorvekToolContext", "re", Why::kSession, ""},
    {"MorvekToolContext", "cda", Why::kRow, "work area cleared by the tool"},
    {"MorvekToolContext", "fda", Why::kRow, "colours filled by the tool"},
    {"MorvekToolContext", "ida", Why::kRow, "work area inverted by the tool"},
    {"MorvekToolContext", "c2s", Why::kRow, "stencil from the colours by the tool"},
    {"MorvekToolContext", "s2c", Why::kRow, "colours from the stencil by the tool"},
    {"MorvekToolContext", "bnr", Why::kBake, ""},
    {"MorvekToolContext", "bdp", Why::kBake, ""},
    {"MorvekToolContext", "bvc", Why::kBake, ""},
    {"MorvekToolContext", "btw", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bth", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bnc", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bns", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bnl", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bnf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bds", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bsr", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bsf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bdd", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bde", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bdf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "bcf", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "ril", Why::kRow, "reference picture loaded by the tool"},
    {"MorvekToolContext", "rit", Why::kToolSetting, ""},
    {"MorvekToolContext", "riw", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "rih", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "ric", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "rir", Why::kOtherSweep, kToolSetUndone},
    {"MorvekToolContext", "rio", Why::kOtherSweep, kToolSetUndone},
};


struct Reported {
    std::vector<std::string> known, noRow;
    void add(const std::string& what, Why why, const char* note) {
        if (why == Why::kKnown) known.push_back(what + ": " + note);
        if (why == Why::kNoRow) noRow.push_back(what);
    }
};

// Every code of each node's table, every flag of every registered command and every edit flag of
// the sculpt tool's context has exactly one entry above; a row named exists; what has no row is
// listed.
TEST(OperationSweepTables, EveryCodeAndFlagHasARowOrAReason) {
    Reported reported;
    auto rowNames = [](const std::vector<Row>& rows) {
        std::set<std::string> names;
        for (const Row& r : rows) names.insert(r.name);
        return names;
    };
    auto checkCodes = [&](const char* kind, const CoveredCode* entries, size_t count, int codeCount,
                          const std::function<bool(int)>& hasOperation, const MorvekUnreadStateCodes& lists,
                          const std::set<std::string>& rows) {
        std::map<int, const CoveredCode*> byCode;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_TRUE(byCode.emplace(entries[i].code, &entries[i]).second) << kind << " code " << entries[i].code << " twice";
            EXPECT_TRUE(entries[i].code >= 0 && entries[i].code < codeCount && hasOperation(entries[i].code))
                << kind << " code " << entries[i].code << " has no operation";
        }
        for (int code = 0; code < codeCount; ++code) {
            if (!hasOperation(code)) continue;
            auto it = byCode.find(code);
            if (it == byCode.end()) {
                ADD_FAILURE() << kind << " code " << code << " has neither a row nor a reason";
                continue;
            }
            const CoveredCode& e = *it->second;
            if (e.why == Why::kRow) EXPECT_TRUE(rows.count(e.note)) << kind << " code " << code << ": no row " << e.note;
            // CodeUndo's table runs the codes the node's lists say change it, and only those.
            if (e.note == std::string(kEveryChangingCode))
                EXPECT_TRUE(lists.changesContent(code)) << kind << " code " << code << " is not in CodeUndo's table";
            reported.add(std::string(kind) + " code " + std::to_string(code), e.why, e.note);
        }
    };
    checkCodes("sculpt node", kSculptCodes, sizeof kSculptCodes / sizeof *kSculptCodes, MorvekCode::kCodeCount,
               [](int code) { return MorvekNode2::hasOperation(code); }, MorvekNode2::contentCodes(), rowNames(everySculptRow()));
    const int legacyCount = MorvekLegacyCode::eApplyAnimState2 + 1;
    checkCodes("legacy node", kLegacyCodes, sizeof kLegacyCodes / sizeof *kLegacyCodes, legacyCount,
               [](int code) { return MorvekNode::codeTable()[code] != nullptr; }, MorvekNode::contentCodes(),
               rowNames(legacyRows()));

    // The flags as each registered command's syntax gives them (a command without a syntax as "-").
    std::set<std::pair<std::string, std::string>> flags;
    size_t count = 0;
    const MorvekRegistrationRow* table = MorvekRegistrationTable(count);
    for (size_t i = 0; i < count; ++i) {
        if (table[i].kind != MorvekRowKind::kCommand) continue;
        if (!table[i].syntax) {
            flags.insert({table[i].name, "-"});
            continue;
        }
        for (const MSyntax::Flag& f : table[i].syntax().flags)
            flags.insert({table[i].name, f.shortName.substr(f.shortName.rfind('-') + 1)});
    }
    unsigned int edits = 0;
    const char* const* toolFlags = MorvekToolContextCmd::editOrder(edits);
    for (unsigned int k = 0; k < edits; ++k) flags.insert({"MorvekToolContext", toolFlags[k]});
    const std::set<std::string> sculpt = rowNames(everySculptRow());
    std::set<std::pair<std::string, std::string>> listed;
    std::vector<CoveredFlag> entries(std::begin(kCommandFlags), std::end(kCommandFlags));
    entries.insert(entries.end(), std::begin(kToolFlags), std::end(kToolFlags));
    for (const CoveredFlag& e : entries) {
            const std::pair<std::string, std::string> key{e.command, e.flag};
            EXPECT_TRUE(listed.insert(key).second) << e.command << " -" << e.flag << " twice";
            EXPECT_TRUE(flags.count(key)) << e.command << " -" << e.flag << " is no flag of the command";
            if (e.why == Why::kRow) EXPECT_TRUE(sculpt.count(e.note)) << e.command << " -" << e.flag << ": no row " << e.note;
            reported.add(std::string(e.command) + " -" + e.flag, e.why, e.note);
    }
    for (const auto& f : flags)
        if (!listed.count(f)) ADD_FAILURE() << f.first << " -" << f.second << " has neither a row nor a reason";

    std::string list;
    for (const std::string& k : reported.known) list += "\n  " + k;
    list += "\n" + std::to_string(reported.noRow.size()) + " change the scene and have no row yet:";
    for (const std::string& k : reported.noRow) list += " " + k + ";";
    GTEST_SKIP() << reported.known.size() << " codes and flags are skipped for known faults:" << list;
}

}  // namespace

bool operationsweep::changes(const std::string& command, const std::string& flag) {
    for (const CoveredFlag& e : kCommandFlags)
        if (command == e.command && flag == e.flag)
            switch (e.why) {
            case Why::kRow: case Why::kOtherSweep: case Why::kGraphEdit: case Why::kToolSetting: case Why::kKnown:
            case Why::kNoRow:
                return true;
            default:
                return false;
            }
    return false;
}

// The rich scene with a second UV set switched to and back: an operation that feeds the node its
// input again (the purge, whose undo gives the node its input back) is undone and redone exactly,
// the node set up after the switch as any later evaluation sets it up.
TEST_F(OperationSweepSculpt, AfterASecondUVSetIsSwitchedToAndBackAPurgeIsUndoneExactly) {
    build();
    const std::vector<Row> flags = flagRows();
    auto row = [&](const char* name) {
        return *std::find_if(flags.begin(), flags.end(), [&](const Row& r) { return r.name == name; });
    };
    sweep({row("UV set switched"), row("every node purged")});
    reportKnown();
}

std::vector<operationsweep::QueryFlag> operationsweep::queryFlags() {
    std::vector<QueryFlag> out;
    size_t count = 0;
    const MorvekRegistrationRow* table = MorvekRegistrationTable(count);
    for (const CoveredFlag& e : kCommandFlags) {
        if (e.why != Why::kQuery) continue;
        for (size_t i = 0; i < count; ++i) {
            if (table[i].kind != MorvekRowKind::kCommand || e.command != std::string(table[i].name) || !table[i].syntax)
                continue;
            const MSyntax syntax = table[i].syntax();
            if (const MSyntax::Flag* f = syntax.findFlag(std::string("-") + e.flag))
                out.push_back({e.command, *f, syntax.query});
        }
    }
    return out;
}

// The legacy node's rich scene with a second UV set, a quarter turn of the first, read by the node
// and switched to: the switch and each operation after it on the node's content (the node purged,
// a level added, the work area stored into a target, the node purged again) are undone to the node
// as it was and redone exactly. The switch left the sculpt object as its conversions left it, and a
// purge's undo, which gives the node back its input, set it up anew and put out another shape (0.08
// off); after a store, the connections the undo makes again had the node play its tracks over the
// work area the store left (0.46 off). The scene they leave is opened here (its node converted) and
// in a new process, which play alike.
TEST_F(OperationSweepLegacy, AfterASecondUVSetIsSwitchedToEachContentOperationIsUndoneExactly) {
    build();
    using L = OperationSweepLegacy;
    const Row purged{"node purged", "", "Morvek -purge $n", {}, "", "", "undo;"};
    sweep({
        {"UV set switched",
         "polyUVSet -copy -newUVSet \"map2\" headShapeOrig; polyEditUV -uvSetName map2 -angle 90 headShapeOrig;" +
             L::code(MorvekLegacyCode::eImportMeshData, 0),
         L::code(MorvekLegacyCode::eSetUVChannel, 1)},
        purged,
        {"level added", "", L::code(MorvekLegacyCode::eSubdivide, 0)},
        {"work area stored", "", L::code(MorvekLegacyCode::eCreateTargetFromDelta, 2)},
        purged,
    });
    report({"saved and opened after the switch", "", ""}, reopened(".rzb"), "");
    newProcessAgrees();
    reportKnown();
}

// The legacy node's rich scene, its pose stored at the open jaw, given a third level and a second
// UV set, a quarter turn of the first, switched to at frame 12: at each output level the rest
// frame plays as before the switch (the pose at the middle level was 0.01 off there), the switch
// undone plays every frame as before it, and redone as the switch left them.
TEST_F(OperationSweepLegacy, APoseHeldPlaysTheRestFrameAsBeforeASwitchAndItsUndoAndRedo) {
    using L = OperationSweepLegacy;
    for (const char* level : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("output level ") + level);
        build();
        run(L::code(MorvekLegacyCode::eSubdivide, 0) + "setAttr $n.numRenderSubdivLvls " + level +
            "; polyUVSet -copy -newUVSet \"map2\" headShapeOrig; polyEditUV -uvSetName map2 -angle 90 headShapeOrig;" +
            L::code(MorvekLegacyCode::eImportMeshData, 0) + "currentTime 12;");
        const std::vector<std::vector<MPoint>> before = play();
        run(L::code(MorvekLegacyCode::eSetUVChannel, 1));
        const std::vector<std::vector<MPoint>> switched = play();
        size_t at = 0;
        ASSERT_EQ(switched[0].size(), before[0].size());
        EXPECT_LE(playtest::apart(switched[0], before[0], at), 1e-5) << "the rest frame after the switch, vertex " << at;
        run("undo");
        EXPECT_EQ(playDifference(before, play()), "") << "undone";
        run("redo");
        EXPECT_EQ(playDifference(switched, play()), "") << "redone";
    }
}
