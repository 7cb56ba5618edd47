#pragma once
// The locators in the stand-in: a locator type registered from the linked library, one locator
// "loc1" whose "callback" is connected to a source node that carries whatever hand-off value a
// test gives it, the tool's commands, and the frame placed where the tool puts it.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include <reze/MFnCamera.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnPluginData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxNode.h>

#include "display/reze/MorvekLocatorPlugs.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/tests/SurfaceFixture.h"

namespace morvek_test {

// A node whose one plug "out" carries any data, for a locator's "callback" to be connected to.
class HandOffSource : public MPxNode {
public:
    static void* creator() { return new (std::nothrow) HandOffSource; }
    static MStatus initialize()
    {
        MFnTypedAttribute typed;
        out() = typed.create("out", "out", MFnData::kAny);
        typed.setStorable(false);
        return addAttribute(out());
    }
    static MObject& out()
    {
        static MObject attribute;
        return attribute;
    }
};

template <class Locator>
class LocatorTest : public HostTest {
protected:
    LocatorTest(const char* leaf, const char* typeName) : HostTest(leaf), typeName(typeName) {}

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
        ASSERT_TRUE(g.registerNodeType(typeName, Locator::id.id(), Locator::creator, Locator::initialize,
                                       MPxNode::kLocatorNode, api, base, nullptr));
        const char* depend = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(g.registerNodeType("handOffSource", 0x7F0A1, HandOffSource::creator, HandOffSource::initialize,
                                       MPxNode::kDependNode, api, depend, nullptr));
        ASSERT_TRUE(session->mel("setAttr persp.translate 0 0 6; setAttr persp.rotate 0 0 0")) << session->lastError();
        EndGL();
        ASSERT_TRUE(BeginGL());

        MStatus st;
        MFnDagNode().create(typeName, "loc1", MObject::kNullObj, &st);
        ASSERT_TRUE(st);
        locatorNode = Find("loc1");
        locator = dynamic_cast<Locator*>(MFnDependencyNode(locatorNode).userNode());
        ASSERT_NE(locator, nullptr);
        ASSERT_TRUE(session->mel("createNode handOffSource -n source; connectAttr source.out loc1.callback"))
            << session->lastError();
    }
    void TearDown() override
    {
        session->mel("delete loc1");
        Locator::ReleaseProgram();
    }
    static MObject Find(const char* name)
    {
        MSelectionList list;
        MObject o;
        if (list.add(name)) list.getDependNode(0, o);
        return o;
    }
    // Puts a hand-off value of the given type for the engine on the source's plug.
    void Hand(DorvantaSDK::KNode* engine, const MTypeId& type)
    {
        MFnPluginData data;
        MStatus st;
        MObject value = data.create(type, &st);
        ASSERT_TRUE(st);
        static_cast<MorvekEngineHandOff*>(data.data())->m_node = engine;
        ASSERT_TRUE(MPlug(Find("source"), HandOffSource::out()).setValue(value));
    }
    void Command(int c)
    {
        ASSERT_TRUE(session->mel("setAttr loc1.command " + std::to_string(c) + "; setAttr loc1.execute 1"))
            << session->lastError();
    }
    // The frame at `nearTimes` the camera's near distance in front of it, as the tool places it.
    void Place(double nearTimes)
    {
        MDagPath camera;
        ASSERT_TRUE(view.getCamera(camera));
        double nearClip = MFnCamera(camera).nearClippingPlane();
        if (nearClip == 0.0) nearClip = 1.0;
        MPlug(locatorNode, Locator::attrs.camposition).child(2).setValue(-nearTimes * nearClip);
        MFnMatrixData fn;
        MPlug(locatorNode, Locator::attrs.camToWorld).setValue(fn.create(camera.inclusiveMatrix()));
    }
    // The view drawn afresh.
    MImage Picture()
    {
        view.refresh(false, true);
        MImage picture;
        view.readColorBuffer(picture, true);
        return picture;
    }
    // The red, green and blue of the view's middle pixel, summed.
    static int Middle(MImage& picture)
    {
        unsigned w = 0, h = 0;
        picture.getSize(w, h);
        const unsigned char* p = picture.pixels() + 4 * ((h / 2) * w + w / 2);
        return int(p[0]) + p[1] + p[2];
    }
    void ExpectAttributesAndBounds()
    {
        const MorvekLocatorAttrs& a = Locator::attrs;
        const struct {
            const MObject* attribute;
            const char* shortName;
        } rows[] = {{&a.command, "cm"},       {&a.execute, "ex"},    {&a.callback, "cbk"},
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

    const char* typeName;
    MObject locatorNode;
    Locator* locator = nullptr;
};

}  // namespace morvek_test
