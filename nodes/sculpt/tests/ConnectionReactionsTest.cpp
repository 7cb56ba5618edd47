// Connections as triggers: the stroke on "brush", key-edit callbacks for curves on the track
// elements only, the locators' display objects, and the switch to the selection tool when the
// time input goes.
#include <reze/MFnPluginData.h>
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KControlCollection.h"
#include "nodes/common/MorvekNodeServices.h"
#include "nodes/common/MorvekControlCollection.h"
#include "nodes/sculpt/tests/SessionFixture.h"

namespace sculpttest {
namespace {

using reze::testing::Line;
using namespace MorvekAttr;

std::vector<std::pair<const void*, std::string>> g_attached;

struct Connections : Bound {
    void SetUp() override {
        Bound::SetUp();
        g_attached.clear();
        MorvekNodeServiceSlots().addTrackKeyEditCallback = [](DorvantaSDK::KMorphControl2* t, const MPlug& p) {
            g_attached.emplace_back(t, p.partialName().asChar());
        };
        MorvekNodeServiceSlots().addGroupKeyEditCallback = [](DorvantaSDK::KGroupControl* c, const MPlug& p) {
            g_attached.emplace_back(c, p.partialName().asChar());
        };
    }
    void TearDown() override {
        MorvekNodeServiceSlots() = MorvekNodeServices{};
        Bound::TearDown();
    }
};

// A curve on a group element goes to that group's control and one on a track element to that
// track: an element past the groups or the tracks reaches none (not the active track, whose own
// curve would lose its callback), nor do curves on other plugs whose names begin alike.
TEST_F(Connections, CurvesReachOnlyTheControlsOfTheirTrackElements) {
    ASSERT_NE(n->GetGroupControl(0), nullptr);
    ASSERT_EQ(n->GetGroupControl(3), nullptr);
    run("createNode animCurveTU -n c0; connectAttr c0.output n.groupTracks[0]");
    run("createNode animCurveTU -n c3; connectAttr c3.output n.groupTracks[3]");
    run("createNode animCurveTU -n s1; connectAttr s1.output n.subTracks[1]");
    ASSERT_EQ(g_attached.size(), 1u);
    EXPECT_EQ(g_attached[0].first, n->GetGroupControl(0));

    // The sub-track curve above met a collection without tracks.
    DorvantaSDK::KControlCollection* tracks = n->GetControls();
    if (!tracks) tracks = *n->ControlsRef() = new MorvekControlCollection(n);
    ASSERT_EQ(tracks->GetCount(), 0);
    tracks->AddControl(tracks->CreateControl());
    tracks->Activate(0);
    g_attached.clear();
    run("createNode animCurveTU -n s2; connectAttr s2.output n.subTracks[5]");
    run("createNode animCurveTU -n u; connectAttr u.output n.useStencil");
    run("createNode animCurveTU -n x; connectAttr x.output n.startX");
    EXPECT_TRUE(g_attached.empty());
    run("createNode animCurveTU -n s0; connectAttr s0.output n.subTracks[0]");
    ASSERT_EQ(g_attached.size(), 1u);
    EXPECT_EQ(g_attached[0].first, tracks->GetControl(0));
    EXPECT_EQ(g_attached[0].second, "st[0]");
}

TEST_F(Connections, TheLocatorsReceiveTheEngine) {
    run("createNode standInLocator -n loc");
    run("connectAttr n.stencilCbk loc.stencil; connectAttr n.refimageCbk loc.image");
    for (MorvekAttr::Id a : {aStencilCbk, aRefimageCbk}) {
        MObject data = n->plug(a).asMObject();
        ASSERT_FALSE(data.isNull());
        MFnPluginData fn(data);
        auto* handOff = dynamic_cast<MorvekEngineHandOff*>(fn.data());
        ASSERT_NE(handOff, nullptr);
        EXPECT_EQ(handOff->m_node, static_cast<DorvantaSDK::KNode*>(n));
    }
}

// The stroke ends at the disconnect; a painted stencil with the stencil affected turns the
// stencil on, even when it was off.
TEST_F(Connections, TheBrushConnectionBracketsAStroke) {
    ASSERT_TRUE(n->InitSculpt());
    run("createNode transform -n cursor");
    run("setAttr n.affectStencil 1; setAttr n.useStencil 0");
    n->GetColorDelta()->SetStencilEmpty(false);
    run("connectAttr cursor.matrix n.brush");
    EXPECT_TRUE(n->IsStrokeActive());
    s.clearJournal();
    run("disconnectAttr cursor.matrix n.brush");
    EXPECT_FALSE(n->IsStrokeActive());
    EXPECT_EQ(run("getAttr n.useStencil"), "1");
    EXPECT_TRUE(s.saw(Line::kPrint, "stencil boxes"));
    n->FinishSculpt(false);
}

TEST_F(Connections, LosingTheTimeInputSwitchesToTheSelectionTool) {
    run("connectAttr time1.outTime n.inTime");
    s.clearJournal();
    s.mel("disconnectAttr time1.outTime n.inTime");
    EXPECT_TRUE(s.saw(Line::kMel, "setToolTo selectSuperContext"));
}

}  // namespace
}  // namespace sculpttest
