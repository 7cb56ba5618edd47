// MorvekPose as a user runs it: the codes and trigger values each flag sends, in order, the
// precedence of its flags, its settings and their answers, what it says when the node lacks a
// setting or when there is no node; then on the real node, and in rezebatch on a skinned arm
// whose elbow a curve drives.
#include <cmath>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PoseCommandsFixture.h"

namespace {

using posecmdtest::Bare;
using posecmdtest::Recorded;
using posecmdtest::RecordingNode;
using posecmdtest::Sent;
using Line = reze::testing::Line;

using PoseProtocol = Recorded;
using PoseWithoutSettings = Bare;
using PoseOnTheNode = commandtest::Commands;

// -load stores the pose from the mesh before deformation first, then from the deformed input,
// each with its own trigger value and the index in "param0".
TEST_F(PoseProtocol, LoadSendsThePreDeformationStoreThenTheDeformedOne) {
    run("MorvekPose -l 2");
    const std::vector<Sent> sent = taken();
    ASSERT_EQ(sent, (std::vector<Sent>{{139, "ex0", 2}, {138, "ex0", 1}}));
    EXPECT_EQ(sent[0].param0, 2);
    EXPECT_EQ(sent[1].param0, 2);
}

TEST_F(PoseProtocol, EachOperationFlagSendsItsCodeAndTrigger) {
    const struct {
        const char* mel;
        std::vector<Sent> sent;
        int param0;
    } kCases[] = {
        {"MorvekPose -d 3", {{140, "ex", 23}}, 3},
        {"MorvekPose -j 1", {{142, "ex", 25}}, 1},
        {"MorvekPose -gs 4", {{141, "ex", 33}}, 4},
        {"MorvekPose -iv 2", {{143, "ex0", 0}}, 2},
        {"MorvekPose -dp 5", {{147, "ex", 0}}, 5},
        {"MorvekPose -np", {{146, "ex0", 222}}, 0},
        {"MorvekPose -uw 6", {{150, "ex", 0}}, 0},
        // A switched pose is applied to the animated state at once.
        {"MorvekPose -t 2", {{137, "ex0", 7777}, {246, "ex0", 235}}, 2},
        {"MorvekPose -ao 0", {{246, "ex0", 235}}, 0},
        {"MorvekPose -co 1", {{246, "ex0", 235}}, 0},
        {"MorvekPose -jo 0", {}, 0},
        {"MorvekPose -lv 1", {}, 0},
        {"MorvekPose -ex 2.5", {}, 0},
        {"MorvekPose -sc 0.5", {}, 0},
        // The first flag in the command's order wins.
        {"MorvekPose -d 1 -l 4", {{139, "ex0", 2}, {138, "ex0", 1}}, 4},
        {"MorvekPose -t 1 -iv 3", {{143, "ex0", 0}}, 3},
    };
    for (const auto& c : kCases) {
        run("setAttr n.param0 0");
        taken();
        run(c.mel);
        const std::vector<Sent> sent = taken();
        EXPECT_EQ(sent, c.sent) << c.mel;
        if (!sent.empty()) {
            EXPECT_EQ(sent[0].param0, c.param0) << c.mel;
        }
    }
    EXPECT_EQ(run("getAttr n.poseWeightsBlurIter"), "6");
    EXPECT_EQ(run("getAttr n.poseAnimOn"), "0");
    EXPECT_EQ(run("getAttr n.poseUseCache"), "1");
    EXPECT_EQ(run("getAttr n.poseJointsOn"), "0");
    EXPECT_EQ(run("getAttr n.liveRbfUpdate"), "1");
    EXPECT_EQ(run("getAttr n.rbfExponent"), "2.5");
    EXPECT_EQ(run("getAttr n.rbfScale"), "0.5");
}

TEST_F(PoseProtocol, RenamingAndDeletingRefreshTheEditorAndTheDialog) {
    run("MorvekPose -n 1 \"smile\"");
    std::vector<Sent> sent = taken();
    ASSERT_EQ(sent, (std::vector<Sent>{{136, "ex0", 777}}));
    EXPECT_EQ(sent[0].param0, 1);
    EXPECT_EQ(sent[0].param2, "smile");
    run("MorvekPose -dp 1");
    EXPECT_EQ(s.lines(Line::kMel),
              (std::vector<std::string>{"MorvekPose -n 1 \"smile\"", "MorvekPose -dp 1", "UpdateCurrentAE",
                                        "release_morvekDeletePoseBox"}));
}

// The space is set or answered alone, whatever else is given.
TEST_F(PoseProtocol, SpaceGoesAloneInEitherMode) {
    run("MorvekPose -s 2 -l 0");
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(run("getAttr n.psdSpace"), "2");
    EXPECT_EQ(run("MorvekPose -q -s -tn"), "2");
    EXPECT_TRUE(taken().empty());
}

TEST_F(PoseProtocol, QueriesAnswerFromTheNode) {
    RecordingNode::param0Answers = {{145, 4}, {151, 1}, {252, 1}};
    RecordingNode::param2Answers = {{135, "Pose 03"}};
    EXPECT_EQ(run("MorvekPose -q -n 3"), "Pose 03");
    EXPECT_EQ(run("MorvekPose -q -tn"), "4");
    EXPECT_EQ(run("MorvekPose -q -z 2"), "1");
    EXPECT_EQ(run("MorvekPose -q -cm"), "1");
    EXPECT_EQ(run("MorvekPose -q -i 5"), "");
    std::vector<Sent> sent = taken();
    ASSERT_EQ(sent, (std::vector<Sent>{{135, "ex0", 888}, {145, "ex0", 2}, {151, "ex0", 222}, {252, "ex0", 222},
                                       {144, "ex0", 11}}));
    EXPECT_EQ(sent[0].param0, 3);
    EXPECT_EQ(sent[2].param0, 2);
    EXPECT_EQ(sent[4].param0, 5);

    EXPECT_EQ(run("MorvekPose -q -nn"), "n");
    EXPECT_EQ(run("MorvekPose -q -jo"), "1");
    EXPECT_EQ(run("MorvekPose -q -ao"), "1");
    EXPECT_EQ(run("MorvekPose -q -bi"), "100");
    EXPECT_EQ(run("MorvekPose -q -co"), "0");
    // The exponent is stored as a float and answered as a double.
    run("MorvekPose -ex 0.1");
    EXPECT_EQ(std::stod(run("MorvekPose -q -ex")), static_cast<double>(0.1f));
    // The first query in the command's order answers alone.
    EXPECT_EQ(run("MorvekPose -q -bi -nn"), "n");
    EXPECT_TRUE(taken().empty());
}

TEST_F(PoseProtocol, WithoutANodeOnlyWarnsAndAnUndoChangesNothing) {
    run("select -cl");
    run("MorvekPose -l 1");
    run("MorvekPose -q -tn");
    EXPECT_EQ(s.lines(Line::kWarning),
              std::vector<std::string>(2, "MorvekPoseCmd: select Morvek to display AE correctly."));
    EXPECT_TRUE(taken().empty());
    run("select outShape");
    run("MorvekPose -jo 0");
    run("undo");
    EXPECT_EQ(run("getAttr n.poseJointsOn"), "0");
    refuse("MorvekPose -l");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekPoseCmd: can not parse arguments\n"));
}

// Without its settings the node gets no writes for them, except the cache switch, whose
// re-evaluation still goes out; a query fails with the setting's text.
TEST_F(PoseWithoutSettings, MissingSettingsAreNamed) {
    const struct {
        const char* flag;
        const char* text;
        bool applies;
    } kCases[] = {
        {"-jo 1", "MorvekPoseCmd: can not find PoseJointsOn plug.", false},
        {"-co 1", "MorvekPoseCmd: can not find poseUseCache plug.", true},
        {"-ao 1", "MorvekPoseCmd: can not find poseAnimOn plug.", false},
        {"-lv 1", "MorvekPoseCmd: can not find 'liveRbfAnim' plug.", false},
        {"-ex 1", "MorvekPoseCmd: can not find 'rbfExponent' plug.", false},
        {"-sc 1", "MorvekPoseCmd: can not find 'rbfScale' plug.", false},
    };
    for (const auto& c : kCases) {
        s.clearJournal();
        run(std::string("MorvekPose ") + c.flag);
        EXPECT_EQ(errors(), std::vector<std::string>{c.text}) << c.flag;
        EXPECT_EQ(taken().size(), c.applies ? 1u : 0u) << c.flag;
        s.clearJournal();
        refuse(std::string("MorvekPose -q ") + std::string(c.flag).substr(0, 3));
        EXPECT_EQ(errors(), std::vector<std::string>{c.text}) << c.flag;
    }
    s.clearJournal();
    refuse("MorvekPose -q -bi");
    EXPECT_EQ(errors(), std::vector<std::string>{"MorvekPoseCmd: can not find 'poseWeightsBlurIter' plug."});
    for (const char* mel : {"MorvekPose -s 1", "MorvekPose -q -s"}) {
        s.clearJournal();
        refuse(mel);
        EXPECT_EQ(errors(), std::vector<std::string>{"Can not find PSD space plug."}) << mel;
    }
    // The operations need none of them.
    run("MorvekPose -d 1");
    EXPECT_EQ(taken(), (std::vector<Sent>{{140, "ex", 23}}));
}

// The real node: pose names and counts, a name past the last pose, adding and deleting.
TEST_F(PoseOnTheNode, NamesCountsAndEmptiness) {
    run("global proc MorvekUpdatePoseSwatches() {} global proc release_morvekDeletePoseBox() {}");
    const int count = std::stoi(run("MorvekPose -q -tn"));
    ASSERT_GT(count, 1);
    EXPECT_EQ(run("MorvekPose -q -n 1"), "Pose 01");
    EXPECT_EQ(run("MorvekPose -q -n " + std::to_string(count)), "error");
    EXPECT_EQ(run("MorvekPose -q -z 1"), "1");
    run("MorvekPose -n 1 \"smile\"");
    EXPECT_EQ(run("MorvekPose -q -n 1"), "smile");
    run("MorvekPose -np");
    EXPECT_EQ(run("MorvekPose -q -tn"), std::to_string(count + 1));
    run("MorvekPose -dp 1");
    EXPECT_EQ(run("MorvekPose -q -tn"), std::to_string(count));
    EXPECT_NE(run("MorvekPose -q -n 1"), "smile");
    EXPECT_EQ(run("MorvekPose -q -s"), run("getAttr n.psdSpace"));
    EXPECT_EQ(std::stod(run("MorvekPose -q -ex")), static_cast<double>(4.7f));
}

// rezebatch: an arm (shoulder, elbow) skinned by linear blend, its elbow keyed by a curve from
// straight at frame 1 to bent 90 degrees at frame 10, and a sculpt node put before the skin (and
// evaluated once, as the first redraw does). The rest is stored as pose 0; at the bent frame a move
// stroke lifts the elbow's vertices 0.4, which is stored as pose 1 and keyed there as a corrective
// sculpt. Played back, the elbow vertex follows the curve: untouched straight, rising in between,
// and bent the 0.4 of the pose at full weight and the 0.4 of the corrective sculpt its key plays
// from that frame on (neither holds the other's lift: the pose was stored before the driver ran).
// The panel lists the skin joints and a part of the elbow.
// The skinned arm with its elbow keyed from straight at frame 1 to `degrees` about z at frame 10,
// under a sculpt node; the rest stored as pose 0 (empty); at frame 10 a move stroke lifts the
// elbow's vertices 0.4, stored as pose 1 ($n names the node).
std::string bentElbowPoses(const std::string& degrees) {
    return "global proc MorvekUpdatePoseSwatches() {} global proc MorvekUpdatePartsList() {}"
           "polyPlane -n arm -w 4 -h 1 -sx 4 -sy 1;"
           "createNode joint -n shoulder; setAttr shoulder.tx -2; createNode joint -n elbow -p shoulder;"
           "setAttr elbow.tx 2; deformer -type skinCluster arm;"
           "connectAttr shoulder.worldMatrix[0] skinCluster1.matrix[0];"
           "connectAttr elbow.worldMatrix[0] skinCluster1.matrix[1];"
           "setAttr skinCluster1.bindPreMatrix[0] -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 2 0 0 1;"
           "for ($v = 0; $v < 10; $v++) { float $x[] = `getAttr (\"arm.vt[\" + $v + \"]\")`;"
           " float $w = 0.5; if ($x[0] < -0.5) $w = 1.0; if ($x[0] > 0.5) $w = 0.0;"
           " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") $w;"
           " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[1]\") (1.0 - $w); }"
           "setKeyframe -t 1 -v 0 elbow.rz; setKeyframe -t 10 -v " + degrees + " elbow.rz;"
           "string $n = `Morvek -create -node arm`; getAttr arm.vt[0]; select -r arm; currentTime 1;"
           "MorvekNeutral -l 0; MorvekPose -l 0;"
           "currentTime 10; setAttr ($n + \".sculptMode\") 0; setAttr ($n + \".commnad\") 0;"
           "setAttr ($n + \".execute\") 1; createNode transform -n cursor; setAttr ($n + \".startZ\") 0.5;"
           "connectAttr cursor.matrix ($n + \".brush\"); setAttr cursor.translate 0 0 0.5;"
           "setAttr cursor.translate 0 0.2 0.5; setAttr cursor.translate 0 0.4 0.5;"
           "disconnectAttr cursor.matrix ($n + \".brush\"); select -r arm;"
           "MorvekPose -l 1;";
}

TEST(PoseBatch, CorrectiveOfABentElbowFollowsTheCurve) {
    const std::string out = commandtest::rezebatch(
        bentElbowPoses("90") +
        "MorvekFlexor -kf;"
        "print (\"stored \" + `MorvekPose -q -z 1` + \" \" + `MorvekFlexor -q -tn` + \" \" + `MorvekFlexor -q -z 0` + \"\\n\");"
        "setAttr ($n + \".commnad\") 1; setAttr ($n + \".execute\") 1;"
        "for ($f = 1; $f <= 10; $f += 3) { currentTime $f; float $p[] = `getAttr arm.vt[2]`;"
        " float $r[] = `getAttr elbow.rz`; print (\"frame \" + $f + \" \" + $r[0] + \" \" + $p[1] + \"\\n\"); }"
        "select -r arm; MorvekPoseParts -a \"forearm,elbow\";"
        "print (\"parts [\" + `MorvekPoseParts -q -aj` + \"] \" + `MorvekPoseParts -q -n 0` + \"\\n\");");
    EXPECT_NE(out.find("stored 0 1 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("parts [  shoulder,    elbow] forearm\n"), std::string::npos) << out;
    double rise[4] = {-1, -1, -1, -1};
    for (int k = 0; k < 4; ++k) {
        const std::string key = "frame " + std::to_string(1 + 3 * k) + " ";
        const size_t at = out.find(key);
        ASSERT_NE(at, std::string::npos) << key << out;
        std::istringstream line(out.substr(at + key.size()));
        double angle = 0;
        line >> angle >> rise[k];
        if (k == 0 || k == 3) {
            EXPECT_NEAR(angle, k == 0 ? 0.0 : 90.0, 1e-9) << key;
        }
    }
    EXPECT_NEAR(rise[0], 0.0, 1e-6) << out;
    EXPECT_GT(rise[1], 0.0) << out;
    EXPECT_GT(rise[2], rise[1]) << out;
    EXPECT_GT(rise[3], rise[2]) << out;
    EXPECT_NEAR(rise[3], 0.8, 1e-4) << out;
}

// The same arm bent only 20 degrees. The empty rest pose is one of the samples: every pose is a
// sample of the joints it holds, and the weights are the samples' kernel values divided by their
// sum, with no pose skipped. The kernel of a sample turned by a about z is (cos a) to the power
// rbfExponent (4.7), so with k = cos(20 degrees)^4.7 pose 1 weighs k / (1 + k) at rest and
// 1 / (1 + k) at the bend: the lift shows 0.4 k / (1 + k) at rest (the shoulder, at the same angle in
// both poses, weighs nothing) and 0.4 / (1 + k) at the bend, where pose 0 keeps its share.
TEST(PoseBatch, AnEmptyRestPoseSharesTheWeightsOfANearPose) {
    const std::string out = commandtest::rezebatch(
        bentElbowPoses("20") +
        "print (\"empty \" + `MorvekPose -q -z 0` + \" \" + `MorvekPose -q -z 1` + \"\\n\");"
        "setAttr ($n + \".commnad\") 1; setAttr ($n + \".execute\") 1;"
        "for ($f = 1; $f <= 10; $f += 9) { currentTime $f; float $p[] = `getAttr arm.vt[2]`;"
        " print (\"frame \" + $f + \" \" + $p[1] + \"\\n\"); }");
    EXPECT_NE(out.find("empty 1 0\n"), std::string::npos) << out;
    const double k = std::pow(std::cos(20.0 * 3.14159265358979 / 180.0), 4.7);
    const double expected[2] = {0.4 * k / (1.0 + k), 0.4 / (1.0 + k)};
    for (int i = 0; i < 2; ++i) {
        const std::string key = i == 0 ? "frame 1 " : "frame 10 ";
        const size_t at = out.find(key);
        ASSERT_NE(at, std::string::npos) << key << out;
        EXPECT_NEAR(std::stod(out.substr(at + key.size())), expected[i], 1e-4) << key << out;
    }
}

}  // namespace

// A skinned head: a plane whose far row (z = 1) the jaw weighs fully and the rest the skull, the
// jaw keyed about x from 0 at frame 1 to 20 degrees at frame 10, under a node of either type. Pose
// 0 is stored at rest; at frame 10 a stroke up from the middle vertex lifts the mesh and is stored
// as pose 1; the work area
// is cleared and the session closed. Frames 9 and 10 then show the correction; pose 1 is deleted at
// frame 10 (by MorvekPose on the sculpt node, which is then undone and redone, and by code 138 on
// the legacy node), the frame changed, and the scene saved in both forms ("$f" names the file
// without its extension). `pr` prints every output vertex on a line of its own.
std::string headPoseDeleted(bool legacy, const std::string& file) {
    std::string mel =
        "proc c(string $n, int $code, int $p) { setAttr ($n + \".param0\") $p; setAttr ($n + \".commnad\") $code;"
        " setAttr ($n + \".execute\") 1; }"
        "proc pr(string $t) { float $p[] = `getAttr head.vt[0:8]`; string $s = $t; for ($x in $p) $s += \" \" + $x;"
        " print ($s + \"\\n\"); }"
        "global proc MorvekUpdatePoseSwatches() {} global proc release_morvekDeletePoseBox() {}"
        "polyPlane -n head -w 2 -h 2 -sx 2 -sy 2;"
        "createNode joint -n skull; createNode joint -n jaw -p skull; deformer -type skinCluster head;"
        "connectAttr skull.worldMatrix[0] skinCluster1.matrix[0]; connectAttr jaw.worldMatrix[0] skinCluster1.matrix[1];"
        "for ($v = 0; $v < 9; $v++) { float $x[] = `getAttr (\"head.vt[\" + $v + \"]\")`;"
        " float $w = 1.0; if ($x[2] > 0.1) $w = 0.0;"
        " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") $w;"
        " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[1]\") (1.0 - $w); }"
        "setKeyframe -t 1 -v 0 jaw.rx; setKeyframe -t 10 -v 20 jaw.rx;";
    mel += legacy ? "deformer -type Morvek -n m head; connectAttr -f time1.outTime m.inTime; string $n = \"m\";"
                    "getAttr head.vt[0]; currentTime 1; pr(\"rest\"); c($n, 170, 0); c($n, 131, 0);"
                  : "string $n = `Morvek -create -node head`; getAttr head.vt[0]; select -r head; currentTime 1;"
                    "pr(\"rest\"); MorvekNeutral -l 0; MorvekPose -l 0;";
    mel += "currentTime 10; getAttr head.vt[0]; setAttr ($n + \".sculptMode\") 0; c($n, 0, 0);"
           "createNode transform -n cursor; connectAttr cursor.matrix ($n + \".brush\");"
           "setAttr cursor.translate 0 0 0; setAttr cursor.translate 0 0.2 0; setAttr cursor.translate 0 0.4 0;"
           "disconnectAttr cursor.matrix ($n + \".brush\");";
    mel += legacy ? "c($n, 131, 1); c($n, 101, 0); c($n, 1, 0);"
                  : "select -r head; MorvekPose -l 1; c($n, 106, 0); c($n, 1, 0);";
    mel += "currentTime 9; getAttr head.vt[0]; currentTime 10; pr(\"corrected\");";
    mel += legacy ? "c($n, 138, 1); pr(\"deleted\");"
                  : "select -r head; MorvekPose -delpose 1; pr(\"deleted\"); undo; pr(\"undone\"); redo; pr(\"redone\");";
    mel += "currentTime 9; getAttr head.vt[0]; currentTime 10; pr(\"again\");"
           "file -rename \"" + file + ".rzb\"; file -save; file -rename \"" + file + ".rza\"; file -save;";
    return mel;
}

// The numbers `pr` printed after "TAG ".
std::vector<double> printed(const std::string& out, const std::string& tag) {
    std::vector<double> v;
    const size_t at = out.find("\n" + tag + " ");
    if (at == std::string::npos) return v;
    std::istringstream line(out.substr(at + tag.size() + 2, out.find('\n', at + 1) - at - tag.size() - 2));
    for (double x; line >> x;) v.push_back(x);
    return v;
}

// The largest difference between two vertex lists of the same length (infinity otherwise).
double furthest(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size() || a.empty()) return INFINITY;
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Deleting a pose takes its correction off the output at once: the output then shows the skin
// alone (the rest shape with the jaw's row turned 20 degrees about x), through frame changes and
// in the scene reopened from either form in a new process. One undo brings the pose's correction
// back; the redo takes it off again.
TEST(PoseBatch, ADeletedPoseTakesItsCorrectionOffTheOutput) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy node" : "sculpt node");
        const std::string file = shelltest::tempDir() + (legacy ? "/pose_deleted_legacy" : "/pose_deleted");
        const std::string out = commandtest::rezebatch(headPoseDeleted(legacy, file));
        const std::vector<double> rest = printed(out, "rest");
        ASSERT_EQ(rest.size(), 27u) << out;
        std::vector<double> skin = rest;
        const double a = 20.0 * 3.14159265358979 / 180.0;
        for (size_t v = 0; v < 27; v += 3)
            if (rest[v + 2] > 0.1) skin[v + 1] = -rest[v + 2] * std::sin(a), skin[v + 2] = rest[v + 2] * std::cos(a);
        const std::vector<double> corrected = printed(out, "corrected");
        ASSERT_GT(furthest(corrected, skin), 0.05) << "no correction shown before the delete\n" << out;
        EXPECT_LT(furthest(printed(out, "deleted"), skin), 1e-5) << out;
        EXPECT_LT(furthest(printed(out, "again"), skin), 1e-5) << out;
        if (!legacy) {
            EXPECT_LT(furthest(printed(out, "undone"), corrected), 1e-5) << out;
            EXPECT_LT(furthest(printed(out, "redone"), skin), 1e-5) << out;
        }
        const std::string reopened = shelltest::rezebatchOutput(
            std::string("-plugin ") + MORVEK_MODULE + " -command '" + commandtest::uiStubs() +
            "proc pr(string $t) { float $p[] = `getAttr head.vt[0:8]`; string $s = $t; for ($x in $p) $s += \" \" + $x;"
            " print ($s + \"\\n\"); }"
            "for ($form in {\"rzb\", \"rza\"}) { file -f -open (\"" + file + ".\" + $form); currentTime 10;"
            " pr($form); }'");
        for (const char* form : {"rzb", "rza"}) EXPECT_LT(furthest(printed(reopened, form), skin), 1e-5) << form << "\n" << reopened;
    }
}
