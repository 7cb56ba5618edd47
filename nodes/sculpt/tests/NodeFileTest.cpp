// Node files: the layout written by the export, the import into another node, the version
// message, files that are refused whole (cut, flipped, empty, a directory) and the renaming of
// the engine's joints into the node's namespace.
#include <sys/stat.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KPoseTarget.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"
#include "reze/binding/MKJoint.h"

using namespace sculpttest;

namespace {

struct NodeFiles : ContentNodes {
    std::string path(const std::string& name) { return shelltest::tempDir() + "/" + name; }
    // A node file code that fails: the trigger write fails with it, so the command that sent it can.
    void failedCode(const std::string& node, int c, const std::string& file) {
        run("setAttr " + node + ".param2 -type \"string\" \"" + file + "\"");
        run("setAttr " + node + ".commnad " + std::to_string(c));
        EXPECT_FALSE(s.mel("setAttr " + node + ".execute 1"));
    }
};

uint32_t word(const Bytes& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

Bytes withHeader(uint32_t count, uint32_t version, const Bytes& stream) {
    Bytes b(8 + stream.size());
    std::memcpy(b.data(), &count, 4);
    std::memcpy(b.data() + 4, &version, 4);
    std::copy(stream.begin(), stream.end(), b.begin() + 8);
    return b;
}

}  // namespace

// The file is the byte count, the version 6527 and the stream; a fresh node that imports it holds
// the same state, marked for re-initialisation.
TEST_F(NodeFiles, ExportThenImportGivesTheSameState) {
    MorvekNode2& a = full("a");
    const std::string file = path("full.mvn");
    s.clearJournal();
    code("a", 32, file);
    EXPECT_TRUE(s.lines(reze::testing::Line::kError).empty()) << s.lastError();
    const Bytes b = readFile(file);
    ASSERT_GT(b.size(), 12u);
    EXPECT_EQ(word(b, 0), b.size() - 8);
    EXPECT_EQ(word(b, 4), 6527u);
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), stateOf(a));

    MorvekNode2& c = node("c");
    code("c", 31, file);
    EXPECT_EQ(stateOf(c), stateOf(a));
    EXPECT_TRUE(c.m_restored);
    EXPECT_FALSE(s.saw(reze::testing::Line::kInfo, "different version"));
}

// Another version's file is imported after the version message.
TEST_F(NodeFiles, AnotherVersionIsToldAndImported) {
    MorvekNode2& a = full("a");
    const std::string file = path("old.mvn");
    code("a", 32, file);
    Bytes b = readFile(file);
    const uint32_t old = 6509;
    std::memcpy(b.data() + 4, &old, 4);
    writeFile(file, b);
    MorvekNode2& c = node("c");
    code("c", 31, file);
    EXPECT_TRUE(s.saw(reze::testing::Line::kInfo,
                      "Morvek: importing node that was exported by different version of Dorvanta:\n"
                      "current v 6.5.27 exported v 6.5.09"));
    EXPECT_EQ(stateOf(c), stateOf(a));
}

TEST(NodeFileVersion, VersionText) {
    EXPECT_EQ(MorvekNode2::versionText(6527), MString("v 6.5.27"));
    EXPECT_EQ(MorvekNode2::versionText(6509), MString("v 6.5.09"));
    EXPECT_EQ(MorvekNode2::versionText(5075), MString("v 5.0.75"));
}

// Every file that cannot be read whole is refused with the path, and the node stays as it was
// with no re-initialisation waiting.
TEST_F(NodeFiles, BadFilesChangeNothing) {
    full("a");
    const std::string good = path("good.mvn");
    code("a", 32, good);
    const Bytes file = readFile(good);
    const Bytes stream(file.begin() + 8, file.end());
    const uint32_t n = static_cast<uint32_t>(stream.size());

    Bytes flipped = file;
    for (size_t i = 12; i < flipped.size(); i += 7) flipped[i] ^= 0x5A;
    Bytes cutInChunk = withHeader(n / 2, 6527, Bytes(stream.begin(), stream.begin() + n / 2));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"zero bytes", {}},
        {"count only", Bytes(file.begin(), file.begin() + 4)},
        {"count 0", withHeader(0, 6527, {})},
        {"one byte short", Bytes(file.begin(), file.end() - 1)},
        {"one byte long", [&] { Bytes b = file; b.push_back(0); return b; }()},
        {"stream cut inside a chunk", cutInChunk},
        {"flipped bytes", flipped},
        {"not a stream", withHeader(4, 6527, {'a', 'b', 'c', 'd'})},
    };
    MorvekNode2& b = bound("b");
    b.GetTarget(0)->SetName("mine");
    const Bytes before = stateOf(b);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = path("bad.mvn");
        writeFile(bad, c.bytes);
        s.clearJournal();
        failedCode("b", 31, bad);
        EXPECT_TRUE(sawError("Dorvanta: failed to read from file " + bad) ||
                    sawError("Dorvanta: no data from file " + bad))
            << s.lastError();
        EXPECT_EQ(stateOf(b), before);
        EXPECT_FALSE(b.m_restored);
    }
    for (const std::string& p : {shelltest::tempDir(), path("missing/none.mvn")}) {
        SCOPED_TRACE(p);
        s.clearJournal();
        failedCode("b", 31, p);
        EXPECT_TRUE(sawError("Dorvanta: failed to read from file " + p)) << s.lastError();
        EXPECT_EQ(stateOf(b), before);
    }
    // A file the user may not read (meaningless when the tests run with every right).
    const std::string locked = path("locked.mvn");
    writeFile(locked, file);
    chmod(locked.c_str(), 0);
    if (!std::ifstream(locked)) {
        s.clearJournal();
        failedCode("b", 31, locked);
        EXPECT_TRUE(sawError("Dorvanta: failed to read from file " + locked));
        EXPECT_EQ(stateOf(b), before);
    }
    chmod(locked.c_str(), 0600);
    // Exporting into a folder fails with the path.
    s.clearJournal();
    failedCode("b", 32, shelltest::tempDir());
    EXPECT_TRUE(sawError("Dorvanta: failed to write to file " + shelltest::tempDir()));
}

// Code 33 moves the engine's joint names into the outermost namespace of the node.
TEST_F(NodeFiles, PostLoadRebuildRenamesJointsIntoTheNamespace) {
    MorvekNode2& n = bound("n");
    DorvantaSDK::KFlexorTarget* flexor = n.AddFlexor();
    for (const char* name : {"jaw", "old:neck", "a:b:c"}) {
        DorvantaSDK::KJoint* j = flexor->CreateJoint();
        j->SetName(name);
        flexor->Joints().push_back(j);
    }
    DorvantaSDK::KJoint* pj = n.GetPoses()[0]->CreateJoint();
    pj->SetName("hip");
    n.GetPoses()[0]->Joints().push_back(pj);

    code("n", 33);   // no namespace: nothing changes
    EXPECT_STREQ(flexor->Joints()[0]->GetName(), "jaw");

    MFnDependencyNode(obj("n")).setName("chr:n", true);
    code("chr:n", 33);
    EXPECT_STREQ(flexor->Joints()[0]->GetName(), "chr:jaw");
    EXPECT_STREQ(flexor->Joints()[1]->GetName(), "chr:neck");
    EXPECT_STREQ(flexor->Joints()[2]->GetName(), "chr:b");
    EXPECT_STREQ(pj->GetName(), "chr:hip");
}
