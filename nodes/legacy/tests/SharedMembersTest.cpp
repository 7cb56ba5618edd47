// The node's flag bytes that the evaluation keeps, and the fixed answers both node classes give.
#include "nodes/legacy/tests/LegacyNodeFixture.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace legacytest;

// An output level change is marked, and the re-initialisation flag is the one compute reads.
TEST_F(Registered, EvaluationFlagBytes) {
    MorvekNode& n = deformedPlane("n");
    n.OutputLevelChangedRef() = 0;
    ASSERT_TRUE(n.SubdivideAll(true));
    run("setAttr n.numRenderSubdivLvls 1");
    evaluate("n");
    EXPECT_EQ(n.OutputLevelChangedRef(), 1);
    EXPECT_EQ(n.evalLevel, 1);
    EXPECT_EQ(n.StateByteRef(), 0);
    n.ReinitFlagRef() = true;
    EXPECT_TRUE(n.reinitPending);
}

// The legacy node type registered as in Registered, and the sculpt node type beside it.
struct BothNodeTypes : Registered {
    void SetUp() override {
        Registered::SetUp();
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kDependNode, &api);
        ASSERT_TRUE(s.host().graph().registerNodeType("MorvekND", MorvekNode2::id.id(), MorvekNode2::creator,
                                                      MorvekNode2::initialize, MPxNode::kDependNode, api, base,
                                                      nullptr));
    }
};

// The fixed answers of the engine interface, asked of both node classes. A row answers for one
// class only where the other reads an attribute instead; those attributes are switched on, so
// that a constant row cannot be following one.
TEST_F(BothNodeTypes, ConstantAnswersOfBothNodeClasses) {
    run("createNode Morvek -n legacy; createNode MorvekND -n sculpt");
    run("setAttr sculpt.underNorm 1; setAttr sculpt.poseUseCache 1; setAttr legacy.useColorAsStencil 1");
    MorvekNode& legacyNode = node("legacy");
    MorvekNode2& sculptNode = *static_cast<MorvekNode2*>(MFnDependencyNode(obj("sculpt")).userNode());
    using DorvantaSDK::KNode;

    const double kReadsAttribute = -1.0;
    struct Row {
        const char* name;
        double (*ask)(KNode&);
        double legacy, sculpt;
    };
    const Row rows[] = {
        {"queryOption1", [](KNode& n) { return double(n.queryOption1(7)); }, 0, 0},
        {"queryOption2", [](KNode& n) { return double(n.queryOption2(7)); }, 0, 0},
        {"queryOption3", [](KNode& n) { return double(n.queryOption3(7)); }, 0, 0},
        {"GetReservedInt1", [](KNode& n) { return double(n.GetReservedInt1(-3)); }, 5, 5},
        {"GetReservedInt2", [](KNode& n) { return double(n.GetReservedInt2(9)); }, 5, 5},
        {"getUseFalloffCurve", [](KNode& n) { return double(n.getUseFalloffCurve()); }, 1, 1},
        {"getUseFalloff2Curve", [](KNode& n) { return double(n.getUseFalloff2Curve()); }, 1, 1},
        {"getFalloffRimValue", [](KNode& n) { return double(n.getFalloffRimValue()); }, 0, 0},
        {"getFalloff2RimValue", [](KNode& n) { return double(n.getFalloff2RimValue()); }, 0, 0},
        {"getFalloffCenterValue", [](KNode& n) { return double(n.getFalloffCenterValue()); }, 1, 1},
        {"getFalloffExtra1", [](KNode& n) { return double(n.getFalloffExtra1()); }, 1, 1},
        {"getFalloffExtra2", [](KNode& n) { return double(n.getFalloffExtra2()); }, 1, 1},
        {"getFalloff2CenterValue", [](KNode& n) { return double(n.getFalloff2CenterValue()); }, 1, 1},
        {"getFalloff2Extra1", [](KNode& n) { return double(n.getFalloff2Extra1()); }, 1, 1},
        {"getFalloff2Extra2", [](KNode& n) { return double(n.getFalloff2Extra2()); }, 1, 1},
        {"getUnderNorm", [](KNode& n) { return double(n.getUnderNorm()); }, 0, kReadsAttribute},
        {"getUnderTangs", [](KNode& n) { return double(n.getUnderTangs()); }, 0, kReadsAttribute},
        {"getUnderSkin", [](KNode& n) { return double(n.getUnderSkin()); }, 0, kReadsAttribute},
        {"getUnderSkinSolid", [](KNode& n) { return double(n.getUnderSkinSolid()); }, 0, kReadsAttribute},
        {"getUnderVect", [](KNode& n) { return double(n.getUnderVect()); }, 0, kReadsAttribute},
        {"getPoseUseCache", [](KNode& n) { return double(n.getPoseUseCache()); }, 0, kReadsAttribute},
        {"getGroupsJointsOn", [](KNode& n) { return double(n.getGroupsJointsOn()); }, 0, kReadsAttribute},
        {"getMixJointsOn", [](KNode& n) { return double(n.getMixJointsOn()); }, 0, kReadsAttribute},
        {"getUseColorAsStencil", [](KNode& n) { return double(n.getUseColorAsStencil()); }, kReadsAttribute, 0},
    };
    for (const Row& r : rows) {
        if (r.legacy != kReadsAttribute) {
            EXPECT_EQ(r.ask(legacyNode), r.legacy) << "Morvek " << r.name;
        }
        if (r.sculpt != kReadsAttribute) {
            EXPECT_EQ(r.ask(sculptNode), r.sculpt) << "MorvekND " << r.name;
        }
    }
    // The attributes read where a row is left out did reach those classes.
    EXPECT_TRUE(sculptNode.getUnderNorm());
    EXPECT_TRUE(legacyNode.getUseColorAsStencil());

    MObject own;
    legacyNode.getNodeObject(own);
    EXPECT_TRUE(own == obj("legacy"));
    sculptNode.getNodeObject(own);
    EXPECT_TRUE(own == obj("sculpt"));
}
