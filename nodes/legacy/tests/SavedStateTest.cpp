// The legacy node's saved state: the value written before a save and read back after an open,
// refused data that leaves the node as it was, node files with the version note, the value that
// writes its owner when the host writes it, and joint names moved into the node's namespace.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <reze/MFnPluginData.h>
#include "core/foundation/KChunkStream.h"
#include "core/morph/KFlexorTarget.h"
#include "core/morph/KMorphTarget.h"
#include "nodes/legacy/tests/SessionNodeFixture.h"
#include "reze/binding/MKJoint.h"

using namespace legacytest;
using namespace MorvekLegacyAttr;
using reze::testing::Line;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes stateOf(MorvekNode& n) {
    DorvantaSDK::KChunkStream s;
    s.BeginWrite();
    if (n.WriteTo(s) != 0) return {};
    s.EndWrite();
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Saved : SessionNode {
    MorvekBlindData* value(MorvekNode& node) {
        MObject data = node.plug(aBlindData).asMObject();
        if (data.isNull()) return nullptr;
        MFnPluginData fn(data);
        return dynamic_cast<MorvekBlindData*>(fn.data());
    }
    std::string name(MorvekNode& node, int i) { return node.GetTarget(i)->GetName(); }
    std::string path(const std::string& file) { return shelltest::tempDir() + "/" + file; }
    void fileCode(int code, const std::string& file, const std::string& node = "n") {
        run("setAttr -type \"string\" " + node + ".param2 \"" + file + "\"");
        send(code, node);
    }
};

}  // namespace

// Restoring without a value installs an empty value owned by the node and changes nothing else.
TEST_F(Saved, RestoreWithoutValueInstallsAnEmptyOne) {
    // The display settings written while the node was set up stored a value: start from none.
    n->plug(aBlindData).setValue(MObject());
    ASSERT_EQ(value(*n), nullptr);
    const Bytes before = stateOf(*n);
    send(MorvekLegacyCode::eRestoreNode);
    MorvekBlindData* v = value(*n);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetLegacyOwner(), n);
    EXPECT_EQ(v->GetSize(), 0u);
    EXPECT_FALSE(n->reinitPending);
    EXPECT_EQ(stateOf(*n), before);
}

// Save stamps the version and holds the state; restore reads it back, marks the node for its
// re-initialisation and leaves an empty owned value in place of the bytes.
TEST_F(Saved, SaveThenRestore) {
    n->GetTarget(1)->SetName("jawOpen");
    send(MorvekLegacyCode::eSaveNode);
    EXPECT_EQ(run("getAttr n.versionInt"), "6527");
    EXPECT_EQ(run("getAttr n.versionStr"), "v 6.5.27");
    MorvekBlindData* v = value(*n);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Bytes(v->GetData(), v->GetData() + v->GetSize()), stateOf(*n));

    n->GetTarget(1)->SetName("other");
    send(MorvekLegacyCode::eRestoreNode);
    EXPECT_EQ(name(*n, 1), "jawOpen");
    EXPECT_TRUE(n->reinitPending);
    ASSERT_NE(value(*n), nullptr);
    EXPECT_EQ(value(*n)->GetSize(), 0u);
    EXPECT_EQ(value(*n)->GetLegacyOwner(), n);
}

// Bytes that cannot be read whole are reported; the node keeps what it held, no
// re-initialisation waits and the value keeps its bytes.
TEST_F(Saved, UnreadableValueKeepsTheNode) {
    send(MorvekLegacyCode::eSaveNode);
    MorvekBlindData* v = value(*n);
    ASSERT_NE(v, nullptr);
    ASSERT_GT(v->GetSize(), 64u);
    // Everything after the stream header becomes noise.
    for (unsigned int i = 16; i < v->GetSize(); ++i) v->GetData()[i] = static_cast<unsigned char>(i * 37);
    const unsigned int size = v->GetSize();
    n->GetTarget(1)->SetName("kept");
    const Bytes before = stateOf(*n);
    s.clearJournal();
    send(MorvekLegacyCode::eRestoreNode);
    EXPECT_TRUE(sawError("MorvekNode: failed to")) << s.lastError();
    EXPECT_EQ(stateOf(*n), before);
    EXPECT_FALSE(n->reinitPending);
    EXPECT_EQ(value(*n)->GetSize(), size);
}

// A node file carries the exporter's version; another version is told with the version note and
// imported, the running one is not told. Names reach the editor only as quoted strings.
TEST_F(Saved, NodeFilesWithTheVersionNote) {
    n->GetTarget(1)->SetName("jawOpen");
    const std::string file = path("legacy.mvn");
    fileCode(MorvekLegacyCode::eExportNodeFile, file);
    Bytes b = readFile(file);
    ASSERT_GT(b.size(), 8u);
    uint32_t word = 0;
    std::memcpy(&word, b.data() + 4, 4);
    EXPECT_EQ(word, 6527u);
    EXPECT_EQ(Bytes(b.begin() + 8, b.end()), stateOf(*n));

    MorvekNode& m = deformedPlane("m");
    s.clearJournal();
    fileCode(MorvekLegacyCode::eImportNodeFile, file, "m");
    EXPECT_FALSE(s.saw(Line::kInfo, "different version"));
    EXPECT_EQ(name(m, 1), "jawOpen");
    EXPECT_TRUE(m.reinitPending);
    EXPECT_TRUE(s.saw(Line::kMel, "updateAE \"m\""));
    // The node is stamped with the file's version, as a saved scene stamps a restored node: its
    // next evaluation has no older version to warn of.
    EXPECT_EQ(run("getAttr m.versionInt"), "6527");
    EXPECT_EQ(run("getAttr m.versionStr"), "v 6.5.27");
    evaluate("m");
    EXPECT_FALSE(s.saw(Line::kWarning, "loaded within Dorvanta plug-in")) << s.lastError();

    word = 6503;
    std::memcpy(b.data() + 4, &word, 4);
    writeFile(file, b);
    s.clearJournal();
    fileCode(MorvekLegacyCode::eImportNodeFile, file, "m");
    const std::vector<std::string> info = s.lines(Line::kInfo);
    bool told = false;
    for (const std::string& l : info)
        told = told || l.find("Morvek: importing node that was exported by different version of Dorvanta:\n"
                              "current v 6.5.27 exported v 6.5.03") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(run("getAttr m.versionInt"), "6503");
    evaluate("m");
    EXPECT_TRUE(s.saw(Line::kWarning, "Dorvanta node (v 6.5.03) loaded within Dorvanta plug-in (v 6.5.27)."));
}

// A cut file and a missing one are refused whole: the node keeps its state, no re-initialisation
// waits and the trigger write fails; so does an export to a file that cannot be written.
TEST_F(Saved, RefusedFilesKeepTheNode) {
    const std::string file = path("cut.mvn");
    fileCode(MorvekLegacyCode::eExportNodeFile, file);
    Bytes b = readFile(file);
    ASSERT_GT(b.size(), 40u);
    // The byte count still matches, but the stream ends inside the node chunk.
    Bytes cut(b.begin(), b.begin() + static_cast<long>(b.size() / 2));
    const uint32_t count = static_cast<uint32_t>(cut.size() - 8);
    std::memcpy(cut.data(), &count, 4);
    writeFile(file, cut);

    n->GetTarget(1)->SetName("kept");
    const Bytes before = stateOf(*n);
    for (const std::string& f : {file, path("missing.mvn")}) {
        s.clearJournal();
        run("setAttr -type \"string\" n.param2 \"" + f + "\"");
        EXPECT_FALSE(s.mel("setAttr n.commnad 28; setAttr n.execute 1"));
        EXPECT_TRUE(sawError("Dorvanta: failed to read from file " + f)) << s.lastError();
        EXPECT_EQ(stateOf(*n), before);
        EXPECT_FALSE(n->reinitPending);
    }
    const std::string unwritable = path("no such folder/n.mvn");
    run("setAttr -type \"string\" n.param2 \"" + unwritable + "\"");
    EXPECT_FALSE(s.mel("setAttr n.commnad 29; setAttr n.execute 1"));
    EXPECT_TRUE(sawError("Dorvanta: failed to write to file " + unwritable)) << s.lastError();
    EXPECT_EQ(stateOf(*n), before);
    // The failure is the code's alone: the next code runs as usual.
    fileCode(MorvekLegacyCode::eExportNodeFile, file);
    EXPECT_GT(readFile(file).size(), 40u);
}

// An empty value owned by the node writes the node's whole state when the host writes it.
TEST_F(Saved, OwnedValueWritesTheNode) {
    send(MorvekLegacyCode::eStoreBlindData);
    MorvekBlindData* v = value(*n);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetSize(), 0u);
    std::ostringstream out;
    ASSERT_TRUE(v->writeBinary(out));
    const std::string written = out.str();
    const Bytes state = stateOf(*n);
    ASSERT_EQ(written.size(), state.size() + 4);
    EXPECT_EQ(Bytes(written.begin() + 4, written.end()), state);
}

// Joint names take the node's namespace: a plain name gets it, a qualified one has its own
// replaced; a node without a namespace changes nothing.
TEST_F(Saved, JointNamesTakeTheNamespace) {
    DorvantaSDK::KFlexorTarget* flexor = n->AddFlexor();
    ASSERT_NE(flexor, nullptr);
    for (const char* joint : {"jaw", "old:jaw"}) {
        DorvantaSDK::KJoint* j = flexor->CreateJoint();
        j->SetName(joint);
        flexor->Joints().push_back(j);
    }
    send(MorvekLegacyCode::ePostLoadRebuild);
    EXPECT_STREQ(flexor->Joints()[0]->GetName(), "jaw");
    EXPECT_STREQ(flexor->Joints()[1]->GetName(), "old:jaw");

    MFnDependencyNode(obj("n")).setName("face:n", true);
    send(MorvekLegacyCode::ePostLoadRebuild, "face:n");
    EXPECT_STREQ(flexor->Joints()[0]->GetName(), "face:jaw");
    EXPECT_STREQ(flexor->Joints()[1]->GetName(), "face:jaw");
}

// A restored node never stays a follower: its "lead" connection goes. With the parts highlight
// off, the restore clears the highlight and switches the host's colour display off.
TEST_F(Saved, RestoreLeavesTheLeaderAndClearsTheHighlight) {
    run("createNode Morvek -n leader; connectAttr leader.followers n.lead; setAttr n.hiActiveParts 0");
    send(MorvekLegacyCode::eSaveNode);
    ASSERT_TRUE(n->plug(aLead).isConnected());
    s.clearJournal();
    send(MorvekLegacyCode::eRestoreNode);
    EXPECT_FALSE(n->plug(aLead).isConnected());
    EXPECT_TRUE(s.saw(Line::kMel, "polyOptions -global -colorShadedDisplay 0;"));
}
