/*
 * Drives a four-member morph group from a two-axis pad value and checks what comes out. The pad
 * point is turned by 45 degrees and held to the unit circle, and the signs of the two results
 * choose which members blend and at what weight. DeltaTarget fills sparse stores directly, a
 * vertex map into a packed array, and Group wires four of them to one group. The tests follow the
 * blend into plain meshes, the engine's work delta and a colour store.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/engine/tests/EngineFixtures.h"
#include "core/foundation/KChunkStream.h"
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KGroupKey.h"
#include "core/morph/KMorphGroup.h"
#include "core/morph/tests/StreamBytes.h"
#include "core/morph/tests/TrackTestHelpers.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// A target whose finest-level store holds one delta per listed vertex.
class DeltaTarget : public TestTarget {
public:
    explicit DeltaTarget(KNode* owner = nullptr, int baseVerts = 4) : TestTarget(owner, baseVerts) {}
    // The map holds -1 for a vertex without a delta and otherwise an index into the packed array.
    // Set(4, d) on an empty target grows the map to {-1, -1, -1, -1, 0}. Setting a vertex twice
    // appends a second value and points the map at it; the first stays in the array.
    void Set(int v, const KPoint3& d)
    {
        if (static_cast<int>(deltaMap.size()) <= v) deltaMap.resize(v + 1, -1);
        deltaMap[v] = static_cast<int>(deltas.size());
        deltas.push_back(d);
    }
    void SetColor4(int v, const KPoint4& c)
    {
        if (static_cast<int>(colorMap.size()) <= v) colorMap.resize(v + 1, -1);
        colorMap[v] = static_cast<int>(colorDeltas.size());
        colorDeltas.push_back(c);
    }
};

// Member k moves vertex k by (1, 0, 0) (member 0 also vertex 4).
struct Group {
    DeltaTarget m[4];
    KMorphGroup group{nullptr, 5};
    Group()
    {
        for (int k = 0; k < 4; ++k) {
            m[k].Set(k, KPoint3(1.0f, 0.0f, 0.0f));
            group.TargetAt(k) = &m[k];
        }
        m[0].Set(4, KPoint3(1.0f, 0.0f, 0.0f));
    }
};

TEST(KMorphGroup, PadMappingUsesTheSinglePrecisionFactor)
{
    // The expected values follow x' = (x + y) * f and y' = (y - x) * f with f = 0.707106. For (-2,
    // 2) that gives (0, 2.828424), which is pulled back to (0, 1).
    struct Case {
        float x, y, outX, outY;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 0.0f},           // pulled back onto the circle
        {1.0f, 0.0f, 0.707106f, -0.707106f},  // inside: unchanged
        {0.0f, 0.0f, 0.0f, 0.0f},
        {-2.0f, 2.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        float x = c.x, y = c.y;
        KMorphGroup::RotateAndClamp(x, y);
        EXPECT_NEAR(x, c.outX, 1e-6f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.outY, 1e-6f) << c.x << "," << c.y;
    }
    // The float nearest sqrt(0.5) is less than 1e-6 away from the factor, so the tolerance above
    // cannot tell them apart and an exact comparison is needed.
    float x = 1.0f, y = 0.0f;
    KMorphGroup::RotateAndClamp(x, y);
    EXPECT_EQ(x, 0.707106f);  // exactly the float factor, not sqrt(0.5)
    EXPECT_NE(x, static_cast<float>(std::sqrt(0.5)));
}

TEST(KMorphGroup, BlendPicksMembersByDiagonal)
{
    // After the turn, member 0 takes positive x, member 3 negative x, member 1 positive y and
    // member 2 negative y. For (1, 0) members 0 and 2 blend. The result there is 2, not 3,
    // although member 0 has two deltas and member 2 one, so it is not a sum over the members.
    struct Case {
        float x, y;
        float w[4];  // expected displacement of vertices 0..3
        int result;
    } cases[] = {
        {1.0f, 1.0f, {1.0f, 0, 0, 0}, 2},
        {1.0f, 0.0f, {0.707106f, 0, 0.707106f, 0}, 2},
        {0.0f, 0.0f, {0, 0, 0, 0}, 0},
        {-2.0f, 2.0f, {0, 1.0f, 0, 0}, 1},
        {-1.0f, -1.0f, {0, 0, 0, 1.0f}, 1},
    };
    for (const Case& c : cases) {
        Group g;
        KMesh mesh(5, 0);
        EXPECT_EQ(g.group.ApplyToMesh(c.x, c.y, &mesh), c.result);
        for (int v = 0; v < 4; ++v) EXPECT_NEAR(mesh.GetVert(v)->x, c.w[v], 1e-6f) << c.x << "," << c.y << " v" << v;

        KMesh source(5, 0), dest(5, 0);
        // A y of 2 in the source but not in the destination shows that the result is built on the
        // source positions.
        for (int v = 0; v < 5; ++v) source.SetVert(v, KPoint3(0.0f, 2.0f, 0.0f));
        g.group.ApplyToMesh2(c.x, c.y, &source, &dest);
        for (int v = 0; v < 4; ++v)
            if (c.w[v] != 0.0f) {
                EXPECT_NEAR(dest.GetVert(v)->x, c.w[v], 1e-6f);
                EXPECT_EQ(dest.GetVert(v)->y, 2.0f);
            }
    }
}

TEST(KMorphGroup, NamesClonesAndDefaultColour)
{
    struct Case {
        int n;
        const char* name;
    } cases[] = {{7, "Group07"}, {23, "Group23"}, {150, "Group150"}, {123456789, "Group123456789"}};
    for (const Case& c : cases) {
        KMorphGroup g(nullptr, c.n, 3);
        EXPECT_STREQ(g.GetName(), c.name);
        EXPECT_EQ(g.GetSmoothing(), 1);
        EXPECT_EQ(g.GetTimeOffset(), 0);
    }
    // A clone takes the time offset and the name with a suffix, but not the member in slot 0.
    KMorphGroup jaw(nullptr, 3);
    jaw.SetName("Jaw");
    jaw.SetTimeOffset(5);
    DeltaTarget member;
    jaw.TargetAt(0) = &member;
    KMorphGroup clone(jaw);
    EXPECT_STREQ(clone.GetName(), "Jaw (clone)");
    EXPECT_EQ(clone.GetTimeOffset(), 5);
    EXPECT_EQ(clone.GetTarget(0), nullptr);
    KMorphGroup unnamed(nullptr, 3);
    KMorphGroup unnamedClone(unnamed);
    EXPECT_EQ(unnamedClone.GetName(), nullptr);

    // Without member 0: default colour and zero.
    EXPECT_TRUE(clone.HasDefaultColor());
    EXPECT_EQ(clone.GetColor(), KPoint3());
    jaw.SetColor(KPoint3(0.25f, 0.5f, 1.0f));
    EXPECT_FALSE(jaw.HasDefaultColor());
    EXPECT_EQ(jaw.GetColor(), KPoint3(0.25f, 0.5f, 1.0f));
}

TEST(KMorphGroup, ChunkRoundTripsAndPassesOverAFifthMember)
{
    Group g;
    g.group.SetName("Brow");
    g.group.SetSmoothing(3);
    g.group.SetTimeOffset(-2);
    KChunkStream s;
    WriteThenRead(s, [&](KChunkStream& w) { EXPECT_EQ(g.group.Write(w), 0); });
    // The members are cleared before reading, so the count of 2 below has to come from member 0's
    // two deltas in the stream.
    Group back;
    for (DeltaTarget& t : back.m) t.Clear();
    ASSERT_EQ(back.group.Read(s), 0);
    EXPECT_STREQ(back.group.GetName(), "Brow");
    EXPECT_EQ(back.group.GetSmoothing(), 3);
    EXPECT_EQ(back.group.GetTimeOffset(), -2);
    KMesh mesh(5, 0);
    EXPECT_EQ(back.group.ApplyToMesh(1.0f, 1.0f, &mesh), 2);

    // Five member chunks: the fifth is read past, not into a fifth slot.
    KChunkStream one;
    one.BeginWrite();
    g.m[1].Write(one);
    one.EndWrite();
    std::vector<uint8_t> member = Written(one);
    // The stream was finished with EndWrite, so its last byte is dropped before the member chunk
    // is nested in another body.
    member.pop_back();
    Bytes body;
    body.Begin(784).Begin(785).Str("Five").End();
    for (int k = 0; k < 5; ++k) body.Begin(786).Raw(member.data(), member.size()).End();
    // The smoothing chunk comes after the fifth member. Reading 9 from it and then reaching the
    // end of the stream shows that the extra member was consumed whole.
    body.Begin(787).Int(9).End().End();
    KChunkStream five;
    LoadForRead(five, body);
    Group target;
    ASSERT_EQ(target.group.Read(five), 0);
    EXPECT_STREQ(target.group.GetName(), "Five");
    EXPECT_EQ(target.group.GetSmoothing(), 9);
    EXPECT_TRUE(five.IsStreamEnd());
}

// The engine's delta becomes neutral plus the group's blend.
TEST(KMorphGroup, EvalAtWritesTheEnginesWorkDelta)
{
    // Without an owner there is no engine to write to, which gives -1; an owner that has no delta
    // mesh yet gives 0.
    KMorphGroup orphan(nullptr, 5);
    EXPECT_EQ(orphan.EvalAt(1.0f, 1.0f, 1), -1);

    EngineNode node;
    KMorphGroup group(&node, 9);
    EXPECT_EQ(group.EvalAt(1.0f, 1.0f, 1), 0);  // no delta yet

    node.SetMeshObject(GridObject(&node, 2).release());
    ASSERT_TRUE(node.CreateMorphDelta());
    DeltaTarget neutral(&node, 9), member(&node, 9);
    neutral.Set(0, KPoint3(0.0f, 0.0f, 1.0f));
    member.Set(0, KPoint3(1.0f, 0.0f, 0.0f));
    member.Set(8, KPoint3(2.0f, 0.0f, 0.0f));
    node.Neutral() = &neutral;
    group.TargetAt(0) = &member;
    // A leftover at a vertex that neither target moves. It has to be zero afterwards, so the delta
    // mesh is reset before the blend is added.
    node.GetDeltaMesh()->SetVert(4, KPoint3(5.0f, 5.0f, 5.0f));
    EXPECT_EQ(group.EvalAt(1.0f, 1.0f, 1), 0);
    // The pad point (1, 1) reaches member 0 at weight 1 up to rounding.
    EXPECT_NEAR(node.GetDeltaMesh()->GetVert(0)->x, 1.0f, 1e-6f);
    // The neutral is added without a pad weight, so its z is exact, while the member's x carries
    // the rounding of the weight.
    EXPECT_EQ(node.GetDeltaMesh()->GetVert(0)->z, 1.0f);
    EXPECT_EQ(*node.GetDeltaMesh()->GetVert(4), KPoint3());
    EXPECT_NEAR(node.GetDeltaMesh()->GetVert(8)->x, 2.0f, 2e-6f);
    node.Neutral() = nullptr;
}

TEST(KMorphGroup, LoadToNodeNeedsEveryMemberForAllSlots)
{
    EngineNode node;
    KMorphGroup group(&node, 3);
    DeltaTarget a(&node, 3);
    group.TargetAt(0) = &a;
    EXPECT_FALSE(group.LoadToNode(1, nullptr));  // empty slot
    EXPECT_FALSE(group.LoadToNode(-1, nullptr));  // three empty slots
}

// The colour delta evaluates the engine's neutral, tracks and groups.
TEST(KMorphGroup, ColourDeltaAppliesTheEnginesGroups)
{
    EngineNode node;
    node.settings.groupAnimOn = 1;
    KColorDelta store(&node, 4, 2);
    EXPECT_FALSE(store.ApplyTargets(0, -1, false, true));  // no neutral
    KColorDelta orphan(nullptr, 4, 2);
    EXPECT_FALSE(orphan.ApplyTargets(0, -1, false, true));

    ColorTarget neutral;
    neutral.Fill(4, KPoint4(0.0f, 0.0f, 0.0f, 1.0f));
    node.Neutral() = &neutral;
    DeltaTarget red(&node, 4);
    for (int v = 0; v < 4; ++v) red.SetColor4(v, KPoint4(1.0f, 0.0f, 0.0f, 1.0f));
    KMorphGroup group(&node, 4);
    group.TargetAt(0) = &red;
    KGroupControl control(&node);
    // One key at pad point (1, 1) gives member 0 full weight, up to rounding.
    control.InsertKey(new KGroupKey(0, 1.0f, 1.0f, 0));
    node.AddMorphGroup(&group);
    node.ControlRow(0) = &control;

    ASSERT_TRUE(store.ApplyTargets(0, -1, false, true));
    EXPECT_NEAR(store.GetColor(2).x, 1.0f, 1e-5f);
    EXPECT_NEAR(store.GetColor(2).y, 0.0f, 1e-6f);

    // The red of the previous call is gone too, so this call starts again from the neutral.
    ASSERT_TRUE(store.ApplyTargets(0, -1, true, true));  // tracks only
    EXPECT_NEAR(store.GetColor(2).x, 0.0f, 1e-6f);

    // The older form starts from the engine's first target instead.
    node.TargetsRef().push_back(&red);
    ASSERT_TRUE(store.ApplyTargets(0, true, true));
    EXPECT_NEAR(store.GetColor(2).x, 1.0f, 1e-6f);
    EXPECT_FALSE(orphan.ApplyTargets(0, true, true));
    node.TargetsRef().clear();

    control.Clear();
    // The node outlives these locals, so the pointers to them are taken back first.
    node.ControlRow(0) = nullptr;
    node.Neutral() = nullptr;
}

}  // namespace

namespace {

// On a flat grid mapped by x and y the neutral-shape frames are the axes, so
// the object-space result is the tangent-space one.
TEST(KMorphGroup, EvalAtXfnCarriesTheResultThroughTheNeutralShapeFrames)
{
    EngineNode node;
    auto owned = GridObject(&node, 2);
    AddGridUVs(*owned, 2);
    TestMeshObject* object = owned.get();
    node.SetMeshObject(owned.release());
    ASSERT_TRUE(node.CreateMorphDelta());
    ASSERT_TRUE(object->RebuildBases());
    ASSERT_TRUE(object->GetNeutralShapeBases());
    KMorphGroup group(&node, 9);
    DeltaTarget member(&node, 9);
    member.Set(4, KPoint3(0.5f, 0.25f, 1.0f));
    group.TargetAt(1) = &member;
    // The pad point (-1, 1) becomes (0, 1) after the turn and the clamp, so slot 1 has full weight
    // and the offset should arrive whole.
    EXPECT_EQ(group.EvalAtXfn(-1.0f, 1.0f, 1), 0);
    const KPoint3 p = *node.GetDeltaMesh()->GetVert(4);
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 0.25f, 1e-5f);
    EXPECT_NEAR(p.z, 1.0f, 1e-5f);
}

}  // namespace
