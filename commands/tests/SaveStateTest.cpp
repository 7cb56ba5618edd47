// A save, a query and an edit that changes nothing leave every sculpt node as it was: a save written
// twice gives the same file, with the outputs pulled between the two, after an undo, with the sculpt
// tool up and in a new process that opened the first one; and a query of every command asked on a
// lead, its follower and a node of the older kind changes nothing of what each node holds.
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/FileDifference.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "commands/tests/OperationSweepRows.h"
#include "nodes/legacy/MorvekNodeCodes.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "plugin/tests/ShellFixture.h"

namespace {

using savetest::fileDifference;

// A keyed scene: a skinned sphere "head" with a sculpt node holding two keyed targets, a pose, a mix
// target, a group and a second level, followed by the node of a sphere "other", and a node of the older kind on a sphere "old"
// with a keyed target and a second level. Run in the session the test gives.
template <class Base>
struct KeyedScene : Base {
    std::string n, f, old;
    std::string folder = shelltest::tempDir() + "/saveState" + std::to_string(getpid());

    void SetUp() override {
        Base::SetUp();
        ASSERT_TRUE(this->s.loadPlugin(MORVEK_MODULE)) << this->s.lastError();
        shelltest::runIn(this->s, std::string(commandtest::uiStubs()) +
                                      "global proc MorvekUpdatePartsList() {} global proc MorvekUpdatePoseSwatches() {}"
                                      "global proc MorvekUpdateMixTargSliders() {}");
        std::system(("mkdir -p \"" + folder + "\"").c_str());
    }
    void TearDown() override { std::system(("rm -rf \"" + folder + "\"").c_str()); }

    std::string run(const std::string& mel) {
        std::string text = playtest::replaced(playtest::replaced(mel, "$f", f), "$o", old);
        return shelltest::runIn(this->s, playtest::onNode(text, n));
    }
    // Code `code` written by a script on node `node`, `param0` its operand.
    static std::string code(const std::string& node, int code, int param0) {
        return "setAttr " + node + ".param0 " + std::to_string(param0) + "; setAttr " + node + ".commnad " +
               std::to_string(code) + "; setAttr " + node + ".execute 1;";
    }
    // Target `index` imported into `node` from a copy of the sphere with `vertex` raised.
    static std::string importTarget(const std::string& node, int index, int vertex) {
        const std::string m = "raise" + std::to_string(vertex);
        return playtest::raisedShape(vertex) + "connectAttr -f " + m + ".outputGeometry[0] " + node + ".param2;" +
               code(node, 16, index) + "disconnectAttr " + m + ".outputGeometry[0] " + node + ".param2;";
    }
    void build() {
        run("file -f -new; polySphere -n head -r 1 -sx 12 -sy 8; currentTime 0;");
        run(playtest::kRig);
        n = run("Morvek -create -node head");
        ASSERT_FALSE(n.empty());
        pull();
        run("select -r $n; MorvekNeutral -l 0;" + importTarget(n, 1, 10) + importTarget(n, 2, 20) +
            "select -r $n; MorvekTarget -keyframe 1 0; MorvekTarget -keyframe 2 12;");
        // A pose of target 2's shape at the open jaw, a mix target of target 1's and a group holding
        // target 2's; then the second level.
        run("currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 2; setAttr $n.sculptMode 0;"
            "setAttr $n.commnad 0; setAttr $n.execute 1; MorvekPose -l 0; setAttr $n.commnad 1; setAttr $n.execute 1;"
            "MorvekTarget -d 5; MorvekTarget -d 1; setAttr $n.mixTargComp 0; MorvekMixTarget -nt; MorvekGroups -ng;"
            "MorvekTarget -d 2; MorvekGroups -lo 0 0; MorvekTarget -d 5; MorvekSubdivs -newsubdiv;");
        run("polySphere -n other -r 1 -sx 12 -sy 8;");
        f = run("Morvek -create -node other");
        run("select -r $f; MorvekFollow -c $n;");
        run("polySphere -n old -r 1 -sx 12 -sy 8;");
        old = run("MorvekNew -geometry old -isdeformer");
        ASSERT_FALSE(old.empty());
        run("connectAttr -f time1.outTime $o.inTime; MorvekSetVer -morvek $o; select -cl;");
        pull();
        run(importTarget(old, 1, 30) + "setAttr $o.param1 6;" + code(old, MorvekLegacyCode::eAddTargetKey, 1) +
            code(old, MorvekLegacyCode::eSubdivide, 0));
        run("currentTime 6; select -cl;");
        pull();
    }
    // The outputs of the three meshes, pulled as a redraw pulls them.
    void pull() {
        for (const char* mesh : {"head", "other", "old"})
            if (run(std::string("objExists ") + mesh) == "1") playtest::pulledPoints(this->s, mesh);
    }
    // The scene's sculpt nodes of both kinds.
    std::vector<std::string> nodes() {
        std::vector<std::string> out;
        this->s.melArray("ls -type MorvekND -type Morvek", out);
        return out;
    }
    std::vector<NodeState> states() {
        std::vector<NodeState> out;
        for (const std::string& node : nodes()) out.push_back(NodeState::capture(sculpttest::obj(node)));
        return out;
    }
    // Where the nodes' states part from `was` ("" nowhere), the node named.
    std::string parted(const std::vector<NodeState>& was) {
        const std::vector<NodeState> now = states();
        for (size_t i = 0; i < now.size() && i < was.size(); ++i)
            if (const std::string d = NodeState::difference(was[i], now[i]); !d.empty()) return nodes()[i] + ": " + d;
        return "";
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    void save(const std::string& name) {
        run("file -rename \"" + file(name) + "\"; file -save" +
            (name.back() == 'a' ? " -type \"rezeAscii\"" : " -type \"rezeBinary\""));
    }
    // Saved twice, the outputs pulled between: the same file, and no node's state changed. The
    // outputs are pulled first unless `asItStands`.
    void savesTwiceAlike(const std::string& when, bool asItStands = false) {
        SCOPED_TRACE(when);
        for (const char* form : {".rza", ".rzb"}) {
            if (!asItStands) pull();
            const std::vector<NodeState> was = states();
            save(std::string("first") + form);
            EXPECT_EQ(parted(was), "") << "after the first save";
            pull();
            EXPECT_EQ(parted(was), "") << "after the first save and a pull";
            save(std::string("second") + form);
            EXPECT_EQ(fileDifference(file(std::string("first") + form), file(std::string("second") + form)), "");
            EXPECT_EQ(parted(was), "") << "after the second save";
        }
    }
};

using SaveStateBatch = KeyedScene<shelltest::Session>;

struct InteractiveSession : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
};
using SaveStateInteractive = KeyedScene<InteractiveSession>;

// A batch run: saved as built, after an undo that read a node's content back, and after the
// scene was opened (each node's content read back and not yet taken up).
TEST_F(SaveStateBatch, ASaveChangesNothingANodeHolds) {
    build();
    savesTwiceAlike("as built");
    run("select -r $n; MorvekTarget -n 1 \"Smile\"; undo;" + code(old, MorvekLegacyCode::eAddExtraTarget, 0) + "undo;");
    savesTwiceAlike("after undos", true);
    // Opening converts the node of the older kind, whose first evaluation then plays its tracks
    // anew: the scene is opened once more after that evaluation.
    run("file -f -open \"" + file("second.rzb") + "\"");
    pull();
    save("converted.rzb");
    run("file -f -open \"" + file("converted.rzb") + "\"");
    savesTwiceAlike("opened", true);
}

// The scene saved here, opened in a new process and its outputs pulled there, saves the same file.
// Its node of the older kind is converted by a first open, and the converted node set up, before.
TEST_F(SaveStateBatch, ASceneOpenedInANewProcessSavesAsItWasSaved) {
    build();
    for (const char* name : {"built.rzb", "converted.rzb"}) {
        save(name);
        run("file -f -open \"" + file(name) + "\"");
        pull();
    }
    save("here.rza");
    shelltest::rezebatchOutput("-plugin " + std::string(MORVEK_MODULE) + " -file \"" + file("here.rza") +
                               "\" -command '" + commandtest::uiStubs() +
                               "getAttr head.vt[0]; getAttr other.vt[0]; getAttr old.vt[0]; file -rename \"" +
                               file("there.rza") + "\"; file -save -type \"rezeAscii\";'");
    EXPECT_EQ(fileDifference(file("here.rza"), file("there.rza")), "");
}

// With the views up, and with the sculpt tool up on the lead (its session open).
TEST_F(SaveStateInteractive, ASaveChangesNothingANodeHolds) {
    build();
    savesTwiceAlike("tool down");
    run("select -r $n; MorvekTarget -n 1 \"Smile\"; undo;" + code(old, MorvekLegacyCode::eAddExtraTarget, 0) + "undo;");
    savesTwiceAlike("after undos", true);
    run("select -r $n; MorvekToolContext tool; setToolTo tool;");
    savesTwiceAlike("tool up");
    run("setToolTo selectSuperContext;");
    savesTwiceAlike("tool put down again");
}

// Every query flag of every command, asked outside the undo queue as the panels ask, on the lead,
// its follower and the node of the older kind, leaves every node's state as it was: first as the
// nodes stand after an undo read their content back (not taken up yet), then once evaluated.
TEST_F(SaveStateInteractive, AQueryChangesNothingANodeHolds) {
    build();
    const std::vector<operationsweep::QueryFlag> flags = operationsweep::queryFlags();
    ASSERT_FALSE(flags.empty());
    auto ask = [&](const std::string& node, const operationsweep::QueryFlag& q) {
        std::string mel = "select -r " + node + "; " + q.command + (q.queryMode ? " -q -" : " -") + q.flag.shortName;
        const bool args = !q.queryMode || q.flag.queryFullArgs;
        for (size_t i = 0; args && i < q.flag.args.size(); ++i)
            mel += q.flag.args[i] == MSyntax::kString ? " " + node : " 0";
        MGlobal::executeCommand(mel.c_str(), false, false);
        return mel;
    };
    for (const char* pass : {"read back", "evaluated"}) {
        SCOPED_TRACE(pass);
        if (pass[0] == 'r')
            run("select -r $n; MorvekSubdivs -newsubdiv; undo;" + code(old, MorvekLegacyCode::eAddExtraTarget, 0) +
                "undo;");
        else
            pull();
        const std::vector<NodeState> was = states();
        for (const std::string& node : nodes())
            for (const operationsweep::QueryFlag& q : flags) {
                const std::string mel = ask(node, q);
                const std::string d = parted(was);
                EXPECT_EQ(d, "") << mel;
                if (!d.empty()) return;
            }
    }
}

}  // namespace

namespace {

// Two scenes that reach the same node by different paths save the same bytes, and each, opened in
// a new process, shows the points it showed when saved.
struct SameStateSaves : shelltest::Loaded {
    std::string folder = shelltest::tempDir() + "/sameStateSaves" + std::to_string(getpid());
    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        std::system(("mkdir -p \"" + folder + "\"").c_str());
    }
    void TearDown() override { std::system(("rm -rf \"" + folder + "\"").c_str()); }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    // A new scene with a sculpt node "$n" on a small sphere, made on by `mel` and saved as `name`;
    // the points it shows then. A new node names its reference pictures from the process's random
    // numbers: each scene starts them from the same seed, so that the names match.
    // `rig` runs before the node is made.
    std::vector<MPoint> made(const std::string& mel, const std::string& name, const std::string& rig = "") {
        std::srand(1);
        run("file -f -new; polySphere -n head -r 1 -sx 6 -sy 4; currentTime 0;" + rig);
        run(playtest::replaced(mel, "$n", run("Morvek -create -node head")));
        run("file -rename \"" + file(name) + "\"; file -save -type \"rezeBinary\"");
        return playtest::pulledPoints(s, "head");
    }
};

TEST_F(SameStateSaves, TwoPathsToOneNodeSaveTheSameBytes) {
    // A pose of a raised vertex's shape stored at the open jaw of the rigged head.
    const std::string pose =
        "getAttr head.vt[0]; polySphere -n src -r 1 -sx 6 -sy 4; createNode tweak -n raise;"
        "connectAttr srcShape.outMesh raise.input[0].inputGeometry; setAttr raise.vlist[0].vertex[7] 0.1 0.4 -0.2;"
        "select -r $n; MorvekNeutral -l 0; connectAttr -f raise.outputGeometry[0] $n.param2; setAttr $n.param0 1;"
        "setAttr $n.commnad 16; setAttr $n.execute 1; disconnectAttr raise.outputGeometry[0] $n.param2;"
        "currentTime 24; getAttr head.vt[0]; select -r $n; MorvekTarget -d 1; setAttr $n.sculptMode 0;"
        "setAttr $n.commnad 0; setAttr $n.execute 1; MorvekPose -l 0; setAttr $n.commnad 1; setAttr $n.execute 1;"
        "MorvekTarget -d 5; getAttr head.vt[0];";
    const struct {
        std::string what, first, second, rig;
    } rows[] = {
        // A level added, saved before and after its output was pulled.
        {"pulled", "select -r $n; MorvekSubdivs -newsubdiv;",
         "select -r $n; MorvekSubdivs -newsubdiv; getAttr head.vt[0];", ""},
        // The same over a pose the joints drive, whose driver the level add drops.
        {"posed", pose + "select -r $n; MorvekSubdivs -newsubdiv;",
         pose + "select -r $n; MorvekSubdivs -newsubdiv; getAttr head.vt[0];", playtest::kRig},
    };
    std::string reopen;
    std::vector<MPoint> shown;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string a = row.what + "-a.rzb", b = row.what + "-b.rzb";
        const std::vector<MPoint> first = made(row.first, a, row.rig), second = made(row.second, b, row.rig);
        EXPECT_EQ(savetest::fileDifference(file(a), file(b)), "");
        EXPECT_EQ(first, second);
        for (const std::string& f : {a, b}) {
            // Pulled once before the points are printed: the node's words as it evaluates (the
            // joints it drives, the level set) come before them.
            reopen += "file -f -open \"" + file(f) + "\"; getAttr headShape.vt[0]; print(\"@points " +
                      std::to_string(first.size()) + "\\n\"); print `getAttr headShape.vt[0:" +
                      std::to_string(first.size() - 1) + "]`;";
            shown.insert(shown.end(), first.begin(), first.end());
        }
    }
    // Opened in a new process, each file shows the points pulled when it was saved.
    const std::string out = shelltest::rezebatchOutput("-plugin " + std::string(MORVEK_MODULE) + " -command '" +
                                                       commandtest::uiStubs() + reopen + "'");
    std::vector<MPoint> opened;
    for (size_t at = out.find("@points "); at != std::string::npos; at = out.find("@points ", at + 1)) {
        std::istringstream in(out.substr(at + 8));
        int count = 0;
        in >> count;
        for (int v = 0; v < count; ++v) {
            double x = 0, y = 0, z = 0;
            in >> x >> y >> z;
            opened.emplace_back(x, y, z);
        }
    }
    ASSERT_EQ(opened.size(), shown.size()) << out;
    size_t at = 0;
    EXPECT_LT(playtest::apart(opened, shown, at), 1e-4) << "point " << at << "\n" << out;
}

}  // namespace
