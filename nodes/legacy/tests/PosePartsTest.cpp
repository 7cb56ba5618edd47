// The legacy node's pose parts through its command protocol (parsing, names, switches, masks to and
// from the stencil, subtraction), the highlight of the active parts, and the joint highlight.
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/legacy/tests/CodeFixture.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKPoseParts.h"
#include "reze/binding/MKPosePartsCollection.h"

using namespace legacytest;
using DorvantaSDK::KPoint3;
using reze::testing::Line;
namespace code = MorvekLegacyCode;

namespace {

struct PoseParts : Codes {
    void SetUp() override {
        Codes::SetUp();
        run("global proc MorvekUpdatePartsList() {}");
        // Answering 0 makes part 0 the selected one for the mask codes, until a test redefines the
        // procedure.
        run("global proc int MorvekGetSelectedPoseParts() { return 0; }");
        // The counts and the "no errors" checks must see only what the test itself causes, so the
        // journal is emptied last.
        s.clearJournal();
    }
    // Goes through the collection without a check, so a part must have been added first; a new
    // node has no collection yet.
    DorvantaSDK::KPoseParts* part(int i) const { return n->GetPoseParts()->GetPart(i); }
    // Gives part i a mask like the sculpt delta with weight w at every vertex.
    void mask(int i, float w) {
        part(i)->SetWeightMesh(n->GetDeltaMesh());
        DorvantaSDK::KSubdivMesh* m = part(i)->GetWeightMesh();
        for (int v = 0; v < m->GetLevelVertCount(0); ++v) m->SetGlobalVert(v, KPoint3(w, 0, 0));
    }
    // A mask keeps its weight in x alone; y and z stay 0.
    float weight(int i, int v) const { return part(i)->GetWeightMesh()->GetGlobalVert(v).x; }
};

}  // namespace

// The text is a comma-separated list: the first item names the part and the rest are its joints.
// Without a joint nothing is added.
TEST_F(PoseParts, ParsingTrimsBlanksAndKeepsNamesUnique) {
    code(code::eGetNumPoseParts);
    EXPECT_EQ(param0(), 0);
    code(code::eAddPosePart, "arm");   // a name alone: nothing, not even a message
    code(code::eGetNumPoseParts);
    EXPECT_EQ(param0(), 0);
    EXPECT_TRUE(s.lines(Line::kError).empty());

    code(code::eAddPosePart, " arm,  shoulder, elbow");
    ASSERT_EQ(n->GetPoseParts()->GetCount(), 1);
    EXPECT_STREQ(part(0)->GetName(), "arm");
    ASSERT_EQ(part(0)->GetJointCount(), 2);
    EXPECT_EQ(part(0)->GetJoint(0)->GetName(), "shoulder");
    EXPECT_EQ(part(0)->GetJoint(1)->GetName(), "elbow");
    // One refresh since setup: the successful add asked for it, and the name without joints before
    // it did not.
    EXPECT_EQ(count(Line::kMel, "MorvekUpdatePartsList"), 1);

    // The joints differ from those of the first "arm", so the name alone decides that this is a
    // duplicate.
    code(code::eAddPosePart, "arm, wrist");
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: parts with this name alredy exists."));
    EXPECT_EQ(n->GetPoseParts()->GetCount(), 1);
}

TEST_F(PoseParts, NamesAndDeletion) {
    code(code::eAddPosePart, "arm, shoulder");
    code(code::eAddPosePart, "leg, hip");
    // With two parts, 2 is the first index past the end. A bad index is answered in param2 as
    // text.
    const struct {
        int index;
        const char* name;
    } names[] = {{1, "leg"}, {2, "not found"}, {-1, "not found"}};
    for (const auto& c : names) {
        code(code::eGetPosePartName, c.index);
        EXPECT_EQ(param2(), c.name) << c.index;
    }
    code(code::eDeletePosePart, 0);
    EXPECT_TRUE(s.saw(Line::kInfo, "del part 0"));
    // One part is left after the first deletion, so index 5 must be refused and the count below
    // must stay 1.
    code(code::eDeletePosePart, 5);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: part with this name does not exist."));
    code(code::eGetNumPoseParts);
    EXPECT_EQ(param0(), 1);
}

// Switching a part answers 0 on every failure; param1 0.0 switches it off.
TEST_F(PoseParts, SwitchingAndQueryingAPart) {
    code(code::eSelectPosePart, 0);
    EXPECT_EQ(param0(), 0);   // no collection yet
    EXPECT_TRUE(s.lines(Line::kError).empty());
    code(code::eAddPosePart, "arm, shoulder");
    run("setAttr n.param1 0");
    // Cleared by hand so that the check below proves the switch itself set the flag.
    n->inputDirty = false;
    const MTime before = n->changeStamp;
    code(code::eSelectPosePart, 0);
    EXPECT_FALSE(part(0)->IsEnabled());
    EXPECT_TRUE(n->inputDirty);
    // The stamp moves by exactly one, counted in its own time unit.
    EXPECT_EQ(n->changeStamp, before + MTime(1.0, before.unit()));
    code(code::eGetPosePart, 0);
    EXPECT_EQ(param0(), 0);
    // A fraction still switches the part on, so the value must not be cut down to an integer,
    // which would give 0.
    run("setAttr n.param1 0.5");
    code(code::eSelectPosePart, 0);
    code(code::eGetPosePart, 0);
    EXPECT_EQ(param0(), 1);
    for (int c : {code::eSelectPosePart, code::eGetPosePart}) {
        s.clearJournal();
        code(c, 3);
        EXPECT_EQ(param0(), 0);
        EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: there is no pose part with such index.")) << c;
    }
}

// A painted stencil of 1.5 is stored as weight 1; where the selected part weighs 1, another part
// ends at 0.
TEST_F(PoseParts, MasksStencilAndSubtraction) {
    code(code::eAddPosePart, "arm, shoulder");
    code(code::eAddPosePart, "leg, hip");
    mask(0, 0.3f);
    code(code::eCopyPartsMaskToStencil);
    EXPECT_FLOAT_EQ(n->GetColorDelta()->GetStencilAt(4, 0), 0.3f);

    // 1.5 lies above the weight range and must be clamped to 1, while the 0.25 put at vertex 2
    // must pass unchanged.
    n->GetColorDelta()->FillStencil(1.5f);
    n->GetColorDelta()->SetStencilAt(2, 0, 0.25f);
    code(code::eCopyStencilToPartsMask);
    EXPECT_FLOAT_EQ(weight(0, 4), 1.0f);
    EXPECT_FLOAT_EQ(weight(0, 2), 0.25f);

    // Part 1 starts at full weight, so what is left is 1 minus the selected part: 1 - 1 = 0 at
    // vertex 4 and 1 - 0.25 = 0.75 at vertex 2. The selected part keeps its own mask.
    mask(1, 1.0f);
    *n->RbfDeltaRef() = new MKJointRBFdelta(n);
    // Subtraction needs an RBF delta. This node has no skin cluster to make one from, so the test
    // sets one directly.
    code(code::eSubtractPartFromOthers);
    EXPECT_FLOAT_EQ(weight(1, 4), 0.0f);
    EXPECT_FLOAT_EQ(weight(1, 2), 0.75f);
    EXPECT_FLOAT_EQ(weight(0, 4), 1.0f);
}

TEST_F(PoseParts, MaskCodesNeedASelectedPart) {
    code(code::eCopyPartsMaskToStencil);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: no pose parts collection."));
    code(code::eAddPosePart, "arm, shoulder");
    // Replaces the fixture's procedure; -1 stands for no selection.
    run("global proc int MorvekGetSelectedPoseParts() { return -1; }");
    code(code::eCopyStencilToPartsMask);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode: none of parts are selected."));
    // No skin cluster upstream: the RBF delta cannot be made.
    code(code::eSubtractPartFromOthers);
    // The selection is still -1 here, yet the skin cluster error is expected, so a missing RBF
    // delta must be reported even with no part selected.
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: skin cluster is not connected."));
}

namespace {

// A legacy node behind a skin of two joints over a plane of four vertices, each joint weighing
// 0.25 and 0.5 at every vertex.
struct Skinned : Registered {
    MorvekNode* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        run("createNode joint -n hip");
        run("createNode joint -n knee -p hip");
        run("polyPlane -n body -sx 1 -sy 1");
        run("createNode skinCluster -n skin");
        run("connectAttr hip.worldMatrix[0] skin.matrix[0]");
        run("connectAttr knee.worldMatrix[0] skin.matrix[1]");
        run("connectAttr bodyShape.outMesh skin.input[0].inputGeometry");
        // The two weights add up to 0.75 rather than 1, so a summed highlight can be told from a
        // full one and from either joint alone.
        for (int v = 0; v < 4; ++v) {
            run("setAttr skin.weightList[" + std::to_string(v) + "].weights[0] 0.25");
            run("setAttr skin.weightList[" + std::to_string(v) + "].weights[1] 0.5");
        }
        run("createNode Morvek -n n");
        run("connectAttr skin.outputGeometry[0] n.input[0].inputGeometry");
        evaluate("n");
        n = &node("n");
        // The tests read the colour delta without a check, so setup stops here if the evaluation
        // has not left one.
        ASSERT_NE(n->GetColorDelta(), nullptr);
        s.clearJournal();
    }
    KPoint3 color(int v) const { return n->GetColorDelta()->GetColorAt(v, 0); }
};

}  // namespace

TEST_F(Skinned, JointHighlightSumsTheJoints) {
    run("setAttr n.param2 -type \"string\" \"hip, knee\"");
    // Storing the code runs nothing; the write to "execute" does, so the joint names must already
    // be in param2 by then.
    run("setAttr n.commnad 193");
    run("setAttr n.execute 1");
    for (int v = 0; v < 4; ++v) EXPECT_EQ(color(v), KPoint3(0.75f, 0.75f, 0.75f)) << v;
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 1;"));
    run("setAttr n.commnad 194");
    run("setAttr n.execute 1");
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
}

// The first part replaces the colour, later active parts add to it; an inactive first part leaves
// the cleared colour for the next to add to.
TEST_F(Skinned, PartsHighlightAddsTheActiveParts) {
    auto* parts = new MKPosePartsCollection();
    *n->PosePartsRef() = parts;
    const float weights[] = {0.5f, 0.25f};
    for (int i = 0; i < 2; ++i) {
        MStringArray joints;
        joints.append("hip");
        auto* part = new MKPoseParts(i == 0 ? "a" : "b", joints);
        ASSERT_TRUE(parts->Add(part));
        part->SetWeightMesh(n->GetDeltaMesh());
        for (int v = 0; v < 4; ++v) part->GetWeightMesh()->SetGlobalVert(v, KPoint3(weights[i], 0, 0));
    }
    // A leftover colour that must vanish: added to instead of replaced, it would give 0.9 + 0.5 +
    // 0.25 = 1.65.
    n->GetColorDelta()->FillColors(KPoint3(0.9f, 0.9f, 0.9f));
    EXPECT_EQ(n->updatePartsHiglight(), 0);
    // 0.5 + 0.25 = 0.75. This also needs each part to hold its own mesh, since with a shared one
    // the second part's 0.25 would overwrite the first's 0.5 and the sum would be 0.5.
    EXPECT_EQ(color(3), KPoint3(0.75f, 0.75f, 0.75f));

    parts->GetPart(0)->SetEnabled(false);
    n->updatePartsHiglight();
    // Only "b" counts now. Without the clearing, its 0.25 would land on the earlier 0.75 and give
    // 1.
    EXPECT_EQ(color(3), KPoint3(0.25f, 0.25f, 0.25f));

    n->hidePartsHighlight();
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
}
