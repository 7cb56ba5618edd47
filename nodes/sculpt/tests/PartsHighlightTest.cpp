// The pose-parts highlight: part weights shown in the vertex colours over the painted ones (the
// first active part sets, later ones add; the painted colours back when it ends), the host's
// coloured display switched on and off, the switch answered only
// with an active part; and the skin joints given to a target once no two share a name.
#include <string>
#include <vector>
#include "core/foundation/KMesh.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekJointNames.h"
#include "nodes/sculpt/tests/SculptNodeFixture.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKPoseParts.h"
#include "reze/binding/MKPosePartsCollection.h"
#include "reze/binding/tests/BindingFixtures.h"

using reze::testing::Line;
using namespace sculpttest;
using DorvantaSDK::KPoint3;

namespace {

// A node fed by a skin cluster of two joints over a plane of four vertices, with the plane's
// colour store and two pose parts whose weight masks a test fills.
struct Skinned : Registered {
    MorvekNode2* n = nullptr;
    DorvantaSDK::KPoseParts* parts[2] = {nullptr, nullptr};
    void SetUp() override {
        Registered::SetUp();
        n = &node("n");
        skinTwoJoints("n");
        MObject mesh = binding_test::MakeMesh(binding_test::Grid(1));
        *n->ColorDeltaRef() = new MKColorDelta(n, mesh);
        auto* collection = new MKPosePartsCollection;
        for (auto*& p : parts) {
            p = new MKPoseParts;
            p->SetName(collection->GetCount() == 0 ? "legs" : "arms");
            p->SetEnabled(true);
            collection->Add(p);
        }
        *n->PosePartsRef() = collection;
        s.clearJournal();
    }
    // Gives part i a mask of the plane's four vertices with weight w at every vertex.
    void mask(int i, float w) {
        auto* weights = new DorvantaSDK::KSubdivMesh(4, 2);
        for (int v = 0; v < 4; ++v) weights->GetVerts()[v] = KPoint3(w, 0, 0);
        parts[i]->SetWeightMeshPtr(weights);
    }
};

}  // namespace

TEST_F(Skinned, ActivePartsPaintTheirWeights) {
    DorvantaSDK::KColorDelta* colors = n->GetColorDelta();
    mask(0, 0.25f);
    mask(1, 0.5f);
    colors->SetColorAt(2, 0, KPoint3(0.9f, 0.1f, 0.1f));   // painted before: shown over
    std::vector<KPoint3> painted, base;
    std::vector<float> alpha;
    for (int v = 0; v < 4; ++v) {
        painted.push_back(colors->GetColorAt(v, 0));
        base.push_back(colors->GetBaseColorAt(v, 0));
        alpha.push_back(colors->GetAlphaAt(v, 0));
    }
    EXPECT_EQ(n->updatePartsHiglight(), 0);
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 1;"));
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(colors->GetColorAt(v, 0), KPoint3(0.75f, 0.75f, 0.75f)) << v;
        EXPECT_EQ(colors->GetBaseColorAt(v, 0), KPoint3(0, 0, 0));
        EXPECT_EQ(colors->GetAlphaAt(v, 0), 1.0f);
    }
    EXPECT_EQ(static_cast<MKColorDelta*>(colors)->GetSwitch(), 0);

    // The first part off: the second adds onto cleared colours and sets no base colour or alpha.
    parts[0]->SetEnabled(false);
    colors->ClearColors();
    const float clearedAlpha = colors->GetAlphaAt(1, 0);
    colors->SetBaseColorAt(1, 0, KPoint3(0.5f, 0.5f, 0.5f));
    n->updatePartsHiglight();
    EXPECT_EQ(colors->GetColorAt(1, 0), KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(colors->GetBaseColorAt(1, 0), KPoint3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(colors->GetAlphaAt(1, 0), clearedAlpha);

    // The highlight ends: the colours painted before it are back.
    n->hidePartsHighlight();
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(colors->GetColorAt(v, 0), painted[v]) << v;
        EXPECT_EQ(colors->GetBaseColorAt(v, 0), base[v]) << v;
        EXPECT_EQ(colors->GetAlphaAt(v, 0), alpha[v]) << v;
    }
    EXPECT_EQ(colors->GetColorAt(2, 0), KPoint3(0.9f, 0.1f, 0.1f));
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
}

// A part without a mask gets one from the skin's joints: the engine keeps the joint delta built
// for it; without a sculpt delta to shape the mask the part is skipped with its error.
TEST_F(Skinned, APartWithoutAMaskBuildsTheJointDelta) {
    mask(1, 0.5f);
    EXPECT_EQ(n->GetRbfDelta(), nullptr);
    n->updatePartsHiglight();
    EXPECT_NE(n->GetRbfDelta(), nullptr);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode2: null mask."));
    EXPECT_EQ(n->GetColorDelta()->GetColorAt(0, 0), KPoint3(0.5f, 0.5f, 0.5f));   // the second part still adds
}

// The highlight switch needs the attribute and an active part.
TEST_F(Skinned, TheHighlightSwitchNeedsAnActivePart) {
    run("setAttr n.hiActiveParts 1");
    EXPECT_TRUE(n->getHiActiveParts());
    parts[0]->SetEnabled(false);
    parts[1]->SetEnabled(false);
    EXPECT_FALSE(n->getHiActiveParts());
    parts[1]->SetEnabled(true);
    run("setAttr n.hiActiveParts 0");
    EXPECT_FALSE(n->getHiActiveParts());
}

// Without a skin cluster nothing is painted, the error names it, and the colour switch still
// goes off; a node without parts has no highlight: its painted colours stay as they are.
TEST_F(Registered, TheHighlightWithoutASkinCluster) {
    MorvekNode2& n = node("n");
    MObject mesh = binding_test::MakeMesh(binding_test::Grid(1));
    auto* colors = new MKColorDelta(&n, mesh);
    *n.ColorDeltaRef() = colors;
    colors->SetColorAt(0, 0, KPoint3(1, 1, 1));
    colors->SetSwitch(1);
    n.updatePartsHiglight();
    n.hidePartsHighlight();
    EXPECT_EQ(colors->GetColorAt(0, 0), KPoint3(1, 1, 1));
    EXPECT_EQ(colors->GetSwitch(), 1);   // no parts: ended before the switch
    auto* collection = new MKPosePartsCollection;
    auto* part = new MKPoseParts;
    part->SetName("legs");
    collection->Add(part);
    *n.PosePartsRef() = collection;
    n.updatePartsHiglight();
    EXPECT_TRUE(s.saw(Line::kError, "MorvekNode: can not show Joint hightlight - no SkinCluster found"));
    EXPECT_FALSE(s.saw(Line::kMel, "colorShadedDisplay 1"));
    EXPECT_EQ(colors->GetSwitch(), 0);
}

// The target gets the skin's joints (with the joints between them) in collection order.
TEST_F(Skinned, TheTargetReceivesTheSkinJoints) {
    MKMorphTarget target(n, "t", 4);
    n->checkJointNames(&target);
    EXPECT_EQ(target.Joints().size(), 2u);
    EXPECT_FALSE(s.saw(Line::kMel, "confirmDialog"));
    target.DeleteJoints();   // a plain target does not own joints; poses and flexors do
}

// Equal names: "Yes" renames the second of the pair after the first with both indices; "No" is a
// refusal, and the reversed pair asks again.
TEST_F(Registered, DuplicatedJointNames) {
    struct Case {
        std::vector<std::string> answers;
        bool unique;
        std::vector<std::string> names;
        int dialogs;
    } cases[] = {
        {{"Yes"}, true, {"arm", "leg", "arm_0to2"}, 1},
        {{"No", "Yes"}, false, {"arm_2to0", "leg", "arm"}, 2},
        {{"No", "No"}, false, {"arm", "leg", "arm"}, 2},
    };
    for (const Case& c : cases) {
        s.clearJournal();
        s.answerDialogs(c.answers);
        std::vector<std::string> names = {"arm", "leg", "arm"};
        std::vector<int> renamed;
        const bool unique = ResolveDuplicateJointNames(names, [&](int j, const std::string& name) {
            renamed.push_back(j);
            return name;
        });
        EXPECT_EQ(unique, c.unique);
        EXPECT_EQ(names, c.names);
        int dialogs = 0;
        for (const std::string& line : s.lines(Line::kMel))
            dialogs += line.find("confirmDialog -title \"Dorvanta\"") != std::string::npos;
        EXPECT_EQ(dialogs, c.dialogs);
    }
    s.clearJournal();
    s.answerDialogs({"No"});
    std::vector<std::string> names = {"a", "a"};
    ResolveDuplicateJointNames(names, [](int, const std::string& name) { return name; });
    EXPECT_TRUE(s.saw(Line::kError, "#0 and #1 name: a"));
    EXPECT_TRUE(s.saw(Line::kInfo, "One of a was renamed to a_1to0"));
}
