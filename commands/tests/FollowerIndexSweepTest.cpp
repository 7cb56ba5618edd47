// The operations that take the index of a track, a group, a mix target or a target, run on a lead
// and on its follower, with an index both hold and with one only the lead holds, on a lead whose
// tracks are keyed. The operations are those of the commands' own flag tables whose flag takes an
// index first and that the operation sweep classes as changes (OperationSweepRows.h): those it
// runs in rows of its own and those it leaves to other checks (a key on a mix target, a group
// recording, a setting); each runs once on one small scene, which its undo gives back before the
// next runs. A recording the operation starts runs its course on the clock before it is checked.
//
// Each either changes what it changes with no error, or is refused whole with an error before
// anything changes on any node. One undo gives every node of the link back as it was (NodeState:
// content, settings, curves and keys), one redo as the operation left it, and no curve drives an
// element whose track, group or mix target its node does not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include <reze/MSyntax.h>
#include "commands/NodeState.h"
#include "commands/tests/CommandFixture.h"
#include "commands/tests/OperationSweepRows.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "commands/tests/TrackCurvesCheck.h"
#include "plugin/MorvekRegistration.h"
#include "plugin/tests/ShellFixture.h"

namespace {

using reze::testing::Line;

// The commands whose flags take an index into one of the node's lists, and the query that
// counts that list.
struct IndexedCommand {
    const char* command;
    const char* count;
};
const IndexedCommand kIndexedCommands[] = {
    {"MorvekTracks", "MorvekTracks -q -tl"},
    {"MorvekGroups", "MorvekGroups -q -to"},
    {"MorvekMixTarget", "MorvekMixTarget -q -tn"},
    {"MorvekTarget", "MorvekTarget -q -tn"},
};

struct FollowerIndexSweep : shelltest::Loaded {
    std::string lead, follower;

    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        run("global proc MorvekUpdatePartsList() {} global proc MorvekUpdatePoseSwatches() {}"
            "global proc MorvekUpdateMixTargSliders() {} global proc MorvekGroupRecordDlg(int $on) {}"
            "global proc MorvekGroupRecordDlgLabel(int $n) {} global proc MorvekResetAEModes() {}"
            "global proc release_morvekRecordGroupBox() {}");
    }

    // A lead and a follower on spheres of their own. The lead holds two groups (the one a node
    // starts with and one added), a mix target and three tracks, the last made after the follower
    // joined, so that only the lead holds it; following gives the follower the lead's groups, mix
    // targets and targets. The lead's targets are keyed on its first track and on its last, its
    // first group and its mix target too.
    // The groups' animation is off on both, so that a switch given an index turns it on.
    void build() {
        run("polySphere -n head -r 1 -sx 8 -sy 6; polySphere -n other -r 1 -sx 8 -sy 6; currentTime 0;");
        lead = run("Morvek -create -node head");
        follower = run("Morvek -create -node other");
        ASSERT_FALSE(lead.empty());
        ASSERT_FALSE(follower.empty());
        run("select -r " + lead + "; MorvekNeutral -l 0; MorvekGroups -ng; MorvekMixTarget -nt; MorvekTracks -nt 1;");
        run("select -r " + follower + "; MorvekFollow -c " + lead + ";");
        run("select -r " + lead + "; MorvekTracks -nt 2; MorvekTracks -ac 0; MorvekTarget -keyframe 1 0;"
            "MorvekTarget -keyframe 2 12; MorvekTracks -ac 2; MorvekTarget -keyframe 3 6;"
            "setKeyframe -t 6 -v 0.25 " + lead + ".groupTracks[0]; MorvekMixTarget -b 0 0.5; MorvekMixTarget -k 0;"
            "MorvekGroups -ao 0; select -r " + follower + "; MorvekGroups -ao 0;"
            "playbackOptions -min 0 -max 24; currentTime 12;");
        ASSERT_EQ(run("listConnections -s 1 -d 0 " + follower + ".lead"), lead);
        ASSERT_GT(count(lead, "MorvekTracks -q -tl"), count(follower, "MorvekTracks -q -tl"));
    }

    // The answer of `query` on `node`, asked outside the undo queue.
    int count(const std::string& node, const char* query) {
        int answer = -1;
        MGlobal::executeCommand(("select -r " + node + "; " + query).c_str(), answer, false, false);
        return answer;
    }

    // The nodes' states as the scene shows them at its time: both outputs pulled first, so that a
    // node that evaluated at another frame meanwhile (an operation that ran the time on) shows
    // this one again.
    std::vector<NodeState> states() {
        for (const char* mesh : {"head", "other"}) playtest::pulledPoints(s, mesh);
        std::vector<NodeState> out;
        for (const std::string& node : {lead, follower}) out.push_back(NodeState::capture(sculpttest::obj(node)));
        return out;
    }
    // Where the nodes' states now first differ from `want`, by node ("" when nowhere).
    std::string differs(const std::vector<NodeState>& want) {
        const std::vector<NodeState> now = states();
        std::string out;
        for (size_t i = 0; i < now.size(); ++i)
            if (const std::string d = NodeState::difference(want[i], now[i]); !d.empty())
                out += (i ? follower : lead) + ": " + d + "\n";
        return out;
    }
    std::string parted() {
        return trackcurves::parted(sculpttest::obj(lead)) + trackcurves::parted(sculpttest::obj(follower));
    }

    // A group recording the operation started runs its course: the clock ticks through the
    // countdown and then one frame a tick, until the recording puts its tool down at the end of the
    // playback range.
    void recordingRunsItsCourse() {
        for (int tick = 0; tick < 1000 && run("currentCtx") == "MorvekGroupContext1"; ++tick) s.advanceClock(0.031);
    }

    // Runs `mel` with the mesh of `node` selected, as users select what they work on, and checks
    // it (see the file's head); what failed, or "".
    std::string check(const std::string& node, const std::string& mel) {
        std::ostringstream why;
        run(std::string("select -r ") + (node == lead ? "head" : "other"));
        const std::vector<NodeState> before = states();
        const std::string partedBefore = parted();
        auto newlyParted = [&](const char* when) {
            const std::string p = trackcurves::newlyParted(parted(), partedBefore);
            return p.empty() ? std::string() : std::string(when) + "curve parted: " + p;
        };
        s.clearJournal();
        const bool ran = static_cast<bool>(s.mel(mel));
        recordingRunsItsCourse();
        const std::vector<std::string> errors = s.lines(Line::kError);
        const std::string changed = differs(before);
        if (!ran || !errors.empty()) {
            // Refused: nothing may have changed on any node.
            if (!changed.empty())
                why << "said " << (errors.empty() ? s.lastError() : errors[0]) << " and still changed " << changed;
            return why.str();
        }
        why << newlyParted("");
        if (changed.empty()) return why.str();
        const std::vector<NodeState> after = states();
        s.clearJournal();
        s.mel("undo");
        bool own = false;
        for (const std::string& l : s.lines(Line::kInfo))
            if (l.find("Undo: ") != std::string::npos) own = l.find(mel.substr(0, mel.find(' '))) != std::string::npos;
        if (!own) return why.str() + "no undo entry of its own\n";
        if (const std::string d = differs(before); !d.empty()) why << "undo: " << d;
        why << newlyParted("undo: ");
        s.mel("redo");
        if (const std::string d = differs(after); !d.empty()) why << "redo: " << d;
        why << newlyParted("redo: ");
        // The next row starts from the scene as built.
        s.mel("undo");
        return why.str();
    }
};

// A value for an argument after the index: one that changes what the flag sets from its default.
std::string argument(MSyntax::MArgType type) {
    switch (type) {
    case MSyntax::kBoolean: return "0";
    case MSyntax::kDouble: return "0.5";
    case MSyntax::kString: return "\"Other\"";
    default: return "1";
    }
}

TEST_F(FollowerIndexSweep, EachIndexedOperationIsWholeOrRefusedWholeAndItsUndoAndRedoAreExactOnTheLink) {
    build();
    size_t commands = 0;
    const MorvekRegistrationRow* table = MorvekRegistrationTable(commands);
    bool generated = false;
    for (const IndexedCommand& c : kIndexedCommands) {
        const int onLead = count(lead, c.count), onFollower = count(follower, c.count);
        ASSERT_GT(onFollower, 0) << c.count;
        // An index both hold, and one only the lead holds where it holds more.
        std::vector<int> indices{std::min(onLead, onFollower) - 1};
        if (onLead > onFollower) indices.push_back(onLead - 1);
        const MorvekRegistrationRow* row = nullptr;
        for (size_t i = 0; i < commands; ++i)
            if (table[i].kind == MorvekRowKind::kCommand && std::string(table[i].name) == c.command) row = &table[i];
        ASSERT_TRUE(row && row->syntax) << c.command;
        for (const MSyntax::Flag& f : row->syntax().flags) {
            const std::string flag = f.shortName.substr(f.shortName.rfind('-') + 1);
            if (f.args.empty() || (f.args[0] != MSyntax::kLong && f.args[0] != MSyntax::kUnsigned) ||
                !operationsweep::changes(c.command, flag))
                continue;
            for (int index : indices) {
                std::string mel = std::string(c.command) + " -" + flag + " " + std::to_string(index);
                for (size_t a = 1; a < f.args.size(); ++a) mel += " " + argument(f.args[a]);
                for (const std::string& node : {follower, lead}) {
                    generated = true;
                    EXPECT_EQ(check(node, mel), "") << mel << " on " << (node == lead ? "the lead" : "the follower");
                }
            }
        }
    }
    EXPECT_TRUE(generated);
}

}  // namespace
