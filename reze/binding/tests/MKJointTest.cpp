// Joint records captured from scene joints and written back: the name
// warning, aim constraints, curve controls, keys, stale and wrong nodes, and
// the saved form.
#include <cstring>

#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>

#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKJoint.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class MKJointTest : public HostTest {
protected:
    void SetUp() override
    {
        Run("createNode joint -n elbow");
        Run("setAttr elbow.translate 1 2 3");
        Run("currentUnit -angle radian");
        Run("setAttr elbow.rotate 0.1 0.2 0.3");
        Run("setAttr elbow.scale 1 2 1");
    }

    void Run(const std::string& mel) { ASSERT_TRUE(session.mel(mel)) << mel; }

    MObject Node(const char* name)
    {
        MSelectionList list;
        MObject node;
        if (list.add(name)) list.getDependNode(0, node);
        return node;
    }

    KPoint3 Get(const std::string& plug)
    {
        std::vector<std::string> v;
        session.melArray("getAttr " + plug, v);
        if (v.size() != 3) return KPoint3(-99, -99, -99);
        return KPoint3(std::stof(v[0]), std::stof(v[1]), std::stof(v[2]));
    }

    static void ExpectNear(const KPoint3& a, const KPoint3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5);
        EXPECT_NEAR(a.y, b.y, 1e-5);
        EXPECT_NEAR(a.z, b.z, 1e-5);
    }
};

// Captured values go back into the joint; a renamed joint gets a warning
// with both names and the values still.
TEST_F(MKJointTest, CaptureAndSetWithNameWarning)
{
    MKJoint joint(Node("elbow"));
    EXPECT_STREQ("elbow", joint.GetName());
    ExpectNear(KPoint3(1, 2, 3), joint.translate);
    ExpectNear(KPoint3(0.1f, 0.2f, 0.3f), joint.rotate);
    ExpectNear(KPoint3(1, 2, 1), joint.scale);

    // Another joint under another name.
    Run("createNode joint -n knee");
    EXPECT_TRUE(joint.Set(Node("knee"), true, true, true, false));
    EXPECT_TRUE(SawWarning("MKJoint: node names are different - 'elbow' and 'knee'."));
    ExpectNear(KPoint3(1, 2, 3), Get("knee.translate"));
    ExpectNear(KPoint3(0.1f, 0.2f, 0.3f), Get("knee.rotate"));

    // Only the channels asked for are written.
    Run("setAttr knee.translate 5 5 5");
    Run("setAttr knee.scale 4 4 4");
    EXPECT_TRUE(joint.Set(Node("knee"), false, true, false, false));
    ExpectNear(KPoint3(5, 5, 5), Get("knee.translate"));
    ExpectNear(KPoint3(4, 4, 4), Get("knee.scale"));
}

// A rotation driven by an aim constraint is left alone and Set answers true
// whatever the flags; a curve control with the joint's rotation takes the
// stored rotation when controls are driven; otherwise the plugs are written.
TEST_F(MKJointTest, DrivenRotations)
{
    MKJoint joint(Node("elbow"));
    Run("setAttr elbow.translate 7 7 7");

    Run("createNode aimConstraint -n aim1");
    Run("connectAttr aim1.constraintRotateX elbow.rotateX");
    EXPECT_TRUE(joint.Set(Node("elbow"), true, true, true, true));
    EXPECT_TRUE(joint.Set(Node("elbow"), true, true, true, false));
    ExpectNear(KPoint3(7, 7, 7), Get("elbow.translate"));
    Run("disconnectAttr aim1.constraintRotateX elbow.rotateX");

    Run("createNode transform -n ctl");
    Run("createNode nurbsCurve -n ctlShape -p ctl");
    Run("setAttr ctl.rotate 0.5 0.25 0.125");
    Run("connectAttr ctl.rotate elbow.rotate");
    EXPECT_TRUE(joint.Set(Node("elbow"), true, true, true, true));
    ExpectNear(KPoint3(0.1f, 0.2f, 0.3f), Get("ctl.rotate"));
    ExpectNear(KPoint3(7, 7, 7), Get("elbow.translate"));

    // Without the flag the joint's own plugs are written.
    joint.translate = KPoint3(8, 8, 8);
    joint.Set(Node("elbow"), true, false, true, false);
    ExpectNear(KPoint3(8, 8, 8), Get("elbow.translate"));
}

// A node that is not a joint, and a joint deleted after the capture: clear
// errors, nothing written, no crash.
TEST_F(MKJointTest, WrongAndDeletedNodes)
{
    Run("createNode transform -n box");
    MKJoint notJoint(Node("box"));
    EXPECT_EQ(nullptr, notJoint.GetName());
    ExpectNear(KPoint3(0, 0, 0), notJoint.translate);
    EXPECT_TRUE(SawError("MKJoint: object does not have kJoint API."));
    EXPECT_FALSE(notJoint.Set(Node("box"), true, true, true, false));
    EXPECT_FALSE(notJoint.Get(Node("box")));
    EXPECT_FALSE(notJoint.SetKeys(Node("box"), true, true, true));

    MObject elbow = Node("elbow");
    MKJoint joint(elbow);
    Run("delete elbow");
    session.clearJournal();
    EXPECT_FALSE(joint.Set(elbow, true, true, true, true));
    EXPECT_FALSE(joint.Get(elbow));
    EXPECT_FALSE(joint.SetKeys(elbow, true, true, true));
    EXPECT_TRUE(SawError("MKJoint: joint 'elbow' no longer exists."));
    EXPECT_FALSE(joint.Set(MObject(), true, true, true, false));
}

// Keys at the current time on new curves of the right kinds; Get reads the
// node again and keeps the stored name.
TEST_F(MKJointTest, KeysAndReread)
{
    MKJoint joint(Node("elbow"));
    Run("currentTime 12");
    EXPECT_TRUE(joint.SetKeys(Node("elbow"), true, true, false));
    std::vector<std::string> curves;
    session.melArray("ls -type animCurveTL", curves);
    EXPECT_EQ(3u, curves.size());
    session.melArray("ls -type animCurveTA", curves);
    EXPECT_EQ(3u, curves.size());
    session.melArray("ls -type animCurveTU", curves);
    EXPECT_EQ(0u, curves.size());
    MPlugArray sources;
    MFnDependencyNode(Node("elbow")).findPlug("translateY").connectedTo(sources, true, false);
    ASSERT_EQ(1u, sources.length());
    MFnAnimCurve curve(sources[0].node());
    ASSERT_EQ(1u, curve.numKeys());
    EXPECT_DOUBLE_EQ(2.0, curve.value(0));
    EXPECT_DOUBLE_EQ(12.0, curve.time(0).as(MTime::uiUnit()));

    Run("createNode joint -n wrist");
    Run("setAttr wrist.scale 3 3 3");
    EXPECT_TRUE(joint.Get(Node("wrist")));
    EXPECT_STREQ("elbow", joint.GetName());
    ExpectNear(KPoint3(3, 3, 3), joint.scale);
}

// The saved form (1637 {1638 {joint}}) reads back to the same bytes.
TEST_F(MKJointTest, SavedFormRoundTrip)
{
    MKJoint joint(Node("elbow"));
    joint.tag = 42;
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, joint.WriteTo(s));
    s.EndWrite();
    ASSERT_EQ(0, s.BeginRead());
    MKJoint copy;
    ASSERT_EQ(0, copy.ReadFrom(s));
    EXPECT_STREQ("elbow", copy.GetName());
    EXPECT_EQ(42u, copy.tag);
    ExpectNear(joint.rotate, copy.rotate);
    KChunkStream again;
    again.BeginWrite();
    copy.WriteTo(again);
    again.EndWrite();
    ASSERT_EQ(s.GetSize(), again.GetSize());
    EXPECT_EQ(0, std::memcmp(s.GetData(), again.GetData(), s.GetSize()));
}

}  // namespace
