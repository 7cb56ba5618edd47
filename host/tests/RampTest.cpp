// Curve ramps: entries, their reactions, and the value at a position.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <reze/MFloatArray.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MIntArray.h>
#include <reze/MRampAttribute.h>
#include "ProbeNode.h"
#include "core/Host.h"
#include "dg/Graph.h"

namespace {

// Each test gets its own host and one fresh rampNode. The node type must be registered before the
// node is created, and RampNode::initialize is what fills RampNode::ramp, the attribute the tests
// build their ramps on.
struct RampTest : ::testing::Test {
    std::unique_ptr<reze::Host> host = std::make_unique<reze::Host>();
    MObject node;
    void SetUp() override {
        host->echo = false;
        ASSERT_TRUE(host->graph().registerNodeType("rampNode", 0x7f002, RampNode::creator, RampNode::initialize,
                                                   MPxNode::kDependNode, MFn::kPluginDependNode, "node", nullptr));
        node = MFnDependencyNode().create("rampNode");
        // The log is static and outlives a test, so it is emptied once the node exists, leaving
        // only what the test itself causes.
        ProbeNode::log.clear();
    }
};

TEST_F(RampTest, StartsEmptyAndAnswersReadsAfterEntriesAreAdded) {
    MRampAttribute ramp(node, RampNode::ramp);
    float v = 1.0f;
    MStatus st;
    ramp.getValueAtPosition(0.5f, v, &st);
    EXPECT_FALSE(st);   // an empty ramp has no value
    MFloatArray pos, val;
    MIntArray interp;
    // The three arrays run in parallel: element i of each describes one entry, here 0 at 0 and 1
    // at 1.
    pos.append(0.0f); val.append(0.0f); interp.append(MRampAttribute::kLinear);
    pos.append(1.0f); val.append(1.0f); interp.append(MRampAttribute::kLinear);
    ramp.addEntries(pos, val, interp, &st);
    ASSERT_TRUE(st);
    EXPECT_EQ(ramp.getNumEntries(), 2u);
    // Writing an entry's child also tells the ramp plug itself ("fl").
    EXPECT_NE(std::find(ProbeNode::log.begin(), ProbeNode::log.end(), "fl"), ProbeNode::log.end());
    EXPECT_NE(std::find(ProbeNode::log.begin(), ProbeNode::log.end(), "fl[1].flfv"), ProbeNode::log.end());

    struct Case { float at, want; };
    // Positions outside the entries take the value of the nearest end, so -1 gives 0 and 2 gives
    // 1. Between them the line from 0 to 1 returns the position itself.
    for (Case c : {Case{-1.0f, 0.0f}, Case{0.25f, 0.25f}, Case{0.975f, 0.975f}, Case{2.0f, 1.0f}}) {
        ramp.getValueAtPosition(c.at, v, &st);
        EXPECT_TRUE(st);
        EXPECT_FLOAT_EQ(v, c.want) << c.at;
    }
    // An entry's interpolation governs the stretch to its right. With kNone on entry 0 its value 0
    // is held, so 0.7 reads 0 instead of 0.7.
    ramp.setInterpolationAtIndex(MRampAttribute::kNone, 0);
    ramp.getValueAtPosition(0.7f, v);
    EXPECT_FLOAT_EQ(v, 0.0f);
    ramp.setInterpolationAtIndex(MRampAttribute::kSmooth, 0);
    ramp.getValueAtPosition(0.5f, v);
    EXPECT_FLOAT_EQ(v, 0.5f);

    MIntArray gone;
    gone.append(0);
    ramp.deleteEntries(gone, &st);
    EXPECT_TRUE(st);
    // The single entry left, 1 at position 1, answers for positions before it as well.
    ramp.getValueAtPosition(0.1f, v);
    EXPECT_FLOAT_EQ(v, 1.0f);
    MIntArray idx;
    MFloatArray p2, v2;
    MIntArray i2;
    ramp.getEntries(idx, p2, v2, i2);
    ASSERT_EQ(idx.length(), 1u);
    // Deleting entry 0 does not renumber the others: the remaining one keeps index 1.
    EXPECT_EQ(idx[0], 1);
}

TEST_F(RampTest, ChildrenAreNamedAfterTheRamp) {
    MFnDependencyNode fn(node);
    // Long and short names both lead to the children, and the plugs are found although no entry
    // has been added.
    EXPECT_FALSE(fn.findPlug("falloff[0].falloff_Position").isNull());
    EXPECT_FALSE(fn.findPlug("fl[2].flfv").isNull());
    EXPECT_FALSE(fn.findPlug("fl[2].fli").isNull());
}

TEST_F(RampTest, OneRampAnswersEveryChangeMadeBetweenItsReads) {
    // A ramp asked for many positions reads its entries once; every change made between two
    // reads, through another ramp or straight through the plugs, must still be seen.
    MRampAttribute reader(node, RampNode::ramp);
    MRampAttribute writer(node, RampNode::ramp);
    MFloatArray pos, val;
    MIntArray interp;
    pos.append(0.0f); val.append(0.0f); interp.append(MRampAttribute::kLinear);
    pos.append(1.0f); val.append(1.0f); interp.append(MRampAttribute::kLinear);
    writer.addEntries(pos, val, interp);
    float v = -1.0f;
    MStatus st;
    // This read comes before the changes below, so anything the reader keeps from it would be out
    // of date afterwards.
    reader.getValueAtPosition(0.5f, v, &st);
    ASSERT_TRUE(st);
    EXPECT_FLOAT_EQ(v, 0.5f);

    writer.setValueAtIndex(3.0f, 1);   // 0 at 0, 3 at 1
    reader.getValueAtPosition(0.5f, v);
    EXPECT_FLOAT_EQ(v, 1.5f);

    MFnDependencyNode fn(node);
    ASSERT_TRUE(fn.findPlug("fl[0].flfv").setValue(1.0f));   // 1 at 0, 3 at 1
    reader.getValueAtPosition(0.5f, v);
    EXPECT_FLOAT_EQ(v, 2.0f);

    // A third entry written plug by plug, between the two: 1 at 0, 5 at 0.5, 3 at 1.
    ASSERT_TRUE(fn.findPlug("fl[7].flp").setValue(0.5f));
    // Index 7 only names the entry; its place on the curve comes from its position, 0.5.
    ASSERT_TRUE(fn.findPlug("fl[7].flfv").setValue(5.0f));
    ASSERT_TRUE(fn.findPlug("fl[7].fli").setValue(int(MRampAttribute::kLinear)));
    // 0.25 is halfway from 1 to 5, giving 3, and 0.75 is halfway from 5 to 3, giving 4.
    reader.getValueAtPosition(0.25f, v);
    EXPECT_FLOAT_EQ(v, 3.0f);
    reader.getValueAtPosition(0.75f, v);
    EXPECT_FLOAT_EQ(v, 4.0f);

    MIntArray gone;
    gone.append(7);
    writer.deleteEntries(gone);
    // Without the middle entry the line runs from 1 to 3 again: 1 + 0.25 * 2 = 1.5.
    reader.getValueAtPosition(0.25f, v);
    EXPECT_FLOAT_EQ(v, 1.5f);

    MIntArray all;
    all.append(0);
    all.append(1);
    writer.deleteEntries(all);
    reader.getValueAtPosition(0.25f, v, &st);
    EXPECT_FALSE(st);   // empty again: no value
}

}  // namespace
