// The surface shape and its UI: the tokens each display mode queues, when
// a pass may redraw only the changed region, the draw dispatch by token, the
// shape's attribute, box and connections.
#include <gtest/gtest.h>

#include <reze/MDagPath.h>
#include <reze/MFnAttribute.h>

#include "display/reze/MKScreenCache.h"
#include "display/reze/MorvekDrawToken.h"
#include "display/reze/glslShadowMap.h"
#include "display/reze/tests/SurfaceFixture.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/binding/MKPenPressure.h"
#include "testing/ViewEvents.h"

using namespace morvek_test;

namespace {

const int F = 1 << 16;  // the restore flag in a token's high half

TEST_F(SurfaceTest, NothingConnectedQueuesOneIsoLineRequestAndDrawsNothing)
{
    std::vector<MDrawRequest> requests;
    EXPECT_EQ(Tokens(&requests), std::vector<int>({3}));
    EXPECT_EQ(requests[0].displayStyle(), M3dView::kWireFrame);
    EXPECT_TRUE(SawError("MorvekSurfaceShapeUI: surface display callback is NULL"));
    EXPECT_TRUE(SawError("MorvekSurfaceShape: can not grab callback data"));
    session->clearJournal();
    ui.draw(requests[0], view);
    EXPECT_TRUE(SawError("MorvekSurfaceShapeUI: surface display callback is NULL"));
    // The box of a shape without a value is empty.
    EXPECT_EQ(shape->boundingBox().width(), 0.0);
}

TEST_F(SurfaceTest, AValueWithoutANodeQueuesDisplayMode2AndDrawsNothing)
{
    Connect(nullptr, nullptr);
    std::vector<MDrawRequest> requests;
    EXPECT_EQ(Tokens(&requests), std::vector<int>({5}));
    EXPECT_EQ(requests[0].displayStyle(), M3dView::kGouraudShaded);
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));  // nothing changed: a fast pass
    ui.draw(requests[0], view);
    // A value without a display cache has the fixed box.
    EXPECT_EQ(shape->boundingBox().max().x, 100.0);
}

TEST_F(SurfaceTest, EachDisplayModeQueuesItsTokensFullThenFast)
{
    Connect();
    struct Case {
        int mode;
        bool shadow, ssao;
        std::vector<int> full, fast;
    } cases[] = {
        {0, false, false, {3}, {4 | F}},
        {1, false, false, {3, 1}, {4, 2 | F}},
        {2, false, false, {5}, {6 | F}},
        {3, false, false, {5, 3}, {6, 4 | F}},
        {4, false, false, {5, 3, 1}, {6, 4, 2 | F}},
        {2, true, false, {9, 5, 10}, {9, 6 | F, 10}},
        {2, false, true, {11, 5, 12}, {11, 6 | F, 12}},
        {4, true, true, {9, 11, 5, 3, 1, 10, 12}, {9, 11, 6, 4, 2 | F, 10, 12}},
        {5, false, false, {}, {}},
    };
    for (const Case& c : cases) {
        node->settings.displayMode = c.mode;
        node->settings.useShadow = c.shadow;
        node->settings.useSSAO = c.ssao;
        EXPECT_EQ(Tokens(), c.full) << "display mode " << c.mode << " shadow " << c.shadow << " ssao " << c.ssao;
        EXPECT_EQ(Tokens(), c.fast) << "display mode " << c.mode << " shadow " << c.shadow << " ssao " << c.ssao;
    }
    // Display mode 1: the first request keeps the prototype's style, the second is a wireframe
    // request with its own token.
    node->settings.displayMode = 1;
    Tokens();
    std::vector<MDrawRequest> requests;
    Tokens(&requests);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].displayStyle(), M3dView::kGouraudShaded);
    EXPECT_EQ(requests[1].displayStyle(), M3dView::kWireFrame);
    EXPECT_EQ(requests[1].token(), 2 | F);
}

TEST_F(SurfaceTest, ChangedSettingsStrokesAndTheScreenCacheSwitchForceFullPasses)
{
    Connect();
    Tokens();
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));
    // A changed setting: one full pass.
    node->settings.objectOpacity = 0.5f;
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));
    // The shadow angles count only while shadows are on.
    node->settings.shadowAzm = 75;
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));
    // While stroking the pass stays fast; the stroke's end forces one full pass.
    node->StrokeActiveRef() = true;
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));
    node->StrokeActiveRef() = false;
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    // Without the screen cache no pass is fast.
    MorvekDisplay::SetScreenCacheOn(false);
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    MorvekDisplay::SetScreenCacheOn(true);
    // A cache without cells draws in full.
    node->cache->FreeCells();
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
}

TEST_F(SurfaceTest, HoldingAltForcesFullPassesUntilOnePassAfterItsRelease)
{
    Connect();
    MKPenPressureFilter filter;
    Tokens();
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));
    ASSERT_TRUE(reze::testing::sendKey(true, Qt::Key_Alt, Qt::AltModifier));
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    EXPECT_TRUE(MorvekDisplay::AltHeld());
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    reze::testing::sendKey(false, Qt::Key_Alt);
    EXPECT_EQ(Tokens(), std::vector<int>({5}));  // the cached Alt flag differs
    EXPECT_FALSE(MorvekDisplay::AltHeld());
    EXPECT_EQ(Tokens(), std::vector<int>({6 | F}));
}

TEST_F(SurfaceTest, ShadowAndOcclusionRequestsOnlyWhileTheirTargetsAreReady)
{
    Connect();
    node->settings.useShadow = true;
    node->settings.useSSAO = true;
    ReleaseGLSL();
    EXPECT_FALSE(ShadowMap().IsReady());
    EXPECT_EQ(Tokens(), std::vector<int>({5}));
    InitGLSL(false);
    EXPECT_EQ(Tokens(), std::vector<int>({9, 11, 6 | F, 10, 12}));
}

TEST_F(SurfaceTest, OverlaysFollowTheSurfaceRequestsInTheirOwnOrder)
{
    Connect();
    node->settings.underNorm = true;
    node->settings.underTangs = true;
    node->settings.underSkin = true;
    node->settings.underVect = true;
    std::vector<MDrawRequest> requests;
    EXPECT_EQ(Tokens(&requests), std::vector<int>({5, 13, 14, 16, 15}));
    EXPECT_EQ(requests[4].displayStyle(), M3dView::kWireFrame);
}

TEST_F(SurfaceTest, TheDispatchCallsTheEntryOfTheTokensLowHalfOnly)
{
    Connect();
    MorvekSurfaceCallback value(node.get(), node->cache.get());
    MDrawRequest request;
    request.setView(view);
    // Above 16 and the empty entries draw nothing: no screen cache is made.
    for (int token : {17, 0x7fff, 0, 7, 8}) {
        request.setToken(token);
        value.Draw(request, view);
    }
    EXPECT_EQ(node->cache->GetScreenCacheCount(), 0);
    // Outside a sculpt session the surface entries draw nothing either.
    node->SculptingRef() = false;
    request.setToken(5);
    value.Draw(request, view);
    EXPECT_EQ(node->cache->GetScreenCacheCount(), 0);
    node->SculptingRef() = true;
    // Entry 1 with the flag is the full wireframe draw, which grabs the screen.
    request.setToken(1 | F);
    value.Draw(request, view);
    EXPECT_EQ(node->cache->GetScreenCacheCount(), 1);
}

TEST_F(SurfaceTest, ADirtyDrawWithAnEmptyBoxStillRestoresTheSavedScreen)
{
    Connect();
    MorvekSurfaceCallback value(node.get(), node->cache.get());
    MDrawRequest request;
    request.setView(view);
    request.setToken(5);
    view.refresh(false, true);
    value.Draw(request, view);  // grabs the screen with the sphere
    std::vector<unsigned char> drawn(size_t(view.portWidth()) * view.portHeight() * 4), now(drawn.size());
    ASSERT_TRUE(view.readColorBuffer(drawn.data(), unsigned(drawn.size())));

    node->cache->ClearDirtyBoxes();
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    request.setToken(6);  // no restore asked: the cleared screen stays
    value.Draw(request, view);
    ASSERT_TRUE(view.readColorBuffer(now.data(), unsigned(now.size())));
    EXPECT_EQ(now[0], 255);
    EXPECT_FALSE(node->cache->IsDirtyDrawn());
    request.setToken(6 | F);
    value.Draw(request, view);
    ASSERT_TRUE(view.readColorBuffer(now.data(), unsigned(now.size())));
    EXPECT_TRUE(now == drawn);
    EXPECT_TRUE(node->cache->IsDirtyDrawn());
}

TEST_F(SurfaceTest, ShapeAcceptsOnlyASculptNodeAndIsNotRenderable)
{
    EXPECT_FALSE(shape->isRenderable());
    EXPECT_TRUE(shape->isBounded());
    EXPECT_TRUE(shape->geometryData().isNull());
    MPlug plug(shapeNode, MorvekSurfaceShape::displayCbk);
    bool legal = true;
    // Another node type leaves the decision to the host.
    MPlug other(transform, MFnDependencyNode(transform).attribute("translate"));
    EXPECT_EQ(shape->legalConnection(plug, other, false, legal), MStatus::kUnknownParameter);
    EXPECT_EQ(shape->legalConnection(plug, other, true, legal), MStatus::kUnknownParameter);
    EXPECT_TRUE(legal);
    MFnAttribute attr(MorvekSurfaceShape::displayCbk);
    EXPECT_EQ(attr.shortName(), MString("dcb"));
    EXPECT_TRUE(attr.isHidden());
    EXPECT_FALSE(attr.isStorable());
    // A sculpt node as the source is accepted by the shape itself.
    reze::Graph& g = reze::Host::get().graph();
    MFn::Type api;
    const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
    ASSERT_TRUE(g.registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator, MorvekNode2::initialize,
                                   MPxNode::kDependNode, api, base, nullptr));
    ASSERT_TRUE(session->mel("createNode MorvekND -n sculpt1"));
    MSelectionList sculpt;
    MObject sculptNode;
    ASSERT_TRUE(sculpt.add("sculpt1"));
    ASSERT_TRUE(sculpt.getDependNode(0, sculptNode));
    MPlug source(sculptNode, MorvekNode2::attr(MorvekAttr::aDisplayCbk));
    EXPECT_EQ(shape->legalConnection(plug, source, false, legal), MStatus::kSuccess);
    EXPECT_TRUE(legal);
    // The box is the display cache's.
    Connect();
    EXPECT_EQ(shape->boundingBox().max().y, node->cache->GetBoundingBox().max().y);
    EXPECT_GT(shape->boundingBox().max().y, 0.9);
}

}  // namespace
