// A track's curve and what the node plays stay one, end to end with the module loaded: after key
// edits on the curve (a value changed, odd values, frames that are not whole ticks) and after the
// track operations (a switch, a delete, an activation), live, after undo and redo, and reopened.
#include <cmath>
#include <cstdio>
#include <reze/MAnimControl.h>
#include <reze/MFnAnimCurve.h>
#include "commands/tests/CommandFixture.h"
#include "core/engine/KNode.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackType.h"
#include "nodes/common/MorvekTrackCurves.h"
#include "reze/binding/MKKeyTime.h"

using namespace commandtest;

namespace {

// Sculpt node "n" on the cube "box" (output "outShape", wired to time) with two targets: target 0
// raises corner 2 by 0.5, target 1 raises corner 3 by 0.5. Track 0 keys target 0 at frame 0 and
// target 1 at frame 12.
struct CurveMatchesTrack : Commands {
    void SetUp() override {
        Commands::SetUp();
        run("global proc MorvekUpdateMixTargSliders() {}");
        for (int target : {0, 1}) {
            const std::string t = std::to_string(target);
            run("polyCube -n shaped" + t + "; createNode tweak -n tw" + t + "; connectAttr shaped" + t +
                "Shape.outMesh tw" + t + ".input[0].inputGeometry; setAttr tw" + t + ".vlist[0].vertex[" +
                std::to_string(2 + target) + "] 0 0.5 0; connectAttr tw" + t + ".outputGeometry[0] n.param2; " +
                "setAttr n.param0 " + t + "; setAttr n.commnad 16; setAttr n.execute 1; disconnectAttr tw" + t +
                ".outputGeometry[0] n.param2");
        }
        run("select -r n; MorvekTarget -keyframe 0 0; MorvekTarget -keyframe 1 12");
    }
    // The heights of corners 2 and 3 at `frame`, reached from another frame.
    std::pair<double, double> cornersAt(double frame) {
        MAnimControl::setCurrentTime(MTime(frame + 1.5, MTime::uiUnit()));
        evaluate();
        MAnimControl::setCurrentTime(MTime(frame, MTime::uiUnit()));
        evaluate();
        std::vector<std::string> a = list("pointPosition outShape.vtx[2]"), b = list("pointPosition outShape.vtx[3]");
        return {a.size() == 3 ? std::stod(a[1]) : -1.0, b.size() == 3 ? std::stod(b[1]) : -1.0};
    }
    // The keys of a curve: "frame=value" each.
    std::vector<std::string> curve(const std::string& plug) {
        std::vector<std::string> t = list("keyframe -q -tc " + plug), v = list("keyframe -q -vc " + plug), out;
        for (size_t i = 0; i < t.size() && i < v.size(); ++i) out.push_back(t[i] + "=" + v[i]);
        return out;
    }
    // Every key of the track's curve plays its target at its own frame (the target's corner at
    // full height, the other at rest).
    void keysPlay(const std::string& plug) {
        std::vector<std::string> t = list("keyframe -q -tc " + plug), v = list("keyframe -q -vc " + plug);
        ASSERT_EQ(t.size(), v.size());
        for (size_t i = 0; i < t.size(); ++i) {
            SCOPED_TRACE("key at frame " + t[i] + ", value " + v[i]);
            const auto [c2, c3] = cornersAt(std::stod(t[i]));
            const bool first = std::stod(v[i]) == 0.0;
            EXPECT_NEAR(first ? c2 : c3, 1.0, 1e-4);
            EXPECT_NEAR(first ? c3 : c2, 0.5, 1e-4);
        }
    }
    // The node's key lists written onto the curves again (activating the active track) change no
    // curve: each holds what its track holds.
    void curvesHoldTheLists(int tracks) {
        std::vector<std::vector<std::string>> before;
        for (int i = 0; i < tracks; ++i) before.push_back(curve("n.subTracks[" + std::to_string(i) + "]"));
        run("MorvekTracks -ac " + run("MorvekTracks -q -ac"));
        for (int i = 0; i < tracks; ++i)
            EXPECT_EQ(curve("n.subTracks[" + std::to_string(i) + "]"), before[i]) << "track " << i;
    }
    // The scene saved and opened again in this session.
    void reopen(const std::string& name) {
        const std::string scene = shelltest::tempDir() + "/curve_matches_" + name + ".rzb";
        run("file -rename \"" + scene + "\"; file -save; file -f -open \"" + scene + "\"");
        run("select -r n");
        std::remove(scene.c_str());
    }
};

const std::vector<std::string> kKeyed = {"0=0", "12=1"};

}  // namespace

// A mix-target key switches the node to its mix tracks; a new track and activations switch
// between tracks. Track 0 goes on playing its keys through every switch, and its curve keeps
// them, live and reopened.
TEST_F(CurveMatchesTrack, EveryTrackKeepsItsCurveThroughTheSwitches) {
    ASSERT_EQ(curve("n.subTracks[0]"), kKeyed);
    for (const char* step : {"MorvekMixTarget -nt; MorvekMixTarget -k 0", "MorvekTracks -nt 1",
                             "MorvekTracks -ac 1", "MorvekTracks -ac 0", "MorvekTracks -ac 1"}) {
        SCOPED_TRACE(step);
        run(step);
        EXPECT_EQ(curve("n.subTracks[0]"), kKeyed);
        keysPlay("n.subTracks[0]");
    }
    // A key set on the inactive track's curve reaches that track, not the active one.
    run("setKeyframe -t 6 -v 1 n.subTracks[0]");
    EXPECT_NEAR(cornersAt(6).second, 1.0, 1e-4);
    EXPECT_EQ(curve("n.subTracks[1]"), std::vector<std::string>{});
    curvesHoldTheLists(2);
    reopen("switches");
    EXPECT_EQ(curve("n.subTracks[0]"), (std::vector<std::string>{"0=0", "6=1", "12=1"}));
    keysPlay("n.subTracks[0]");
}

// The track deleted and the delete undone: the track comes back with its curve, and redo takes it
// again; a second, empty track keeps its curve too.
TEST_F(CurveMatchesTrack, AnUndoneTrackDeleteBringsBackItsCurve) {
    run("MorvekTracks -nt 1");
    ASSERT_EQ(run("MorvekTracks -q -tl"), "2");
    const std::string second = run("listConnections -s 1 -d 0 n.subTracks[1]");
    ASSERT_FALSE(second.empty());
    run("MorvekTracks -dt 0");
    EXPECT_EQ(run("MorvekTracks -q -tl"), "1");
    EXPECT_EQ(run("listConnections -s 1 -d 0 n.subTracks[0]"), second);
    for (const char* step : {"undo", "redo", "undo"}) {
        SCOPED_TRACE(step);
        run(step);
        const bool back = std::string(step) == "undo";
        EXPECT_EQ(run("MorvekTracks -q -tl"), back ? "2" : "1");
        EXPECT_EQ(curve("n.subTracks[0]"), back ? kKeyed : std::vector<std::string>{});
        EXPECT_EQ(run("listConnections -s 1 -d 0 n.subTracks[" + std::string(back ? "1" : "0") + "]"), second);
        if (back) keysPlay("n.subTracks[0]");
    }
    curvesHoldTheLists(2);
    reopen("delete");
    EXPECT_EQ(curve("n.subTracks[0]"), kKeyed);
    EXPECT_FALSE(run("listConnections -s 1 -d 0 n.subTracks[1]").empty());
    keysPlay("n.subTracks[0]");
}

// A key's value changed on the curve plays at once, and its undo and redo too. A value no target
// id can be is refused in words and leaves the curve and the track as they were.
TEST_F(CurveMatchesTrack, AValueChangedOnTheCurvePlaysAndAnOddOneIsRefused) {
    run("keyframe -e -t 12 -vc 0 n.subTracks[0]");
    EXPECT_EQ(curve("n.subTracks[0]"), (std::vector<std::string>{"0=0", "12=0"}));
    keysPlay("n.subTracks[0]");
    EXPECT_NEAR(cornersAt(13).first, 1.0, 1e-4);
    run("undo");
    EXPECT_EQ(curve("n.subTracks[0]"), kKeyed);
    keysPlay("n.subTracks[0]");
    run("redo");
    keysPlay("n.subTracks[0]");
    run("undo");
    for (const std::string odd : {"keyframe -e -t 12 -vc 1e30", "keyframe -e -t 12 -vc 5e9",
                                  "keyframe -e -t 12 -vc -3e9", "setKeyframe -t 12 -v 1e30",
                                  "setKeyframe -t 7 -v 5e9", "setKeyframe -t 7 -v inf", "setKeyframe -t 7 -v nan"}) {
        SCOPED_TRACE(odd);
        s.clearJournal();
        EXPECT_FALSE(s.mel(odd + " n.subTracks[0]"));
        EXPECT_FALSE(s.lines(Line::kError).empty());
        EXPECT_EQ(curve("n.subTracks[0]"), kKeyed);
        keysPlay("n.subTracks[0]");
    }
    // A key taken, then one refused: the undo takes back the one taken and says nothing.
    run("keyframe -e -t 12 -vc 0 n.subTracks[0]");
    EXPECT_FALSE(s.mel("setKeyframe -t 3 -v 1e30 n.subTracks[0]"));
    s.clearJournal();
    run("undo");
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{});
    EXPECT_EQ(curve("n.subTracks[0]"), kKeyed);
    keysPlay("n.subTracks[0]");
    curvesHoldTheLists(1);
    reopen("values");
    EXPECT_EQ(curve("n.subTracks[0]"), kKeyed);
    keysPlay("n.subTracks[0]");
}

// A key set on an element of "subTracks" past the node's tracks makes a curve that drives no track:
// its keys reach no track's list, and the active track's own curve still reaches it afterwards.
// The new curve's keys went into the active track, and that track's own curve lost its say.
TEST_F(CurveMatchesTrack, ACurveOnAnElementPastTheTracksReachesNoTrack) {
    const std::pair<double, double> shown = cornersAt(3);
    run("setKeyframe -t 3 -v 1 n.subTracks[5]");
    // Frame 3 plays as before: between track 0's keys at 0 and 12.
    const std::pair<double, double> now = cornersAt(3);
    EXPECT_NEAR(now.first, shown.first, 1e-6);
    EXPECT_NEAR(now.second, shown.second, 1e-6);
    run("setKeyframe -t 20 -v 0 n.subTracks[0]");
    EXPECT_EQ(curve("n.subTracks[0]"), (std::vector<std::string>{"0=0", "12=1", "20=0"}));
    keysPlay("n.subTracks[0]");
    curvesHoldTheLists(1);
}

// At 24 frames a second most frames are no whole number of ticks: a key at such a frame plays
// there, set through the node or on the curve, and moved there.
TEST_F(CurveMatchesTrack, AKeyAtAFrameThatIsNoWholeTickPlaysThere) {
    run("select -r n; MorvekTarget -keyframe 1 5");
    run("setKeyframe -t 2 -v 0 n.subTracks[0]");
    run("setKeyframe -t 17 -v 1 n.subTracks[0]; keyframe -e -t 17 -tc 19 n.subTracks[0]");
    EXPECT_EQ(curve("n.subTracks[0]"), (std::vector<std::string>{"0=0", "2=0", "5=1", "12=1", "19=1"}));
    keysPlay("n.subTracks[0]");
    curvesHoldTheLists(1);
}

namespace {

// One operation of a table: `before` runs first and is not undone; `op` is done, undone and redone.
struct Row {
    const char* what;
    std::string before, op;
};

// The mix tracks: every mix target's curve sits on its own element (the curve bears the target's
// name), and at each key of each curve the weight the node plays is the curve's value.
struct MixCurvesMatch : CurveMatchesTrack {
    void SetUp() override {
        CurveMatchesTrack::SetUp();
        run("MorvekMixTarget -nt; MorvekMixTarget -nt");
        run("setKeyframe -t 0 -v 0.25 n.mixTracks[0]; setKeyframe -t 12 -v 0.75 n.mixTracks[0]");
    }
    std::string check() {
        std::string out;
        const int total = std::stoi(run("MorvekMixTarget -q -tn"));
        for (int i = 0; i < total; ++i) {
            const std::string e = "n.mixTracks[" + std::to_string(i) + "]";
            const std::string name = run("MorvekMixTarget -q -n " + std::to_string(i));
            const std::string source = run("listConnections -s 1 -d 0 " + e);
            if (source != name) out += e + " is driven by '" + source + "', not by target " + name + "'s curve; ";
            std::vector<std::string> t = list("keyframe -q -tc " + e), v = list("keyframe -q -vc " + e);
            for (size_t k = 0; k < t.size() && k < v.size(); ++k) {
                MAnimControl::setCurrentTime(MTime(std::stod(t[k]), MTime::uiUnit()));
                const double played = std::stod(run("MorvekMixTarget -q -b " + std::to_string(i)));
                if (std::fabs(played - std::stod(v[k])) > 1e-6)
                    out += e + " at frame " + t[k] + ": curve " + v[k] + ", node plays " + std::to_string(played) + "; ";
            }
        }
        if (curve("n.subTracks[0]") != std::vector<std::string>{"0=0", "12=1"}) out += "track 0 lost its keys; ";
        return out;
    }
};

// A group key as "ticks=value".
std::string key(int ticks, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%d=%.17g", ticks, value);
    return text;
}

// Where a group's curve and its key list part, for every group of the sculpt node `name`; empty when
// none does.
std::string groupCurvesApart(const std::string& name) {
    std::string out;
    MFnDependencyNode fn(obj(name));
    auto* node = dynamic_cast<DorvantaSDK::KNode*>(fn.userNode());
    if (!node) return "no node";
    const MPlug tracks = fn.findPlug("groupTracks");
    for (int g = 0; g < node->GetMorphGroupCount(); ++g) {
        std::vector<std::string> listed, curved;
        if (DorvantaSDK::KGroupControl* control = node->GetGroupControl(g))
            for (DorvantaSDK::KGroupKey* k = control->GetFirst(); k; k = k->next)
                listed.push_back(key(k->GetTime(), MorvekPackPadPoint(k->x, k->y)));
        MStatus st;
        MFnAnimCurve c(MPlug(tracks).elementByLogicalIndex(static_cast<unsigned int>(g)), &st);
        for (unsigned int i = 0; st && i < c.numKeys(); ++i) {
            float x, y;
            MorvekUnpackPadPoint(c.value(i), x, y);
            const double held = MorvekPackPadPoint(x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x,
                                                   y < -1.0f ? -1.0f : y > 1.0f ? 1.0f : y);
            curved.push_back(key(MKKeyTime::Ceiling(c.time(i)), held));
        }
        if (listed != curved) {
            out += "group " + std::to_string(g) + ": list";
            for (const std::string& k : listed) out += " " + k;
            out += ", curve";
            for (const std::string& k : curved) out += " " + k;
            out += "; ";
        }
    }
    return out;
}

// The groups: every group's curve holds exactly the keys of the group's list, each at its tick
// with the list's pad point packed into the value; a value whose point lies off the pad plays held
// to the pad (each coordinate within -1 .. 1), so the curve's value counts as that held point.
struct GroupCurvesMatch : CurveMatchesTrack {
    static constexpr const char* kA = "1.1920931752840147e-07";    // the pad point (0.5, 0.25)
    static constexpr const char* kB = "-3.051758523042736e-05";    // the pad point (0.25, -0.5)
    void SetUp() override {
        CurveMatchesTrack::SetUp();
        run("MorvekGroups -ng; MorvekGroups -ng");
        run(std::string("setKeyframe -t 5 -v ") + kA + " n.groupTracks[0]; setKeyframe -t 10 -v " + kB +
            " n.groupTracks[0]; setKeyframe -t 8 -v " + kB + " n.groupTracks[1]");
    }
    std::string check() {
        std::string out = groupCurvesApart("n");
        if (curve("n.subTracks[0]") != std::vector<std::string>{"0=0", "12=1"}) out += "track 0 lost its keys; ";
        return out;
    }
};

// Each row done, undone and redone, checked after each; then the scene reopened and checked.
template <class Fixture>
void runRows(Fixture& f, const std::vector<Row>& rows, const std::string& scene) {
    EXPECT_EQ(f.check(), "") << "before the rows";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (!row.before.empty()) f.run(row.before);
        for (const char* step : {"do", "undo", "redo"}) {
            if (std::string(step) == "do") f.run(row.op);
            else f.run(step);
            EXPECT_EQ(f.check(), "") << step;
        }
    }
    f.reopen(scene);
    EXPECT_EQ(f.check(), "") << "reopened";
}

}  // namespace

// The mix targets' keys, weights, names and deletions, and the track switch to the mix tracks.
TEST_F(MixCurvesMatch, EveryMixCurveIsWhatItsTargetPlays) {
    runRows(*this,
            {{"a keyed mix track keyed", "currentTime 6", "MorvekMixTarget -k 0"},
             {"an unkeyed mix track keyed", "currentTime 3", "MorvekMixTarget -k 1"},
             {"a weight set with automatic keys", "MorvekMixTarget -ak 1; currentTime 9", "MorvekMixTarget -b 1 0.4"},
             {"a value changed on the curve", "", "keyframe -e -t 12 -vc 0.5 n.mixTracks[0]"},
             {"a key moved on the curve", "", "keyframe -e -t 6 -tc 7 n.mixTracks[0]"},
             {"a key set on the curve", "", "setKeyframe -t 2.5 -v 0.125 n.mixTracks[1]"},
             {"a key cut from the curve", "", "cutKey -t 7 n.mixTracks[0]"},
             {"a key pasted", "copyKey -t 12 n.mixTracks[0]", "pasteKey -t 15 n.mixTracks[1]"},
             {"the keys cleared", "", "MorvekMixTarget -ck 1"},
             {"a target renamed", "", "MorvekMixTarget -n 0 \"smile\""},
             {"the first target deleted", "", "MorvekMixTarget -dt 0"},
             {"track 0 activated", "", "MorvekTracks -ac 0"}},
            "mix");
}

// The groups' keys: edits on their curves, the group selected, blending ended, the group commands
// that clear, delete, clone and reconnect.
TEST_F(GroupCurvesMatch, EveryGroupCurveHoldsItsGroupsKeys) {
    runRows(*this,
            {{"a key set on the curve", "", std::string("setKeyframe -t 15 -v ") + kB + " n.groupTracks[0]"},
             {"a value changed on the curve", "", std::string("keyframe -e -t 10 -vc ") + kA + " n.groupTracks[0]"},
             {"a key moved on the curve", "", "keyframe -e -t 15 -tc 17 n.groupTracks[0]"},
             {"a key at a frame that is no whole tick", "", std::string("setKeyframe -t 13 -v ") + kA + " n.groupTracks[1]"},
             {"a key cut from the curve", "", "cutKey -t 17 n.groupTracks[0]"},
             {"a key pasted", "copyKey -t 5 n.groupTracks[0]", "pasteKey -t 20 n.groupTracks[1]"},
             {"a key off the pad", "", "setKeyframe -t 3 -v 0.001 n.groupTracks[1]"},
             {"a value off the pad", "", "keyframe -e -t 8 -vc 0.002 n.groupTracks[1]"},
             {"a group selected for blending", "", "MorvekGroups -bd 1"},
             {"a group's curve written again (its controller selected)", "setAttr n.param0 1; setAttr n.commnad 61",
              "setAttr n.execute0 4"},
             {"blending begun and ended", "setAttr n.param0 1; setAttr n.commnad 60; setAttr n.execute0 1",
              "setAttr n.commnad 64; setAttr n.execute0 2"},
             {"the key at the time deleted", "currentTime 8; setAttr n.param0 1; setAttr n.commnad 65",
              "setAttr n.execute0 3"},
             {"a group's keys deleted", "", "MorvekGroups -dk 1"},
             {"a group cloned", "", "MorvekGroups -cn 0"},
             {"the first group deleted", "", "MorvekGroups -dg 0"},
             {"the curves reconnected", "", "MorvekGroups -rc -1"}},
            "groups");
    // A value set off the pad is the user's: the curves written again from the lists (blending
    // ended) keep it as set, as it plays what the group plays.
    run("setKeyframe -t 4 -v 0.001 n.groupTracks[0]");
    run("setAttr n.param0 0; setAttr n.commnad 60; setAttr n.execute0 1; setAttr n.commnad 64; setAttr n.execute0 2");
    EXPECT_EQ(list("keyframe -q -t 4 -vc n.groupTracks[0]"), std::vector<std::string>{"0.001"});
    EXPECT_EQ(check(), "");
}

// A corrective key copied and pasted: the node plays a copy of the key's sculpt under a new id, and
// the curve key names that copy, so that a later edit of the key on the curve (the undo of its cut,
// a move) goes on playing the copy, not a fresh copy of the sculpt it was copied from. The paste's
// undo and redo, and the cut's, keep the curve and the track one.
TEST_F(CurveMatchesTrack, APastedCorrectiveKeysCurveValueIsTheCopiedSculptsId) {
    run("currentTime 6; MorvekTarget -d 0");
    evaluate();
    run("MorvekFlexor -kf");
    auto* node = dynamic_cast<DorvantaSDK::KNode*>(MFnDependencyNode(obj("n")).userNode());
    ASSERT_NE(node, nullptr);
    DorvantaSDK::KControlCollection* tracks = node->GetControls();
    ASSERT_NE(tracks, nullptr);
    int corrective = -1;
    for (int i = 0; i < tracks->GetCount(); ++i)
        if (tracks->GetControl(i) && tracks->GetControl(i)->GetType() == DorvantaSDK::eTrackCorrectiveSculpt) corrective = i;
    ASSERT_GE(corrective, 0);
    const std::string plug = "n.subTracks[" + std::to_string(corrective) + "]";
    run("copyKey -t 6 " + plug + "; pasteKey -t 18 " + plug);
    auto values = [&] {
        std::vector<std::string> listed;
        for (DorvantaSDK::KMorphKey* k = tracks->GetControl(corrective)->GetFirst(); k; k = k->next)
            listed.push_back(std::to_string(k->GetValue()));
        return listed;
    };
    const std::vector<std::string> pasted = values();
    ASSERT_EQ(pasted.size(), 2u);
    EXPECT_NE(pasted[1], pasted[0]);
    EXPECT_EQ(list("keyframe -q -vc " + plug), pasted);
    for (const char* step : {"undo", "redo", "cutKey -t 18 ", "undo", "redo", "undo", "keyframe -e -t 18 -tc 20 "}) {
        SCOPED_TRACE(step);
        const std::string mel = step;
        run(mel.back() == ' ' ? mel + plug : mel);
        EXPECT_EQ(list("keyframe -q -vc " + plug), values());
    }
    // Through the cut, its undo and the move the key plays the copy it was pasted with.
    EXPECT_EQ(values(), pasted);
}

// A group recorded over a short film with the group tool, in an interactive session: once the
// recording has run to the last frame, the group's curve holds the keys it recorded, and after the
// recording's undo and redo too.
struct GroupRecordCurves : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    std::string n;
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(uiStubs());
        run("global proc MorvekGroupRecordDlg(int $on) {} global proc MorvekGroupRecordDlgLabel(int $n) {}"
            "global proc MorvekResetAEModes() {} global proc release_morvekRecordGroupBox() {}");
        run("polySphere -n ball -r 1 -sx 12 -sy 8");
        n = run("Morvek -create -node ball");
        run("select -r " + n + "; MorvekTarget -d 0; MorvekGroups -ng; MorvekGroups -lo 0 0");
        run(std::string("setKeyframe -t 6 -v ") + GroupCurvesMatch::kA + " " + n + ".groupTracks[0]");
        run("playbackOptions -min 1 -max 8; currentTime 1; select -r ball");
    }
};

TEST_F(GroupRecordCurves, ARecordedGroupsCurveHoldsTheKeysRecorded) {
    ASSERT_EQ(groupCurvesApart(n), "");
    run("MorvekGroups -rec 0");
    // The four seconds' countdown, then one frame a tick to the last frame and past it.
    for (int i = 0; i < 4 * 33 + 12; ++i) s.advanceClock(0.031);
    EXPECT_EQ(groupCurvesApart(n), "") << "recorded";
    // The recording cleared the group's key and keyed each frame from the first to the last.
    EXPECT_EQ(run("keyframe -q -kc " + n + ".groupTracks[0]"), "8");
    run("undo");
    EXPECT_EQ(groupCurvesApart(n), "") << "undone";
    EXPECT_EQ(run("keyframe -q -kc " + n + ".groupTracks[0]"), "1");
    run("redo");
    EXPECT_EQ(groupCurvesApart(n), "") << "redone";
}

// The track operations of the legacy node that write its curves (a switch to its mix tracks)
// leave every track's curve holding the track's keys.
namespace {

// Legacy node "lg" on the cube "box", driven by its codes: track 0 (phonemes) keyed on its curve
// at 0 (target 0) and 12 (target 1), and group 0 keyed on its curve at 5 with a pad point.
struct LegacyCurveMatchesTrack : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run(uiStubs());
        run("polyCube -n box; deformer -type Morvek -n lg box; connectAttr -f time1.outTime lg.inTime");
        code(36, 1);
        code(46, 0);
        run("setKeyframe -t 0 -v 0 lg.subTracks[0]; setKeyframe -t 12 -v 1 lg.subTracks[0]");
        // The value packs the pad point (0.5, 0.25).
        run("setKeyframe -t 5 -v 1.1920931752840147e-07 lg.groupTracks[0]");
    }
    void code(int c, int param0) {
        run("setAttr lg.param0 " + std::to_string(param0) + "; setAttr lg.commnad " + std::to_string(c) +
            "; setAttr lg.execute 1");
    }
    std::vector<std::string> curve(const std::string& plug) {
        std::vector<std::string> t, v, out;
        EXPECT_TRUE(s.melArray("keyframe -q -tc " + plug, t));
        EXPECT_TRUE(s.melArray("keyframe -q -vc " + plug, v));
        for (size_t i = 0; i < t.size() && i < v.size(); ++i) out.push_back(t[i] + "=" + v[i]);
        return out;
    }
};

}  // namespace

// The codes that write the legacy node's curves again (a switch to the mix tracks and back, a
// second track activated, the corrective keys, the group followers brought in step) leave the
// track's and the group's curves holding their keys, written back from the node's own lists; a
// group key's value changed on its curve reaches the group; and the scene reopened (as a sculpt
// node) holds the track's keys too.
TEST_F(LegacyCurveMatchesTrack, TheCodesThatRewriteCurvesKeepEveryTracksKeys) {
    const std::vector<std::string> track = {"0=0", "12=1"}, group = curve("lg.groupTracks[0]");
    ASSERT_EQ(curve("lg.subTracks[0]"), track);
    ASSERT_EQ(group.size(), 1u);
    const struct {
        const char* what;
        int code, param0;
    } steps[] = {{"mix switch", 38, 1001}, {"track 0 active", 38, 0}, {"a second track", 36, 1},
                 {"track 1 active", 38, 1},  {"corrective keys", 168, 0}, {"group followers", 60, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        code(step.code, step.param0);
        EXPECT_EQ(curve("lg.subTracks[0]"), track);
        EXPECT_EQ(curve("lg.groupTracks[0]"), group);
    }
    // Written again from the lists: what the curves held was the lists.
    code(38, 0);
    EXPECT_EQ(curve("lg.subTracks[0]"), track);
    // A group key's value changed on the curve (the pad point (0.25, -0.5)) is the group's: the
    // group's keys written again (selecting its controller) leave it.
    run("keyframe -e -t 5 -vc -3.051758523042736e-05 lg.groupTracks[0]");
    const std::vector<std::string> moved = curve("lg.groupTracks[0]");
    ASSERT_NE(moved, group);
    code(57, 0);
    EXPECT_EQ(curve("lg.groupTracks[0]"), moved);
    const std::string scene = shelltest::tempDir() + "/curve_matches_legacy.rzb";
    run("file -rename \"" + scene + "\"; file -save; file -f -open \"" + scene + "\"");
    std::remove(scene.c_str());
    std::vector<std::string> nodes;
    ASSERT_TRUE(s.melArray("ls -type MorvekND", nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(curve(nodes[0] + ".subTracks[0]"), track);
}
