// Pose parts, part masks and the small refresh codes through the command protocol: adding with
// blanks trimmed and names kept unique, names and counts, enabling, the mask copied to and from
// the stencil and normalised against the selected part, the joint highlight summing the joints'
// skin weights, the dynamic masks' names, and the released pattern images.
#include <algorithm>
#include <cstdlib>
#include "core/subdiv/KColorDelta.h"
#include "core/morph/KPartJoint.h"
#include "core/morph/KPoseParts.h"
#include "core/morph/KPosePartsCollection.h"
#include "display/reze/NormalDotMask.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKJointRBFdelta.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;
using reze::testing::Line;

namespace {

// Fixture for codes 198 to 216 on a bound node. A test writes its arguments to param0, param1 or
// param2, sends a code, then reads the answer from those same plugs, from the parts or from the
// journal.
struct PoseParts : ContentNodes {
    MorvekNode2* n = nullptr;
    DorvantaSDK::KColorDelta* colors = nullptr;
    void SetUp() override {
        ContentNodes::SetUp();
        run("global proc MorvekUpdatePartsList() {}");
        // Part 0 counts as selected unless a test redefines this procedure; codes 206, 207 and 208
        // work on the part it returns.
        run("global proc int MorvekGetSelectedPoseParts() { return 0; }");
        n = &bound("n");
        MObject mesh = MFnDependencyNode(obj("planeShape")).findPlug("outMesh").asMObject();
        // The stencil that masks are copied to and from lives in the colour delta, so one is made
        // when the bound node has none.
        if (!n->GetColorDelta()) *n->ColorDeltaRef() = new MKColorDelta(n, mesh);
        colors = n->GetColorDelta();
        ASSERT_NE(colors, nullptr);
        // The journal is emptied last, so count and saw see only what the test itself causes.
        s.clearJournal();
    }
    // The text is one comma-separated list: the part's name first, then its joints.
    void add(const std::string& text) {
        run("setAttr n.param2 -type \"string\" \"" + text + "\"");
        code("n", 198);
    }
    // param0 carries the index in and, for codes such as 202 and 205, the answer out, so it has to
    // be written again before each call.
    void at(int index, int c) {
        run("setAttr n.param0 " + std::to_string(index));
        code("n", c);
    }
    DorvantaSDK::KPoseParts* part(int i) const { return n->GetPoseParts()->GetPart(i); }
    // Gives part i a mask like the sculpt delta with weight w at every vertex.
    void mask(int i, float w) {
        part(i)->SetWeightMesh(n->GetDeltaMesh());
        DorvantaSDK::KSubdivMesh* m = part(i)->GetWeightMesh();
        // A weight is held in x of the level 0 vertex, the same component that weight reads back.
        for (int v = 0; v < m->GetLevelVertCount(0); ++v) m->SetGlobalVert(v, KPoint3(w, 0, 0));
    }
    float weight(int i, int v) const { return part(i)->GetWeightMesh()->GetGlobalVert(v).x; }
    int count(Line::Kind kind, const std::string& text) const {
        const auto all = s.lines(kind);
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

TEST_F(PoseParts, AddingTrimsBlanksAndKeepsNamesUnique) {
    add(" arm, shoulder, elbow");
    ASSERT_NE(n->GetPoseParts(), nullptr);
    code("n", 202);
    ASSERT_EQ(param0("n"), 1);
    EXPECT_STREQ(part(0)->GetName(), "arm");
    ASSERT_EQ(part(0)->GetJointCount(), 2);
    EXPECT_EQ(part(0)->GetJoint(0)->GetName(), "shoulder");
    EXPECT_EQ(part(0)->GetJoint(1)->GetName(), "elbow");
    EXPECT_EQ(count(Line::kMel, "MorvekUpdatePartsList"), 1);

    add("arm, wrist");   // the name is taken: the old part stays
    EXPECT_TRUE(sawError("MorvekNode2: parts with this name alredy exists."));
    add("leg");          // one item is no part
    // Still 1: neither the repeated name nor the list without a joint added a part.
    code("n", 202);
    EXPECT_EQ(param0("n"), 1);
    EXPECT_EQ(part(0)->GetJointCount(), 2);
}

TEST_F(PoseParts, NamesCountsAndDeletion) {
    code("n", 202);
    EXPECT_EQ(param0("n"), 0);   // no collection yet
    at(0, 201);
    EXPECT_EQ(param2("n"), "not found");
    add("arm, shoulder");
    add("leg, hip");
    at(1, 201);
    EXPECT_EQ(param2("n"), "leg");
    // With two parts the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int i : {2, -1}) {
        at(i, 201);
        EXPECT_EQ(param2("n"), "not found") << i;
    }
    // Deleting closes the gap: "leg" moves from index 1 to index 0, so an index kept from before a
    // deletion may name another part.
    at(0, 199);
    EXPECT_TRUE(s.saw(Line::kInfo, "del part 0"));
    at(0, 201);
    EXPECT_EQ(param2("n"), "leg");
    at(4, 199);
    EXPECT_TRUE(sawError("MorvekNode2: part with this name does not exist."));
    code("n", 202);
    EXPECT_EQ(param0("n"), 1);
}

TEST_F(PoseParts, EnablingAnswersZeroOnFailure) {
    at(0, 204);
    EXPECT_EQ(param0("n"), 0);   // no collection
    add("arm, shoulder");
    part(0)->SetEnabled(false);
    // A fraction is enough to enable: cut to an integer, 0.5 would become 0 and leave the part
    // disabled.
    run("setAttr n.param1 0.5");
    at(0, 204);
    EXPECT_TRUE(part(0)->IsEnabled());
    at(0, 205);
    EXPECT_EQ(param0("n"), 1);
    run("setAttr n.param1 0");
    at(0, 204);
    at(0, 205);
    EXPECT_EQ(param0("n"), 0);
    for (int c : {204, 205}) {
        s.clearJournal();
        // The index sent is 3, so the 0 read next was written by the node as its failure answer
        // and is not the argument left over.
        at(3, c);
        EXPECT_EQ(param0("n"), 0);
        EXPECT_TRUE(sawError("MorvekNode2: there is no pose part with such index.")) << c;
    }
}

TEST_F(PoseParts, MasksGoToAndFromTheStencil) {
    add("arm, shoulder");
    mask(0, 0.3f);
    code("n", 206);
    EXPECT_FLOAT_EQ(colors->GetStencilAt(4, 0), 0.3f);

    // Values above 1 are clamped on the way back to the part: 1.5 arrives as 1, while 0.25 at
    // vertex 2 is in range and passes unchanged.
    colors->FillStencil(1.5f);
    colors->SetStencilAt(2, 0, 0.25f);
    code("n", 207);
    EXPECT_FLOAT_EQ(weight(0, 4), 1.0f);
    EXPECT_FLOAT_EQ(weight(0, 2), 0.25f);
}

// Three different failures in a fixed order: no collection, which must come before the first add
// creates one, then no selection (-1), then index 3 when only part 0 exists.
TEST_F(PoseParts, SelectedPartIsRequired) {
    code("n", 206);
    EXPECT_TRUE(sawError("MorvekNode2: no pose parts collection."));
    add("arm, shoulder");
    run("global proc int MorvekGetSelectedPoseParts() { return -1; }");
    code("n", 207);
    EXPECT_TRUE(s.saw(Line::kWarning, "MorvekNode2: none of parts are selected."));
    run("global proc int MorvekGetSelectedPoseParts() { return 3; }");
    code("n", 208);
    EXPECT_TRUE(sawError("MorvekNode2: null pose parts."));
}

// Where both parts weigh 1 the other part ends at 0 and the selected one keeps 1.
TEST_F(PoseParts, NormalisingScalesTheOtherParts) {
    add("arm, shoulder");
    add("leg, hip");
    mask(0, 1.0f);
    mask(1, 1.0f);
    part(0)->GetWeightMesh()->SetGlobalVert(3, KPoint3(0.25f, 0, 0));
    *n->RbfDeltaRef() = new MKJointRBFdelta(n);
    // Part 0 is selected and keeps its weights; part 1 gets what is left of 1. At vertex 4 that is
    // 1 - 1 = 0, at vertex 3 it is 1 - 0.25 = 0.75.
    code("n", 208);
    EXPECT_FLOAT_EQ(weight(0, 4), 1.0f);
    EXPECT_FLOAT_EQ(weight(1, 4), 0.0f);
    EXPECT_FLOAT_EQ(weight(1, 3), 0.75f);
}

TEST_F(PoseParts, MaskNamesLeaveTheAnswerPastTheEnd) {
    const int masks = n->GetDynMaskCount();
    // The new mask goes to the end of the list, so its index equals the old count.
    n->GetDynMasks().push_back(new NormalDotMask);
    code("n", 214);
    EXPECT_EQ(param0("n"), masks + 1);
    at(masks, 215);
    EXPECT_EQ(param2("n"), "Inverse Edge Mask");
    // A marker text: code 215 leaves param2 untouched for a bad index, unlike code 201, which
    // writes "not found".
    run("setAttr n.param2 -type \"string\" \"kept\"");
    for (int i : {masks + 1, -1}) {
        at(i, 215);
        EXPECT_EQ(param2("n"), "kept") << i;
    }

    // The active mask renders again from the identity view.
    DorvantaSDK::KDynMask* mask = n->GetDynMask(masks);
    // Both flags start opposite to what is expected and the stored matrix holds an offset of 3, so
    // each check below passes only if code 216 resets that value.
    mask->SetReady(true);
    mask->SetUpdatePending(false);
    mask->StoredMatrix(1) = DorvantaSDK::KMat4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1);
    run("setAttr n.dynMasksOn 1; setAttr n.dynMaskActive " + std::to_string(masks));
    // Cleared after the setAttr calls, so that a mark they may leave is not taken for the work of
    // code 216.
    n->DisplayDirtyRef() = false;
    code("n", 216);
    EXPECT_TRUE(mask->IsUpdatePending());
    EXPECT_FALSE(mask->IsReady());
    EXPECT_EQ(mask->StoredMatrix(1), DorvantaSDK::KMat4());
    EXPECT_TRUE(n->DisplayDirtyRef());
}

TEST_F(PoseParts, ReleasingFreesTheSelectedPatternsImages) {
    n->LoadPatterns();
    DorvantaSDK::KPatternCollection* patterns = n->GetPatternCollection();
    ASSERT_GT(patterns->GetCount(), 1);
    ASSERT_TRUE(patterns->Select(1));
    DorvantaSDK::KPattern* p = patterns->GetItem(1);
    // A map is put in place first, so a null pointer afterwards means it was released. The
    // pattern's main map must survive.
    p->SetAltMap(static_cast<float*>(std::calloc(DorvantaSDK::KPattern::kMapTexels, sizeof(float))));
    code("n", 213);
    EXPECT_EQ(p->GetAltMap(), nullptr);
    EXPECT_EQ(p->GetAltColorMap(), nullptr);
    EXPECT_NE(p->GetMap(), nullptr);
}

TEST_F(PoseParts, DisplayMapsMarkTheDisplay) {
    n->DisplayDirtyRef() = false;
    code("n", 218);
    EXPECT_TRUE(n->DisplayDirtyRef());
    code("n", 210);
    // Code 210 turns coloured shading off again; code 209, the joint highlight, turns it on.
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
}

// A skin of two joints over a plane of four vertices: the highlight of both joints adds their
// weights at each vertex.
struct SkinnedHighlight : sculpttest::Registered {
    MorvekNode2* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        n = &node("n");
        skinTwoJoints("n");
        for (int v = 0; v < 4; ++v) {
            run("setAttr skin.weightList[" + std::to_string(v) + "].weights[0] 0.25");
            run("setAttr skin.weightList[" + std::to_string(v) + "].weights[1] 0.5");
        }
        MObject mesh = MFnDependencyNode(obj("bodyShape")).findPlug("outMesh").asMObject();
        *n->ColorDeltaRef() = new MKColorDelta(n, mesh);
    }
};

TEST_F(SkinnedHighlight, TwoJointsAddTheirWeights) {
    run("setAttr n.param2 -type \"string\" \"hip, knee\"");
    // The code has to be in place before execute is written, because that write is what runs it.
    run("setAttr n.commnad 209");
    run("setAttr n.execute 1");
    DorvantaSDK::KColorDelta* colors = n->GetColorDelta();
    for (int v = 0; v < 4; ++v) {
        // The sum 0.25 + 0.5 = 0.75 goes to all three channels as a grey. These values are exact
        // in binary, so an exact comparison holds.
        EXPECT_EQ(colors->GetColorAt(v, 0), KPoint3(0.75f, 0.75f, 0.75f)) << v;
        EXPECT_EQ(colors->GetBaseColorAt(v, 0), KPoint3(0, 0, 0)) << v;
    }
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 1;"));
}

}  // namespace
