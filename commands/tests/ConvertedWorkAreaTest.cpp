// A scene holding a node of the older kind, opened (the node converted): saved at once, and saved
// again after its outputs were pulled at several frames, it writes the same bytes, and a new process
// that opens that file and pulls the outputs saves it alike. The work area the converted node shows
// is the one the file holds.
#include <unistd.h>
#include <string>
#include <vector>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/FileDifference.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "nodes/legacy/MorvekNodeCodes.h"
#include "plugin/tests/ShellFixture.h"

namespace {

using savetest::fileDifference;

struct ConvertedWorkArea : shelltest::Loaded {
    std::string old;
    std::string folder = shelltest::tempDir() + "/convertedWorkArea" + std::to_string(getpid());

    void SetUp() override {
        Loaded::SetUp();
        run(std::string(commandtest::uiStubs()) +
            "global proc MorvekUpdatePartsList() {} global proc MorvekUpdatePoseSwatches() {}"
            "global proc MorvekUpdateMixTargSliders() {}");
        std::system(("mkdir -p \"" + folder + "\"").c_str());
    }
    void TearDown() override { std::system(("rm -rf \"" + folder + "\"").c_str()); }

    std::string on(const std::string& mel) { return run(playtest::onNode(mel, old)); }
    static std::string code(int code, int param0) {
        return "setAttr $n.param0 " + std::to_string(param0) + "; setAttr $n.commnad " + std::to_string(code) +
               "; setAttr $n.execute 1;";
    }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    void save(const std::string& name) {
        run("file -rename \"" + file(name) + "\"; file -save" +
            (name.back() == 'a' ? " -type \"rezeAscii\"" : " -type \"rezeBinary\""));
    }
    std::vector<NodeState> states() {
        std::vector<std::string> nodes;
        s.melArray("ls -type MorvekND", nodes);
        std::vector<NodeState> out;
        for (const std::string& node : nodes) out.push_back(NodeState::capture(sculpttest::obj(node)));
        return out;
    }

    // A 12 x 8 sphere "old" under a node of the older kind driven by time: target 1 imported from a
    // copy with a vertex raised and keyed at frame 6, a stroke left in the work area, then a second
    // level; shown at frame 6 and saved in the older kind.
    void legacyScene(const std::string& name) {
        run("file -f -new; polySphere -n old -r 1 -sx 12 -sy 8; currentTime 0;");
        old = run("MorvekNew -geometry old -isdeformer");
        ASSERT_FALSE(old.empty());
        on("connectAttr -f time1.outTime $n.inTime; MorvekSetVer -morvek $n; select -cl;");
        playtest::pulledPoints(s, "old");
        on(playtest::raisedShape(30) + "connectAttr -f raise30.outputGeometry[0] $n.param2;" +
           code(MorvekLegacyCode::eImportTarget, 1) + "disconnectAttr raise30.outputGeometry[0] $n.param2;" +
           "setAttr $n.param1 6;" + code(MorvekLegacyCode::eAddTargetKey, 1));
        on("setAttr $n.sculptMode 0;" + code(MorvekLegacyCode::eStartSculpt, 0) +
           "createNode transform -n cursor; connectAttr cursor.matrix $n.brush; setAttr cursor.translate 0 0.25 0.95;"
           "setAttr cursor.translate 0 0.3 1.05; setAttr cursor.translate 0 0.35 1.15;"
           "disconnectAttr cursor.matrix $n.brush; delete cursor;" +
           code(MorvekLegacyCode::eFinishSculpt, 0) + code(MorvekLegacyCode::eSubdivide, 0));
        run("currentTime 6;");
        playtest::pulledPoints(s, "old");
        save(name);
    }
    // The outputs pulled at several frames, then at the frame the scene was opened at.
    void pullAround() {
        for (int frame : {0, 12, 3, 6}) {
            run("currentTime " + std::to_string(frame));
            playtest::pulledPoints(s, "old");
        }
    }
};

// Opened (converted) and saved at once, then saved after the outputs were pulled: the same bytes in
// both forms, and the converted node's state does not move under the pulls. The file saved at once
// opened in a new process, its output pulled there, saves the same bytes.
TEST_F(ConvertedWorkArea, AConvertedSceneSavesAlikeBeforeAndAfterItsFirstEvaluation) {
    for (const char* form : {".rza", ".rzb"}) {
        SCOPED_TRACE(form);
        legacyScene(std::string("legacy") + form);
        run("file -f -open \"" + file(std::string("legacy") + form) + "\"");
        ASSERT_EQ(run("size(`ls -type Morvek`)"), "0");
        save(std::string("atOnce") + form);
        const std::vector<NodeState> opened = states();
        ASSERT_EQ(opened.size(), 1u);
        pullAround();
        EXPECT_EQ(NodeState::difference(opened[0], states()[0]), "");
        save(std::string("pulled") + form);
        EXPECT_EQ(fileDifference(file(std::string("atOnce") + form), file(std::string("pulled") + form)), "");
    }
    shelltest::rezebatchOutput("-plugin " + std::string(MORVEK_MODULE) + " -file \"" + file("atOnce.rza") +
                               "\" -command '" + commandtest::uiStubs() + "currentTime 0; getAttr old.vt[0]; currentTime 6;"
                               "getAttr old.vt[0]; file -rename \"" + file("there.rza") +
                               "\"; file -save -type \"rezeAscii\";'");
    EXPECT_EQ(fileDifference(file("atOnce.rza"), file("there.rza")), "");
}
}  // namespace
