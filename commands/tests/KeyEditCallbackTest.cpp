// Key edits on track and group curves mirrored into the key lists: moves, single and block adds
// and removes, the corrective-sculpt flexor copies, the group's packed pad points and gap closing,
// and the callbacks' registration through the node's service slots.
#include <set>
#include "nodes/common/MorvekMasterMorphControl.h"
#include "nodes/common/MorvekMorphSubControl.h"
#include "commands/tests/KeyEditFixture.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KGroupKey.h"
#include "core/morph/KTrackType.h"
#include "reze/binding/MKControlCollection.h"

using namespace keyedittest;
using reze::testing::Line;

namespace {

const int kPhonemes = DorvantaSDK::eTrackPhonemes;
const int kCorrective = DorvantaSDK::eTrackCorrectiveSculpt;

std::vector<int> flexorIds(MorvekNode2& node) {
    std::vector<int> ids;
    for (DorvantaSDK::KFlexorTarget* f : node.GetFlexors()) ids.push_back(f->GetFlexorId());
    return ids;
}

}  // namespace

// Each row: keys at 1, 2 and 3 s; one edit; the ticks afterwards.
TEST_F(KeyEdits, TrackMovesAndBlocksKeepTheListInTimeOrder) {
    struct Row {
        const char* what;
        MObject delta;
        std::vector<int> ticks;
    } rows[] = {
        {"move 1 s to 2.5 s", move(1.0, 2.5, 5.0), {8000, 10000, 12000}},
        {"a key one tick from the previous time moves too", move(4001.0 / 4000.0, 0.25, 5.0), {1000, 8000, 12000}},
        {"block 1 s .. 3 s keeps its ends", block(false, 1.0, 3.0), {4000, 12000}},
        {"block 0.5 s .. 2.5 s", block(false, 0.5, 2.5), {12000}},
        {"block add", block(true, 0, 0, {0.5, 2.5}, {7.9, 3.0}), {2000, 4000, 8000, 10000, 12000}},
    };
    for (Row& r : rows) {
        MorvekMorphControl2& t = track(kPhonemes);
        for (double s : {1.0, 2.0, 3.0}) edit(t, {added(s, 5.0)});
        ASSERT_EQ(ticks(t), (std::vector<int>{4000, 8000, 12000})) << r.what;
        edit(t, {r.delta});
        EXPECT_EQ(ticks(t), r.ticks) << r.what;
    }
}

TEST_F(KeyEdits, TrackRefusalsShowTheirMessagesAndChangeNothing) {
    MorvekMorphControl2& t = track(kPhonemes);
    edit(t, {added(1.0, 3.0)});
    s.clearJournal();
    MObjectArray keys;
    keys.append(scaled());
    keys.append(move(5.0, 6.0, 3.0));
    keys.append(removed(7.0));
    keys.append(MObject(std::make_shared<KeyDeltaRec>(MFn::kKeyframeDeltaBreakdown)));
    MObject none;
    MorvekMorphControl2::onKeyframeEdited(none, keys, &t);
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekMorphControl2: key scale is not supported."));
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekMorphControl2: key breakdown is not supported."));
    EXPECT_EQ(s.lines(Line::kError),
              (std::vector<std::string>(2, "MorvekMorphControl2: can not find key at specified time.")));
    EXPECT_TRUE(s.saw(Line::kWarning, "null node"));
    EXPECT_EQ(ticks(t), std::vector<int>{4000});
    EXPECT_EQ(values(t), std::vector<int>{3});

    s.clearJournal();
    MorvekMorphControl2::onKeyframeEdited(none, keys, nullptr);
    EXPECT_EQ(s.lines(Line::kError), std::vector<std::string>{"MorvekMorphControl2: NULL ptr to client data passed."});

    // Values no int holds name no target: the list leaves those keys out and says so.
    s.clearJournal();
    edit(t, {block(true, 0, 0, {2.0, 2.5}, {1e30, 4.0}), added(3.0, -2147483649.0)});
    EXPECT_EQ(ticks(t), (std::vector<int>{4000, 10000}));
    EXPECT_EQ(values(t), (std::vector<int>{3, 4}));
    EXPECT_EQ(s.lines(Line::kError),
              (std::vector<std::string>{"MorvekMorphControl2: the key at frame 48 names no target and is refused.",
                                        "MorvekMorphControl2: the key at frame 72 names no target and is refused."}));
}

// A pasted corrective-sculpt key copies its flexor under a fresh id; deleting a key deletes its
// flexor, deleting a block deletes none.
TEST_F(KeyEdits, CorrectiveKeysCopyAndDeleteTheirFlexors) {
    MorvekMorphControl2& t = track(kCorrective);
    DorvantaSDK::KFlexorTarget* source = n->AddFlexor();
    const int sourceId = source->GetFlexorId();
    for (int i = 0; i < 40; ++i) edit(t, {added(0.5 + i, sourceId)});
    const std::vector<int> ids = flexorIds(*n);
    ASSERT_EQ(ids.size(), 41u);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_GE(ids[i], 1);
        EXPECT_LE(ids[i], 32768);
    }
    // The keys hold the copies' ids, in time order.
    EXPECT_EQ(values(t), std::vector<int>(ids.begin() + 1, ids.end()));

    edit(t, {added(100.0, 99999.0)});   // names no flexor
    EXPECT_EQ(n->GetNumFlexors(), 41);
    EXPECT_EQ(values(t).back(), 99999);

    const int firstCopy = ids[1];
    edit(t, {removed(0.5)});
    EXPECT_EQ(n->GetNumFlexors(), 40);
    EXPECT_EQ(n->FindFlexor(firstCopy), nullptr);

    edit(t, {block(false, 1.0, 10.0)});
    EXPECT_EQ(n->GetNumFlexors(), 40);
    EXPECT_EQ(t.GetCount(), 41 - 1 - 9);
}

// A corrective key cut, and the cut undone (its key put back with the id it held), names its own
// flexor again, through a redo and a second undo too; the flexor is out of the list meanwhile.
TEST_F(KeyEdits, ACorrectiveKeyPutBackNamesTheFlexorItsCutTookAway) {
    MorvekMorphControl2& t = track(kCorrective);
    const int sourceId = n->AddFlexor()->GetFlexorId();
    edit(t, {added(2.0, sourceId)});
    ASSERT_EQ(n->GetNumFlexors(), 2);
    const int id = values(t).at(0);
    const DorvantaSDK::KFlexorTarget* keyed = n->FindFlexor(id);
    ASSERT_NE(keyed, nullptr);
    for (int round = 0; round < 2; ++round) {
        edit(t, {removed(2.0)});
        EXPECT_EQ(n->GetNumFlexors(), 1) << round;
        EXPECT_EQ(n->FindFlexor(id), nullptr) << round;
        edit(t, {added(2.0, id)});
        EXPECT_EQ(values(t), std::vector<int>{id}) << round;
        EXPECT_EQ(n->FindFlexor(id), keyed) << round;
        EXPECT_EQ(n->GetNumFlexors(), 2) << round;
    }
}

TEST_F(KeyEdits, GroupKeysUnpackThePadPointAndBlocksCloseTheGap) {
    auto* g = static_cast<MorvekGroupControl*>(n->GetGroupControl(0));
    ASSERT_NE(g, nullptr);
    edit(*g, {added(0.5, packed(0.5f, -0.25f)), added(1.5, packed(0.0f, 0.0f)), added(3.0, packed(1.0f, 1.0f))});
    ASSERT_EQ(g->GetCount(), 3);
    DorvantaSDK::KGroupKey* first = g->GetFirst();
    EXPECT_EQ(first->time, 2000);
    EXPECT_EQ(first->x, 0.5f);
    EXPECT_EQ(first->y, -0.25f);
    // One value drawn per call, shared by every key of it.
    EXPECT_EQ(first->value, g->GetLast()->value);

    edit(*g, {block(false, 1.0, 2.0)});
    ASSERT_EQ(g->GetCount(), 2);
    EXPECT_EQ(g->GetFirst()->time, 2000);
    EXPECT_EQ(g->GetLast()->time, 12000 - (8000 - 4000 - 1));

    edit(*g, {move(0.5, 0.75, packed(0.5f, -0.25f))});
    EXPECT_EQ(g->GetFirst()->time, 3000);
    edit(*g, {removed(0.75)});
    EXPECT_EQ(g->GetCount(), 1);
    s.clearJournal();
    edit(*g, {scaled()});
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekGroupControl: key scale is not supported\n"));
    EXPECT_EQ(g->GetCount(), 1);
    g->Clear();
}

// A group no longer held by a node: its old callback finds no key list and does nothing.
TEST_F(KeyEdits, GroupCallbackOfADeletedGroupDoesNothing) {
    MorvekGroupControl orphan(n);
    s.clearJournal();
    edit(orphan, {added(1.0, packed(0.1f, 0.1f))});
    EXPECT_EQ(orphan.GetCount(), 0);
    EXPECT_TRUE(s.lines(Line::kError).empty());
}

// Through the host: a curve edit reaches the track registered on it; a deleted track's callback
// is gone with it; a curve connected to "groupTracks" registers the group through the slot.
TEST_F(KeyEdits, CurveEditsReachTheRegisteredControls) {
    MorvekMorphControl2& t = track(kPhonemes);
    const int index = n->getControlCollection()->GetCount() - 1;   // the track's own element
    MPlug element = n->plug(MorvekAttr::aSubTracks).elementByLogicalIndex(static_cast<unsigned int>(index));
    MFnAnimCurve curve;
    curve.create(element);
    t.addKeyEditCallback(element);
    ASSERT_NE(t.keyEditCallbackId(), 0u);
    curve.addKey(MTime(1.0, MTime::kSeconds), 4.0);
    const unsigned int moved = curve.addKey(MTime(2.0, MTime::kSeconds), 6.0);
    curve.setTime(moved, MTime(3.0, MTime::kSeconds));
    EXPECT_EQ(ticks(t), (std::vector<int>{4000, 12000}));
    EXPECT_EQ(values(t), (std::vector<int>{4, 6}));

    auto* tracks = static_cast<MKControlCollection*>(n->getControlCollection());
    delete tracks->RemoveControl(tracks->GetCount() - 1);
    curve.addKey(MTime(4.0, MTime::kSeconds), 1.0);   // no callback left to call

    MPlug groupElement = n->plug(MorvekAttr::aGroupTracks).elementByLogicalIndex(0);
    MFnAnimCurve groupCurve;
    groupCurve.create(groupElement);
    auto* g = static_cast<MorvekGroupControl*>(n->GetGroupControl(0));
    ASSERT_NE(g->keyEditCallbackId(), 0u);
    groupCurve.addKey(MTime(0.25, MTime::kSeconds), packed(-0.5f, 0.75f));
    ASSERT_EQ(g->GetCount(), 1);
    EXPECT_EQ(g->GetFirst()->x, -0.5f);
    EXPECT_EQ(g->GetFirst()->y, 0.75f);
    g->removeKeyEditCallback();
    EXPECT_EQ(g->keyEditCallbackId(), 0u);
    g->Clear();
}

// A node file read back: every track registers on its "subTracks" element and every group on its
// "groupTracks" element, so that curve edits reach the new key lists.
TEST_F(KeyEdits, ImportedTracksAndGroupsRegisterOnTheirCurves) {
    edit(track(kPhonemes), {added(1.0, 3.0)});
    MFnAnimCurve curve, groupCurve;
    curve.create(n->plug(MorvekAttr::aSubTracks).elementByLogicalIndex(0));
    groupCurve.create(n->plug(MorvekAttr::aGroupTracks).elementByLogicalIndex(0));
    const std::string file = shelltest::tempDir() + "/keyedit.mvn";
    run("setAttr n.param2 -type \"string\" \"" + file + "\"");
    code(32);
    code(31);
    auto* imported = dynamic_cast<MorvekMorphControl2*>(n->getControlCollection()->GetControl(0));
    ASSERT_NE(imported, nullptr);
    EXPECT_NE(imported->keyEditCallbackId(), 0u);
    curve.addKey(MTime(2.0, MTime::kSeconds), 3.0);
    EXPECT_EQ(ticks(*imported), (std::vector<int>{4000, 8000}));
    auto* g = static_cast<MorvekGroupControl*>(n->GetGroupControl(0));
    EXPECT_NE(g->keyEditCallbackId(), 0u);
}

// The older master track and its sub-tracks mirror edits the same way, with no flexor copies.
TEST_F(KeyEdits, OlderTracksMirrorEditsWithoutFlexorCopies) {
    const int id = n->AddFlexor()->GetFlexorId();
    MorvekMasterMorphControl master(n);
    MorvekMorphSubControl sub(&master);
    MObject none;
    for (void* track : {static_cast<void*>(&master), static_cast<void*>(&sub)}) {
        MObjectArray keys;
        keys.append(added(1.0, id));
        keys.append(added(2.0, id));
        keys.append(move(2.0, 3.0, id));
        if (track == &master) MorvekMasterMorphControl::onKeyframeEdited(none, keys, track);
        else MorvekMorphSubControl::onKeyframeEdited(none, keys, track);
    }
    EXPECT_EQ(ticks(master), (std::vector<int>{4000, 12000}));
    EXPECT_EQ(ticks(sub), (std::vector<int>{4000, 12000}));
    EXPECT_EQ(values(sub), (std::vector<int>{id, id}));
    EXPECT_EQ(n->GetNumFlexors(), 1);
}
