// Anim curves: creation on a plug, keys, evaluation driven by time1, key commands and key deltas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <reze/MAnimControl.h>
#include <reze/MAnimCurveChange.h>
#include <reze/MAnimMessage.h>
#include <reze/MDGModifier.h>
#include <reze/MDoubleArray.h>
#include <reze/MFnDoubleArrayData.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnKeyframeDelta.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include <reze/MTimeArray.h>
#include "testing/HostSession.h"

namespace {

// Gives a null object when no node has the name, which is how the tests check that an undo removed
// one.
MObject node(const char* name) {
    MSelectionList l;
    if (!l.add(name)) return MObject();
    MObject o;
    l.getDependNode(0, o);
    return o;
}
MPlug plug(const char* n, const char* a) { return MFnDependencyNode(node(n)).findPlug(a); }
MTime frame(double f) { return MTime(f, MTime::kFilm); }

// Every delta delivered, described as text.
std::vector<std::string> g_seen;
// The client pointer must be an int that outlives the callback. It counts calls while g_seen
// collects deltas, and the two differ when one call brings several keys.
void onKeys(MObject& curve, MObjectArray& keys, void* client) {
    ++*static_cast<int*>(client);
    for (const MObject& k : keys) {
        std::string s;
        // Each branch writes a short form the tests compare whole, such as "move 5->8 v9". A delta
        // of no listed kind is still recorded, as an empty string, so it upsets the comparison
        // too.
        if (k.hasFn(MFn::kKeyframeDeltaMove)) {
            MFnKeyframeDeltaMove d(k);
            s = "move " + MString::formatNumber(d.previousTime().as(MTime::kFilm)) + "->" +
                MString::formatNumber(d.currentTime().as(MTime::kFilm)) + " v" + MString::formatNumber(d.currentValue());
        } else if (k.hasFn(MFn::kKeyframeDeltaAddRemove)) {
            MFnKeyframeDeltaAddRemove d(k);
            s = std::string(d.deltaType() == MFnKeyframeDeltaAddRemove::kAdded     ? "add "
                            : d.deltaType() == MFnKeyframeDeltaAddRemove::kRemoved ? "remove "
                                                                                    : "replace ") +
                MString::formatNumber(d.time().as(MTime::kFilm)) + " v" + MString::formatNumber(d.value());
        } else if (k.hasFn(MFn::kKeyframeDeltaBlockAddRemove)) {
            MFnKeyframeDeltaBlockAddRemove d(k);
            s = std::string(d.deltaType() == MFnKeyframeDeltaAddRemove::kAdded ? "block add " : "block remove ") +
                std::to_string(d.numKeys()) + " " + MString::formatNumber(d.startTime().as(MTime::kFilm)) + ":" +
                MString::formatNumber(d.endTime().as(MTime::kFilm));
        } else if (k.hasFn(MFn::kKeyframeDeltaBreakdown)) {
            MFnKeyframeDeltaBreakdown d(k);
            // The state before and then after: "01" is a key that has just become a breakdown.
            s = std::string("breakdown ") + (d.wasBreakdown() ? "1" : "0") + (d.isBreakdown() ? "1" : "0");
        }
        // Marks a delta that names a curve other than the one the callback was called for, so that
        // it can't match an expected line.
        if (MFnKeyframeDelta(k).paramCurve() != curve) s += " (other curve)";
        g_seen.push_back(s);
    }
}

class AnimTest : public ::testing::Test {
protected:
    // g_seen outlives the fixture, so the deltas of an earlier test have to be cleared here. The
    // session is new for each test, as googletest builds a fresh fixture every time.
    void SetUp() override {
        g_seen.clear();
        ASSERT_TRUE(s.mel("createNode transform -n ball"));
    }
    reze::testing::HostSession s;
};

TEST_F(AnimTest, CreateConnectsAtOnceAndTheModifierOnlyRecords) {
    MDGModifier mod;
    MFnAnimCurve fn;
    MStatus st;
    // The curve exists and drives the plug as soon as create returns; the modifier receives a
    // record of it for undo and redo. The curve's name joins the node's and the attribute's.
    MObject curve = fn.create(plug("ball", "translateY"), &mod, &st);
    ASSERT_TRUE(st);
    EXPECT_EQ(MString("ball_translateY"), MFnDependencyNode(curve).name());
    EXPECT_TRUE(plug("ball", "translateY").isDestination());
    MPlugArray src;
    // Asks for sources only. The link from time1 is what makes the curve's output follow the
    // current time.
    plug("ball_translateY", "input").connectedTo(src, true, false);
    ASSERT_EQ(1u, src.length());
    EXPECT_EQ(MString("time1.outTime"), src[0].name());

    for (const char* p : {"useCurveColor", "curveColorR", "curveColorG", "curveColorB"})
        EXPECT_FALSE(plug("ball_translateY", p).isNull()) << p;
    ASSERT_TRUE(mod.doIt());   // already done: nothing more happens
    EXPECT_TRUE(plug("ball", "translateY").isDestination());
    // The undo takes away the node as well as its connection, and the second doIt, unlike the
    // first, has real work to do.
    ASSERT_TRUE(mod.undoIt());
    EXPECT_TRUE(node("ball_translateY").isNull());
    EXPECT_FALSE(plug("ball", "translateY").isDestination());
    ASSERT_TRUE(mod.doIt());
    EXPECT_TRUE(plug("ball", "translateY").isDestination());

    // A plug that is already driven takes no second curve.
    MFnAnimCurve again;
    again.create(plug("ball", "translateY"), nullptr, &st);
    EXPECT_FALSE(st);
}

TEST_F(AnimTest, KeysEvaluateWithTheCurrentTime) {
    MFnAnimCurve fn;
    fn.create(plug("ball", "translateX"));
    // Added last key first to show that keys are kept in time order: index 0 is frame 1
    // afterwards.
    fn.addKey(frame(11), 10.0, MFnAnimCurve::kTangentLinear, MFnAnimCurve::kTangentLinear);
    fn.addKey(frame(1), 0.0, MFnAnimCurve::kTangentLinear, MFnAnimCurve::kTangentLinear);
    ASSERT_EQ(2u, fn.numKeys());
    EXPECT_DOUBLE_EQ(1.0, fn.time(0).as(MTime::kFilm));
    // The line from (1, 0) to (11, 10) gives the frame less one, so frame 6 gives 5. Before the
    // first key and after the last, the end values 0 and 10 hold.
    EXPECT_DOUBLE_EQ(5.0, fn.evaluate(frame(6)));
    EXPECT_DOUBLE_EQ(0.0, fn.evaluate(frame(-3)));
    EXPECT_DOUBLE_EQ(10.0, fn.evaluate(frame(50)));

    // Reads through the plug rather than the curve, so the value has to arrive by way of time1.
    // The MEL command moves the same time: 8.5 less one is 7.5.
    ASSERT_TRUE(MAnimControl::setCurrentTime(frame(6)));
    EXPECT_DOUBLE_EQ(5.0, plug("ball", "translateX").asDouble());
    std::string t;
    ASSERT_TRUE(s.mel("currentTime 8.5", &t));
    EXPECT_DOUBLE_EQ(7.5, plug("ball", "translateX").asDouble());
    ASSERT_TRUE(s.mel("currentTime -q", &t));
    EXPECT_EQ("8.5", t);

    // Step holds the left value; a smooth curve passes through its keys.
    fn.setOutTangentType(0, MFnAnimCurve::kTangentStep);
    // With linear tangents this would be 9.9; the step holds 0 right up to the key at 11.
    EXPECT_DOUBLE_EQ(0.0, fn.evaluate(frame(10.9)));
    // Starts at an index no key has, so that find must have written the 1 checked below.
    unsigned idx = 99;
    EXPECT_TRUE(fn.find(frame(11), idx));
    EXPECT_EQ(1u, idx);
    // Frame 8 is three frames from the key at 11 and seven from the key at 1. find, in contrast,
    // wants a key exactly at the time and fails for frame 5.
    EXPECT_EQ(1u, fn.findClosest(frame(8)));
    EXPECT_FALSE(fn.find(frame(5), idx));
}

TEST_F(AnimTest, KeyCommandsSetQueryMoveAndCut) {
    std::string r;
    ASSERT_TRUE(s.mel("setKeyframe -t 1 -v 2 -at translateZ ball"));
    ASSERT_TRUE(s.mel("setKeyframe -t 10 -v 4 ball.translateZ"));
    ASSERT_TRUE(s.mel("setKeyframe -t 20 -v 8 ball.translateZ"));
    std::vector<std::string> times;
    ASSERT_TRUE(s.melArray("keyframe -q -tc ball.translateZ", times));
    EXPECT_EQ((std::vector<std::string>{"1", "10", "20"}), times);
    // Moves the key at 10 to 15 and leaves its value alone, so the values still read 2, 4, 8.
    ASSERT_TRUE(s.mel("keyframe -e -t 10 -tc 15 ball.translateZ"));
    ASSERT_TRUE(s.melArray("keyframe -q -vc ball.translateZ", times));
    EXPECT_EQ((std::vector<std::string>{"2", "4", "8"}), times);
    ASSERT_TRUE(s.melArray("keyframe -q -tc ball.translateZ", times));
    EXPECT_EQ((std::vector<std::string>{"1", "15", "20"}), times);
    EXPECT_FALSE(s.mel("keyframe -e -t 15 -tc 20 ball.translateZ"));   // a key is there already
    // The range takes the keys at 15 and 20 and leaves the one at 1. A single undo then brings
    // both back.
    ASSERT_TRUE(s.mel("cutKey -t \"12:30\" ball.translateZ"));
    ASSERT_TRUE(s.mel("keyframe -q -kc ball.translateZ", &r));
    EXPECT_EQ("1", r);
    ASSERT_TRUE(s.mel("undo"));
    ASSERT_TRUE(s.mel("keyframe -q -kc ball.translateZ", &r));
    EXPECT_EQ("3", r);
    EXPECT_FALSE(s.mel("setKeyframe -t 1 -at noSuchAttr ball"));
    // A range that ends before it starts is refused instead of being turned round.
    EXPECT_FALSE(s.mel("cutKey -t \"9:2\" ball.translateZ"));
}

TEST_F(AnimTest, EveryKeyEditDeliversItsDelta) {
    MFnAnimCurve fn;
    MObject curve = fn.create(plug("ball", "translateX"));
    int calls = 0;
    MStatus st;
    MCallbackId id = MAnimMessage::addAnimKeyframeEditedCallback(curve, onKeys, &calls, &st);
    ASSERT_TRUE(st);

    // Keys are addressed by their index at the time of the call. The second key at frame 5
    // replaces the first, so index 1 is still that key when setTime moves it to 8; the breakdown
    // and the removal both concern the key at frame 1.
    fn.addKey(frame(1), 3.0);
    fn.addKey(frame(5), 7.0);
    fn.addKey(frame(5), 9.0);
    fn.setTime(1, frame(8));
    fn.setIsBreakdown(0, true);
    fn.remove(0);
    MTimeArray ts;
    MDoubleArray vs;
    for (int f : {20, 21}) {
        ts.append(frame(f));
        vs.append(f * 0.5);
    }
    // The last argument keeps the existing keys. Both new keys arrive as one block delta, unlike
    // the cut below, which reports each key by itself.
    fn.addKeys(&ts, &vs, MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal, true);
    ASSERT_TRUE(s.mel("cutKey -t \"20:21\" ball.translateX"));
    std::vector<std::string> want = {"add 1 v3",          "add 5 v7",        "replace 5 v9", "move 5->8 v9",
                                     "breakdown 01",      "remove 1 v3",     "block add 2 20:21",
                                     "remove 20 v10",     "remove 21 v10.5"};
    EXPECT_EQ(want, g_seen);
    // Nine deltas in eight calls: the cut delivers its two removals together.
    EXPECT_EQ(8, calls);

    // A curve-wide callback does not hear another curve; a removed callback hears nothing.
    MFnAnimCurve other;
    other.create(plug("ball", "translateY"));
    // Still nine deltas after this, since the callback is registered on the translateX curve
    // alone.
    other.addKey(frame(1), 1.0);
    EXPECT_EQ(9u, g_seen.size());
    ASSERT_TRUE(MMessage::removeCallback(id));
    fn.addKey(frame(2), 1.0);
    // Sends out anything still waiting, so that the unchanged count can't be explained by a late
    // delivery.
    MAnimMessage::flushAnimKeyframeEditedCallbacks();
    EXPECT_EQ(9u, g_seen.size());
}

// The undo and redo of every key command tell the callbacks what they put back: the keys a cut
// took come back as added keys and go again as removed ones, a moved key goes from one time and
// comes at the other, a value set again is replaced with the old value and the new in turn, and a
// pasted key comes as an added key and goes as a removed one.
TEST_F(AnimTest, UndoAndRedoOfAKeyCommandDeliverTheirDeltas) {
    ASSERT_TRUE(s.mel("setKeyframe -t 1 -v 2 ball.translateX; setKeyframe -t 10 -v 4 ball.translateX"));
    // Attaches to the curve that setKeyframe made for the plug.
    MFnAnimCurve fn(plug("ball", "translateX"));
    int calls = 0;
    MStatus st;
    MCallbackId id = MAnimMessage::addAnimKeyframeEditedCallback(fn.object(), onKeys, &calls, &st);
    ASSERT_TRUE(st);
    // Every row starts from the same two keys, frame 1 with value 2 and frame 10 with value 4. The
    // deltas of the redo are expected to equal those of the command, except for a move.
    struct Row {
        const char* command;
        std::vector<std::string> done, undone;
    } rows[] = {
        {"cutKey -t 10 ball.translateX", {"remove 10 v4"}, {"add 10 v4"}},
        {"keyframe -e -t 10 -tc 12 ball.translateX", {"move 10->12 v4"}, {"remove 12 v4", "add 10 v4"}},
        {"setKeyframe -t 10 -v 6 ball.translateX", {"replace 10 v6"}, {"replace 10 v4"}},
        {"setKeyframe -t 5 -v 3 ball.translateX", {"add 5 v3"}, {"remove 5 v3"}},
        {"copyKey -t 10 ball.translateX; pasteKey -t 20 ball.translateX", {"add 20 v4"}, {"remove 20 v4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // Cleared before each step, so that a comparison sees that step's deltas alone; this one
        // also drops those of the undo that ended the previous row.
        g_seen.clear();
        ASSERT_TRUE(s.mel(row.command));
        EXPECT_EQ(row.done, g_seen);
        g_seen.clear();
        ASSERT_TRUE(s.mel("undo"));
        EXPECT_EQ(row.undone, g_seen);
        g_seen.clear();
        ASSERT_TRUE(s.mel("redo"));
        // The redo of a move comes as the keys it changes, not as a move.
        std::vector<std::string> redone = row.done;
        if (redone[0].rfind("move", 0) == 0) redone = {"remove 10 v4", "add 12 v4"};
        EXPECT_EQ(redone, g_seen);
        // Restores the two starting keys for the next row. Without it the later rows would meet
        // keys they don't expect.
        ASSERT_TRUE(s.mel("undo"));
    }
    std::vector<std::string> times;
    ASSERT_TRUE(s.melArray("keyframe -q -vc ball.translateX", times));
    EXPECT_EQ((std::vector<std::string>{"2", "4"}), times);
    // The callback writes to calls, which ends with this function while the session lives on in
    // the fixture, so it has to be removed first.
    MMessage::removeCallback(id);
}

// A curve's keys with all that an edit can change, and its settings.
std::vector<double> curveState(const MFnAnimCurve& fn) {
    // Three settings, then nine numbers for each key, so a curve of 14 keys gives 129. The vectors
    // are compared exactly: an undo has to restore the stored values, not come close to them.
    std::vector<double> out{double(fn.preInfinityType()), double(fn.postInfinityType()), double(fn.isWeighted())};
    for (unsigned i = 0; i < fn.numKeys(); ++i) {
        float ix, iy, ox, oy;
        fn.getTangent(i, ix, iy, true);
        fn.getTangent(i, ox, oy, false);
        for (double v : {fn.time(i).as(MTime::kFilm), fn.value(i), double(fn.inTangentType(i)),
                         double(fn.outTangentType(i)), double(ix), double(iy), double(ox), double(oy),
                         double(fn.isBreakdown(i))})
            out.push_back(v);
    }
    return out;
}

// Every kind of edit, recorded in one change object over keys it leaves alone: the undo puts the
// curve back as it was, the redo as the edits left it, twice over.
TEST_F(AnimTest, AChangeObjectPutsBackExactlyWhatItsEditsChanged) {
    MFnAnimCurve fn;
    fn.create(plug("ball", "translateX"));
    // Fourteen keys at frames 1, 4, 7 and so on to 40. The edits below touch some of them, and the
    // rest must come through untouched.
    for (int f = 1; f <= 40; f += 3) fn.addKey(frame(f), f * 0.25, MFnAnimCurve::kTangentLinear);
    const std::vector<double> before = curveState(fn);
    MAnimCurveChange ch;
    fn.setValue(2, -1.5, &ch);
    // The key at 10 moves to 11, still between 7 and 13, so it keeps index 3 and the next line
    // changes the same key again. The undo has to give back both its time and its value.
    fn.setTime(3, frame(11), &ch);
    fn.setValue(3, 9.0, &ch);
    // The new key at 2 pushes later indexes up by one, and removing index 0 (frame 1) pulls them
    // back. Indexes 4, 5 and 6 below are therefore frames 13, 16 and 19; changing the order of
    // these edits changes which keys are meant.
    fn.addKey(frame(2), 5.0, MFnAnimCurve::kTangentStep, MFnAnimCurve::kTangentFlat, &ch);
    fn.addKey(frame(13), 6.0, MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal, &ch);   // replaces
    fn.remove(0, &ch);
    fn.setInTangentType(4, MFnAnimCurve::kTangentClamped, &ch);
    fn.setTangent(5, 0.5f, 2.0f, false, &ch);
    fn.setIsBreakdown(6, true, &ch);
    fn.setPreInfinityType(MFnAnimCurve::kCycle, &ch);
    fn.setIsWeighted(true, &ch);
    MTimeArray ts;
    MDoubleArray vs;
    // Frame 16 already has a key, while 50 and 51 lie beyond the last one, so a single call covers
    // both cases.
    for (int f : {16, 50, 51}) {
        ts.append(frame(f));
        vs.append(f * 2.0);
    }
    fn.addKeys(&ts, &vs, MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal, true, &ch);
    const std::vector<double> after = curveState(fn);
    // Had the edits changed nothing, the comparisons below would pass without showing anything.
    ASSERT_NE(before, after);
    // The second round shows that a redo leaves the change object ready to undo again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(ch.undoIt());
        EXPECT_EQ(before, curveState(fn));
        ASSERT_TRUE(ch.redoIt());
        EXPECT_EQ(after, curveState(fn));
    }
    // Keys set anew over the whole curve, and back.
    MAnimCurveChange all;
    // With the keep-existing argument false, the three new keys are all that remains. The undo has
    // to bring back every key that was dropped.
    fn.addKeys(&ts, &vs, MFnAnimCurve::kTangentGlobal, MFnAnimCurve::kTangentGlobal, false, &all);
    ASSERT_EQ(3u, fn.numKeys());
    ASSERT_TRUE(all.undoIt());
    EXPECT_EQ(after, curveState(fn));
}

// The keys reach "keyData" whenever it is read or the scene saved, after edits, undo and redo: a
// scene saved in either form opens with the curve's keys.
TEST_F(AnimTest, KeyDataHoldsTheKeysWhenReadOrSaved) {
    ASSERT_TRUE(s.mel("setKeyframe -t 1 -v 2 ball.translateX; setKeyframe -t 10 -v 4 ball.translateX"));
    MFnAnimCurve fn(plug("ball", "translateX"));
    auto keyData = [&] {
        std::vector<std::string> d;
        EXPECT_TRUE(s.melArray("getAttr " + MFnDependencyNode(fn.object()).name().str() + ".keyData", d));
        return d;
    };
    // Nine numbers a key, the time first and the value second, so two keys make 18.
    ASSERT_EQ(18u, keyData().size());
    // One key is added and one cut, so the size stays 18 and only the content can show the change:
    // the first key is now the one at frame 5, with value 3.
    ASSERT_TRUE(s.mel("setKeyframe -t 5 -v 3 ball.translateX; cutKey -t 1 ball.translateX"));
    std::vector<std::string> d = keyData();
    ASSERT_EQ(18u, d.size());
    EXPECT_EQ("3", d[1]);
    // Each undo takes back one command, the cut and then the set, which leaves frames 1 and 10.
    // The third key, at 20, has its value at index 2 * 9 + 1 = 19.
    ASSERT_TRUE(s.mel("undo; undo; setKeyframe -t 20 -v 7 ball.translateX"));
    d = keyData();
    ASSERT_EQ(27u, d.size());
    EXPECT_EQ("7", d[19]);
    // Keys written from outside after an edit replace the curve's.
    const std::string curve = MFnDependencyNode(fn.object()).name().str();
    // The key at frame 2 is a fresh edit when the attribute is written. The nine numbers must win
    // over it, leaving a single key with value 6.
    ASSERT_TRUE(s.mel("setKeyframe -t 2 -v 1 ball.translateX; setAttr " + curve +
                      ".keyData -type doubleArray 9 0.5 6 0 0 1 0 1 0 0"));
    std::vector<std::string> one;
    ASSERT_TRUE(s.melArray("keyframe -q -vc ball.translateX", one));
    EXPECT_EQ(std::vector<std::string>{"6"}, one);
    // Takes back the setAttr and then the setKeyframe, so the curve has its keys at 1, 10 and 20
    // again.
    ASSERT_TRUE(s.mel("undo; undo"));
    ASSERT_TRUE(s.mel("keyframe -e -t 20 -vc 8 ball.translateX"));
    for (const char* name : {"keys.rza", "keys.rzb"}) {
        const std::string path = ::testing::TempDir() + name;
        // Nothing reads keyData between the last edit and this save, so the save itself has to
        // bring the attribute up to date. Opening the file then builds the curve from what was
        // written.
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save; file -f -open \"" + path + "\"")) << s.lastError();
        std::vector<std::string> values;
        ASSERT_TRUE(s.melArray("keyframe -q -vc ball.translateX", values));
        EXPECT_EQ((std::vector<std::string>{"2", "4", "8"}), values) << name;
        // An edit and its undo before the next round, so the second file is saved after an undo
        // with the keys unchanged.
        ASSERT_TRUE(s.mel("setKeyframe -t 30 -v 9 ball.translateX; undo"));
        std::remove(path.c_str());
    }
    // A plug write after an edit, as a plug-in makes it.
    ASSERT_TRUE(s.mel("setKeyframe -t 3 -v 1 ball.translateX"));
    MDoubleArray two;
    for (double v : {0.25, 5.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0}) two.append(v);
    MFnDoubleArrayData data;
    // Opening a file replaced the scene, so fn no longer stands for the curve in it; this one is
    // found again through the plug.
    MFnAnimCurve opened(plug("ball", "translateX"));
    ASSERT_TRUE(MFnDependencyNode(opened.object()).findPlug("keyData").setValue(data.create(two)));
    // The function set was attached before the write and must still see its result: one key in
    // place of four.
    EXPECT_EQ(1u, opened.numKeys());
    EXPECT_EQ(5.0, opened.value(0));
}

}  // namespace
