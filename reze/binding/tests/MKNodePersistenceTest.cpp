// The node's whole state as one chunk: written in table order, read back
// with the repairs of older data, and refused whole when damaged.

#include <algorithm>
#include <cstring>

#include "core/morph/KFlexorTarget.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPoseTarget.h"
#include "reze/binding/MKMixTargetSet.h"
#include "reze/binding/MKMorphGroup.h"
#include "nodes/common/MorvekControlCollection.h"
#include "reze/binding/tests/ContentNode.h"

using namespace binding_test;
using DorvantaSDK::KChunkStream;

namespace {

std::string Name(const DorvantaSDK::KMorphTarget* t) { return t && t->GetName() ? t->GetName() : ""; }

// Chunk starts of a tag in saved bytes ("!" and the tag, little-endian).
int CountTag(const std::vector<unsigned char>& b, uint16_t tag)
{
    int n = 0;
    for (size_t i = 0; i + 2 < b.size(); ++i)
        if (b[i] == '!' && b[i + 1] == (tag & 0xff) && b[i + 2] == (tag >> 8)) ++n;
    return n;
}

class PersistenceTest : public ContentTest {
protected:
    // Default content plus a shaped extra target, pose and flexor, tracks
    // and a mix-target set.
    std::unique_ptr<ContentNode> FullNode()
    {
        auto node = MakeNode();
        Polygons p = Grid(2);
        p.xyz[3 * 4 + 2] = 0.5f;
        MObject raised = MakeMesh(p);
        EXPECT_TRUE(node->SetTargetFromMesh(raised, node->AddExtraTarget()));
        EXPECT_TRUE(node->SetPoseFromMesh(raised, node->GetPoses()[2]));
        node->AddFlexor();
        *node->ControlsRef() = new MorvekControlCollection(node.get());
        delete *node->MixTargetsRef();
        *node->MixTargetsRef() = new MKMixTargetSet(node.get());
        return node;
    }
    static void ExpectEmptyLists(MKNode& node)
    {
        EXPECT_EQ(node.GetTargetCount(), 0);
        EXPECT_TRUE(node.GetPoses().empty());
        EXPECT_TRUE(node.GetPosesC().empty());
        EXPECT_TRUE(node.GetFlexors().empty());
        EXPECT_EQ(node.GetMorphGroupCount(), 0);
    }
};

TEST_F(PersistenceTest, FullStateSurvivesASecondSaveByteForByte)
{
    auto node = FullNode();
    const std::vector<unsigned char> first = Save(*node);
    ASSERT_FALSE(first.empty());
    // Written in table order: object, neutrals, targets, ..., mix targets.
    const uint16_t order[] = {266, 275, 282, 258, 259, 274, 261, 262, 263, 268, 269, 281, 273, 277};
    size_t last = 0;
    for (uint16_t tag : order) {
        const unsigned char pat[3] = {'!', (unsigned char)(tag & 0xff), (unsigned char)(tag >> 8)};
        auto at = std::search(first.begin(), first.end(), pat, pat + 3);
        ASSERT_NE(at, first.end()) << tag;
        EXPECT_GE(size_t(at - first.begin()), last) << tag;
        last = size_t(at - first.begin());
    }

    ContentNode copy;
    ASSERT_EQ(Load(copy, first), 0) << session.lastError();
    EXPECT_EQ(copy.GetStandardTargetCount(), 17);
    EXPECT_EQ(Name(copy.GetTarget(17)), "ext 0");
    EXPECT_TRUE(copy.GetTarget(17)->HasDeltas());
    EXPECT_TRUE(copy.GetPoses()[2]->HasDeltas());
    EXPECT_EQ(copy.GetNumFlexors(), 1);
    EXPECT_EQ(copy.GetMorphGroupCount(), 1);
    EXPECT_TRUE(copy.GetControls());
    EXPECT_TRUE(copy.GetMixTargets());
    EXPECT_TRUE(copy.GetColorDelta());
    EXPECT_EQ(Save(copy), first);
}

TEST_F(PersistenceTest, EmptyGroupRowsAreSkippedAndTheCountCloses)
{
    auto node = MakeNode();
    node->GroupRowRef(2) = new MKMorphGroup(node.get(), 2, node->GetBaseVertCount());
    node->GroupControlRowRef(1) = node->createGroupControl();
    node->GroupControlRowRef(2) = node->createGroupControl();
    node->GroupCountRef() = 3;
    const std::vector<unsigned char> bytes = Save(*node);
    EXPECT_EQ(CountTag(bytes, 261), 2);
    EXPECT_EQ(CountTag(bytes, 262), 3);
    ContentNode copy;
    ASSERT_EQ(Load(copy, bytes), 0);
    EXPECT_EQ(copy.GetMorphGroupCount(), 2);
}

// Content read back over the node that wrote it (as an undo reads it) leaves each group's keys
// as they were written, not added to the ones the control still held.
TEST_F(PersistenceTest, GroupKeysReadBackOverTheirOwnControlAreHeldOnce)
{
    auto node = MakeNode();
    DorvantaSDK::KGroupControl* control = node->GetGroupControl(0);
    ASSERT_NE(control, nullptr);
    for (int t : {2000, 6000}) {
        DorvantaSDK::KGroupKey* key = control->NewKey(t);
        key->x = key->y = 0.7071075f;
    }
    const std::vector<unsigned char> bytes = Save(*node);
    ASSERT_EQ(Load(*node, bytes), 0) << session.lastError();
    ASSERT_NE(node->GetGroupControl(0), nullptr);
    EXPECT_EQ(node->GetGroupControl(0)->GetCount(), 2);
    EXPECT_EQ(Save(*node), bytes);
}

TEST_F(PersistenceTest, OlderDataIsRepaired)
{
    // No cached poses saved: one per pose, named by index.
    auto node = MakeNode();
    for (size_t k = 0; k < node->GetPoses().size(); ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "mine %d", int(k));
        node->GetPoses()[k]->SetName(name);
    }
    for (auto* p : node->GetPosesC()) delete p;
    node->GetPosesC().clear();
    std::vector<unsigned char> bytes = Save(*node);
    EXPECT_EQ(CountTag(bytes, 281), 0);
    ContentNode copy;
    copy.GiveLegacyTracks();
    ASSERT_EQ(Load(copy, bytes), 0);
    ASSERT_EQ(copy.GetPosesC().size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Name(copy.GetPosesC()[k]), "Pose 0" + std::to_string(k));
    EXPECT_EQ(Name(copy.GetPoses()[0]), "mine 0");
    // No track collection saved: the legacy tracks go.
    EXPECT_FALSE(copy.GetLegacyTrack());
    EXPECT_FALSE(copy.GetLegacyTrack2());

    // No poses at all: six default pairs.
    auto bare = MakeNode(false);
    ContentNode fresh;
    ASSERT_EQ(Load(fresh, Save(*bare)), 0);
    ASSERT_EQ(fresh.GetPoses().size(), 6u);
    EXPECT_EQ(Name(fresh.GetPoses()[5]), "Pose 05");
    EXPECT_EQ(Name(fresh.GetPosesC()[5]), "Pose 05");
}

// Poses and flexors take the node's spaces on reading: one with deltas is
// converted, one without just takes the space.
TEST_F(PersistenceTest, PosesTakeTheNodesSpaceOnReading)
{
    auto node = FullNode();
    ASSERT_EQ(node->GetPoses()[2]->GetSpace(), DorvantaSDK::eSpaceObject);
    ContentNode copy;
    copy.settings.psdSpace = DorvantaSDK::eSpaceTangent;
    copy.settings.csSpace = DorvantaSDK::eSpaceTangent;
    ASSERT_EQ(Load(copy, Save(*node)), 0);
    EXPECT_TRUE(session.saw(reze::testing::Line::kInfo, "Converting PSD target to appropriate space."));
    for (auto* p : copy.GetPoses()) EXPECT_EQ(p->GetSpace(), DorvantaSDK::eSpaceTangent);
    for (auto* f : copy.GetFlexors()) EXPECT_EQ(f->GetSpace(), DorvantaSDK::eSpaceTangent);
}

TEST_F(PersistenceTest, UnknownChunkWithContentsIsRefused)
{
    KChunkStream s;
    s.BeginWrite();
    s.BeginChunk(257);
    s.BeginChunk(999);
    s.WriteInt(5);
    s.EndChunk();
    s.EndChunk();
    s.EndWrite();
    std::vector<unsigned char> bytes(s.GetData(), s.GetData() + s.GetSize());
    auto node = MakeNode();
    EXPECT_NE(Load(*node, bytes), 0);
    EXPECT_TRUE(SawError("MKNode: can not finish to read chunk\n"));
    ExpectEmptyLists(*node);
    // An empty unknown chunk is passed over.
    KChunkStream e;
    e.BeginWrite();
    e.BeginChunk(257);
    e.BeginChunk(999);
    e.EndChunk();
    e.EndChunk();
    e.EndWrite();
    EXPECT_EQ(Load(*node, std::vector<unsigned char>(e.GetData(), e.GetData() + e.GetSize())), 0);
}

// Cut at every chunk marker and with bytes flipped: the read is refused or
// succeeds, never crashes; a refused node is empty and can be used and read
// again.
// A sculpt delta's chunk that kept only its mark of strokes no target holds, its mesh lost, is
// damaged: refused as the other damaged states are, not read as older data without a mesh.
TEST_F(PersistenceTest, ADeltaChunkWithoutItsMeshIsRefused)
{
    auto full = FullNode();
    ASSERT_NE(full->GetMorphDelta(), nullptr);
    full->GetMorphDelta()->WorkArea().On(DorvantaSDK::KWorkArea::Event::Stroke);
    const std::vector<unsigned char> bytes = Save(*full);
    auto find = [&](const std::vector<unsigned char>& what) {
        return size_t(std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) - bytes.begin());
    };
    // Chunk 848, and the mark (chunk 851 with its int) that closes it.
    const size_t delta = find({'!', 848 & 0xff, 848 >> 8}), mark = find({'!', 851 & 0xff, 851 >> 8});
    ASSERT_LT(delta, mark);
    ASSERT_LT(mark + 9, bytes.size());
    ASSERT_EQ(bytes[mark + 9], '*');
    std::vector<unsigned char> damaged(bytes.begin(), bytes.begin() + long(delta) + 3);
    damaged.insert(damaged.end(), bytes.begin() + long(mark), bytes.end());
    ContentNode node;
    ASSERT_EQ(Load(node, bytes), 0);
    EXPECT_NE(Load(node, damaged), 0);
    ExpectEmptyLists(node);
}

TEST_F(PersistenceTest, DamagedStatesLeaveAnEmptyUsableNode)
{
    auto full = FullNode();
    const std::vector<unsigned char> bytes = Save(*full);
    ASSERT_FALSE(bytes.empty());
    ContentNode node;
    int refused = 0;
    for (size_t cut = 4; cut < bytes.size(); ++cut) {
        if (bytes[cut] != '!' && bytes[cut] != '*') continue;
        std::vector<unsigned char> part(bytes.begin(), bytes.begin() + long(cut));
        if (Load(node, part) != 0) {
            ++refused;
            ExpectEmptyLists(node);
            if (::testing::Test::HasFailure()) FAIL() << "cut at " << cut;
        }
    }
    EXPECT_GT(refused, 0);
    for (size_t at = 4; at < bytes.size(); at += 5) {
        std::vector<unsigned char> flipped = bytes;
        flipped[at] ^= 0xff;
        if (Load(node, flipped) != 0) {
            ExpectEmptyLists(node);
            if (::testing::Test::HasFailure()) FAIL() << "flip at " << at;
        }
    }
    EXPECT_TRUE(node.AddExtraTarget());
    ASSERT_EQ(Load(node, bytes), 0);
    EXPECT_EQ(node.GetStandardTargetCount(), 17);
}

}  // namespace
