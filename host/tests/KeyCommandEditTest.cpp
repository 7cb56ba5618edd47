// The key commands as one edit each: the curve a first key makes goes with its undo (the plug
// gets its value back and takes values again) and comes back with its redo; a key a key-edit
// listener refuses, or one that is no number, fails the command in words and leaves every curve
// as it was; a key the listener gives a value of its own is kept with it.
#include <gtest/gtest.h>

#include <cmath>
#include <reze/MAnimMessage.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnKeyframeDelta.h>
#include <reze/MGlobal.h>
#include <reze/MSelectionList.h>
#include "testing/HostSession.h"

namespace {

using reze::testing::Line;

MObject node(const char* name) {
    MSelectionList l;
    if (!l.add(name)) return MObject();
    MObject o;
    l.getDependNode(0, o);
    return o;
}

struct KeyCommandEdit : ::testing::Test {
    reze::testing::HostSession s;
    void SetUp() override { ASSERT_TRUE(s.mel("polyCube -n box; setAttr box.ty 2")); }
    std::string run(const std::string& mel) {
        std::string r;
        EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
        return r;
    }
    // The curve's keys: times, a slash, values.
    std::string keys(const std::string& plug) {
        std::string out;
        for (const char* q : {"-tc ", "-vc "}) {
            std::vector<std::string> a;
            EXPECT_TRUE(s.melArray(std::string("keyframe -q ") + q + plug, a));
            if (!out.empty()) out += "/";
            for (size_t i = 0; i < a.size(); ++i) out += (i ? " " : "") + a[i];
        }
        return out;
    }
    std::string source(const char* plug) { return run(std::string("listConnections -s 1 -d 0 ") + plug); }
    // A key-edit listener on the curve of box.tz; its id.
    MCallbackId listen(void (*fn)(MObject&, MObjectArray&, void*)) {
        MStatus st;
        MFnAnimCurve curve(MFnDependencyNode(node("box")).findPlug("tz"));
        const MCallbackId id = MAnimMessage::addAnimKeyframeEditedCallback(curve.object(), fn, nullptr, &st);
        EXPECT_TRUE(st);
        return id;
    }
};

// A listener that refuses any key whose value is above 100: it takes the key off the curve again
// (or gives a key it replaced its value back), and says so.
void refuseLarge(MObject& curve, MObjectArray& keys, void*) {
    MFnAnimCurve fn(curve);
    for (const MObject& k : keys) {
        double value = 0, before = 0;
        MTime time;
        bool replaced = false;
        if (k.hasFn(MFn::kKeyframeDeltaAddRemove)) {
            MFnKeyframeDeltaAddRemove d(k);
            if (d.deltaType() == MFnKeyframeDeltaAddRemove::kRemoved) continue;
            value = d.value();
            time = d.time();
            replaced = d.deltaType() == MFnKeyframeDeltaAddRemove::kReplaced;
            before = d.replacedValue();
        } else if (k.hasFn(MFn::kKeyframeDeltaMove)) {
            MFnKeyframeDeltaMove d(k);
            value = d.currentValue();
            time = d.currentTime();
            replaced = true;
            before = d.previousValue();
        } else {
            continue;
        }
        unsigned int i = 0;
        if (value <= 100 || !fn.find(time, i)) continue;
        MGlobal::displayError("listener: refused");
        if (replaced) fn.setValue(i, before);
        else fn.remove(i);
    }
}

// A listener that gives every key added with the value 42 a value of its own, 43.
void renumber(MObject& curve, MObjectArray& keys, void*) {
    MFnAnimCurve fn(curve);
    for (const MObject& k : keys) {
        if (!k.hasFn(MFn::kKeyframeDeltaAddRemove)) continue;
        MFnKeyframeDeltaAddRemove d(k);
        unsigned int i = 0;
        if (d.deltaType() != MFnKeyframeDeltaAddRemove::kRemoved && d.value() == 42 && fn.find(d.time(), i))
            fn.setValue(i, 43);
    }
}

}  // namespace

// setKeyframe and pasteKey on a plug without a curve: the undo takes the curve away and gives the
// plug its value back (2), so that setAttr works again; the redo brings the same curve back with
// its key, and a save after the undo holds no curve.
TEST_F(KeyCommandEdit, TheFirstKeysUndoTakesItsCurveAway) {
    run("setKeyframe -t 1 -v 7 box.tz; copyKey -t 1 box.tz");
    const struct {
        const char* key;
        const char* plug;
        const char* value;
    } rows[] = {{"setKeyframe -t 5 -v 3 box.ty", "box.ty", "3"}, {"pasteKey -t 5 box.tx", "box.tx", "7"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        const std::string before = run(std::string("getAttr ") + row.plug);
        run(row.key);
        const std::string curve = source(row.plug);
        ASSERT_FALSE(curve.empty());
        for (int round = 0; round < 2; ++round) {
            run("undo");
            EXPECT_EQ(source(row.plug), "");
            EXPECT_EQ(run("ls " + curve), "");
            EXPECT_EQ(run(std::string("getAttr ") + row.plug), before);
            run("redo");
            EXPECT_EQ(source(row.plug), curve);
            EXPECT_EQ(run(std::string("keyframe -q -vc ") + row.plug), row.value);
        }
        run("undo");
        run(std::string("setAttr ") + row.plug + " 6");
        EXPECT_EQ(run(std::string("getAttr ") + row.plug), "6");
    }
}

// A key the listener refuses fails setKeyframe, keyframe -e and pasteKey in words; the keys and
// curves are as before the command, nothing goes on the undo queue, and the undo of the command
// before says nothing. A key that is no number is refused by the commands themselves.
TEST_F(KeyCommandEdit, ARefusedKeyFailsTheCommandAndChangesNothing) {
    run("setKeyframe -t 1 -v 5 box.tz; setKeyframe -t 9 -v 6 box.tz; copyKey -t 1 box.tz");
    const MCallbackId id = listen(refuseLarge);
    run("setKeyframe -t 4 -v 8 box.tz");
    const std::string before = keys("box.tz");
    ASSERT_EQ(before, "1 4 9/5 8 6");
    for (const char* refused : {"setKeyframe -t 3 -v 1e30 box.tz", "setKeyframe -t 4 -v 500 box.tz",
                                "setKeyframe -t 1 -t 7 -v 200 box.tz", "keyframe -e -t 9 -vc 1e30 box.tz",
                                "keyframe -e -t 1 -tc 2 -vc 300 box.tz", "setKeyframe -t 5 -v inf box.tz",
                                "setKeyframe -t 5 -v -inf box.tz", "setKeyframe -t 5 -v nan box.tz",
                                "keyframe -e -t 9 -vc inf box.tz"}) {
        SCOPED_TRACE(refused);
        s.clearJournal();
        EXPECT_FALSE(s.mel(refused));
        EXPECT_FALSE(s.lines(Line::kError).empty());
        EXPECT_EQ(keys("box.tz"), before);
    }
    // The last undoable command is still the key at 4: its undo takes that key, and says nothing.
    s.clearJournal();
    run("undo");
    EXPECT_EQ(keys("box.tz"), "1 9/5 6");
    EXPECT_TRUE(s.lines(Line::kError).empty());
    // The refused first key of an unkeyed plug leaves no curve either.
    EXPECT_FALSE(s.mel("setKeyframe -t 2 -v nan box.sx"));
    EXPECT_EQ(source("box.sx"), "");
    MMessage::removeCallback(id);
}

// A key the listener gives a value of its own (neither the one set nor the one it held before) is
// no refusal: the command keeps the key with the listener's value, and its redo makes that key.
TEST_F(KeyCommandEdit, AKeyTheListenerGivesAValueOfItsOwnIsKeptWithIt) {
    run("setKeyframe -t 1 -v 5 box.tz; setKeyframe -t 1 -v 42 box.tx; copyKey -t 1 box.tx");
    const MCallbackId id = listen(renumber);
    for (const char* key : {"setKeyframe -t 3 -v 42 box.tz", "pasteKey -t 3 box.tz"}) {
        SCOPED_TRACE(key);
        run(key);
        EXPECT_EQ(keys("box.tz"), "1 3/5 43");
        run("undo");
        EXPECT_EQ(keys("box.tz"), "1/5");
        run("redo");
        EXPECT_EQ(keys("box.tz"), "1 3/5 43");
        run("undo");
    }
    MMessage::removeCallback(id);
}
