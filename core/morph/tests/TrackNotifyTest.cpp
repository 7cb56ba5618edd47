/*
 * Checks which operations on morph tracks, control collections, master controls and group tracks
 * invalidate a sculpt delta attached to the same node. The fixture builds one node with its delta
 * and hangs the tracks on it. Tests pass a table of labelled actions to a checker, which gives the
 * delta a valid frame range, runs an action and compares whether the range was emptied with what
 * the row expects. Rows in a table share the fixture's state, so later ones rely on what earlier
 * ones added, removed or activated.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/engine/tests/TestNode.h"
#include "core/foundation/KChunkStream.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphSubControl.h"
#include "core/morph/KMusterMorphControl.h"
#include "core/morph/tests/TrackTestHelpers.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::DeleteChain;

namespace {

// Supplies the control factory; a new control is constructed with this collection as its argument.
struct NodeCollection : KControlCollection {
    explicit NodeCollection(KNode* n) : KControlCollection(n) {}
    KMorphControl2* CreateControl() override { return new KMorphControl2(this); }
};

// Every edit of a track must empty the sculpt delta's frame range, so the
// next evaluation at any time recomputes the delta.
class TrackNotify : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last: the collection, master and group below hold its
    // address.
    DorvantaSDK::testing::TestNode node;
    KMorphDelta* delta = nullptr;
    NodeCollection collection{&node};
    KMorphControl2* track = nullptr;
    KMusterMorphControl master{&node};
    KMorphSubControl* sub = nullptr;
    KGroupControl group{&node};

    void SetUp() override
    {
        delta = new KMorphDelta(&node);
        *node.MorphDeltaRef() = delta;
        // Two controls go in, at positions 0 and 1, so a test can activate or remove the second
        // while track stays in place.
        track = collection.CreateControl();
        collection.AddControl(track);
        collection.AddControl(collection.CreateControl());
        for (int t : {10, 20, 30}) {
            track->InsertKey(new KMorphKey(t, 1));
            group.InsertKey(new KGroupKey(t, 0));
        }
        sub = new KMorphSubControl(&master);
        master.AddSubControl(sub);
    }
    void TearDown() override
    {
        // Clearing comes before the delta is detached and deleted. The collection is destroyed
        // only after this method, so the node must no longer point at the delta by then.
        group.Clear();
        master.Clear();
        *node.MorphDeltaRef() = nullptr;
        delete delta;
    }
    void Arm() { delta->SetFrameRange(0, 100); }
    // An emptied range has its start at the largest int and its end at the smallest, so no frame
    // falls inside; an armed one reads 0 to 100.
    bool Notified() const { return delta->GetValidFrom() == INT32_MAX && delta->GetValidTo() == INT32_MIN; }

    struct Row {
        const char* what;
        std::function<void()> run;
        bool notifies;
    };
    void Check(const std::vector<Row>& rows)
    {
        // Arming before each row keeps an earlier notification from counting for a later one. The
        // comparison works both ways, so an unexpected notification fails too.
        for (const Row& r : rows) {
            Arm();
            r.run();
            EXPECT_EQ(Notified(), r.notifies) << r.what;
        }
    }
};

TEST_F(TrackNotify, TypedTrackEdits)
{
    // Order matters: the removal at time 15 needs the key from the insert row. Scaling by 1.0
    // expects a notification although no time changes, while removals that find nothing expect
    // none.
    Check({
        {"lookups", [&] { track->FindKey(10, 0); track->FindNearestKey(3); track->GetKey(1); track->FirstKey(); }, false},
        {"insert", [&] { track->InsertKey(new KMorphKey(15, 2)); }, true},
        {"new key", [&] { track->NewKey(40); }, true},
        {"remove", [&] { delete track->RemoveKey(track->GetKey(0)); }, true},
        {"remove at missing position", [&] { track->RemoveKeyAt(50); }, false},
        {"remove at missing time", [&] { track->RemoveKeyAtTime(11); }, false},
        {"remove at time", [&] { delete track->RemoveKeyAtTime(15); }, true},
        {"remove selected, none", [&] { track->RemoveSelectedKeys(); }, false},
        {"remove marked", [&] { track->GetKey(0)->marked = 1; DeleteChain(track->RemoveMarkedKeys()); }, true},
        {"delete range", [&] { DeleteChain(track->DeleteTimeRange(0, 1, true)); }, true},
        {"scale", [&] { track->ScaleTimeRange(0, 10, 1.0f); }, true},
        {"reverse", [&] { track->ReverseTimeRange(0, 100); }, true},
        {"shift", [&] { track->ShiftKeys(0, 1); }, true},
        {"sort", [&] { track->SortKeys(); }, true},
    });
}

TEST_F(TrackNotify, CollectionEdits)
{
    // With two controls, index 5 is refused but 999 is accepted as "none active", which the later
    // key row depends on.
    Check({
        {"activate out of range", [&] { collection.Activate(5); }, false},
        {"activate", [&] { collection.Activate(1); }, true},
        {"activate none", [&] { collection.Activate(999); }, true},
        {"enable out of range", [&] { collection.Enable(9, false); }, false},
        {"enable", [&] { collection.Enable(0, false); }, true},
        {"key to active, none active", [&] {
             // This key lives on the stack, which works only because no control is active to keep
             // it.
             KMorphKey k(1, 1);
             collection.InsertKeyToActive(&k);
         }, true},
        {"add twice", [&] { collection.AddControl(track); }, false},
        {"remove", [&] { delete collection.RemoveControlAt(1); }, true},
        {"read", [&] {
             KChunkStream s;
             s.BeginWrite();
             collection.WriteTo(s);
             s.EndWrite();
             s.BeginRead();
             // A second collection on the same node, so loading it empties the range of the same
             // delta.
             NodeCollection other(&node);
             EXPECT_EQ(other.ReadFrom(s), 0);
         }, true},
        {"clear", [&] { collection.Clear(); }, true},
    });
}

TEST_F(TrackNotify, MasterAndGroupEdits)
{
    // The added sub-track lands at position 1 and is the one removed later, leaving sub at 0.
    // Clearing the group expects no notification, unlike clearing a collection.
    Check({
        {"add sub-track", [&] { master.AddSubControl(new KMorphSubControl(&master)); }, true},
        {"sub-track key", [&] { sub->InsertKey(new KMorphKey(5, 0)); }, true},
        {"set active", [&] { master.SetActive(0); }, true},
        {"set enabled", [&] { master.SetEnabled(-1, false); }, true},
        {"key to active", [&] { master.InsertKeyToActive(new KMorphKey(6, 0)); }, true},
        {"active choice", [&] { master.GetActive(); }, false},
        {"remove sub-track", [&] { delete master.RemoveSubControlAt(1); }, true},
        {"remove missing sub-track", [&] { master.RemoveSubControlAt(7); }, false},
        {"group insert", [&] { group.NewKey(25); }, true},
        {"group evaluate", [&] {
             float x = 0, y = 0;
             group.Evaluate(15, x, y);
             group.EvaluateAverage(15, 2, x, y);
         }, false},
        {"group scale", [&] { group.ScaleTimeRange(0, 30, 2.0f); }, true},
        {"group clear", [&] { group.Clear(); }, false},
    });
    sub->Clear();

    // A group track without a node tells nobody.
    KGroupControl loose(nullptr);
    // Armed again because clearing the sub-track just above may have emptied the range.
    Arm();
    loose.NewKey(1);
    EXPECT_FALSE(Notified());
    loose.Clear();
}

}  // namespace
