// Pose parts from joint-name lists and from the joints selected in the scene,
// and the factories that the core's readers use.
#include "reze/binding/MKPoseParts.h"

#include <gtest/gtest.h>

#include <reze/MGlobal.h>
#include <reze/MStringArray.h>

#include "core/morph/tests/StreamBytes.h"
#include "reze/binding/MKPartJoint.h"
#include "reze/binding/MKPosePartsCollection.h"
#include "reze/binding/tests/SkinRig.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;
using namespace skinrig;

namespace {

MStringArray Names(std::initializer_list<const char*> names)
{
    MStringArray a;
    for (const char* n : names) a.append(n);
    return a;
}

// Each row gives the names passed in and the names expected back. The "repeated" row passes elbow,
// wrist, elbow and expects elbow, wrist: the first occurrence sets the place and the later one is
// dropped.
TEST(PosePartsTest, PartsFromNameListsHoldEachJointOnce)
{
    HostSession s;
    struct Row {
        const char* label;
        MStringArray joints;
        std::vector<std::string> held;
    } rows[] = {
        {"plain", Names({"shoulder", "elbow"}), {"shoulder", "elbow"}},
        {"repeated", Names({"elbow", "wrist", "elbow"}), {"elbow", "wrist"}},
        {"empty", Names({}), {}},
    };
    for (Row& row : rows) {
        // The journal is emptied for each row, because the line count further down must cover this
        // row's part alone.
        s.clearJournal();
        MKPoseParts part(row.label, row.joints);
        EXPECT_STREQ(part.GetName(), row.label);
        EXPECT_TRUE(part.IsEnabled());
        EXPECT_EQ(part.GetWeightMesh(), nullptr);
        // The count is asserted, not just expected, so that the loop below never asks for a joint
        // past the end.
        ASSERT_EQ(part.GetJointCount(), (int)row.held.size()) << row.label;
        for (size_t i = 0; i < row.held.size(); ++i) {
            EXPECT_EQ(part.GetJoint((int)i)->GetName(), row.held[i]) << row.label;
            EXPECT_NE(dynamic_cast<MKPartJoint*>(part.GetJoint((int)i)), nullptr);
        }
        // One info line per joint held, not per name passed: the second elbow logs nothing, and
        // the empty row expects no lines.
        EXPECT_EQ(s.lines(Line::kInfo).size(), row.held.size()) << row.label;
        for (const std::string& j : row.held) EXPECT_TRUE(s.saw(Line::kInfo, "MKPoseParts: added " + j));
    }
}

TEST(PosePartsTest, TheCollectionReadsBackHostParts)
{
    HostSession s;
    MKPosePartsCollection parts;
    parts.Add(new MKPoseParts("arm", Names({"shoulder", "elbow"})));
    parts.Add(new MKPoseParts("leg", Names({"knee"})));
    MKPoseParts* twin = new MKPoseParts("arm", Names({"x"}));
    // The name "arm" is already taken, so the add is refused even though the joints differ. A
    // refused part still belongs to the caller, hence the delete.
    EXPECT_FALSE(parts.Add(twin));
    delete twin;
    KChunkStream stream;
    // The assertion sits in a lambda, so a failed write leaves only the lambda; the test goes on
    // to the read below.
    WriteThenRead(stream, [&](KChunkStream& w) { ASSERT_EQ(parts.Write(w), 0); });
    MKPosePartsCollection back;
    ASSERT_EQ(back.Read(stream), 0);
    ASSERT_EQ(back.GetCount(), 2);
    // The casts check that reading builds the host types, not just core parts with the right
    // names.
    EXPECT_NE(dynamic_cast<MKPoseParts*>(back.GetPart(1)), nullptr);
    EXPECT_STREQ(back.GetPart(1)->GetName(), "leg");
    EXPECT_EQ(back.GetPart(0)->GetJoint(1)->GetName(), "elbow");
    EXPECT_NE(dynamic_cast<MKPartJoint*>(back.GetPart(0)->GetJoint(1)), nullptr);
}

TEST(PosePartsTest, SelectingARootJointTakesEverySkinJointBelowIt)
{
    SkinRig rig;
    rig.MakeStrip(4);
    rig.BindArm();
    const MObject shape = Node("armShape");

    MKPoseParts part("arm", MStringArray());
    ASSERT_TRUE(rig.s.mel("select -cl"));
    EXPECT_EQ(part.AddSelectedJoints(shape), 0);
    EXPECT_TRUE(rig.s.saw(Line::kWarning, "MKPoseParts: nothing is selected."));

    ASSERT_TRUE(rig.s.mel("select -r elbow"));
    // Only the elbow is selected; the wrist is found below it, which makes the count 2.
    EXPECT_EQ(part.AddSelectedJoints(shape), 2);
    ASSERT_EQ(part.GetJointCount(), 2);
    EXPECT_EQ(part.GetJoint(0)->GetName(), "elbow");
    EXPECT_EQ(part.GetJoint(1)->GetName(), "wrist");
    EXPECT_TRUE(rig.s.saw(Line::kInfo, "MKPoseParts: added wrist"));

    // Something is selected this time, but it is a plain transform, so the warning differs from
    // the one for an empty selection.
    ASSERT_TRUE(rig.s.mel("createNode transform -n loose; select -r loose"));
    EXPECT_EQ(part.AddSelectedJoints(shape), 0);
    EXPECT_TRUE(rig.s.saw(Line::kWarning, "MKPoseParts: selected Joints not found."));

    ASSERT_TRUE(rig.s.mel("polyPlane -n bare"));
    EXPECT_EQ(part.AddSelectedJoints(Node("bareShape")), 0);
    EXPECT_TRUE(rig.s.saw(Line::kWarning, "MKPoseParts: SkinCluseter not found."));
}

TEST(PosePartsTest, APartJointTakesTheNodesName)
{
    HostSession s;
    ASSERT_TRUE(s.mel("createNode joint -n hip"));
    EXPECT_EQ(MKPartJoint(Node("hip")).GetName(), "hip");
    // A null object yields an empty name and an error line, while the string form below needs no
    // node called knee in the scene.
    EXPECT_EQ(MKPartJoint(MObject()).GetName(), "");
    EXPECT_TRUE(s.saw(Line::kError, "MKPartJoint: can not get node name."));
    EXPECT_EQ(MKPartJoint("knee").GetName(), "knee");
}

} // namespace
