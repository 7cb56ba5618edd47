// Which pose the joints play, after the pose list changed: a pose's correction shows in full at the
// joint angles it was stored at and not at rest, whatever else is in the list, live and reopened,
// on both node kinds.
//
// The rig: a plane whose far row (z = 1) the jaw weighs fully and the rest the skull, the jaw keyed
// about x from 0 at frame 1 to 90 degrees at frame 10. At 90 degrees the jaw's z axis is square to
// its rest z axis, so a pose stored at rest and one stored at frame 10 each weigh nothing at the
// other's angle: with both stored, frame 10 plays the frame-10 pose in full and frame 1 plays none
// of it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "commands/tests/CommandFixture.h"

namespace {

struct PoseWeights : shelltest::Loaded {
    bool legacy = false;
    std::string n;

    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        run("global proc MorvekUpdatePoseSwatches() {} global proc release_morvekDeletePoseBox() {}");
    }

    // The node's code `code` with param0 `p`.
    void code(int c, int p) {
        run("setAttr " + n + ".param0 " + std::to_string(p) + "; setAttr " + n + ".commnad " + std::to_string(c) +
            "; setAttr " + n + ".execute 1");
    }

    // A new scene holding the rig under a node of the kind asked for, the NEUTRAL and the rest
    // stored at frame 1.
    void build(bool legacyNode) {
        legacy = legacyNode;
        run("file -f -new;"
            "polyPlane -n head -w 2 -h 2 -sx 2 -sy 2;"
            "createNode joint -n skull; createNode joint -n jaw -p skull; deformer -type skinCluster head;"
            "connectAttr skull.worldMatrix[0] skinCluster1.matrix[0];"
            "connectAttr jaw.worldMatrix[0] skinCluster1.matrix[1];"
            "for ($v = 0; $v < 9; $v++) { float $x[] = `getAttr (\"head.vt[\" + $v + \"]\")`;"
            " float $w = 1.0; if ($x[2] > 0.1) $w = 0.0;"
            " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[0]\") $w;"
            " setAttr (\"skinCluster1.weightList[\" + $v + \"].weights[1]\") (1.0 - $w); }"
            "setKeyframe -t 1 -v 0 jaw.rx; setKeyframe -t 10 -v 90 jaw.rx;");
        if (legacy) {
            run("deformer -type Morvek -n m head; connectAttr -f time1.outTime m.inTime;");
            n = "m";
            run("getAttr head.vt[0]; currentTime 1");
            code(170, 0);
        } else {
            std::string name;
            ASSERT_TRUE(s.mel("Morvek -create -node head", &name)) << s.lastError();
            n = name;
            run("getAttr head.vt[0]; select -r head; currentTime 1; MorvekNeutral -l 0");
        }
        rest = at(1);
        ASSERT_EQ(rest.size(), 27u);
        ASSERT_LT(lift(rest), 1e-9) << "the middle vertex is not at the origin";
    }

    void addPose() {
        if (legacy) code(137, 0);
        else run("select -r head; MorvekPose -newpose");
    }
    void storePose(int i) {
        if (legacy) code(131, i);
        else run("select -r head; MorvekPose -l " + std::to_string(i));
    }
    void deletePose(int i) {
        if (legacy) code(138, i);
        else run("select -r head; MorvekPose -delpose " + std::to_string(i));
    }

    // At frame 10: a stroke up from the middle, stored as pose i; the work area cleared and the
    // session closed.
    void sculptPose(int i) {
        run("currentTime 10; getAttr head.vt[0]; setAttr " + n + ".sculptMode 0");
        code(0, 0);
        run("createNode transform -n cursor; connectAttr cursor.matrix " + n + ".brush;"
            "setAttr cursor.translate 0 0 0; setAttr cursor.translate 0 0.2 0; setAttr cursor.translate 0 0.4 0;"
            "disconnectAttr cursor.matrix " + n + ".brush; delete cursor; getAttr head.vt[0:8]");
        storePose(i);
        code(legacy ? 101 : 106, 0);
        code(1, 0);
    }

    // The output at `frame`, come to from the frame next to it.
    std::vector<double> at(int frame) {
        run("currentTime " + std::to_string(frame == 1 ? 2 : frame - 1) + "; getAttr head.vt[0]; currentTime " +
            std::to_string(frame));
        std::vector<std::string> p;
        EXPECT_TRUE(s.melArray("getAttr head.vt[0:8]", p)) << s.lastError();
        std::vector<double> v;
        for (const std::string& x : p) v.push_back(std::stod(x));
        return v;
    }

    // The skin alone at frame 1 (the shape the node showed before any pose) and at frame 10 (the
    // jaw's row turned 90 degrees about x).
    std::vector<double> rest;
    std::vector<double> skin(int frame) const {
        std::vector<double> v = rest;
        if (frame == 10)
            for (size_t i = 0; i + 2 < v.size(); i += 3)
                if (rest[i + 2] > 0.1) v[i + 1] = -rest[i + 2], v[i + 2] = 0.0;
        return v;
    }

    // A new rig with the rest stored in pose 0 and the correction in pose `pose` (added to the
    // list first when `add`); answers frame 10, which must show a correction.
    std::vector<double> restAndCorrection(bool legacyNode, int pose, bool add) {
        build(legacyNode);
        if (add) addPose();
        storePose(0);
        sculptPose(pose);
        const std::vector<double> corrected = at(10);
        EXPECT_GT(furthest(corrected, skin(10)), 0.05) << "no correction shown at its pose";
        return corrected;
    }

    // How far the middle vertex (the skull's, which the skin leaves at the origin) stands from
    // its rest place: the length of the correction there.
    static double lift(const std::vector<double>& v) {
        return v.size() == 27 ? std::sqrt(v[12] * v[12] + v[13] * v[13] + v[14] * v[14]) : -1.0;
    }
    // The jaw's present turn about x, in radians.
    double jawAngle() {
        std::string r;
        EXPECT_TRUE(s.mel("getAttr jaw.rx", &r)) << s.lastError();
        return std::stod(r) * 3.14159265358979 / 180.0;
    }

    static double furthest(const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size() || a.empty()) return INFINITY;
        double d = 0;
        for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
        return d;
    }

    void reopen(const std::string& name) {
        const std::string file = shelltest::tempDir() + "/pose_weights_" + name + (legacy ? "_legacy" : "") + ".rzb";
        run("file -rename \"" + file + "\"; file -save; file -f -new; file -f -open \"" + file + "\"");
    }
};

// With the rest pose 0 deleted, pose 1 is the one pose left. It still shows in full at frame 10,
// where it was stored (what frame 10 showed before the delete), and not at rest, live, after the
// frame changes and reopened. In between it shows by its own kernel: at a turn a about x the jaw
// keeps the x axis it had at 90 degrees and its z axis lies 90 - a degrees from that one, so the
// pose weighs cos(90 - a) = sin(a) to the power rbfExponent (4.7).
TEST_F(PoseWeights, DeletingTheRestPoseKeepsTheOtherAtItsOwnAngle) {
    for (const bool kind : {false, true}) {
        SCOPED_TRACE(kind ? "legacy node" : "sculpt node");
        const std::vector<double> corrected = restAndCorrection(kind, 1, false);
        ASSERT_LT(furthest(at(1), skin(1)), 1e-5) << "the correction shows at rest with both poses";
        at(10);
        deletePose(0);
        EXPECT_LT(furthest(at(10), corrected), 1e-5) << "live at the pose";
        EXPECT_LT(furthest(at(1), skin(1)), 1e-5) << "live at rest";
        EXPECT_LT(furthest(at(10), corrected), 1e-5) << "live at the pose again";
        const std::vector<double> between = at(5);
        EXPECT_NEAR(lift(between), std::pow(std::sin(jawAngle()), 4.7) * lift(corrected), 1e-4) << "live between";
        reopen("rest_deleted");
        EXPECT_LT(furthest(at(10), corrected), 1e-5) << "reopened at the pose";
        EXPECT_LT(furthest(at(1), skin(1)), 1e-5) << "reopened at rest";
        EXPECT_LT(furthest(at(5), between), 1e-5) << "reopened between";
    }
}

// A pose added to the list (after the 6 a node starts with) and stored at frame 10, with the rest
// stored in pose 0 and poses 1 to 5 left empty, shows its correction there as pose 1 would: the
// weight of each stored pose goes to that pose, wherever it stands in the list.
TEST_F(PoseWeights, AnAddedPoseShowsAtItsOwnAngle) {
    for (const bool kind : {false, true}) {
        SCOPED_TRACE(kind ? "legacy node" : "sculpt node");
        const std::vector<double> corrected = restAndCorrection(kind, 1, false);
        EXPECT_LT(furthest(restAndCorrection(kind, 6, true), corrected), 1e-5) << "live at the pose";
        EXPECT_LT(furthest(at(1), skin(1)), 1e-5) << "live at rest";
        reopen("added");
        EXPECT_LT(furthest(at(10), corrected), 1e-5) << "reopened at the pose";
        EXPECT_LT(furthest(at(1), skin(1)), 1e-5) << "reopened at rest";
    }
}

}  // namespace
