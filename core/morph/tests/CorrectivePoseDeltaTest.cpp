/*
 * Checks how KJointRBFdelta turns joint weights into a mesh of corrective offsets. Poses supply
 * per-vertex offsets, joints supply a weight per pose sample and a skin weight per vertex, and
 * ComputeDeltaXfn multiplies the joints' weights for a pose, normalises them over the poses,
 * scales them and applies the offsets through a skin mask, for the whole body or part by part.
 * PoseRig assembles such an engine, with poses added before the joints that sample them. Further
 * tests cover the script queries and reports that go through an installed host hook, the spreading
 * of skin weights to finer levels, and the log.
 */
#include "core/morph/KJointRBFdelta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KEdgeListFlagged.h"
#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "core/morph/tests/LeveledMesh.h"
#include "core/morph/tests/PoseDoubles.h"

using namespace DorvantaSDK;
using namespace DorvantaSDK::testing;

namespace {

// An engine over a 3 x 3 grid (9 base vertices) with its sculpt delta, and
// poses whose offsets sit on one vertex each.
struct PoseRig {
    PoseNode node;
    KJointRBFdelta* delta = nullptr;
    int count = 0;

    explicit PoseRig(int gridSize = 2)
    {
        // The tests' expected offsets include this factor of 2 unless they set another scale.
        node.settings.psdSpace = eSpaceTangent;
        node.settings.rbfScale = 2.0f;
        EXPECT_EQ(node.SetMeshObject(GridObject(&node, gridSize).release()), KNode::eBound);
        EXPECT_TRUE(node.CreateMorphDelta());
        count = node.GetDeltaMesh()->GetLevelVertCount(0);
        delta = new KJointRBFdelta(&node);
        *node.RbfDeltaRef() = delta;
    }

    TestPose* AddPose(int vertex, const KPoint3& offset)
    {
        // Copying the delta mesh gives the offsets its vertex layout; zeroing then drops whatever
        // values came along, so the pose moves a single vertex.
        KSubdivMesh offsets(*node.GetDeltaMesh());
        offsets.ZeroAllLevels();
        offsets.SetGlobalVert(vertex, offset);
        TestPose* pose = new TestPose(&node, count);
        EXPECT_TRUE(pose->SetFromSubdivMesh(&offsets));
        // The pose goes into the plain and the cached list at the same index, so results are the
        // same whichever list supplies the offsets. Tests that need the lists to differ change one
        // of them afterwards.
        node.GetPoses().push_back(pose);
        node.GetPosesC().push_back(pose);
        return pose;
    }

    // A joint with the given weight per pose sample and one skin weight for
    // every vertex.
    KJointRBF* AddJoint(const char* name, std::vector<float> weights, float skin)
    {
        // Weight k belongs to pose k of the plain list, so at least as many poses as weights must
        // have been added before this call.
        KJointRBF* j = new KJointRBF(&node);
        j->SetName(name);
        for (size_t k = 0; k < weights.size(); ++k) {
            // Qualified because the member function of the same name would hide the helper. The
            // pose has to hold a joint of this name before the RBF joint takes it as a sample.
            DorvantaSDK::testing::AddJoint(*node.GetPoses()[k], name, KPoint3());
            EXPECT_TRUE(j->AddPose(node.GetPoses()[k]));
        }
        // Weights are put in by hand after the samples are taken, so a test controls them exactly
        // instead of depending on a solved joint pose.
        j->weights = weights;
        j->active = true;
        j->baseWeights.assign(static_cast<size_t>(count), skin);
        delta->AddJoint(j);
        return j;
    }

    KPoint3 At(int v) const { return delta->GetDeltaMesh()->GetGlobalVert(v); }
};

} // namespace

TEST(CorrectivePoseDeltaParallel, WholeBodyWeighsEveryPoseByActiveJoints)
{
    // Each pose moves its own vertex along its own axis, so the weight a pose received can be read
    // directly from one component.
    PoseRig rig;
    rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
    rig.AddPose(1, KPoint3(0.0f, 1.0f, 0.0f));
    rig.AddJoint("a", {0.5f, 1.5f}, 0.6f);
    rig.AddJoint("b", {1.0f, 1.0f}, 0.6f);  // skin sums to 1.2: capped at 1
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    // Products 0.5 and 1.5 normalised to 0.25 and 0.75, times scale 2.
    EXPECT_EQ(rig.At(0), KPoint3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(rig.At(1), KPoint3(0.0f, 1.5f, 0.0f));
    EXPECT_EQ(rig.At(5), KPoint3());

    // A disabled pose still counts in the sum but is not applied.
    rig.node.GetPoses()[1]->SetEnabled(false);
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    EXPECT_EQ(rig.At(0), KPoint3(0.5f, 0.0f, 0.0f));
    // Vertex 1 held 1.5 after the first run, so this also shows that each run starts from a
    // cleared mesh. Vertex 0 keeps 0.5 because the disabled pose's product of 1.5 still divides
    // the sum.
    EXPECT_EQ(rig.At(1), KPoint3());

    // No active joint: nothing applied, still done.
    for (int i = 0; i < rig.delta->GetJointCount(); ++i) rig.delta->GetJoint(i)->active = false;
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    EXPECT_EQ(rig.At(0), KPoint3());
}

TEST(CorrectivePoseDeltaParallel, WholeBodyMaskOverALargeMeshPerVertex)
{
    // Enough vertices for the mask and the clearing to be split over the
    // workers; every vertex carries an offset and its own skin weights.
    PoseRig rig(40);
    const int n = rig.count;
    ASSERT_GT(n, 1000);
    KSubdivMesh offsets(*rig.node.GetDeltaMesh());
    offsets.ZeroAllLevels();
    // The offsets vary with a period of 5 and the skin weights below with a period of 100, so a
    // range of vertices handled with the wrong index shows up as a mismatch.
    for (int v = 0; v < n; ++v) offsets.SetGlobalVert(v, KPoint3(1.0f, float(v % 5), 0.0f));
    TestPose* pose = new TestPose(&rig.node, n);
    ASSERT_TRUE(pose->SetFromSubdivMesh(&offsets));
    rig.node.GetPoses().push_back(pose);
    rig.node.GetPosesC().push_back(pose);
    KJointRBF* a = rig.AddJoint("a", {1.0f}, 0.0f);
    KJointRBF* b = rig.AddJoint("b", {1.0f}, 0.0f);
    for (int v = 0; v < n; ++v) {
        // The weights run from 0 to 0.99; together with the 0.5 of the other joint, the sum passes
        // 1 for the upper half of each hundred and exercises the cap.
        a->baseWeights[v] = 0.01f * float(v % 100);
        b->baseWeights[v] = 0.5f;
    }
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    for (int v = 0; v < n; ++v) {
        // For v = 30 the mask is 0.3 + 0.5 = 0.8 and the offset is scaled by 1.6; for v = 70 the
        // sum 1.2 is capped at 1 and the scale is the full 2.
        const float mask = std::min(1.0f, 0.01f * float(v % 100) + 0.5f);
        const KPoint3 expect = offsets.GetGlobalVert(v) * (2.0f * mask);
        ASSERT_LT((rig.At(v) - expect).Length(), 1e-5f) << v;
    }
}

TEST(CorrectivePoseDeltaParallel, JointWithFewerSamplesLeavesTheRestAlone)
{
    PoseRig rig;
    rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
    rig.AddPose(1, KPoint3(0.0f, 1.0f, 0.0f));
    rig.AddJoint("a", {1.0f, 3.0f}, 1.0f);
    KJointRBF* shortJoint = new KJointRBF(&rig.node);
    shortJoint->SetName("s");
    shortJoint->active = true;
    shortJoint->weights = {0.0f};  // one sample only: weighs sample 0
    // The sample lists are filled directly, one entry in each to match the single weight. The
    // joint has no skin weights, so the mask comes from the other joint alone.
    shortJoint->samplePoses = {rig.node.GetPoses()[0]};
    shortJoint->sampleJoints = {nullptr};
    rig.delta->AddJoint(shortJoint);
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    // The products are 1 * 0 = 0 for pose 0 and 3 for pose 1, which the short joint does not
    // touch. Normalised they are 0 and 1, and the scale makes the second 2.
    EXPECT_EQ(rig.At(0), KPoint3());
    EXPECT_EQ(rig.At(1), KPoint3(0.0f, 2.0f, 0.0f));
}

// Poses are taught to the joints in the order they were stored, and a pose
// holding no joints is no sample: each weight goes to the pose its sample
// stands for, and each joint adds its own sample of that pose.
TEST(CorrectivePoseDeltaParallel, EachSampleWeighsItsOwnPose)
{
    PoseRig rig;
    TestPose* first = rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
    rig.AddPose(1, KPoint3(0.0f, 1.0f, 0.0f));  // never stored with joints
    TestPose* last = rig.AddPose(2, KPoint3(0.0f, 0.0f, 1.0f));
    // Unlike the rig's own helper, this takes the poses in a given order, so a sample's index need
    // not be the pose's index in the list.
    const auto joint = [&](const char* name, std::vector<TestPose*> order, std::vector<float> weights) {
        KJointRBF* j = new KJointRBF(&rig.node);
        j->SetName(name);
        for (TestPose* pose : order) {
            DorvantaSDK::testing::AddJoint(*pose, name, KPoint3());
            EXPECT_TRUE(j->AddPose(pose));
        }
        j->weights = weights;
        j->active = true;
        j->baseWeights.assign(static_cast<size_t>(rig.count), 0.5f);
        rig.delta->AddJoint(j);
    };
    // The reversed order is what tells the two readings apart: taking weights by list index would
    // give pose 0 the product 0.75 * 0.5 and move vertex 0 by 1.5 instead of 0.5.
    joint("a", {last, first}, {0.75f, 0.25f});
    joint("b", {first, last}, {0.5f, 0.5f});
    // Products 0.375 (pose 2) and 0.125 (pose 0), normalised to 0.75 and
    // 0.25, times scale 2; the skin sums to 1.
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    EXPECT_EQ(rig.At(0), KPoint3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(rig.At(1), KPoint3());
    EXPECT_EQ(rig.At(2), KPoint3(0.0f, 0.0f, 1.5f));
}

TEST(CorrectivePoseDeltaParallel, PartsApplyThroughTheirOwnMasks)
{
    PoseRig rig;
    rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
    rig.AddJoint("a", {0.5f}, 0.5f);
    rig.AddJoint("b", {0.5f}, 0.25f);
    TestPartsCollection* parts = new TestPartsCollection();
    *rig.node.PosePartsRef() = parts;
    TestParts* upper = new TestParts();
    upper->SetName("upper");
    upper->AddJoint("a");
    TestParts* lower = new TestParts();
    lower->SetName("lower");
    lower->AddJoint("b");
    parts->Add(upper);
    parts->Add(lower);

    // A single pose has nothing to share its weight with: each part keeps
    // its joint's weight 0.5 and scales it by 2; the masks are 0.5 and 0.25,
    // and the two contributions add.
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    EXPECT_EQ(rig.At(0), KPoint3(0.75f, 0.0f, 0.0f));
    ASSERT_NE(upper->GetWeightMesh(), nullptr);
    // The part's mask is kept in the x component of its weight mesh. It covers vertex 3 as well,
    // although the pose moves only vertex 0, because it comes from the skin weights and not from
    // the offsets.
    EXPECT_EQ(upper->GetWeightMesh()->GetGlobalVert(3).x, 0.5f);

    // A part that is off takes no part.
    lower->SetEnabled(false);
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    // Only the upper part's 0.5 * 2 * 0.5 = 0.5 is left of the earlier 0.75.
    EXPECT_EQ(rig.At(0), KPoint3(0.5f, 0.0f, 0.0f));
}

// The scale takes any float: past the largest one it acts as, the pose weights no longer carry
// offsets out of the float range, whole body or through overlapping parts.
TEST(CorrectivePoseDeltaParallel, AHugeScaleKeepsTheOffsetsFinite)
{
    const float huge = std::numeric_limits<float>::max();
    // Infinity is the hardest case: multiplied by a zero offset component it would give NaN, so
    // even vertices that no pose moves have to be checked.
    for (const float scale : {huge, -huge, 1e30f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(scale);
        for (const bool withParts : {false, true}) {
            SCOPED_TRACE(withParts);
            PoseRig rig;
            rig.node.settings.rbfScale = scale;
            rig.AddPose(0, KPoint3(1.5f, 0.0f, 0.0f));
            // The pose's normalised weight is 0.75, so with the largest float as scale a plain
            // product would be 0.75 * 3 = 2.25 times that float and overflow.
            rig.AddPose(1, KPoint3(0.0f, 3.0f, 0.0f));
            rig.AddJoint("a", {0.5f, 1.5f}, 0.5f);
            rig.AddJoint("b", {1.0f, 1.0f}, 0.5f);
            if (withParts) {
                TestPartsCollection* parts = new TestPartsCollection();
                *rig.node.PosePartsRef() = parts;
                // Both parts hold both joints, so each has a full mask of 0.5 + 0.5 = 1 and their
                // contributions pile up on the same vertices, doubling the whole-body result.
                for (const char* joint : {"a", "b"}) {
                    TestParts* part = new TestParts();
                    part->SetName(joint);
                    part->AddJoint("a");
                    part->AddJoint("b");
                    parts->Add(part);
                }
            }
            ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
            for (int v = 0; v < rig.count; ++v) {
                const KPoint3 p = rig.At(v);
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
            }
            // The poses still point the way the scale's sign says.
            EXPECT_EQ(rig.At(0).x > 0.0f, scale > 0.0f);
            EXPECT_EQ(rig.At(1).y > 0.0f, scale > 0.0f);
        }
    }
}

TEST(CorrectivePoseDeltaParallel, NothingToComputeAnswersFalse)
{
    PoseRig rig;
    EXPECT_FALSE(rig.delta->ComputeDeltaXfn(-1));  // no joints
    // This pose is never given any offsets, which is what makes it count as empty. It still sits
    // in both lists, so the joint added next can sample it.
    TestPose* empty = new TestPose(&rig.node, 9);
    rig.node.GetPoses().push_back(empty);
    rig.node.GetPosesC().push_back(empty);
    rig.AddJoint("a", {1.0f}, 1.0f);
    EXPECT_FALSE(rig.delta->ComputeDeltaXfn(-1));  // every pose empty
    rig.node.GetPoses().clear();
    rig.node.GetPosesC().clear();
    EXPECT_FALSE(rig.delta->ComputeDeltaXfn(-1));  // no poses
    delete empty;

    // Without an engine there is no delta mesh, and the calls answer with their failure values
    // instead of reaching for one.
    KJointRBFdelta unbound(nullptr);
    EXPECT_EQ(unbound.GetDeltaMesh(), nullptr);
    EXPECT_FALSE(unbound.ComputeDeltaXfn(-1));
    EXPECT_FALSE(unbound.DoPrintRBFs());
    EXPECT_EQ(unbound.GetSelPosePart(), -1);
}

TEST(CorrectivePoseDeltaParallel, CachedListIsReadWhenCachingIsOn)
{
    PoseRig rig;
    TestPose* plain = rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
    rig.AddJoint("a", {1.0f}, 1.0f);
    KSubdivMesh offsets(*rig.node.GetDeltaMesh());
    offsets.ZeroAllLevels();
    offsets.SetGlobalVert(2, KPoint3(0.0f, 0.0f, 1.0f));
    TestPose* cached = new TestPose(&rig.node, 9);
    cached->SetFromSubdivMesh(&offsets);
    // Only the cached entry is swapped; the joint was taught the plain pose. The weight 1
    // therefore still comes through the plain list's pose, while the offsets come from the cached
    // one at the same index, giving 1 * 2 on vertex 2 and nothing on vertex 0.
    rig.node.GetPosesC()[0] = cached;
    rig.node.settings.poseUseCache = true;
    ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    EXPECT_EQ(rig.At(0), KPoint3());
    EXPECT_EQ(rig.At(2), KPoint3(0.0f, 0.0f, 2.0f));
    // The plain pose goes back into the list before the other one is deleted, so the list does not
    // keep a dangling pointer.
    rig.node.GetPosesC()[0] = plain;
    delete cached;
}

namespace {

// Answers the two UI queries when `known`, and records every command.
class ScriptHost : public KHostHook {
public:
    // Commands are matched by prefix for the directory and existence queries and in full for the
    // two procedures. Everything is recorded first, so a test can tell a call that was held back
    // from one that got an empty answer.
    std::string RunMelString(const char* command) override
    {
        commands.push_back(command);
        const std::string c(command);
        if (c.rfind("internalVar", 0) == 0) return dir;
        if (c.rfind("whatIs", 0) == 0) return known ? "Mel procedure found in: ui.mel" : "Unknown";
        if (c == "MorvekGetSelPosePart") return "2";
        if (c == "MorvekDoPrintRBFs") return "1";
        return "";
    }
    void ShowInformation(const char* text) override { info.push_back(text); }
    bool known = false;
    std::string dir;
    std::vector<std::string> commands, info;
};

} // namespace

TEST(CorrectivePoseDelta, UiQueriesAreGuardedByWhatIs)
{
    ScriptHost host;
    KHostHook::Install(&host);
    KJointRBFdelta delta(nullptr);
    EXPECT_EQ(delta.GetSelPosePart(), -1);
    EXPECT_FALSE(delta.DoPrintRBFs());
    // With the procedures unknown, only the existence queries reach the host; the procedures
    // themselves are not run and the defaults come back.
    EXPECT_EQ(host.commands, (std::vector<std::string>{"whatIs \"MorvekGetSelPosePart\"",
                                                       "whatIs \"MorvekDoPrintRBFs\""}));
    host.known = true;
    EXPECT_EQ(delta.GetSelPosePart(), 2);
    EXPECT_TRUE(delta.DoPrintRBFs());
    // The host is a local object, so it has to be uninstalled before it goes out of scope or the
    // hook would point at a dead object.
    KHostHook::Install(nullptr);
}

TEST(CorrectivePoseDeltaParallel, PartReportShowsTheWeightsOfAPart)
{
    ScriptHost host;
    KHostHook::Install(&host);
    PoseRig rig;
    TestPose* pose = rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
    pose->SetName("bend");
    rig.AddJoint("a", {0.5f}, 1.0f);
    TestPartsCollection* parts = new TestPartsCollection();
    *rig.node.PosePartsRef() = parts;
    TestParts* arm = new TestParts();
    arm->SetName("arm");
    arm->AddJoint("a");
    parts->Add(arm);

    // Parts are numbered from 0, so with one part index 1 is already out of range.
    rig.delta->PartReport(1);
    EXPECT_EQ(host.commands.back(), "warning \"Part with this index does not exist\"");
    arm->SetEnabled(false);
    rig.delta->PartReport(0);
    // The text is compared letter for letter, so any rewording of the warning has to be made here
    // as well.
    EXPECT_EQ(host.commands.back(), "warning \"This part is exluded form computations. Switch it ON.\"");
    arm->SetEnabled(true);
    rig.delta->PartReport(0);
    // The two refused reports left no information lines; the list holds just the lines of the last
    // report, in the order they were shown.
    EXPECT_EQ(host.info, (std::vector<std::string>{"Part: arm", "Joints:", "a", "RBFs: ", "Pose bend 1"}));
    KHostHook::Install(nullptr);
}

TEST(CorrectivePoseDelta, SyncLevelsCarriesSkinWeightsToTheDeltaLevels)
{
    PoseNode node;
    ASSERT_EQ(node.SetMeshObject(GridObject(&node, 2, 1).release()), KNode::eBound);
    ASSERT_TRUE(node.CreateMorphDelta());
    KJointRBFdelta* delta = new KJointRBFdelta(&node);
    *node.RbfDeltaRef() = delta;
    KJointRBF* joint = new KJointRBF(&node);
    joint->SetName("a");
    joint->baseWeights.assign(9, 0.75f);
    delta->AddJoint(joint);
    ASSERT_TRUE(delta->SyncLevels());
    const KSubdivMesh* dm = node.GetDeltaMesh();
    const int b = dm->GetLevelVertCount(0);
    const int n = dm->GetLevelVertCount(dm->GetLevelCount() - 1);
    // levelWeights leaves out the base vertices, whose weights stay in baseWeights, so its size is
    // the finest count minus the base count.
    ASSERT_EQ(static_cast<int>(joint->levelWeights.size()), n - b);
    // Equal base weights must stay equal however the subdivision averages them; the tolerance is
    // for rounding.
    for (float w : joint->levelWeights) EXPECT_NEAR(w, 0.75f, 1e-6f);
}

TEST(CorrectivePoseDelta, SyncLevelsBuildsMissingLevelsOnACopy)
{
    for (bool quads : {false, true}) {
        PoseNode node;
        // The sculpt object starts with its base level only and the extra level is added to the
        // delta mesh alone, so the two disagree when SyncLevels runs.
        ASSERT_EQ(node.SetMeshObject(GridObject(&node, 2, 0).release()), KNode::eBound);
        ASSERT_TRUE(node.CreateMorphDelta());
        KSubdivMesh* dm = node.GetDeltaMesh();
        if (quads) {
            KMesh* finest = dm->GetTopLevelMesh();
            // The quad path needs the edges of the finest mesh. GetTopLevelMesh hands back a mesh
            // that is deleted here once the subdivision is done.
            KEdgeListFlagged edges(finest);
            ASSERT_TRUE(dm->SubdivideQuads(false, true, &edges));
            delete finest;
        } else {
            ASSERT_TRUE(dm->Subdivide(false, true));
        }
        KJointRBFdelta* delta = new KJointRBFdelta(&node);
        *node.RbfDeltaRef() = delta;
        KJointRBF* joint = new KJointRBF(&node);
        joint->SetName("a");
        joint->baseWeights.assign(9, 0.75f);
        delta->AddJoint(joint);
        ASSERT_TRUE(delta->SyncLevels()) << quads;
        const int n = dm->GetLevelVertCount(dm->GetLevelCount() - 1);
        ASSERT_EQ(static_cast<int>(joint->levelWeights.size()), n - 9) << quads;
        for (float w : joint->levelWeights) EXPECT_NEAR(w, 0.75f, 1e-6f);
        // The sculpt object keeps the levels it had.
        EXPECT_EQ(node.GetMeshObject()->GetMesh()->GetLevelCount(), 1);
    }
}

TEST(CorrectivePoseDeltaParallel, StepsAreLoggedWhenTheLogIsOpen)
{
    ScriptHost host;
    // The directory string is joined directly to the log's file name, so its last piece becomes a
    // prefix of that name. It must be set, and the host installed, before the log is opened.
    host.dir = ::testing::TempDir() + "corrective_delta_";
    KHostHook::Install(&host);
    ::testing::internal::CaptureStdout();
    ASSERT_NE(OpenLogFile(), nullptr);
    ::testing::internal::GetCapturedStdout();
    {
        PoseRig rig;
        rig.AddPose(0, KPoint3(1.0f, 0.0f, 0.0f));
        rig.node.GetPosesC().clear();  // a shorter cached list is only reported
        rig.AddJoint("a", {0.5f}, 1.0f);
        ASSERT_TRUE(rig.delta->ComputeDeltaXfn(-1));
    }
    // Closed before reading, so that everything written has reached the file.
    CloseLogFile();
    KHostHook::Install(nullptr);

    std::ifstream in(host.dir + "morvek_reze.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    for (const char* line : {"KJointRBFdelta::ComputeDeltaXfn()\n", "mismatch cached 0 not cached 1\n", "pose0  ",
                             "not empty poses 1\n", "whole \n", "pose xx 0  ", "whole -- done\n",
                             "KJointRBFdelta::ComputeDeltaXfn() -- done\n"}) {
        // Each search starts just after the previous match, so the lines must appear in this
        // order, though others may stand between them. The line break in the first entry keeps it
        // from matching the closing "-- done" line.
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line;
        at = found + 1;
    }
}
