// The legacy node's reactions to connections: key-edit callbacks only for true track elements,
// group tracks by their element index, the stencil's display object, and the end of a session
// when the time input is disconnected.
#include <string>
#include <utility>
#include <vector>
#include <reze/MFnPluginData.h>
#include "nodes/common/MorvekGroupControl.h"
#include "core/morph/KControlCollection.h"
#include "nodes/legacy/tests/LegacyNodeFixture.h"
#include "nodes/common/MorvekNodeServices.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

// The plugs the key-edit services were asked to watch, with the track or group control.
std::vector<std::pair<const void*, std::string>> g_attached;

struct Connections : Registered {
    MorvekNodeServices saved;
    void SetUp() override {
        Registered::SetUp();
        saved = MorvekNodeServiceSlots();
        g_attached.clear();
        MorvekNodeServiceSlots().addTrackKeyEditCallback = [](DorvantaSDK::KMorphControl2* t, const MPlug& p) {
            g_attached.emplace_back(t, p.partialName().asChar());
        };
        MorvekNodeServiceSlots().addGroupKeyEditCallback = [](DorvantaSDK::KGroupControl* g, const MPlug& p) {
            g_attached.emplace_back(g, p.partialName().asChar());
        };
    }
    void TearDown() override { MorvekNodeServiceSlots() = saved; }
};

}  // namespace

// A track element takes the callback of the track its index names: an element past the tracks
// takes none (given to the active track, it would take that track's callback from the track's own
// curve), nor do other plugs whose short names begin like a track element ("sten", "stX").
TEST_F(Connections, TrackElementsGoByTheirIndex) {
    MorvekNode& n = deformedPlane("n");
    run("createNode animCurveTU -n c0; createNode animCurveTU -n c1; createNode animCurveTU -n c2;"
        "createNode animCurveTU -n c3; createNode animCurveTU -n c4");
    run("connectAttr c0.output n.subTracks[3]");
    EXPECT_TRUE(g_attached.empty());

    DorvantaSDK::KControlCollection* tracks = n.GetControls();
    ASSERT_NE(tracks, nullptr);
    tracks->AddControl(tracks->CreateControl());
    tracks->Activate(0);
    run("connectAttr c1.output n.useStencil; connectAttr c2.output n.startX; connectAttr c3.output n.subTracks[5]");
    EXPECT_TRUE(g_attached.empty());
    run("connectAttr c4.output n.subTracks[0]");
    ASSERT_EQ(g_attached.size(), 1u);
    EXPECT_EQ(g_attached[0].first, tracks->GetControl(0));
    EXPECT_EQ(g_attached[0].second, "st[0]");
}

// A group-track element takes the callback of the group control its index names; an index
// beyond the groups takes none.
TEST_F(Connections, GroupTracksGoByTheirIndex) {
    MorvekNode& n = deformedPlane("n");
    auto* control = new MorvekGroupControl(&n);
    n.GroupControlRowRef(12) = control;
    run("createNode animCurveTU -n g12; createNode animCurveTU -n g13");
    run("connectAttr g13.output n.groupTracks[13]");
    EXPECT_TRUE(g_attached.empty());
    run("connectAttr g12.output n.groupTracks[12]");
    ASSERT_EQ(g_attached.size(), 1u);
    EXPECT_EQ(g_attached[0].first, static_cast<DorvantaSDK::KGroupControl*>(control));
}

// Connecting the stencil callback plug hands the engine to the locator; disconnecting the time
// ends a running session through the tool.
TEST_F(Connections, StencilHandOffAndTimeDisconnection) {
    MorvekNode& n = deformedPlane("n");
    const MPlug other = MFnDependencyNode(obj("nPlane")).findPlug("visibility");
    n.connectionMade(n.plug(MorvekLegacyAttr::aStencilCbk), other, true);
    MObject value;
    n.plug(MorvekLegacyAttr::aStencilCbk).getValue(value);
    ASSERT_FALSE(value.isNull());
    EXPECT_NE(dynamic_cast<MorvekStencilCallback*>(MFnPluginData(value).data()), nullptr);

    s.clearJournal();
    n.connectionBroken(n.plug(MorvekLegacyAttr::aInTime), other, false);
    EXPECT_TRUE(s.saw(Line::kMel, "setToolTo selectSuperContext"));
}
