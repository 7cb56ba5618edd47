// The node's evaluation: the output mesh from the input and the sculpt delta, the first
// evaluation's set-up, the output level and its bookkeeping, a changed topology, and the falloff
// curves sampled from the node's ramps.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MFnPluginData.h>
#include <reze/MRampAttribute.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphTargetVisitors.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKFalloffCache.h"
#include "nodes/sculpt/tests/GLEntryPoints.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKColorDelta.h"

using reze::testing::Line;
using namespace sculpttest;

namespace {

// The points of a shape's vertices 0 to 7, as getAttr answers them.
std::vector<double> points(reze::testing::HostSession& s, const std::string& shape) {
    std::vector<std::string> words;
    EXPECT_TRUE(s.melArray("getAttr " + shape + ".vt[0:7]", words)) << s.lastError();
    std::vector<double> out;
    for (const std::string& w : words) out.push_back(std::atof(w.c_str()));
    return out;
}

void movePoint(const std::string& shape, int i, const MPoint& p) {
    MFnMesh fn(obj(shape));
    ASSERT_TRUE(fn.setPoint(i, p));
}

// A cube's shape feeding a sculpt node whose output feeds a second shape; the time drives it.
const char* const kGraph =
    "polyCube -n box; createNode MorvekND -n n; createNode mesh -n outShape;"
    "connectAttr boxShape.outMesh n.inputGeom; connectAttr n.outputGeom outShape.inMesh;"
    "connectAttr time1.outTime n.inTime;";

struct Evaluated : Registered {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        run(kGraph);
        n = static_cast<MorvekNode2*>(MFnDependencyNode(obj("n")).userNode());
        ASSERT_NE(n, nullptr);
    }
    std::vector<double> points(const std::string& shape) { return ::points(s, shape); }
    int outputVertexCount() {
        MObject mesh;
        MFnDependencyNode(obj("outShape")).findPlug("outMesh").getValue(mesh);
        return MFnMesh(mesh).numVertices();
    }
};

TEST_F(Evaluated, TheOutputIsTheInputPlusTheBaseLevelDelta) {
    const std::vector<double> in = points("boxShape");
    ASSERT_EQ(in.size(), 24u);
    EXPECT_EQ(points("outShape"), in);
    ASSERT_TRUE(n->m_initialized);
    ASSERT_NE(n->GetDeltaMesh(), nullptr);
    // The first evaluation sampled both falloff ramps.
    for (DorvantaSDK::KFalloffCache* f : {n->FalloffRef(), n->Falloff2Ref()}) {
        ASSERT_NE(dynamic_cast<MKFalloffCache*>(f), nullptr);
        EXPECT_EQ(f->GetSampleCount(), 40);
    }
    // ... and gave the new node an empty track collection, which a restoring Init keeps.
    DorvantaSDK::KControlCollection* tracks = n->getControlCollection();
    ASSERT_NE(tracks, nullptr);
    EXPECT_EQ(tracks->GetCount(), 0);
    n->Init(n->m_inputMesh, true);
    EXPECT_EQ(n->getControlCollection(), tracks);

    // A sculpted offset, kept over a time change whose track evaluation is skipped once.
    n->GetDeltaMesh()->AddToLevelVert(3, DorvantaSDK::KPoint3(0.25f, -0.5f, 1.0f), 0);
    n->m_skipTimeUpdate = true;
    run("currentTime 2");
    std::vector<double> expected = in;
    expected[9] += 0.25;
    expected[10] -= 0.5;
    expected[11] += 1.0;
    EXPECT_EQ(points("outShape"), expected);
    // A changed input passes through without re-reading it into the sculpt. The stored time is
    // still the one before the skipped evaluation, so the tracks are skipped once more.
    n->m_skipTimeUpdate = true;
    movePoint("boxShape", 3, MPoint(2, 2, 2));
    std::vector<double> moved = points("boxShape");
    moved[9] += 0.25;
    moved[10] -= 0.5;
    moved[11] += 1.0;
    EXPECT_EQ(points("outShape"), moved);
    EXPECT_NE(moved, expected);
    // The next time change has no keys to evaluate: the sculpted offset stays in the output.
    run("currentTime 3");
    EXPECT_EQ(points("outShape"), moved);
}

// Tweaks baked outside a session live in the sculpt: the output keeps showing it, never the bare
// input.
TEST_F(Evaluated, AfterTweaksWereBakedTheOutputKeepsTheSculpt) {
    points("outShape");
    n->GetDeltaMesh()->AddToLevelVert(0, DorvantaSDK::KPoint3(1, 1, 1), 0);
    n->m_refreshPending = true;
    run("currentTime 3");
    std::vector<double> moved = points("boxShape");
    for (int c = 0; c < 3; ++c) moved[c] += 1.0;
    EXPECT_EQ(points("outShape"), moved);
}

TEST_F(Evaluated, OnlyTheThreeOutputsAreTheNodes) {
    MDataBlock block = n->forceCache();
    EXPECT_EQ(n->compute(n->plug(MorvekAttr::aVersionInt), block).statusCode(), MStatus::kUnknownParameter);
}

TEST_F(Evaluated, AChangedVertexCountIsReportedAndTheSculptKeepsItsPositions) {
    points("outShape");
    const int before = n->GetBaseVertCount();
    run("polyCube -sx 3 -n finer; connectAttr -f finerShape.outMesh n.inputGeom");
    n->m_rebuildInput = true;
    s.clearJournal();
    run("currentTime 4");
    run("getAttr outShape.vt[0]");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: the can not update input - topo changed or no geometry."));
    EXPECT_EQ(n->GetBaseVertCount(), before);
    EXPECT_FALSE(n->m_rebuildInput);
}

// The display value: a new callback on the current display cache at every pull, none without a
// cache or during a stroke; a pending full refresh recomputes the cache first.
TEST_F(Evaluated, TheDisplayValueWrapsTheCurrentDisplayCache) {
    points("outShape");
    auto callback = [&]() -> MorvekSurfaceCallback* {
        MObject value;
        n->plug(MorvekAttr::aDisplayCbk).getValue(value);
        return value.isNull() ? nullptr : dynamic_cast<MorvekSurfaceCallback*>(MFnPluginData(value).data());
    };
    MorvekSurfaceCallback* none = callback();
    EXPECT_TRUE(none == nullptr || none->m_displayCache == nullptr);

    ASSERT_TRUE(n->BuildDisplayCaches(nullptr));
    *n->DisplayCacheRef() = n->GetDisplayCacheAt(0);
    n->m_forceUpdate = 1;
    MorvekNode2::s_displayRebuild = 0;
    n->DisplayDirtyRef() = false;
    run("setAttr n.displayMode 1");
    MorvekSurfaceCallback* first = callback();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_node, static_cast<DorvantaSDK::KNode*>(n));
    EXPECT_EQ(first->m_displayCache, dynamic_cast<MKDisplayCache*>(n->GetDisplayCache()));
    EXPECT_EQ(n->m_forceUpdate, 0);
    EXPECT_EQ(MorvekNode2::s_displayRebuild, 1);
    EXPECT_TRUE(n->DisplayDirtyRef());

    // A stroke in progress keeps the value the shape has.
    n->StrokeActiveRef() = true;
    run("setAttr n.displayMode 2");
    EXPECT_EQ(callback(), first);
    n->StrokeActiveRef() = false;
    run("setAttr n.displayMode 3");
    MorvekSurfaceCallback* next = callback();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->m_displayCache, dynamic_cast<MKDisplayCache*>(n->GetDisplayCache()));
}

// A full refresh of the display copies the sculpt delta into the stroke's entry cache: on a plane
// of 22,801 vertices (several ranges of the copy), every vertex of the entry cache afterwards is
// the delta's own, bit for bit, negative zeros included.
TEST_F(Evaluated, AFullDisplayRefreshCopiesTheDeltaIntoTheEntryCache) {
    run("polyPlane -w 2 -h 2 -sx 150 -sy 150 -n flat; connectAttr -f flatShape.outMesh n.inputGeom");
    points("outShape");
    DorvantaSDK::KSubdivMesh* d = n->GetDeltaMesh();
    ASSERT_NE(d, nullptr);
    const int count = d->GetVertCount();
    ASSERT_EQ(count, 151 * 151);
    for (int i = 0; i < count; ++i)
        d->SetGlobalVert(i, DorvantaSDK::KPoint3(i % 3 ? 0.001f * float(i % 97) : -0.0f, -0.5f + 1e-5f * float(i), 0.0f));
    DorvantaSDK::KSubdivMesh* entry = new DorvantaSDK::KSubdivMesh(*d, false);
    entry->ZeroAllLevels();
    delete n->GetEntryCache();
    n->EntryCacheRef() = entry;
    ASSERT_TRUE(n->BuildDisplayCaches(nullptr));
    *n->DisplayCacheRef() = n->GetDisplayCacheAt(0);
    n->m_forceUpdate = 1;
    run("setAttr n.displayMode 1");
    MObject value;
    n->plug(MorvekAttr::aDisplayCbk).getValue(value);
    ASSERT_EQ(n->m_forceUpdate, 0);
    int differing = 0;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(&entry->GetGlobalVert(i), &d->GetGlobalVert(i), sizeof(DorvantaSDK::KPoint3)) != 0) ++differing;
    EXPECT_EQ(differing, 0);
}

// The first finest-level delta of a target (zero when it holds none).
DorvantaSDK::KPoint3 targetDelta(DorvantaSDK::KMorphTarget* t, const DorvantaSDK::KSubdivMesh& like, int vertex) {
    DorvantaSDK::KSubdivMesh m(like, false);
    m.ZeroAllLevels();
    DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&m);
    t->Traverse(copy, 1, -1);
    return m.GetGlobalVert(vertex);
}

// The neutral from the input: the sculpt object takes the input's positions, the sculpt delta
// becomes the neutral (its round trip: NeutralRebuildTest), and a target keeps its shape over the
// new neutral.
TEST_F(Evaluated, TheNeutralIsRebuiltFromTheInput) {
    points("outShape");
    using DorvantaSDK::KPoint3;
    DorvantaSDK::KSubdivMesh* d = n->GetDeltaMesh();
    DorvantaSDK::KMorphTarget* target = n->GetTarget(0);
    ASSERT_TRUE(target && n->GetNeutralTarget());
    DorvantaSDK::KSubdivMesh offsets(*d, false);
    offsets.ZeroAllLevels();
    offsets.SetGlobalVert(2, KPoint3(0.5f, 0, 0));
    ASSERT_TRUE(target->SetFromSubdivMesh(&offsets));
    d->SetGlobalVert(2, KPoint3(0, 0.25f, 0));
    movePoint("boxShape", 1, MPoint(3, 3, 3));
    run("setAttr n.poseUseCache 1; setAttr n.param0 0");
    n->updateNeutralFromInput();

    const KPoint3 moved = *n->GetMeshObject()->GetMesh()->GetLevelVert(1, 0);
    EXPECT_EQ(moved, KPoint3(3, 3, 3));
    // Neutral + target is still the target's old shape over the old (empty) neutral.
    EXPECT_EQ(targetDelta(target, *d, 2) + targetDelta(n->GetNeutralTarget(), *d, 2), KPoint3(0.5f, 0, 0));

    // Another topology on the input is not taken.
    run("polyCube -sx 2 -n other; connectAttr -f otherShape.outMesh n.inputGeom");
    n->updateNeutralFromInput();
    EXPECT_EQ(n->GetBaseVertCount(), 8);
    n->updateNeutralFromInputPreDef();
    EXPECT_EQ(n->GetBaseVertCount(), 8);
}

// Levels above the base: a new output level moves the stored time on by 1000 so that the
// animated deltas are evaluated again, and a batch run with "forceRenderTopLevel" puts out the top.
TEST_F(Evaluated, TheOutputLevelFollowsTheSettingsAndMovesTheEvaluationTime) {
    points("outShape");
    if (!n->GetColorDelta()) *n->ColorDeltaRef() = new MKColorDelta(n, obj("boxShape"));
    ASSERT_TRUE(n->SubdivideAll(true));
    ASSERT_EQ(n->GetDeltaMesh()->GetLevelCount(), 2);
    const int fine = n->GetDeltaMesh()->GetLevelVertCount(1);
    ASSERT_GT(fine, 8);

    // Outside a render the setting decides.
    run("setAttr n.forceRenderTopLevel 0");
    EXPECT_EQ(outputVertexCount(), 8);
    const double stored = n->EvalTimeRef().value();
    n->m_skipTimeUpdate = true;
    run("setAttr n.numRenderSubdivLvls 1");
    EXPECT_EQ(outputVertexCount(), fine);
    EXPECT_EQ(n->EvalLevelRef(), 1);
    // One unit from the setting's own reaction, 1000 from the level change.
    EXPECT_DOUBLE_EQ(n->EvalTimeRef().value(), stored + 1001.0);
    EXPECT_FALSE(n->m_skipTimeUpdate);

    // The time is evaluated again at the next change and stored.
    run("currentTime 7");
    EXPECT_EQ(outputVertexCount(), fine);
    EXPECT_DOUBLE_EQ(n->EvalTimeRef().as(MTime::uiUnit()), 7.0);

    run("setAttr n.numRenderSubdivLvls 0");
    EXPECT_EQ(outputVertexCount(), 8);
    run("setAttr n.forceRenderTopLevel 1");
    EXPECT_EQ(outputVertexCount(), fine);
    EXPECT_EQ(n->EvalLevelRef(), -1);
}

// As a user builds it in a batch session with the module loaded: the output shape shows the
// input (plus the sculpt, empty here) at every time the host evaluates.
struct LoadedGraph : shelltest::Loaded {};

TEST_F(LoadedGraph, ABatchSessionEvaluatesTheOutputAtEveryTime) {
    run(kGraph);
    const std::vector<double> in = points(s, "boxShape");
    ASSERT_EQ(in.size(), 24u);
    for (const char* time : {"currentTime 1", "currentTime 5"}) {
        run(time);
        EXPECT_EQ(points(s, "outShape"), in) << time;
    }
    // Another input of the same topology passes through.
    run("polyCube -w 3 -h 4 -n tall; connectAttr -f tallShape.outMesh n.inputGeom; currentTime 6");
    const std::vector<double> tall = points(s, "tallShape");
    EXPECT_NE(tall, in);
    EXPECT_EQ(points(s, "outShape"), tall);
    // A new node's ramps have no entries yet: their samples stay 1, and nothing is said.
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
}

// The shader-based display switches answer false until every GL entry point was found.
TEST_F(Registered, TheShaderSwitchesNeedTheGLEntryPoints) {
    MorvekNode2& n = node("n");
    run("setAttr n.useShaders 1; setAttr n.useShadow[0] 1; setAttr n.useSSAO[0] 1");
    ResetGLFlagsForTest();
    EXPECT_FALSE(n.getUseShaders() || n.getUseShadow() || n.getUseSSAO());
    {
        ScopedGLEntryPoints gl;
        ASSERT_TRUE(gl.ready());
        EXPECT_TRUE(n.getUseShaders() && n.getUseShadow() && n.getUseSSAO());
    }
    EXPECT_FALSE(n.getUseShaders() || n.getUseShadow() || n.getUseSSAO());
}

// The falloff curves: a flat ramp, a ramp without entries and no ramp at all.
TEST_F(Registered, FalloffCachesSampleTheRampAtFortyPositions) {
    MorvekNode2& n = node("n");
    run("setAttr n.falloff[0].falloff_Position 0; setAttr n.falloff[0].falloff_FloatValue 0.5");
    run("setAttr n.falloff[1].falloff_Position 1; setAttr n.falloff[1].falloff_FloatValue 0.5");
    MKFalloffCache flat(n.plug(MorvekAttr::aFalloff), 40);
    ASSERT_EQ(flat.GetSampleCount(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_FLOAT_EQ(flat.GetSampleValue(i), 0.5f) << i;
        EXPECT_FLOAT_EQ(flat.GetSamplePosition(i), i * 0.025f) << i;
    }
    EXPECT_FLOAT_EQ(flat.GetSamplePosition(39), 0.975f);
    EXPECT_FLOAT_EQ(flat.step, 0.025f);

    // An edit is taken at the next update; another ramp is bound and sampled at once.
    run("setAttr n.falloff[1].falloff_FloatValue 1.5");
    flat.Update();
    EXPECT_FLOAT_EQ(flat.GetSampleValue(39), 0.5f + 0.975f);
    run("setAttr n.falloff2[0].falloff2_Position 0; setAttr n.falloff2[0].falloff2_FloatValue 0.25");
    run("setAttr n.falloff2[1].falloff2_Position 1; setAttr n.falloff2[1].falloff2_FloatValue 0.25");
    s.clearJournal();
    flat.SetPlug(n.plug(MorvekAttr::aFalloff2));
    EXPECT_EQ(flat.GetRamp().attribute(), MorvekNode2::attr(MorvekAttr::aFalloff2));
    for (int i : {0, 20, 39}) EXPECT_FLOAT_EQ(flat.GetSampleValue(i), 0.25f) << i;

    // A ramp without entries (a new node's) keeps 1 for every sample, without a word.
    MRampAttribute ramp2(n.plug(MorvekAttr::aFalloff2));
    MIntArray indices, interps;
    MFloatArray positions, values;
    ramp2.getEntries(indices, positions, values, interps);
    ramp2.deleteEntries(indices);
    ASSERT_EQ(ramp2.getNumEntries(), 0u);
    s.clearJournal();
    MKFalloffCache empty(n.plug(MorvekAttr::aFalloff2), 40);
    EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
    for (int i = 0; i < 40; ++i) EXPECT_EQ(empty.GetSampleValue(i), 1.0f);

    MKFalloffCache none(MPlug(), 4);
    EXPECT_TRUE(s.saw(Line::kError, "MKFalloffCache: ramp plug is NULL"));
    EXPECT_EQ(none.GetSampleValue(0), 0.0f);
}

}  // namespace
