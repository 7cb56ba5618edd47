// The graph's behaviour contract: reactions inside writes, lazy compute, connections, arrays, modifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <reze/MDGModifier.h>
#include <reze/MGlobal.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlugArray.h>
#include <reze/MIntArray.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MFnPointArrayData.h>
#include "ProbeNode.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "mel/Mel.h"

namespace {

// Tests the dependency graph through a probe node type that records its reactions and counts its
// computes in static members. SetUp builds a host, registers the probe and clears those statics,
// so each test starts from an empty log and a zero count. A test then makes nodes, writes or
// connects plugs, and compares the log, the compute count and the values read back. Reactions are
// expected during the write, while computing waits for a read. Two suites at the end build their
// own host, for the deformer base class and for the lifetime of plug-in objects.
class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<reze::Host>();
        host->echo = false;
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a host
        // without the probe type.
        ASSERT_TRUE(host->graph().registerNodeType("probe", ProbeNode::id.id(), ProbeNode::creator,
                                                   ProbeNode::initialize, MPxNode::kDependNode,
                                                   MFn::kPluginDependNode, "node", nullptr));
        // The probe's statics outlive the host; without this reset, entries and counts from the
        // preceding test would leak into the next.
        ProbeNode::log.clear();
        ProbeNode::computes = 0;
        ProbeNode::unknownAfterSet = false;
    }
    void TearDown() override { host.reset(); }

    // The check is non-fatal because ASSERT macros need a function returning void, so after a
    // failure the caller still goes on with the returned object. An empty name lets the graph
    // choose one, such as probe1.
    MObject make(const char* name) {
        MFnDependencyNode fn;
        MStatus st;
        MObject o = fn.create("probe", name, &st);
        EXPECT_TRUE(st);
        return o;
    }
    static MPlug plug(const MObject& n, const char* p) { return MFnDependencyNode(n).findPlug(p); }
    // Matches a whole entry, value included; use loggedPrefix where the logged value is not part
    // of what is tested.
    static bool logged(const std::string& s) {
        return std::find(ProbeNode::log.begin(), ProbeNode::log.end(), s) != ProbeNode::log.end();
    }
    static bool loggedPrefix(const std::string& p) {
        // rfind with position 0 can match only at the start of the string, which makes it a prefix
        // test.
        return std::any_of(ProbeNode::log.begin(), ProbeNode::log.end(),
                           [&](const std::string& s) { return s.rfind(p, 0) == 0; });
    }

    // Reset in TearDown, after the test body has returned, so the plugs and objects local to a
    // test are gone before the graph is.
    std::unique_ptr<reze::Host> host;
};

TEST_F(GraphTest, WriteReactsAtOnceAndSeesTheNewValue) {
    MObject a = make("a");
    // Every write reacts, the same value again too; the reaction reads the value just written.
    for (int i = 0; i < 2; ++i) {
        ProbeNode::log.clear();
        // The probe answers a write to trigger by writing 9 to its own answer plug, so one call
        // yields two log entries, the outer write first.
        EXPECT_TRUE(plug(a, "trigger").setValue(5));
        ASSERT_GE(ProbeNode::log.size(), 2u);
        EXPECT_EQ(ProbeNode::log[0], "a:tr=5");
        // The answer written inside the reaction reacted too, and is visible after the write.
        EXPECT_EQ(ProbeNode::log[1], "a:ans=9");
        EXPECT_EQ(plug(a, "answer").asInt(), 9);
    }
}

TEST_F(GraphTest, WriteReturnsTheReactionStatus) {
    MObject a = make("a");
    // The reaction to 13 reports failure, and setValue passes that status on. The write is not
    // rolled back, as the read on the next line shows.
    EXPECT_EQ(plug(a, "trigger").setValue(13).statusCode(), MStatus::kFailure);
    EXPECT_EQ(plug(a, "trigger").asInt(), 13);
    EXPECT_TRUE(plug(a, "trigger").setValue(1));
}

// The MEL command fails with the write, keeping the value written.
TEST_F(GraphTest, SetAttrFailsWithTheReaction) {
    MObject a = make("a");
    reze::MelValue r;
    EXPECT_FALSE(host->mel().execute("setAttr a.trigger 13", r, false));
    EXPECT_EQ(plug(a, "trigger").asInt(), 13);
    // catch turns the failed setAttr into the result 1, so the script as a whole succeeds.
    EXPECT_TRUE(host->mel().execute("catch(`setAttr a.trigger 13`)", r, false));
    EXPECT_EQ(r.asInt(), 1);
    EXPECT_TRUE(host->mel().execute("setAttr a.trigger 1", r, false));
}

TEST_F(GraphTest, NullPlugWriteFailsAndDoesNothing) {
    make("a");
    ProbeNode::log.clear();
    // Two kinds of null plug: one built empty, one from a lookup that finds no attribute. The log
    // must stay empty even though node b is created after it was cleared.
    EXPECT_EQ(MPlug().setValue(3).statusCode(), MStatus::kFailure);
    EXPECT_EQ(MFnDependencyNode(make("b")).findPlug("nothere").setValue(1).statusCode(), MStatus::kFailure);
    EXPECT_TRUE(ProbeNode::log.empty());
}

TEST_F(GraphTest, ComputeRunsOnlyWhenADirtyOutputIsRead) {
    MObject a = make("a");
    EXPECT_EQ(ProbeNode::computes, 0);
    // The output is the sum of the inputs, which start at 1.5 and 2. The first read finds it dirty
    // and computes once.
    EXPECT_FLOAT_EQ(plug(a, "output").asFloat(), 3.5f);
    EXPECT_EQ(ProbeNode::computes, 1);
    plug(a, "output").asFloat();
    EXPECT_EQ(ProbeNode::computes, 1);   // clean: nothing evaluated
    plug(a, "inputA").setValue(2.0f);
    plug(a, "inputB").setValue(3);
    EXPECT_EQ(ProbeNode::computes, 1);   // writes only mark the output dirty
    EXPECT_FLOAT_EQ(plug(a, "output").asFloat(), 5.0f);
    EXPECT_EQ(ProbeNode::computes, 2);
    // A plug the reaction adds to the affected list becomes dirty too.
    plug(a, "trigger").setValue(7);
    // The sum does not depend on trigger, so a third compute can come only from the output having
    // been marked dirty by the reaction.
    plug(a, "output").asFloat();
    EXPECT_EQ(ProbeNode::computes, 3);
}

TEST_F(GraphTest, ComputeAnsweringUnknownParameterStillDeliversItsValue) {
    MObject a = make("a");
    // Makes the probe's compute set its output and then still answer with the unknown-parameter
    // status.
    ProbeNode::unknownAfterSet = true;
    EXPECT_FLOAT_EQ(plug(a, "output").asFloat(), 3.5f);
    // Not marked clean: the next read computes again.
    plug(a, "output").asFloat();
    EXPECT_EQ(ProbeNode::computes, 2);
}

TEST_F(GraphTest, DirtTravelsDownstreamAndValuesFlowWhenPulled) {
    MObject a = make("a"), b = make("b");
    // Connects through the graph itself instead of a modifier. The empty braces are the element
    // indices, none being needed for plain attributes, and false means an existing source is not
    // replaced.
    ASSERT_TRUE(host->graph().connect({reze::sharedNode(a), reze::attrOf(ProbeNode::out), {}},
                                      {reze::sharedNode(b), reze::attrOf(ProbeNode::inA), {}}, false, nullptr));
    ProbeNode::log.clear();
    plug(a, "inputB").setValue(10);
    // No output has been read yet, so both entries come from the write alone: one on a itself, one
    // on b, whose input has just become out of date.
    EXPECT_TRUE(logged("a:ib=10"));
    EXPECT_TRUE(loggedPrefix("b:ia="));
    // Reading b pulls a first: a gives 1.5 + 10 = 11.5, and b adds its own inputB of 2 to reach
    // 13.5.
    EXPECT_FLOAT_EQ(plug(b, "output").asFloat(), 1.5f + 10.0f + 2.0f);
}

TEST_F(GraphTest, CompoundElementConnectionsCarryTheirChildren) {
    MObject a = make("a"), b = make("b");
    MDGModifier m;
    // The element indices at the two ends need not agree; element 2 feeds element 0.
    m.connect(plug(a, "items[2]"), plug(b, "items[0]"));
    ASSERT_TRUE(m.doIt());
    ProbeNode::log.clear();
    plug(a, "items[2].itemValue").setValue(4.25);
    // The child write reaches the destination's child through the element connection.
    EXPECT_TRUE(loggedPrefix("b:its[0]"));
    EXPECT_DOUBLE_EQ(plug(b, "items[0].itemValue").asDouble(), 4.25);
    // The destination array has the one connected element; the source's index 2 creates nothing on
    // it.
    EXPECT_EQ(plug(b, "items").numElements(), 1u);
}

TEST_F(GraphTest, ConnectionsNotifyBothEndsAndRefuseASecondSource) {
    MObject a = make("a"), b = make("b"), c = make("c");
    MDGModifier m;
    m.connect(plug(a, "answer"), plug(c, "inputB"));
    ASSERT_TRUE(m.doIt());
    // Each end logs its own view of the link, with an arrow pointing away from the source and back
    // from the destination.
    EXPECT_TRUE(logged("a:made ans -> c.inputB"));
    EXPECT_TRUE(logged("c:made ib <- a.answer"));

    std::string err;
    reze::PlugRef src, dst;
    reze::Graph::toRef(plug(b, "answer"), src);
    reze::Graph::toRef(plug(c, "inputB"), dst);
    // A plug takes at most one source. Without force the call fails with a message and leaves the
    // link from a in place, which the broken entries checked below confirm.
    EXPECT_FALSE(host->graph().connect(src, dst, false, &err));
    EXPECT_NE(err.find("already has an incoming connection"), std::string::npos);
    // With force the old link is removed first, and both of its ends hear of it.
    EXPECT_TRUE(host->graph().connect(src, dst, true, &err));
    EXPECT_TRUE(logged("c:broken ib <- a.answer"));
    EXPECT_TRUE(logged("a:broken ans -> c.inputB"));
    plug(b, "answer").setValue(42);
    EXPECT_EQ(plug(c, "inputB").asInt(), 42);
}

TEST_F(GraphTest, ArraysAreSparseAndDeleteOnDisconnect) {
    MObject a = make("a"), b = make("b");
    MPlug vals = plug(a, "values");
    EXPECT_EQ(vals.numElements(), 0u);
    // The elements are written out of order to show that physical positions follow ascending
    // logical indices: 7, 2 and 40 end up as 2, 7, 40, so physical index 1 holds 70.
    vals.elementByLogicalIndex(7).setValue(70);
    vals.elementByLogicalIndex(2).setValue(20);
    // Asking for a missing element creates it, so code that merely looks should not use this call
    // if the array must keep its size.
    vals.elementByLogicalIndex(40);   // made on demand
    ASSERT_EQ(vals.numElements(), 3u);
    EXPECT_EQ(vals.elementByPhysicalIndex(0).logicalIndex(), 2u);
    EXPECT_EQ(vals.elementByPhysicalIndex(1).asInt(), 70);
    EXPECT_EQ(vals.elementByPhysicalIndex(2).logicalIndex(), 40u);
    EXPECT_EQ(plug(a, "values[7]").asInt(), 70);

    MDGModifier m;
    m.connect(plug(b, "answer"), vals.elementByLogicalIndex(7));
    ASSERT_TRUE(m.doIt());
    EXPECT_EQ(vals.numConnectedElements(), 1u);
    EXPECT_EQ(vals.connectionByPhysicalIndex(0).logicalIndex(), 7u);
    // Undoing the connection removes element 7 along with the value 70 written before the
    // connection was made, leaving 2 and 40.
    ASSERT_TRUE(m.undoIt());   // the delete behaviour drops the element with its connection
    EXPECT_EQ(vals.numElements(), 2u);
    MIntArray idx;
    vals.getExistingArrayAttributeIndices(idx);
    EXPECT_EQ(idx[0], 2);
    EXPECT_EQ(idx[1], 40);
}

TEST_F(GraphTest, PartialNamesUseShortNamesAndMandatoryIndices) {
    MObject a = make("a");
    MPlug p = plug(a, "pair");
    EXPECT_EQ(p.child(1).partialName(), "pr1");
    // The last flag selects long names; with the defaults the short ones are used.
    EXPECT_EQ(p.child(1).partialName(false, false, false, false, false, true), "pair1");
    MPlug item = plug(a, "items").elementByLogicalIndex(3).child(0);
    EXPECT_EQ(item.partialName(), "its[3].iv");
    EXPECT_EQ(item.name(), "a.items[3].itemValue");
    // A plug can be looked up by its short name too: vals is the array found elsewhere as values.
    EXPECT_EQ(plug(a, "vals").elementByLogicalIndex(4).partialName(), "vals[4]");
    // A write to a child also tells the compound above it.
    ProbeNode::log.clear();
    // Both the child and its parent log an entry. The compound's has nothing after the equals
    // sign, since logged compares the whole text.
    p.child(0).setValue(0.5f);
    EXPECT_TRUE(logged("a:pr0=0.5"));
    EXPECT_TRUE(logged("a:pr="));
}

TEST_F(GraphTest, ModifierUndoesInReverseAndRedoes) {
    MObject a = make("a");
    MDGModifier m;
    MStatus st;
    // The returned object can be used in later requests to the same modifier, although the node
    // joins the graph only at doIt. That is why the connection below builds its plug from the
    // object and attribute, not from a name.
    MObject b = m.createNode("probe", &st);
    ASSERT_TRUE(st);
    m.renameNode(b, "made");
    m.connect(plug(a, "answer"), MPlug(b, ProbeNode::inB));
    m.newPlugValueInt(plug(a, "inputB"), 11);
    EXPECT_FALSE(host->graph().findNode("made"));   // nothing happens before doIt
    ASSERT_TRUE(m.doIt());
    EXPECT_TRUE(host->graph().findNode("made"));
    EXPECT_EQ(plug(a, "inputB").asInt(), 11);
    EXPECT_TRUE(MPlug(b, ProbeNode::inB).isDestination());
    ASSERT_TRUE(m.undoIt());
    // The old value, here the default of 2, is restored.
    EXPECT_EQ(plug(a, "inputB").asInt(), 2);
    EXPECT_FALSE(host->graph().findNode("made"));
    EXPECT_FALSE(plug(a, "answer").isSource());
    ASSERT_TRUE(m.doIt());
    EXPECT_TRUE(host->graph().findNode("made"));
    EXPECT_EQ(plug(a, "inputB").asInt(), 11);
    // Redo brings back the same node rather than a fresh one, since the object obtained before the
    // first doIt still reaches it.
    EXPECT_TRUE(MPlug(b, ProbeNode::inB).isDestination());
}

TEST_F(GraphTest, DeletedNodesComeBackWithTheirConnectionsOnUndo) {
    MObject a = make("a"), b = make("b");
    MDGModifier link;
    // Making the link and deleting the node use separate modifiers, so undoing the deletion must
    // restore a connection that the deleting modifier did not make.
    link.connect(plug(a, "output"), plug(b, "inputA"));
    ASSERT_TRUE(link.doIt());
    MDGModifier del;
    del.deleteNode(a);
    ASSERT_TRUE(del.doIt());
    EXPECT_FALSE(host->graph().findNode("a"));
    EXPECT_FALSE(plug(b, "inputA").isDestination());
    ASSERT_TRUE(del.undoIt());
    EXPECT_TRUE(host->graph().findNode("a"));
    EXPECT_TRUE(plug(b, "inputA").isDestination());
}

// Reads and connection queries follow every change of the connections: a plug takes its value
// from its present source only, through element and child connections and one within a node too,
// after an undo, a redo, a deletion and its undo.
TEST_F(GraphTest, ReadsAndQueriesFollowTheConnectionsAsTheyChange) {
    MObject a = make("a"), b = make("b");
    // Three modifiers keep the links independent: whole can be undone and redone while child and
    // within stay connected.
    MDGModifier whole, child, within;
    whole.connect(plug(a, "answer"), plug(b, "inputB"));
    child.connect(plug(a, "answer"), plug(b, "items[1].itemValue"));
    within.connect(plug(b, "answer"), plug(b, "values[3]"));
    ASSERT_TRUE(whole.doIt() && child.doIt() && within.doIt());
    // Checks both destinations on b and how many plugs a.answer feeds. Despite its name, the last
    // parameter counts destinations: connectedTo is asked for the plugs on the far side with
    // a.answer as the source.
    auto expect = [&](int inputB, double item, bool wholeLinked, unsigned int sources) {
        EXPECT_EQ(plug(b, "inputB").asInt(), inputB);
        EXPECT_DOUBLE_EQ(plug(b, "items[1].itemValue").asDouble(), item);
        EXPECT_EQ(plug(b, "inputB").isDestination(), wholeLinked);
        MPlugArray to;
        plug(a, "answer").connectedTo(to, false, true);
        EXPECT_EQ(to.length(), sources);
        EXPECT_EQ(plug(b, "answer").isSource(), true);
    };
    plug(a, "answer").setValue(5);
    plug(b, "answer").setValue(9);
    expect(5, 5, true, 2);
    EXPECT_EQ(plug(b, "values[3]").asInt(), 9);
    // An element counts as connected when only a child of it is, here itemValue of element 1.
    EXPECT_EQ(plug(b, "items").numConnectedElements(), 1u);

    ASSERT_TRUE(whole.undoIt());
    plug(a, "answer").setValue(6);
    expect(5, 6, false, 1);   // no longer fed, the plug keeps what it had
    ASSERT_TRUE(whole.doIt());
    // The redo alone makes inputB read 6, with no new write to a; restoring a link must therefore
    // also invalidate what its destination holds.
    expect(6, 6, true, 2);

    MDGModifier del;
    del.deleteNode(a);
    ASSERT_TRUE(del.doIt());
    EXPECT_FALSE(plug(b, "inputB").isDestination());
    EXPECT_FALSE(plug(b, "items[1].itemValue").isDestination());
    ASSERT_TRUE(del.undoIt());
    // The write goes through the object held since before the deletion, and must reach both
    // destinations over the restored links.
    plug(a, "answer").setValue(8);
    expect(8, 8, true, 2);
    plug(b, "answer").setValue(10);
    EXPECT_EQ(plug(b, "values[3]").asInt(), 10);
}

// An integer attribute takes only a number it can hold: a non-finite or out-of-range value is
// refused, from MEL and from code, and the value stays; so does a float attribute. Read as an
// integer, a float attribute holding a number past the int range answers the nearest bound.
TEST_F(GraphTest, IntegerAttributesRefuseNumbersTheyCannotHold) {
    MPlug whole = plug(make("p"), "inputB");
    int v = 0;
    // The two long integers lie one step outside the range of int on either side, so clamping or
    // wrapping would show up as a value other than the default 2.
    for (const char* word : {"1e12", "-1e12", "2147483648", "-2147483649", "nan", "inf", "-inf"}) {
        EXPECT_FALSE(MGlobal::executeCommand(MString("setAttr p.inputB ") + word)) << word;
        ASSERT_TRUE(whole.getValue(v));
        EXPECT_EQ(v, 2) << word;
    }
    for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e12, 2147483648.0}) {
        EXPECT_FALSE(whole.setValue(d)) << d;
        ASSERT_TRUE(whole.getValue(v));
        EXPECT_EQ(v, 2) << d;
    }
    // INT_MIN itself is in range and a double holds it exactly, so the lower bound is inclusive.
    EXPECT_TRUE(whole.setValue(-2147483648.0));
    ASSERT_TRUE(whole.getValue(v));
    EXPECT_EQ(v, INT_MIN);

    MPlug real = plug(whole.node(), "inputA");
    struct Read {
        double stored;
        int asInt;
    };
    // 3.5e38 is just above the largest float, about 3.4028e38, while the 3.4e38 used below still
    // fits.
    for (double d : {std::nan(""), HUGE_VAL, -1e300, 3.5e38}) EXPECT_FALSE(real.setValue(d)) << d;
    // The two large values saturate to the int limits. -2.7 reads as -2, since the fraction is cut
    // toward zero; rounding would give -3.
    for (const Read& r : {Read{3.4e38, INT_MAX}, Read{-3.4e38, INT_MIN}, Read{-2.7, -2}}) {
        ASSERT_TRUE(real.setValue(r.stored));
        ASSERT_TRUE(real.getValue(v));
        EXPECT_EQ(v, r.asInt) << r.stored;
    }
}

TEST_F(GraphTest, UniqueNamesAndTypeRegistry) {
    EXPECT_EQ(MFnDependencyNode(make("")).name(), "probe1");
    EXPECT_EQ(MFnDependencyNode(make("")).name(), "probe2");
    // A name already taken is not an error: its trailing number moves on to the next free one, and
    // with probe1 and probe2 in use that is probe3.
    EXPECT_EQ(MFnDependencyNode(make("probe1")).name(), "probe3");
    // Type names and type ids must each be unique. This call repeats the name with a new id, the
    // next one the id with a new name.
    EXPECT_FALSE(host->graph().registerNodeType("probe", 0x1234, ProbeNode::creator, nullptr,
                                                MPxNode::kDependNode, MFn::kPluginDependNode, "node", nullptr));
    EXPECT_FALSE(host->graph().registerNodeType("other", ProbeNode::id.id(), ProbeNode::creator, nullptr,
                                                MPxNode::kDependNode, MFn::kPluginDependNode, "node", nullptr));
    // The probe's attributes belong to "probe": another type cannot add them again.
    EXPECT_FALSE(host->graph().registerNodeType("thief", 0x7f0ff, ProbeNode::creator,
                                                [] { return MPxNode::addAttribute(ProbeNode::inA); },
                                                MPxNode::kDependNode, MFn::kPluginDependNode, "node", nullptr));
    MObject n = make("x");
    EXPECT_TRUE(n.hasFn(MFn::kDependencyNode));
    // apiType gives the one specific type from the registration, while hasFn also accepts the more
    // general kDependencyNode.
    EXPECT_EQ(n.apiType(), MFn::kPluginDependNode);
    EXPECT_FALSE(n.hasFn(MFn::kDagNode));
    EXPECT_EQ(MFnDependencyNode(n).typeId(), ProbeNode::id);
}

}  // namespace

namespace {

// Overrides nothing of the deformer base, so the test below sees the base class's own behaviour.
struct CopyDeformer : MPxDeformerNode {
    static void* creator() { return new CopyDeformer; }
};

TEST(DeformerBase, CopiesInputToOutputAndNamesInputPlugsWithTheirIndex) {
    reze::Host host;
    host.echo = false;
    // No initialize function is given; the input and output attributes used below are the static
    // ones of MPxDeformerNode.
    ASSERT_TRUE(host.graph().registerNodeType("copyDeformer", 0x7f003, CopyDeformer::creator, nullptr,
                                              MPxNode::kDeformerNode, MFn::kPluginDeformerNode, "geometryFilter", nullptr));
    MObject d = MFnDependencyNode().create("copyDeformer");
    EXPECT_EQ(d.apiType(), MFn::kPluginDeformerNode);
    EXPECT_TRUE(d.hasFn(MFn::kGeometryFilt));
    MPlug in = MPlug(d, MPxDeformerNode::input).elementByLogicalIndex(0).child(MPxDeformerNode::inputGeom);
    EXPECT_EQ(in.partialName(), "ip[0].ig");
    MPointArray pts;
    pts.append(MPoint(1, 2, 3));
    MFnPointArrayData data;
    ASSERT_TRUE(in.setValue(data.create(pts)));
    // Reading output element 0 triggers the evaluation, which takes its geometry from input
    // element 0.
    MObject out = MPlug(d, MPxDeformerNode::outputGeom).elementByLogicalIndex(0).asMObject();
    ASSERT_TRUE(out.hasFn(MFn::kPointArrayData));
    EXPECT_TRUE(MFnPointArrayData(out).array()[0].isEquivalent(MPoint(1, 2, 3)));
    // The output is a copy: changing it leaves the input alone.
    MFnPointArrayData outFn(out);
    outFn[0] = MPoint(0, 0, 0);
    EXPECT_TRUE(MFnPointArrayData(in.asMObject()).array()[0].isEquivalent(MPoint(1, 2, 3)));
}

}  // namespace

namespace {

// A plug-in object that keeps a plug of its own node, as nodes do for the ramps they sample.
struct SelfHoldingNode : MPxNode {
    // Counts the live objects across all hosts, so the test can tell whether the destructor ran.
    static int alive;
    SelfHoldingNode() { ++alive; }
    ~SelfHoldingNode() override { --alive; }
    // Gives the object a plug on the very node it belongs to. If such a plug kept its node alive,
    // node and object would hold each other and neither would be freed.
    void postConstructor() override { own = MPlug(thisMObject(), MObject()); }
    static void* creator() { return new SelfHoldingNode; }
    MPlug own;
};
int SelfHoldingNode::alive = 0;

TEST(GraphLifetime, PlugInObjectsGoWithTheGraphEvenWhenTheyHoldTheirOwnNode) {
    {
        reze::Host host;
        host.echo = false;
        ASSERT_TRUE(host.graph().registerNodeType("selfHolding", 0x7f004, SelfHoldingNode::creator, nullptr,
                                                  MPxNode::kDependNode, MFn::kPluginDependNode, "node", nullptr));
        // The returned object is dropped at once, so nothing in the test itself keeps the node;
        // the plug inside the object is the one reference left to worry about.
        MFnDependencyNode().create("selfHolding");
        EXPECT_EQ(SelfHoldingNode::alive, 1);
    }
    // The host was destroyed at the end of the inner block. A count still at 1 would mean the
    // self-reference had kept the object alive.
    EXPECT_EQ(SelfHoldingNode::alive, 0);
}

}  // namespace
