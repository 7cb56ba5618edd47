// The stencil locator in the stand-in: its hidden attributes and fixed bounds, the engine read
// from the hand-off value on "callback" (and kept when a value of another type arrives), the
// tool's commands, and the frame drawn through the view, compared with its reference picture.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include <reze/MFnAttribute.h>
#include <reze/MFnCamera.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxNode.h>

#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekStencilLocator.h"
#include "display/reze/tests/SurfaceFixture.h"

using namespace morvek_test;

namespace {

// A node whose one plug "out" carries whatever hand-off value a test puts on it, for the
// locator's "callback" to be connected to.
class HandOffSource : public MPxNode {
public:
    static void* creator() { return new (std::nothrow) HandOffSource; }
    static MStatus initialize()
    {
        MFnTypedAttribute typed;
        // Any plug-in data, so that a test can also hand a value of a foreign type.
        out = typed.create("out", "out", MFnData::kAny);
        typed.setStorable(false);
        return addAttribute(out);
    }
    static MObject out;
};
MObject HandOffSource::out;

class StencilLocator : public HostTest {
protected:
    StencilLocator() : HostTest("stencillocator") {}

    void SetUp() override
    {
        // The locator looks the GL entry points up when its type is registered.
        ASSERT_TRUE(BeginGL());
        reze::Graph& g = reze::Host::get().graph();
        ASSERT_TRUE(g.registerDataType("MorvekStencilCallback", MorvekStencilCallback::id.id(),
                                       MorvekStencilCallback::creator, nullptr));
        ASSERT_TRUE(g.registerDataType("MorvekRefImageCallback", MorvekRefImageCallback::id.id(),
                                       MorvekRefImageCallback::creator, nullptr));
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kLocatorNode, &api);
        ASSERT_TRUE(g.registerNodeType("morvekStencil", MorvekStencilLocator::id.id(), MorvekStencilLocator::creator,
                                       MorvekStencilLocator::initialize, MPxNode::kLocatorNode, api, base, nullptr));
        const char* depend = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(g.registerNodeType("handOffSource", 0x7F0A1, HandOffSource::creator, HandOffSource::initialize,
                                       MPxNode::kDependNode, api, depend, nullptr));
        ASSERT_TRUE(session->mel("setAttr persp.translate 0 0 6; setAttr persp.rotate 0 0 0")) << session->lastError();
        EndGL();
        ASSERT_TRUE(BeginGL());

        node.reset(new DisplayNode);
        node->Use(SphereMesh(8, 12), 0);
        // A left-to-right ramp, so that the picture shows the frame's orientation.
        DorvantaSDK::KPattern* pattern = node->AddPatterns(0.0f)->GetItem(0);
        const int n = DorvantaSDK::KPattern::kMapStride;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) pattern->GetMap()[r * n + c] = float(c) / n;
        node->settings.projectiveOpac = 0.8f;
        // A frame smaller than the view and turned, so that the picture shows its edges.
        node->settings.projectiveSize[0] = 0.35f;
        node->settings.projectiveSize[1] = 0.25f;
        node->settings.projectiveRot = 15;

        MStatus st;
        MFnDagNode().create("morvekStencil", "stencil1", MObject::kNullObj, &st);
        ASSERT_TRUE(st);
        locatorNode = Find("stencil1");
        locator = dynamic_cast<MorvekStencilLocator*>(MFnDependencyNode(locatorNode).userNode());
        ASSERT_NE(locator, nullptr);
        ASSERT_TRUE(session->mel("createNode handOffSource -n source; connectAttr source.out stencil1.callback"))
            << session->lastError();
    }
    void TearDown() override
    {
        // As the sculpt node does when it goes: its stencil forgets the engine (the deleted
        // locator lives on in the undo queue).
        if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(node.get())) stencil->SetNode(nullptr);
        session->mel("delete stencil1");
        node.reset();
        MorvekStencilLocator::ReleaseProgram();
    }
    static MObject Find(const char* name)
    {
        MSelectionList list;
        MObject o;
        if (list.add(name)) list.getDependNode(0, o);
        return o;
    }
    // Puts a hand-off value of the given type for the engine on the source's plug.
    void Hand(DorvantaSDK::KNode* engine, const MTypeId& type = MorvekStencilCallback::id)
    {
        MFnPluginData data;
        MStatus st;
        MObject value = data.create(type, &st);
        ASSERT_TRUE(st);
        static_cast<MorvekEngineHandOff*>(data.data())->m_node = engine;
        ASSERT_TRUE(MPlug(Find("source"), HandOffSource::out).setValue(value));
    }
    void Command(int c)
    {
        ASSERT_TRUE(session->mel("setAttr stencil1.command " + std::to_string(c) + "; setAttr stencil1.execute 1"))
            << session->lastError();
    }
    // The frame at 1.1 times the camera's near distance in front of it, as the tool places it.
    void Place()
    {
        MDagPath camera;
        ASSERT_TRUE(view.getCamera(camera));
        double nearClip = MFnCamera(camera).nearClippingPlane();
        if (nearClip == 0.0) nearClip = 1.0;
        MPlug(locatorNode, MorvekStencilLocator::attrs.camposition).child(2).setValue(-1.1 * nearClip);
        MFnMatrixData fn;
        MPlug(locatorNode, MorvekStencilLocator::attrs.camToWorld).setValue(fn.create(camera.inclusiveMatrix()));
    }

    std::unique_ptr<DisplayNode> node;
    MObject locatorNode;
    MorvekStencilLocator* locator = nullptr;
};

}  // namespace

TEST_F(StencilLocator, HiddenAttributesAndFixedBounds)
{
    const MorvekLocatorAttrs& a = MorvekStencilLocator::attrs;
    const struct {
        const MObject* attribute;
        const char* shortName;
    } rows[] = {{&a.command, "cm"},    {&a.execute, "ex"},    {&a.callback, "cbk"},
                {&a.camposition, "cpos"}, {&a.camToWorld, "c2w"}, {&a.worldToCam, "w2c"}};
    for (const auto& r : rows) {
        MFnAttribute fn(*r.attribute);
        EXPECT_EQ(fn.shortName(), MString(r.shortName));
        EXPECT_TRUE(fn.isHidden()) << r.shortName;
        EXPECT_FALSE(fn.isStorable()) << r.shortName;
    }
    EXPECT_TRUE(locator->isBounded());
    EXPECT_TRUE(locator->isTransparent());
    const MBoundingBox box = locator->boundingBox();
    EXPECT_EQ(box.min(), MPoint(-100000, -100000, -100000));
    EXPECT_EQ(box.max(), MPoint(100000, 100000, 100000));
}

TEST_F(StencilLocator, TheValueGivesTheEngineItsProjection)
{
    EXPECT_EQ(locator->GetNode(), nullptr);
    Hand(node.get());
    EXPECT_EQ(locator->GetNode(), node.get());
    EXPECT_EQ(MKDisplayStencilObj::Of(node.get()), locator);

    // A value of another type is refused and the engine kept.
    Hand(nullptr, MorvekRefImageCallback::id);
    EXPECT_TRUE(SawError("MorvekStencilLocator: data typeIds do not match"));
    EXPECT_EQ(locator->GetNode(), node.get());

    // Hiding keeps the engine; showing reads the value again.
    ASSERT_TRUE(session->mel("setAttr stencil1.visibility 0"));
    EXPECT_EQ(locator->GetNode(), node.get());
}

TEST_F(StencilLocator, CommandsUploadProjectAndFollowTheCamera)
{
    Hand(node.get());
    EXPECT_FALSE(locator->HasPattern());
    Command(2);
    EXPECT_TRUE(locator->HasPattern());
    EXPECT_NE(locator->GetGreyTexture(), 0u);

    Place();
    Command(3);
    EXPECT_TRUE(locator->AreValuesValid());
    EXPECT_EQ(locator->GetValueCount(), node->GetDeltaMesh()->GetLevelVertCount(0));
    Command(4);   // the same camera: the projection stays current
    EXPECT_TRUE(locator->AreValuesValid());
    Command(5);   // nothing
    EXPECT_TRUE(locator->AreValuesValid());

    MFnMatrixData fn;
    MMatrix moved;
    moved[3][0] = 0.5;
    MPlug(locatorNode, MorvekStencilLocator::attrs.camToWorld).setValue(fn.create(moved));
    Command(4);
    EXPECT_FALSE(locator->AreValuesValid());
    Command(3);
    EXPECT_TRUE(locator->AreValuesValid());
    MPlug(locatorNode, MorvekStencilLocator::attrs.camposition).child(0).setValue(0.1);
    EXPECT_FALSE(locator->AreValuesValid());
}

// Within 6 levels per channel, with at most 0.5 % of the pixels beyond that.
TEST_F(StencilLocator, DrawsTheFrameThroughTheView)
{
    MImage empty;
    view.refresh(false, true);
    view.readColorBuffer(empty, true);

    Hand(node.get());
    Command(2);
    Place();
    view.refresh(false, true);
    MImage picture;
    view.readColorBuffer(picture, true);
    unsigned w = 0, h = 0;
    picture.getSize(w, h);
    // The frame covers the middle of the view.
    const unsigned char* p = picture.pixels() + 4 * ((h / 2) * w + w / 2);
    const unsigned char* e = empty.pixels() + 4 * ((h / 2) * w + w / 2);
    EXPECT_NE(int(p[0]) + p[1] + p[2], int(e[0]) + e[1] + e[2]);
    ExpectLikeReference(picture, "stencil_locator.png", dirs.dir, 6, 0.005);
}
