// The sculpt node's getter table and the getters that follow it: every plain getter answers its
// attribute as the host reads it, the named rules (modifier keys, per-mode elements with the pen
// pressure, per-channel switches, the texture condition, the composite stencil, the mix-track
// weight) give the answers and messages of their cases, and no setting is read off the main thread,
// neither by a stray call nor by a stroke run on the worker pool.
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include <reze/MFnAnimCurve.h>
#include <reze/MTime.h>
#include <reze/MVector.h>
#include "core/engine/KMeshObject.h"
#include "core/engine/KSculptMode.h"
#include "core/foundation/KInputState.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "display/core/KDynMask.h"
#include "nodes/sculpt/tests/GLEntryPoints.h"
#include "nodes/common/MorvekGetterTable.h"
#include "nodes/sculpt/tests/GLEntryPoints.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKPenPressure.h"
#include "reze/binding/tests/BindingFixtures.h"

using reze::testing::Line;
using namespace sculpttest;
using DorvantaSDK::KNode;

namespace {

const double kNotPlain = std::numeric_limits<double>::quiet_NaN();

// A getter without arguments, answered as a double; getters with an argument are not plain.
template <class T>
double ask(KNode& n, T (KNode::*getter)()) {
    return static_cast<double>((n.*getter)());
}
template <class T, class A>
double ask(KNode&, T (KNode::*)(A)) {
    return kNotPlain;
}
double ask(KNode&, DorvantaSDK::KPoint3 (KNode::*)()) { return kNotPlain; }

struct Getter {
    MorvekSetting setting;
    const char* name;
    double (*answer)(KNode&);
};

// Every getter of the engine's table that answers one value.
const std::vector<Getter>& getters() {
    static const std::vector<Getter> all = {
#define GETTER_ROW(use, Type, name, getter, params, deflt) \
    {MorvekSetting::name, #name, [](KNode& n) { return ask(n, &KNode::getter); }},
        DORVANTA_ENGINE_SETTINGS(GETTER_ROW, DORVANTA_SKIP_SETTING, DORVANTA_SKIP_SETTING)
#undef GETTER_ROW
    };
    return all;
}

// A dynamic mask that lets everything through.
class OpenMask : public DorvantaSDK::KDynMask {
public:
    const char* GetName() const override { return "open"; }
    float GetValue(DorvantaSDK::KNode*, const DorvantaSDK::KPoint3&) override { return 1.0f; }
    DorvantaSDK::KPoint3 GetColor() const override { return DorvantaSDK::KPoint3(); }
};

// Pen pressure and modifier keys as a test sets them, put back afterwards.
struct InputState {
    float pressure = Tablet_GetPressure();
    ~InputState() {
        Tablet_SetPressure(pressure);
        DorvantaSDK::SetShiftPressed(false);
        DorvantaSDK::SetCtrlPressed(false);
    }
};

}  // namespace

// One row per engine setting in the engine's order; a row with an attribute names one that the
// attribute table marks as read by a getter; per-mode rows scale by 0.1 exactly where the
// strengths do.
TEST(GetterTable, OneRowPerSettingInTheEnginesOrder) {
    const MorvekGetterRow* rows = MorvekNode2::getterRows();
    for (int i = 0; i < kMorvekSettingCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(rows[i].setting), i);
        if (rows[i].attribute != kNoAttribute) {
            EXPECT_TRUE(MorvekAttr::kRows[rows[i].attribute].engineGetter);
        }
        EXPECT_EQ(rows[i].attribute == kNoAttribute,
                  rows[i].rule == MorvekGetterRule::kEngine || rows[i].rule == MorvekGetterRule::kConstant ||
                      rows[i].rule == MorvekGetterRule::kPreference);
    }
    EXPECT_FLOAT_EQ(rows[int(MorvekSetting::paintPressMult)].scale, 0.1f);
    EXPECT_FLOAT_EQ(rows[int(MorvekSetting::vertColorStrength)].scale, 0.1f);
    EXPECT_FLOAT_EQ(rows[int(MorvekSetting::textureStrength)].scale, 1.0f);
}

// Each plain getter answers its attribute after the attribute changed, read through the host as
// the getter's type (a float attribute read as an integer, an integer one as a switch).
TEST_F(Registered, PlainGettersAnswerTheirAttributeAnew) {
    MorvekNode2& n = node("n");
    const MorvekGetterRow* rows = MorvekNode2::getterRows();
    int checked = 0;
    for (const Getter& g : getters()) {
        const MorvekGetterRow& r = rows[static_cast<int>(g.setting)];
        if (r.rule != MorvekGetterRule::kPlain || std::isnan(g.answer(n))) continue;
        SCOPED_TRACE(g.name);
        const MorvekAttr::Row& a = MorvekAttr::kRows[r.attribute];
        MPlug p = n.plug(static_cast<MorvekAttr::Id>(r.attribute));
        double before = 0;
        ASSERT_TRUE(p.getValue(before));
        const double changed = a.type == MorvekAttr::Type::Bool ? (before != 0 ? 0.0 : 1.0) : before + 3.75;
        ASSERT_TRUE(p.setValue(changed));
        double stored = 0;
        p.getValue(stored);
        const double answer = g.answer(n);
        if (std::floor(answer) == answer && std::floor(stored) != stored)
            EXPECT_EQ(answer, static_cast<double>(static_cast<int>(stored)));   // read as an integer
        else if (answer == 0.0 || answer == 1.0)
            EXPECT_EQ(answer != 0.0, stored != 0.0);
        else
            EXPECT_FLOAT_EQ(static_cast<float>(answer), static_cast<float>(stored));
        ++checked;
    }
    EXPECT_GT(checked, 80);
    run("setAttr n.numViewSubdivLvls 2");
    EXPECT_TRUE(n.getNumViewSubdivLvls());
}

// The brush mode under the held keys: Shift maps to its family's smoothing mode whatever the
// caller asks, Control to the opposite only when the caller counts it, and Shift wins.
TEST_F(Registered, ModifierKeysMapTheBrushMode) {
    MorvekNode2& n = node("n");
    InputState keep;
    struct Case {
        int mode;
        bool shift, control, withControl;
        int expected;
    } cases[] = {
        {3, true, false, true, 6},  {9, true, false, true, 12}, {3, false, true, true, 2},
        {9, false, true, true, 8},  {3, true, true, true, 6},   {9, true, true, true, 12},
        {3, false, true, false, 3}, {20, true, false, true, 20}, {5, false, true, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.shift * 10 + c.control);
        run("setAttr n.sculptMode " + std::to_string(c.mode));
        DorvantaSDK::SetShiftPressed(c.shift);
        DorvantaSDK::SetCtrlPressed(c.control);
        EXPECT_EQ(n.getSculptMode(c.withControl), c.expected);
    }
}

// Per-mode strengths: the element of the mode without Control (with Shift's mode when held),
// times 0.1 for the pressure and colour multipliers, times the pen pressure when the stroke asks;
// an empty array reports itself and answers the fallback 1.0 under the same scaling.
TEST_F(Registered, PerModeElementsFollowPressureAndKeys) {
    MorvekNode2& n = node("n");
    InputState keep;
    Tablet_SetPressure(0.5f);
    EXPECT_FLOAT_EQ(n.getPaintPressMult(false), 0.1f);
    EXPECT_FLOAT_EQ(n.getPaintPressMult(true), 0.05f);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: PaintPressMult plug has 0 elements"));
    s.clearJournal();
    EXPECT_FLOAT_EQ(n.getToolSize(), 0.3f);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: toolSize plug has 0 elements"));
    n.setToolSize(0.7f, -1);   // nothing to write into
    EXPECT_EQ(n.plug(MorvekAttr::aToolSize).numElements(), 0u);

    run("setAttr n.sculptMode 3");
    run("setAttr n.paintPressMult[3] 1.0");
    run("setAttr n.paintPressMult[2] 4.0");
    run("setAttr n.paintPressMult[6] 2.0");
    run("setAttr n.textureStrength[3] 1.0");
    run("setAttr n.toolSize[3] 0.25");
    run("setAttr n.toolSize[6] 0.5");
    s.clearJournal();
    EXPECT_FLOAT_EQ(n.getPaintPressMult(true), 0.05f);   // the stroke
    EXPECT_FLOAT_EQ(n.getPaintPressMult(false), 0.1f);   // the brush preview
    EXPECT_FLOAT_EQ(n.getTextureStrength(true), 0.5f);
    EXPECT_FLOAT_EQ(n.getTextureStrength(false), 1.0f);
    EXPECT_FLOAT_EQ(n.getToolSize(), 0.25f);
    DorvantaSDK::SetCtrlPressed(true);
    EXPECT_FLOAT_EQ(n.getPaintPressMult(false), 0.1f);   // Control does not move the element
    DorvantaSDK::SetCtrlPressed(false);
    DorvantaSDK::SetShiftPressed(true);
    EXPECT_FLOAT_EQ(n.getPaintPressMult(false), 0.2f);   // Shift does
    EXPECT_FLOAT_EQ(n.getToolSize(), 0.5f);
    n.setToolSize(0.125f, -1);
    EXPECT_EQ(run("getAttr n.toolSize[6]"), "0.125");
    DorvantaSDK::SetShiftPressed(false);
    n.setToolSize(0.375f, 3);
    EXPECT_EQ(run("getAttr n.toolSize[3]"), "0.375");
    EXPECT_TRUE(s.lines(Line::kError).empty());

    // A negative mode names no element.
    run("setAttr n.sculptMode -2");
    EXPECT_FLOAT_EQ(n.getTextureStrength(false), 1.0f);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: can not get elementByLogicalIndex"));
}

// Of the affected channels the last one's element decides (geometry, vertex colour, stencil),
// each element only when the array reaches it.
TEST_F(Registered, ChannelSwitchesFollowTheLastAffectedChannel) {
    MorvekNode2& n = node("n");
    // The shader switches answer only once every GL entry point was found.
    ScopedGLEntryPoints gl;
    ASSERT_TRUE(gl.ready());
    struct Case {
        std::vector<int> shadow;
        bool geometry, vertColor, stencil;
        bool expected;
    } cases[] = {
        {{1, 0, 1}, true, true, false, false}, {{1, 0, 1}, true, false, true, true},
        {{1}, false, true, false, false},      {{1}, true, true, true, true},
        {{}, true, false, false, false},       {{0, 1}, false, true, false, true},
    };
    for (const Case& c : cases) {
        run("delete n");
        MorvekNode2& m = node("n");
        for (size_t i = 0; i < c.shadow.size(); ++i) {
            run("setAttr n.useShadow[" + std::to_string(i) + "] " + std::to_string(c.shadow[i]));
            run("setAttr n.useSSAO[" + std::to_string(i) + "] " + std::to_string(c.shadow[i]));
        }
        run("setAttr n.affectGeometry " + std::to_string(c.geometry));
        run("setAttr n.affectVertColor " + std::to_string(c.vertColor));
        run("setAttr n.affectStencil " + std::to_string(c.stencil));
        EXPECT_EQ(m.getUseShadow(), c.expected);
        EXPECT_EQ(m.getUseSSAO(), c.expected);
        EXPECT_EQ(m.plug(MorvekAttr::aUseShadow).numElements(), c.shadow.size());   // nothing made
    }
    (void)n;
}

// The texture switches ask for a painted texture only when told to; the stencil is off on a
// multi-sculpt composite whatever the attribute says.
TEST_F(Registered, TextureConditionAndCompositeStencil) {
    MorvekNode2& n = node("n");
    run("setAttr n.affectTexture 1");
    run("setAttr n.affectTexStencil 1");
    EXPECT_TRUE(n.getAffectTexture(false));
    EXPECT_FALSE(n.getAffectTexture(true));   // no material set
    EXPECT_TRUE(n.getAffectTexStencil(false));
    EXPECT_FALSE(n.getAffectTexStencil(true));

    run("setAttr n.useStencil 1");
    EXPECT_TRUE(n.getUseStencil());   // without a sculpt object
    MObject mesh = binding_test::MakeMesh(binding_test::Grid(2));
    ASSERT_EQ(n.SetMeshObject(new MKMeshObject(&n, mesh)), KNode::eBound);
    EXPECT_TRUE(n.getUseStencil());
    auto* composite = new DorvantaSDK::KSubdivMeshComp(n.GetMeshObject()->GetMesh());
    n.GetMeshObject()->SetCompMesh(composite);
    EXPECT_FALSE(n.getUseStencil());
    n.GetMeshObject()->SetCompMesh(nullptr);
    delete composite;
    EXPECT_TRUE(n.getUseStencil());
}

// The mix-track weight: a keyed curve gives the animated value; an unkeyed curve the remembered
// weight when one is set; anything else 1.0.
TEST_F(Registered, MixTrackWeights) {
    MorvekNode2& n = node("n");
    for (int i : {0, 1, 2, 3, 250}) run("setAttr n.mixTracks[" + std::to_string(i) + "] 0.5");
    MPlug tracks = n.plug(MorvekAttr::aMixTracks);
    MStatus st;
    for (int i : {1, 3, 250}) {
        MFnAnimCurve curve;
        curve.create(tracks.elementByLogicalIndex(static_cast<unsigned int>(i)), nullptr, &st);
        ASSERT_TRUE(st);
    }
    n.m_mixTrackWeights[0] = 0.75f;   // no curve: not used
    n.m_mixTrackWeights[3] = 0.25f;
    EXPECT_FLOAT_EQ(n.getMixTracks(0), 1.0f);
    EXPECT_FLOAT_EQ(n.getMixTracks(3), 0.25f);
    n.m_mixTrackWeights[3] = -1000.0f;
    EXPECT_FLOAT_EQ(n.getMixTracks(3), 1.0f);
    EXPECT_FLOAT_EQ(n.getMixTracks(250), 1.0f);   // past the remembered weights
    EXPECT_FLOAT_EQ(n.getMixTracks(-1), 1.0f);
    EXPECT_FLOAT_EQ(n.getMixTracks(9), 1.0f);     // past the elements
    // A keyed curve: its value at the current time, whatever is remembered.
    MFnAnimCurve keyed(tracks.elementByLogicalIndex(1));
    keyed.addKey(MTime(0.0, MTime::kSeconds), 0.4);
    n.m_mixTrackWeights[1] = 0.25f;
    EXPECT_FLOAT_EQ(n.getMixTracks(1), 0.4f);
    // The other tracks keep their own weights: track 3 is not read from track 1's curve.
    n.m_mixTrackWeights[3] = 0.6f;
    EXPECT_FLOAT_EQ(n.getMixTracks(3), 0.6f);
}

// A getter called off the main thread does not touch the host: it answers the row's fallback and
// is counted.
TEST_F(Registered, ReadsOffTheMainThreadAnswerTheFallback) {
    MorvekNode2& n = node("n");
    run("setAttr n.symmetry 2");
    run("setAttr n.useFalloff 1");
    EXPECT_EQ(n.getSymmetry(), 2);
    const int before = MorvekGetterReader::OffMainThreadReads();
    int symmetry = 0;
    bool falloff = true;
    std::thread worker([&] {
        symmetry = n.getSymmetry();
        falloff = n.getUseFalloff();
    });
    worker.join();
    EXPECT_EQ(symmetry, 4);
    EXPECT_FALSE(falloff);
    EXPECT_EQ(MorvekGetterReader::OffMainThreadReads(), before + 2);
}

// A stroke on the worker pool, in brushes of both families and with an active dynamic mask: the
// engine takes every setting on the main thread into its stroke record before each pass, so no
// getter runs on a worker while the brush moves the mesh.
TEST_F(Registered, StrokesReadSettingsOnlyOnTheMainThread) {
    MorvekNode2& n = node("n");
    MObject mesh = binding_test::MakeMesh(binding_test::Grid(4));
    ASSERT_EQ(n.SetMeshObject(new MKMeshObject(&n, mesh)), KNode::eBound);
    ASSERT_TRUE(n.CreateMorphDelta());
    n.InitSculpt();   // false: the node feeds no shape to stand in for
    ASSERT_TRUE(n.IsSculpting());
    ASSERT_NE(n.GetThreads(), nullptr);
    // The node's own masks come first; the open one is made the active one.
    n.GetDynMasks().push_back(new OpenMask);
    run("setAttr n.dynMasksOn 1");
    run("setAttr n.dynMaskActive " + std::to_string(n.GetDynMasks().size() - 1));
    run("setAttr n.affectGeometry 1");
    run("setAttr n.useFalloff 1");
    run("setAttr n.useFalloff2 1");
    InputState keep;
    Tablet_SetPressure(1.0f);

    const int before = MorvekGetterReader::OffMainThreadReads();
    const MVector up(0, 0, 1), axis(1, 0, 0);
    using namespace DorvantaSDK;
    for (int mode : {eSculptLift, eSculptInflate, eSculptScreenSmooth, eSculptPush, eSculptSmooth, eSculptFlatten,
                     eSculptRelax}) {
        SCOPED_TRACE(mode);
        run("setAttr n.sculptMode " + std::to_string(mode));
        run("setAttr n.paintPressMult[" + std::to_string(mode) + "] 5");
        ASSERT_TRUE(n.InitTransform(MVector(2, 2, 0), up, axis, up, 100, 100, 1.5f, mode, true));
        for (int i = 1; i <= 6; ++i) n.Transform(MVector(1.5 + 0.125 * i, 2, 0), 100.0f + i, 100, up);
        n.FinishTransform(true);
    }
    EXPECT_EQ(MorvekGetterReader::OffMainThreadReads(), before);

    // The brushes did move the mesh, so the passes ran.
    KSubdivMesh* delta = n.GetMorphDelta()->GetDeltaMesh();
    float moved = 0;
    for (int v = 0; v < delta->GetVertCount(); ++v) moved += delta->GetVerts()[v].Length();
    EXPECT_GT(moved, 0.0f);
}
