// Saving the node into its "blindData" value, emptying the value after a save, and reading it
// back: the version stamps, the upgrade steps chosen by the stored version, the cut "lead", the
// defaults of empty per-mode arrays, and a damaged value that changes nothing.
#include <cmath>
#include <fstream>
#include <sstream>
#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "reze/util/MorvekFiles.h"
#include "reze/binding/MKProgressStep.h"

using namespace sculpttest;

namespace {

// Puts the log into the test's own temporary folder.
struct TmpDirHook : DorvantaSDK::KHostHook {
    std::string RunMelString(const char*) override { return shelltest::tempDir() + "/"; }
    void ShowInformation(const char*) override {}
};

struct SaveRestore : ContentNodes {
    // Gives node `to` the value that code 28 left on node `from`, as a scene file would.
    void carry(const std::string& from, const std::string& to) {
        std::ostringstream text;
        blindValue(from)->writeASCII(text);
        run("setAttr " + to + ".blindData -type MorvekBlindData " + text.str());
    }
    std::string logText() {
        std::ifstream f(shelltest::tempDir() + "/morvek_reze.log");
        std::stringstream all;
        all << f.rdbuf();
        return all.str();
    }
};

}  // namespace

// Code 28 stamps the running version and leaves the whole state on the value; code 30 replaces it
// by an empty value that the node owns.
TEST_F(SaveRestore, SaveStampsAndStoresTheStateAndStoreEmptiesIt) {
    MorvekNode2& n = full("n");
    const Bytes state = stateOf(n);
    code("n", 28);
    EXPECT_EQ(run("getAttr n.versionInt"), "6527");
    EXPECT_EQ(run("getAttr n.versionStr"), "v 6.5.27");
    MorvekBlindData* saved = blindValue("n");
    ASSERT_NE(saved, nullptr);
    const Bytes b = bytesOf(saved);
    ASSERT_GT(b.size(), 5u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "007<");
    EXPECT_EQ(b.back(), '>');
    EXPECT_EQ(b, state);
    EXPECT_EQ(saved->GetSculptOwner(), &n);

    code("n", 30);
    MorvekBlindData* empty = blindValue("n");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(empty->GetSculptOwner(), &n);
    EXPECT_EQ(stateOf(n), state);   // the engine is not touched
}

// A fresh node given the saved value reads the same state, marks itself restored and for a new
// input, empties the value and sets up its defaults.
TEST_F(SaveRestore, RestoreReadsTheStateIntoAFreshNode) {
    MorvekNode2& a = full("a");
    code("a", 28);
    MorvekNode2& b = node("b");
    carry("a", "b");
    run("setAttr b.versionInt 6527");
    run("setAttr b.numRenderSubdivLvls 2");
    run("setAttr b.hiActiveParts 0");
    s.clearJournal();
    code("b", 29);
    EXPECT_EQ(stateOf(b), stateOf(a));
    // The parts highlight follows the restored setting: off, it is taken away.
    EXPECT_TRUE(s.saw(reze::testing::Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
    EXPECT_TRUE(b.m_restored);
    EXPECT_TRUE(b.m_rebuildInput);
    EXPECT_EQ(bytesOf(blindValue("b")).size(), 0u);
    EXPECT_EQ(blindValue("b")->GetSculptOwner(), &b);
    EXPECT_EQ(run("getAttr b.numRenderSubdivLvls"), "0");
    ASSERT_NE(b.getControlCollection(), nullptr);
    EXPECT_EQ(b.getControlCollection()->GetControl(0)->GetCount(), 2);
}

// A save and a read that run past the progress delay show their step's name and share in the host's
// progress window, and close it again; the saved bytes are those of a save that shows nothing.
TEST_F(SaveRestore, LongSavesAndReadsShowTheirProgress) {
    MorvekNode2& a = full("a");
    const Bytes state = stateOf(a);
    MKProgressStep::SetDelay(0.0);
    s.clearJournal();
    code("a", 28);
    EXPECT_EQ(bytesOf(blindValue("a")), state);
    MorvekNode2& b = node("b");
    carry("a", "b");
    run("setAttr b.versionInt 6527");
    code("b", 29);
    MKProgressStep::SetDelay(1.0);
    EXPECT_EQ(stateOf(b), state);
    for (const char* step : {"Saving the sculpt state", "Reading the sculpt state"}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(s.saw(reze::testing::Line::kMel, std::string("-status \"") + step + " (Progress "));
    }
    EXPECT_TRUE(s.saw(reze::testing::Line::kMel, "progressWindow -endProgress;"));
}

// Without a value, or with an empty one, the restore only makes sure an empty value is there.
TEST_F(SaveRestore, AnEmptyValueRestoresNothing) {
    for (bool withValue : {false, true}) {
        SCOPED_TRACE(withValue);
        run("file -f -new");
        MorvekNode2& n = node("n");
        if (withValue) code("n", 30);
        run("setAttr n.numRenderSubdivLvls 2");
        n.m_rebuildInput = false;   // set by the setting's own reaction
        code("n", 29);
        ASSERT_NE(blindValue("n"), nullptr);
        EXPECT_EQ(blindValue("n")->GetSize(), 0u);
        EXPECT_FALSE(n.m_restored || n.m_rebuildInput);
        EXPECT_EQ(run("getAttr n.numRenderSubdivLvls"), "2");
        EXPECT_EQ(run("getAttr -size n.toolSize"), "0");
    }
}

// The stored version chooses the upgrade steps; the bases are built again below 6044.
TEST_F(SaveRestore, TheStoredVersionChoosesTheUpgrades) {
    struct Case {
        int version;
        bool from5072, toXfn, bases;
    };
    const Case cases[] = {{5075, true, true, true}, {6030, false, true, true}, {6043, false, true, true},
                          {6525, false, false, false}, {6527, false, false, false}};
    MorvekNode2& a = full("a");
    ASSERT_TRUE(a.GetNeutralTarget()->SetBaseVertsFromMesh(a.GetSubdivMesh()));
    delete a.NeutralBasesRef();
    a.NeutralBasesRef() = nullptr;
    delete a.NeutralBases0Ref();
    a.NeutralBases0Ref() = nullptr;
    code("a", 28);
    TmpDirHook hook;
    DorvantaSDK::KHostHook::Install(&hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string name = "v" + std::to_string(c.version);
        MorvekNode2& b = node(name);
        carry("a", name);
        run("setAttr " + name + ".versionInt " + std::to_string(c.version));
        SetDumpDiags(1);
        code(name, 29);
        SetDumpDiags(0);
        const std::string log = logText();
        EXPECT_EQ(log.find("IO: 5072_73_to_5082") != std::string::npos, c.from5072);
        EXPECT_EQ(log.find("IO: to XFN") != std::string::npos, c.toXfn);
        EXPECT_NE(log.find("IO: adding proxy levels"), std::string::npos);
        EXPECT_NE(log.find("IO: data restored"), std::string::npos);
        EXPECT_EQ(b.GetBases() != nullptr, c.bases);
    }
    DorvantaSDK::KHostHook::Install(nullptr);
}

// A node saved as a follower comes back without its "lead" connection.
TEST_F(SaveRestore, TheLeadIsCut) {
    full("a");
    code("a", 28);
    node("leader");
    node("b");
    run("connectAttr leader.followers b.lead");
    carry("a", "b");
    code("b", 29);
    EXPECT_EQ(run("connectionInfo -isDestination b.lead"), "0");
}

// Empty per-mode arrays get their defaults; arrays that hold elements keep them.
TEST_F(SaveRestore, EmptyModeArraysGetTheirDefaults) {
    full("a");
    code("a", 28);
    node("b");
    carry("a", "b");
    run("setAttr b.vertColorStrength[0] 0.7");
    code("b", 29);
    EXPECT_EQ(run("getAttr -size b.toolSize"), "20");
    EXPECT_EQ(run("getAttr -size b.vertColorStrength"), "1");
    auto at = [&](const std::string& array, int i) {
        return std::stof(run("getAttr b." + array + "[" + std::to_string(i) + "]"));
    };
    EXPECT_FLOAT_EQ(at("vertColorStrength", 0), 0.7f);
    const float tool[] = {0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.15f, 0.05f,
                          0.05f, 0.05f, 0.05f, 0.1f, 0.1f, 0.15f, 0.05f, 0.15f, 0.1f};
    for (int i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(at("toolSize", i), tool[i]) << i;
    EXPECT_FLOAT_EQ(at("paintPressMult", 12), 2.0f);
    EXPECT_FLOAT_EQ(at("paintPressMult", 13), 1.0f);   // the attribute's default
    EXPECT_FLOAT_EQ(at("textureStrength", 15), 1.0f);
    EXPECT_EQ(run("getAttr -size b.useShadow"), "3");
    EXPECT_EQ(run("getAttr b.useSSAO[2]"), "0");
}

// A value that cannot be read whole changes nothing: the error names the failing step, the node
// keeps its content, no re-initialisation waits, and the value keeps its bytes for the next save.
TEST_F(SaveRestore, ADamagedValueChangesNothing) {
    MorvekNode2& a = full("a");
    code("a", 28);
    const Bytes good = bytesOf(blindValue("a"));
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes shortHeader(good.begin(), good.begin() + 3);
    Bytes noEnd(good.begin(), good.end() - 1);
    noEnd.push_back('!');
    const Case cases[] = {{"cut", cut, "Morvek: failed to read blinddata"},
                          {"header", shortHeader, "Morvek: failed to start reading of blinddata"},
                          {"end", noEnd, "Morvek: failed to finish reading of blinddata"}};
    MorvekNode2& b = bound("b");
    b.GetTarget(0)->SetName("mine");
    const Bytes before = stateOf(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.clearJournal();
        std::string text = std::to_string(c.bytes.size());
        for (unsigned char x : c.bytes) text += " " + std::to_string(x);
        run("setAttr b.blindData -type MorvekBlindData " + text);
        code("b", 29);
        EXPECT_TRUE(sawError(c.error)) << s.lastError();
        EXPECT_EQ(stateOf(b), before);
        EXPECT_FALSE(b.m_restored);
        EXPECT_EQ(bytesOf(blindValue("b")), c.bytes);
    }
    // The same node still reads a sound value afterwards.
    carry("a", "b");
    code("b", 29);
    EXPECT_EQ(stateOf(b), stateOf(a));
    EXPECT_TRUE(b.m_restored);
}

// Key times go through the saved state tick for tick: a phoneme track keyed at 1.0 s and at
// frame 24, and at times that are no whole number of ticks away from a frame, keeps every key's
// ticks over one save and restore into a fresh node and over a second one from that node.
TEST_F(SaveRestore, KeyTicksSurviveRepeatedRoundTrips) {
    MorvekNode2& a = full("a");
    auto* track = dynamic_cast<MKMorphControl2*>(a.getControlCollection()->GetControl(0));
    ASSERT_NE(track, nullptr);
    track->ClearKeys();
    track->InsertKey(new MKMorphKey(MTime(1.0, MTime::kSeconds), 2));
    track->InsertKey(new MKMorphKey(MTime(24.0, MTime::kPALFrame), 3));
    track->InsertKey(new MKMorphKey(MTime(1.0 / 24.0, MTime::kSeconds), 4));
    track->InsertKey(new MKMorphKey(MTime(31.0, MTime::kFilm), 5));
    auto ticksOf = [](MorvekNode2& n) {
        std::vector<int> ticks;
        DorvantaSDK::KControlCollection* tracks = n.getControlCollection();
        if (!tracks || tracks->GetCount() < 1) return ticks;
        for (DorvantaSDK::KMorphKey* k = tracks->GetControl(0)->FirstKey(); k; k = tracks->GetControl(0)->NextKey())
            ticks.push_back(k->GetTime());
        return ticks;
    };
    const std::vector<int> want = {167, 3840, 4000, 5167};
    ASSERT_EQ(ticksOf(a), want);
    std::string from = "a";
    for (const char* to : {"b", "c"}) {
        SCOPED_TRACE(to);
        code(from, 28);
        MorvekNode2& next = node(to);
        carry(from, to);
        run(std::string("setAttr ") + to + ".versionInt 6527");
        code(to, 29);
        EXPECT_EQ(ticksOf(next), want);
        from = to;
    }
}
