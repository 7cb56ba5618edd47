// The bases pairs of the NEUTRAL and the second neutral are built again only when one of their
// inputs changed: the same steps, with every rebuild made and with rebuilds from unchanged inputs
// skipped, leave the node's whole saved state the same, byte for byte, after each step; and each
// input changed through the path a user takes (a level added or dropped, a new input mesh for
// either neutral) gives a new state.
#include <cstdint>
#include <cstdlib>
#include "core/engine/KNode.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;

namespace {

struct KeptPairs : ContentNodes {
    void SetUp() override {
        ContentNodes::SetUp();
        for (const char* proc : {"MorvekUpdateNeutral", "MorvekUpdateGrpSwatches", "MorvekUpdatePoseSwatches"})
            run(std::string("global proc ") + proc + "() {}");
    }
    void TearDown() override {
        DorvantaSDK::KNode::SetKeepUnchangedPairs(true);
        ContentNodes::TearDown();
    }

    struct Steps {
        std::vector<Bytes> states;
        bool keptAtRestart = false;   // code 182 over unchanged inputs kept the pair it found
        bool secondMade = false;      // the second neutral's pair is there after the tool's start
        bool neutralized = false;
    };

    // One scene from the start, each step followed by what the pairs make and are.
    Steps walk(bool keep) {
        DorvantaSDK::KNode::SetKeepUnchangedPairs(keep);
        std::srand(1);   // the reference images' names are drawn
        Steps out;
        run("file -f -new");
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n plane");
        run("polyPlane -w 3 -h 2.5 -sx 2 -sy 2 -n other");
        MorvekNode2& n = bound("n");
        run("connectAttr planeShape.outMesh n.inputGeom; connectAttr planeShape.outMesh n.inputGeomPreDef");
        // What the pairs make and are: both neutrals' stores (deltas, cage deltas, skin) and the
        // four bases as they are written. (The neutrals' swatches and the rest of the node's state
        // carry what other tests of the program leave behind.)
        auto step = [&] {
            Bytes state;
            auto add = [&](const void* data, size_t bytes) {
                const unsigned char* b = static_cast<const unsigned char*>(data);
                state.insert(state.end(), b, b + bytes);
            };
            for (const DorvantaSDK::KMorphTarget* t : {n.GetNeutralTarget(), n.GetNeutralCTarget()}) {
                ASSERT_NE(t, nullptr);
                add(t->GetDeltaMap().data(), t->GetDeltaMap().size() * sizeof(int));
                add(t->GetDeltas().data(), t->GetDeltas().size() * sizeof(DorvantaSDK::KPoint3));
                add(t->GetProxyMap().data(), t->GetProxyMap().size() * sizeof(int));
                add(t->GetProxyDeltas().data(), t->GetProxyDeltas().size() * sizeof(DorvantaSDK::KPoint3));
                add(t->GetBaseVerts(), size_t(t->GetBaseVerts() ? t->GetBaseVertCount() : 0) * sizeof(DorvantaSDK::KPoint3));
            }
            for (DorvantaSDK::KMeshBasesUV2* bases :
                 {n.GetBases(), n.GetCageBases(), n.GetNeutralCBases(), n.GetNeutralCBases0()}) {
                DorvantaSDK::KChunkStream c;
                c.BeginWrite();
                if (bases) {
                    EXPECT_EQ(bases->Write(c), 0);
                }
                c.EndWrite();
                add(c.GetData(), c.GetSize());
            }
            out.states.push_back(state);
        };

        // The tool's start: both neutrals rebuilt from the input, then the session opened and closed.
        code("n", 183);
        code("n", 185);
        code("n", 0);
        code("n", 1);
        out.secondMade = n.GetNeutralCBases() && n.GetNeutralCBases0();
        step();
        // Rebuilt from the same input.
        const void* first = n.GetBases();
        const void* cage = n.GetCageBases();
        code("n", 182);
        out.keptAtRestart = n.GetBases() == first && n.GetCageBases() == cage;
        code("n", 184);
        step();
        // A level added.
        code("n", 97);
        code("n", 182);
        code("n", 184);
        step();
        // Another mesh as the input of the NEUTRAL (the input is read only with "poseUseCache"),
        // then as the pre-deformation input.
        run("disconnectAttr planeShape.outMesh n.inputGeom; connectAttr otherShape.outMesh n.inputGeom");
        run("setAttr n.poseUseCache 1");
        code("n", 182);
        code("n", 184);
        step();
        run("disconnectAttr planeShape.outMesh n.inputGeomPreDef; connectAttr otherShape.outMesh n.inputGeomPreDef");
        code("n", 184);
        step();
        // Neutralisation takes the NEUTRAL's pair and lays it over the skin; the next rebuild.
        run("setAttr n.param0 1");
        code("n", 181);
        out.neutralized = run("getAttr n.neutralize") == "1";
        step();
        code("n", 182);
        step();
        // The finest level dropped, then both neutrals rebuilt: their pairs have one level less.
        code("n", 98);
        code("n", 182);
        code("n", 184);
        step();
        return out;
    }
};

uint64_t Fingerprint(uint64_t hash, const void* data, size_t bytes) {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
    return hash;
}

}  // namespace

TEST_F(KeptPairs, SameStateAsEveryRebuildMade) {
    const Steps built = walk(false);
    const Steps kept = walk(true);
    EXPECT_TRUE(kept.keptAtRestart);
    EXPECT_TRUE(built.secondMade);
    EXPECT_TRUE(kept.secondMade);
    ASSERT_EQ(built.states.size(), kept.states.size());
    for (size_t i = 0; i < built.states.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(built.states[i].empty());
        EXPECT_TRUE(kept.states[i] == built.states[i]);
        // A level added and each new input changed the state.
        if (i >= 2 && i <= 4) {
            EXPECT_FALSE(built.states[i] == built.states[i - 1]);
        }
    }
    // The same inputs give the same state; neutralisation lays the NEUTRAL's pair over the skin
    // it was built from, and the rebuild after it (the pair having been handed out) makes it anew.
    EXPECT_TRUE(built.states[0] == built.states[1]);
    EXPECT_TRUE(built.states[5] == built.states[4]);
    EXPECT_TRUE(built.states[6] == built.states[4]);
    EXPECT_FALSE(built.states[7] == built.states[6]);
    EXPECT_TRUE(built.neutralized);
}

// The second neutral is made from the sculpt delta plus the difference between the base positions
// and the pre-deformation ones, and the delta's own values are put back afterwards. On a plane
// large enough for that work to be split over the workers, its store is the one the work on one
// thread made (the fingerprint was taken before the split) and the delta is put back exactly.
TEST_F(KeptPairs, SecondNeutralOfALargePlaneKeepsItsBytes) {
    using DorvantaSDK::KPoint3;
    run("file -f -new");
    // 22,801 vertices; the pre-deformation input is wider, so every base position moves.
    run("polyPlane -w 2 -h 2 -sx 150 -sy 150 -n plane");
    run("polyPlane -w 2.5 -h 2 -sx 150 -sy 150 -n wide");
    MorvekNode2& n = bound("n");
    run("connectAttr planeShape.outMesh n.inputGeom; connectAttr wideShape.outMesh n.inputGeomPreDef");
    DorvantaSDK::KSubdivMesh* d = n.GetDeltaMesh();
    ASSERT_NE(d, nullptr);
    const int all = d->GetVertCount();
    ASSERT_EQ(all, 151 * 151);
    auto sculpted = [](int i) { return KPoint3(0.001f * float(i % 97), -0.002f * float(i % 13), 0.0005f * float(i % 7)); };
    for (int i = 0; i < all; ++i) d->SetGlobalVert(i, sculpted(i));

    code("n", 183);
    code("n", 185);

    // The delta is as it was sculpted.
    int moved = 0;
    for (int i = 0; i < all; ++i) moved += !(d->GetGlobalVert(i) == sculpted(i));
    EXPECT_EQ(moved, 0);

    const DorvantaSDK::KMorphTarget* t = n.GetNeutralCTarget();
    ASSERT_NE(t, nullptr);
    ASSERT_FALSE(t->GetDeltas().empty());
    uint64_t hash = 1469598103934665603ull;
    hash = Fingerprint(hash, t->GetDeltaMap().data(), t->GetDeltaMap().size() * sizeof(int));
    hash = Fingerprint(hash, t->GetDeltas().data(), t->GetDeltas().size() * sizeof(KPoint3));
    hash = Fingerprint(hash, t->GetProxyMap().data(), t->GetProxyMap().size() * sizeof(int));
    hash = Fingerprint(hash, t->GetProxyDeltas().data(), t->GetProxyDeltas().size() * sizeof(KPoint3));
    if (t->GetBaseVerts()) hash = Fingerprint(hash, t->GetBaseVerts(), size_t(t->GetBaseVertCount()) * sizeof(KPoint3));
    EXPECT_EQ(hash, 0x6589bc60f0000081ull) << std::hex << hash;
}
