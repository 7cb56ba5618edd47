// Scene files: a skinned, keyed scene through both forms, bit-exact doubles, plug-in data,
// scene messages, damaged files refused without touching the open scene, and OBJ import.
#include <gtest/gtest.h>
#include <numeric>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <reze/MArgList.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDoubleArrayData.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnIkJoint.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnMesh.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnPluginData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MMessage.h>
#include <reze/MPxData.h>
#include <reze/MPxNode.h>
#include <reze/MSceneMessage.h>
#include <reze/MSelectionList.h>
#include "core/Host.h"
#include "dg/Graph.h"
#include "scene/SceneDoc.h"
#include "testing/HostSession.h"
#include "ui/ProgressWindow.h"

namespace {

// Plug-in data whose ASCII and binary forms differ, to see each travel its own way.
struct Payload : MPxData {
    static const MTypeId id;
    static int asciiWrites, binaryWrites;   // how often each form was asked for
    static int binaryReads;
    static bool unsteady;   // each binary write one value longer than the last
    std::vector<double> values;
    static void* creator() { return new Payload; }
    void copy(const MPxData& o) override { values = static_cast<const Payload&>(o).values; }
    MTypeId typeId() const override { return id; }
    MString name() const override { return "scenePayload"; }
    MStatus writeASCII(std::ostream& out) override {
        ++asciiWrites;
        out << values.size();
        char b[40];
        for (double v : values) {
            std::snprintf(b, sizeof b, " %a", v);
            out << b;
        }
        return MStatus::kSuccess;
    }
    MStatus readASCII(const MArgList& args, unsigned int& last) override {
        MStatus st;
        int n = args.asInt(0, &st);
        if (!st || n < 0 || (unsigned)n + 1 != args.length()) return MStatus::kFailure;
        values.clear();
        for (int i = 0; i < n; ++i) values.push_back(std::strtod(args.asString(i + 1).asChar(), nullptr));
        last = (unsigned)n + 1;
        return MStatus::kSuccess;
    }
    MStatus writeBinary(std::ostream& out) override {
        ++binaryWrites;
        if (unsteady) values.push_back(1.0);
        uint32_t n = (uint32_t)values.size();
        out.write(reinterpret_cast<const char*>(&n), 4);
        out.write(reinterpret_cast<const char*>(values.data()), (std::streamsize)(n * 8));
        return MStatus::kSuccess;
    }
    MStatus readBinary(std::istream& in, unsigned int length) override {
        ++binaryReads;
        uint32_t n = 0;
        if (length < 4 || !in.read(reinterpret_cast<char*>(&n), 4) || length != 4 + n * 8) return MStatus::kFailure;
        values.resize(n);
        in.read(reinterpret_cast<char*>(values.data()), (std::streamsize)(n * 8));
        return in ? MStatus::kSuccess : MStatus::kFailure;
    }
};
const MTypeId Payload::id(0x7f200);
int Payload::asciiWrites = 0, Payload::binaryWrites = 0, Payload::binaryReads = 0;
bool Payload::unsteady = false;

struct Holder : MPxNode {
    static MObject data, amount;
    static void* creator() { return new Holder; }
    static MStatus initialize() {
        MFnTypedAttribute t;
        MFnNumericAttribute n;
        data = t.create("payload", "pl", Payload::id);
        amount = n.create("amount", "am", MFnNumericData::kDouble, 0.0);
        addAttribute(data);
        return addAttribute(amount);
    }
};
MObject Holder::data, Holder::amount;

MObject node(const char* name) {
    MSelectionList l;
    if (!l.add(name)) return MObject();
    MObject o;
    l.getDependNode(0, o);
    return o;
}
MPlug plug(const char* n, const char* a) { return MFnDependencyNode(node(n)).findPlug(a); }
bool sameBits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

const double kOdd[] = {0.1, -0.0, 4.9406564584124654e-324, 1.0 / 3.0, -1e300, 2.2250738585072009e-308};

// The files a save of `path` writes beside it before they take its place.
std::vector<std::string> besideFiles(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string start = path.substr(slash + 1) + ".writing";
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().compare(0, start.size(), start) == 0)
            names.push_back(it->path().filename().string());
    return names;
}

std::vector<std::string> g_messages;
void onScene(void* what) { g_messages.push_back(static_cast<const char*>(what)); }

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        reze::Graph& g = s.host().graph();
        ASSERT_TRUE(g.registerDataType("scenePayload", Payload::id.id(), Payload::creator, nullptr));
        ASSERT_TRUE(g.registerNodeType("holder", 0x7f201, Holder::creator, Holder::initialize, MPxNode::kDependNode,
                                       MFn::kPluginDependNode, "node", nullptr));
        dir = ::testing::TempDir();
    }

    // A box skinned to two joints, a joint keyed with awkward doubles, and plug-in data.
    void buildScene() {
        ASSERT_TRUE(s.mel("polyCube -n box -w 2 -h 2 -d 2"));
        std::vector<std::string> out;
        ASSERT_TRUE(s.melArray("deformer -type skinCluster box", out));
        MFnIkJoint jf;
        MObject root = jf.create();
        MObject tip = jf.create(root);
        MFnIkJoint(tip).setTranslation(MVector(0, 1, 0), MSpace::kTransform);
        ASSERT_TRUE(s.mel("connectAttr joint1.worldMatrix[0] skinCluster1.matrix[0]"));
        ASSERT_TRUE(s.mel("connectAttr joint2.worldMatrix[0] skinCluster1.matrix[1]"));
        MFnMatrixData md;
        MMatrix tipBind = MMatrix();
        tipBind[3][1] = -1.0;
        ASSERT_TRUE(plug("skinCluster1", "bindPreMatrix").elementByLogicalIndex(1).setValue(md.create(tipBind)));
        MPlug wl = plug("skinCluster1", "weightList");
        for (unsigned v = 0; v < 8; ++v) {
            float top = v == 2 || v == 3 || v == 4 || v == 5 ? 0.75f : 0.0f;
            wl.elementByLogicalIndex(v).child(0).elementByLogicalIndex(0).setValue(1.0f - top);
            wl.elementByLogicalIndex(v).child(0).elementByLogicalIndex(1).setValue(top);
        }
        MFnAnimCurve ac;
        ac.create(plug("joint2", "translateX"));
        for (int i = 0; i < 6; ++i) ac.addKey(MTime(i * 3.0 + 1, MTime::kFilm), kOdd[i]);
        ac.addKey(MTime(30.0, MTime::kFilm), 0.5);
        ASSERT_TRUE(s.mel("currentTime 30"));
        ASSERT_TRUE(plug("joint2", "translateZ").setValue(-0.0));
        ASSERT_TRUE(s.mel("createNode holder -n keeper"));
        reze::Graph& g = s.host().graph();
        auto pd = g.newPluginData(Payload::id.id());
        static_cast<Payload*>(pd->data)->values = {kOdd, kOdd + 6};
        ASSERT_TRUE(plug("keeper", "payload").setValue(MObject(pd)));
        ASSERT_TRUE(plug("keeper", "amount").setValue(-0.0));
    }

    std::vector<MPoint> points(const char* shape) {
        MPointArray p;
        MFnMesh(node(shape)).getPoints(p);
        return p.vec();
    }

    void expectSameScene(const std::vector<MPoint>& before) {
        ASSERT_FALSE(node("boxShapeOrig").isNull());
        EXPECT_TRUE(plug("boxShapeOrig", "intermediateObject").asBool());
        std::vector<MPoint> after = points("boxShape");
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); ++i)
            for (int c = 0; c < 3; ++c) EXPECT_TRUE(sameBits(before[i][c], after[i][c])) << "point " << i;
        MFnAnimCurve ac(plug("joint2", "translateX"));
        ASSERT_EQ(7u, ac.numKeys());
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(sameBits(kOdd[i], ac.value(i))) << "key " << i;
        EXPECT_TRUE(sameBits(-0.0, plug("joint2", "translateZ").asDouble()));
        EXPECT_TRUE(sameBits(-0.0, plug("keeper", "amount").asDouble()));
        MFnPluginData pd(plug("keeper", "payload").asMObject());
        auto* p = static_cast<Payload*>(pd.data());
        ASSERT_NE(nullptr, p);
        ASSERT_EQ(6u, p->values.size());
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(sameBits(kOdd[i], p->values[i]));
        MFnMesh mesh(node("boxShape"));
        EXPECT_EQ(6, mesh.numPolygons());
        EXPECT_EQ(14, mesh.numUVs());
    }

    reze::testing::HostSession s;
    std::string dir;
};

TEST_F(SceneTest, SkinnedKeyedSceneReopensToTheSameValuesInBothForms) {
    buildScene();
    std::vector<MPoint> before = points("boxShape");
    // The skin moved the top: joint2 sits at x=0.5 at frame 30, three quarters of it applied.
    EXPECT_DOUBLE_EQ(0.375 + 1.0, before[3].x);
    for (const char* name : {"skinned.rza", "skinned.rzb"}) {
        std::string path = dir + name;
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        ASSERT_TRUE(s.mel("file -f -new"));
        EXPECT_TRUE(node("box").isNull());
        ASSERT_TRUE(s.mel("file -o \"" + path + "\"")) << s.lastError();
        ASSERT_TRUE(s.mel("currentTime 30"));
        SCOPED_TRACE(name);
        expectSameScene(before);
        std::string sn;
        s.mel("file -q -sn", &sn);
        EXPECT_EQ(path, sn);
    }
    std::remove((dir + "skinned.rza").c_str());
    std::remove((dir + "skinned.rzb").c_str());
}

// A node marked not to be written (a tool's helper) stays in the session but is left out of both
// forms, with the nodes under it and its connections either way; the rest of the scene is saved.
TEST_F(SceneTest, ANodeNotWrittenIsLeftOutWithWhatHangsOnIt) {
    for (const char* name : {"notWritten.rza", "notWritten.rzb"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        ASSERT_TRUE(s.mel("file -f -new; polyCube -n box; createNode transform -n helper;"
                          "createNode transform -n tip -p helper; createNode holder -n aside;"
                          "connectAttr box.translateX helper.translateY; connectAttr helper.translateZ box.translateZ;"
                          "connectAttr aside.amount box.scaleX"))
            << s.lastError();
        MFnDependencyNode helper(node("helper"));
        EXPECT_TRUE(helper.canBeWritten());
        ASSERT_TRUE(helper.setDoNotWrite(true));
        ASSERT_TRUE(MFnDependencyNode(node("aside")).setDoNotWrite(true));
        EXPECT_FALSE(helper.canBeWritten());
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        for (const char* kept : {"helper", "tip", "aside"}) EXPECT_FALSE(node(kept).isNull()) << kept;
        ASSERT_TRUE(s.mel("file -f -new; file -o \"" + path + "\"")) << s.lastError();
        EXPECT_FALSE(node("box").isNull());
        for (const char* gone : {"helper", "tip", "aside"}) EXPECT_TRUE(node(gone).isNull()) << gone;
        std::remove(path.c_str());
    }
}

// A scene opens at the time it was saved at, in both forms, and what the time drives follows it;
// one saved at 0 opens at 0 whatever the time was. An import brings nodes, not its time.
TEST_F(SceneTest, ASceneOpensAtTheTimeItWasSavedAt) {
    buildScene();   // at frame 30
    const std::vector<MPoint> at30 = points("boxShape");
    auto now = [&] {
        std::string t;
        EXPECT_TRUE(s.mel("currentTime -q", &t));
        return std::atof(t.c_str());
    };
    for (const char* name : {"timed.rza", "timed.rzb"})
        ASSERT_TRUE(s.mel("file -rename \"" + dir + name + "\"; file -save")) << s.lastError();
    for (const char* name : {"timed.rza", "timed.rzb"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + name;
        ASSERT_TRUE(s.mel("file -f -new; currentTime 4"));
        ASSERT_TRUE(s.mel("file -o \"" + path + "\"")) << s.lastError();
        EXPECT_EQ(30.0, now());
        const std::vector<MPoint> opened = points("boxShape");
        ASSERT_EQ(at30.size(), opened.size());
        EXPECT_DOUBLE_EQ(at30[3].x, opened[3].x);
        // Imported into a scene at frame 7, the file leaves the time at 7.
        ASSERT_TRUE(s.mel("file -f -new; currentTime 7; file -i \"" + path + "\"")) << s.lastError();
        EXPECT_EQ(7.0, now());
    }
    const std::string atZero = dir + "untimed.rza";
    ASSERT_TRUE(s.mel("file -f -new; currentTime 0; createNode transform -n plain; file -rename \"" + atZero +
                      "\"; file -save; currentTime 12; file -o \"" + atZero + "\"")) << s.lastError();
    EXPECT_EQ(0.0, now());
    for (const char* name : {"timed.rza", "timed.rzb", "untimed.rza"}) std::remove((dir + name).c_str());
}

// A file of one form asks the plug-in data for that form alone, and its bytes (a binary file's
// written piece by piece, its plug-in values and meshes straight from the scene) are those of a
// capture that took both and copied them; opening over a scene keeps the scene it replaces in the
// binary form only, and reads the file's value once. A binary save asks the value twice: once to
// count its bytes, once to write them into the file.
TEST_F(SceneTest, EachFormatAsksPluginDataForItsOwnFormOnly) {
    buildScene();
    const char* names[2] = {"forms.rza", "forms.rzb"};
    for (int binary = 0; binary < 2; ++binary) {
        SCOPED_TRACE(names[binary]);
        const std::string path = dir + names[binary];
        if (binary) {
            // A value larger than the pieces a binary file goes out in.
            auto pd = s.host().graph().newPluginData(Payload::id.id());
            static_cast<Payload*>(pd->data)->values.assign(150000, 0.25);
            ASSERT_TRUE(plug("keeper", "payload").setValue(MObject(pd)));
        }
        std::string full;
        {
            reze::SceneDoc both;
            reze::captureScene(both);
            full = binary ? reze::writeBinary(both) : reze::writeAscii(both);
        }
        Payload::asciiWrites = Payload::binaryWrites = 0;
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        EXPECT_EQ(Payload::asciiWrites, binary ? 0 : 1);
        EXPECT_EQ(Payload::binaryWrites, binary ? 2 : 0);
        std::ifstream in(path, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(written == full);
        Payload::asciiWrites = Payload::binaryWrites = Payload::binaryReads = 0;
        ASSERT_TRUE(s.mel("file -f -open \"" + path + "\"")) << s.lastError();
        EXPECT_EQ(Payload::asciiWrites, 0);
        EXPECT_EQ(Payload::binaryWrites, 1);
        // The check's reading of the file's value is the one the scene gets.
        EXPECT_EQ(Payload::binaryReads, binary ? 1 : 0);
        std::remove(path.c_str());
    }
}

// A plug-in value whose bytes come out other than counted (or that fails) is not written as a
// damaged scene: the save fails and the file saved before stays as it was.
TEST_F(SceneTest, BinarySaveOfAValueThatChangesSizeFailsAndKeepsTheFile) {
    buildScene();
    const std::string path = dir + "unsteady.rzb";
    ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
    std::string before;
    {
        std::ifstream in(path, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(plug("keeper", "amount").setValue(2.5));
    Payload::unsteady = true;
    EXPECT_FALSE(s.mel("file -save"));
    Payload::unsteady = false;
    EXPECT_NE(std::string::npos, s.lastError().find("cannot write")) << s.lastError();
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(besideFiles(path).empty());
    std::remove(path.c_str());
}

// A save on a disk that fills up on the way fails saying why, and the file saved before stays.
TEST_F(SceneTest, ASaveOnAFullDiskFailsSayingWhyAndKeepsTheFile) {
    const std::string path = dir + "full.rza";
    ASSERT_TRUE(s.mel("polyCube -n box; file -rename \"" + path + "\"; file -save")) << s.lastError();
    std::string before;
    {
        std::ifstream in(path, std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_TRUE(s.mel("polyPlane -n big -sx 100 -sy 100"));
    rlimit was{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &was));
    void (*signalWas)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = was;
    full.rlim_cur = before.size();
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &full));
    const bool saved = bool(s.mel("file -save"));
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, signalWas);
    EXPECT_FALSE(saved);
    EXPECT_EQ("file: cannot write " + path + ": " + std::strerror(EFBIG), s.lastError());
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before);
    EXPECT_TRUE(besideFiles(path).empty());
    std::remove(path.c_str());
}

// A save killed on the way leaves its file beside the scene; the next save of the same name
// removes those of processes of this machine that have ended, and leaves the others alone.
TEST_F(SceneTest, ASaveRemovesWhatEndedSavesOfTheSameNameLeftBeside) {
    const std::string path = dir + "leftovers.rza";
    pid_t ended = 0;
    char* const trueArgs[] = {const_cast<char*>("/bin/true"), nullptr};
    ASSERT_EQ(0, posix_spawn(&ended, "/bin/true", nullptr, nullptr, trueArgs, environ));
    ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
    char machine[256] = {};
    ASSERT_EQ(0, gethostname(machine, sizeof machine - 1));
    const std::string beside = path + ".writing.";
    const std::string ofEnded = beside + machine + "." + std::to_string(ended) + ".0";
    const std::string ofRunning = beside + machine + "." + std::to_string(getppid()) + ".3";
    const std::string ofElsewhere = beside + "another-machine." + std::to_string(ended) + ".0";
    for (const std::string& f : {ofEnded, ofRunning, ofElsewhere}) std::ofstream(f) << "half a scene";
    ASSERT_TRUE(s.mel("polyCube -n box; file -rename \"" + path + "\"; file -save")) << s.lastError();
    EXPECT_FALSE(std::ifstream(ofEnded).good());
    EXPECT_TRUE(std::ifstream(ofRunning).good());
    EXPECT_TRUE(std::ifstream(ofElsewhere).good());
    for (const std::string& f : {ofEnded, ofRunning, ofElsewhere, path}) std::remove(f.c_str());

    // A scene whose name is as long as a file name can be has its file beside all the same.
    const std::string longest = dir + std::string(251, 'n') + ".rza";
    EXPECT_TRUE(s.mel("file -rename \"" + longest + "\"; file -save")) << s.lastError();
    EXPECT_TRUE(std::ifstream(longest).good());
    std::remove(longest.c_str());
}

#ifdef REZEBATCH
// Two processes save their own scenes under one name at the same moment: each is told its scene
// was saved, and the file left is one of the two scenes, whole, with nothing beside it.
TEST_F(SceneTest, TwoProcessesSavingOneNameAtOnceLeaveOneWholeScene) {
    const std::string work = dir + "two_writers_" + std::to_string(getpid()) + "/";
    const std::string path = work + "same.rza", go = work + "go";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    std::vector<pid_t> writers;
    for (const std::string name : {"first", "second"}) {
        // Each builds its scene, says it is ready and saves once told to go.
        const std::string script = "polyPlane -n " + name + " -sx 250 -sy 250; sysFile -makeDir \"" + work + name +
                                   "\"; while (!`filetest -f \"" + go + "\"`) {} file -rename \"" + path +
                                   "\"; file -save;";
        const std::string batch = REZEBATCH;
        char* const args[] = {const_cast<char*>(batch.c_str()), const_cast<char*>("-command"),
                              const_cast<char*>(script.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawn(&pid, batch.c_str(), nullptr, nullptr, args, environ));
        writers.push_back(pid);
    }
    for (int waited = 0;
         waited < 600 && !(std::filesystem::exists(work + "first") && std::filesystem::exists(work + "second"));
         ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(go) << "go";
    for (pid_t pid : writers) {
        int status = -1;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(s.mel("file -f -open \"" + path + "\"")) << s.lastError();
    std::string first, second;
    ASSERT_TRUE(s.mel("objExists first", &first));
    ASSERT_TRUE(s.mel("objExists second", &second));
    EXPECT_EQ(1, std::stoi(first) + std::stoi(second));
    EXPECT_TRUE(besideFiles(path).empty());
    std::filesystem::remove_all(work);
}
#endif

// A binary file larger than the pieces it is read in: its plug-in value comes back whole, and a
// byte changed anywhere (in the first piece, inside the value, just before the checksum) or a cut
// past the header is refused as damaged, with the open scene left as it was.
TEST_F(SceneTest, LargeBinaryFileIsReadInPiecesAndDamageAnywhereIsFoundBeforeAPluginReads) {
    buildScene();
    std::vector<double> values(1200000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = double(i) * 0.125 - 7.0;
    auto pd = s.host().graph().newPluginData(Payload::id.id());
    static_cast<Payload*>(pd->data)->values = values;
    ASSERT_TRUE(plug("keeper", "payload").setValue(MObject(pd)));
    const std::string path = dir + "large.rzb";
    ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
    std::string whole;
    {
        std::ifstream in(path, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), size_t(9) << 20);
    ASSERT_TRUE(s.mel("file -f -new"));
    Payload::binaryReads = 0;
    ASSERT_TRUE(s.mel("file -o \"" + path + "\"")) << s.lastError();
    EXPECT_EQ(1, Payload::binaryReads);
    {
        MFnPluginData back(plug("keeper", "payload").asMObject());
        auto* p = static_cast<Payload*>(back.data());
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(p->values == values);
    }

    ASSERT_TRUE(s.mel("file -f -new; polySphere -n survivor -sx 6 -sy 4"));
    const size_t payloadAt = whole.find(std::string(reinterpret_cast<const char*>(&values[1]), 8));
    ASSERT_NE(std::string::npos, payloadAt);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"first piece", whole},
        {"inside the value", whole},
        {"last byte before the checksum", whole},
        {"cut past the header", whole.substr(0, whole.size() - 4096)},
    };
    cases[0].bytes[20] ^= 0x01;
    cases[1].bytes[payloadAt + (size_t(6) << 20)] ^= 0x40;
    cases[2].bytes[whole.size() - 6] ^= 0x08;
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes.data(), (std::streamsize)c.bytes.size());
        Payload::binaryReads = 0;
        EXPECT_FALSE(s.mel("file -o \"" + path + "\"")) << c.what;
        EXPECT_EQ(0, Payload::binaryReads) << c.what << ": a plug-in read a value of a damaged file";
        EXPECT_NE(std::string::npos, s.lastError().find("damaged")) << c.what << ": " << s.lastError();
        EXPECT_FALSE(node("survivor").isNull()) << c.what;
        EXPECT_TRUE(node("keeper").isNull()) << c.what;
    }
    std::remove(path.c_str());
}

// A binary save writes its first nodes (those before the first with plug-in data: here the box's
// own geometry) while the before-save messages run, from the scene as it was before them. The
// file is the bytes the scene gives as it is once they have run, whatever they change: nothing,
// the geometry written early, a value of an early node, a node added before the others, the
// plug-in data after them.
TEST_F(SceneTest, BinarySaveBesideTheBeforeSaveMessagesParallel) {
    buildScene();
    std::vector<double> values(200000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = double(i) * 0.25;
    auto pd = s.host().graph().newPluginData(Payload::id.id());
    static_cast<Payload*>(pd->data)->values = values;
    ASSERT_TRUE(plug("keeper", "payload").setValue(MObject(pd)));
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"a point of the early geometry",
         [] { MFnMesh(node("boxShapeOrig")).setPoint(2, MPoint(0.5, 3.25, -1.0)); }},
        {"a value of an early node", [] { plug("joint1", "translateX").setValue(0.375); }},
        {"a node added first", [this] { s.mel("createNode transform -n early"); }},
        {"the plug-in data", [] {
             MFnPluginData data(plug("keeper", "payload").asMObject());
             static_cast<Payload*>(data.data())->values.push_back(9.0);
         }},
        // The outer save's first part is being written while the inner save runs whole.
        {"a save of the same file", [this] {
             static bool inner = false;
             if (inner) return;
             inner = true;
             const bool ok = bool(s.mel("file -save -type \"rezeBinary\""));
             inner = false;
             EXPECT_TRUE(ok) << s.lastError();
         }},
    };
    const std::string path = dir + "beside.rzb";
    ASSERT_TRUE(s.mel("file -rename \"" + path + "\""));
    for (const Case& c : cases) {
        MCallbackId id = MSceneMessage::addCallback(
            MSceneMessage::kBeforeSave, [](void* change) { (*static_cast<std::function<void()>*>(change))(); },
            const_cast<std::function<void()>*>(&c.change));
        const bool saved = bool(s.mel("file -save -type \"rezeBinary\""));
        MMessage::removeCallback(id);
        ASSERT_TRUE(saved) << c.what << ": " << s.lastError();
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        reze::SceneDoc now;
        reze::captureScene(now, reze::kPluginBinaryForm);
        EXPECT_TRUE(file == reze::writeBinary(now)) << c.what;
        EXPECT_TRUE(besideFiles(path).empty()) << c.what;
    }
    std::remove(path.c_str());
}

// A binary scene parsed while its bytes come in (a little at a time, from another thread) gives
// what the parse of the bytes there gives: the same document, written again byte for byte, or the
// same failure and reason when the file ends early (it shrank while it was read) or is damaged.
TEST_F(SceneTest, BinaryRecordsParsedAsTheBytesComeInParallel) {
    buildScene();
    ASSERT_TRUE(s.mel("polySphere -n ball -sx 60 -sy 40"));
    reze::SceneDoc captured;
    reze::captureScene(captured, reze::kPluginBinaryForm);
    const std::string whole = reze::writeBinary(captured);
    ASSERT_GT(whole.size(), size_t(100000));
    const size_t ballAt = whole.find("ballShape");
    ASSERT_NE(std::string::npos, ballAt);
    struct Case {
        const char* what;
        size_t size;          // bytes the reading ends with
        size_t damageAt = 0;  // a byte changed there (0: none)
    } cases[] = {
        {"whole", whole.size()},
        {"one byte short", whole.size() - 1},
        {"ends in the checksum", whole.size() - 3},
        {"ends inside the mesh's points", ballAt + 2000},
        {"ends inside a record's name", ballAt + 3},
        {"ends before a whole header", 12},
        {"ends after the magic", 13},
        {"a polygon size damaged", whole.size(), ballAt + 60000},
        {"a count damaged", whole.size(), ballAt + 9 + 4 + 1 + 2},
    };
    for (const Case& c : cases) {
        std::string bytes = whole.substr(0, c.size);
        if (c.damageAt) bytes[c.damageAt] = char(0x7f);
        auto there = std::make_shared<reze::SceneBytes>(c.size);
        std::memcpy(there->data(), bytes.data(), c.size);
        there->setSize(c.size);
        reze::SceneDoc serial;
        std::string serialErr;
        const bool serialOk = reze::readBinaryInPlace(there, serial, serialErr);

        // Room for the size the file had when the reading began: every byte of it.
        auto coming = std::make_shared<reze::SceneBytes>(whole.size());
        reze::SceneArrival arrival;
        std::thread reader([&] {
            for (size_t at = 0; at < c.size;) {
                const size_t n = std::min<size_t>(4093, c.size - at);
                std::memcpy(coming->data() + at, bytes.data() + at, n);
                at += n;
                if (at < c.size) arrival.arrived(at);
            }
            coming->setSize(c.size);
            arrival.ended(c.size);
        });
        reze::SceneDoc followed;
        std::string followedErr;
        const bool followedOk = reze::readBinaryFollowing(coming, whole.size(), arrival, followed, followedErr);
        reader.join();
        EXPECT_EQ(serialOk, followedOk) << c.what;
        EXPECT_EQ(serialErr, followedErr) << c.what;
        if (serialOk && followedOk) {
            EXPECT_TRUE(reze::writeBinary(serial) == reze::writeBinary(followed)) << c.what;
        }
        if (c.size == whole.size() && !c.damageAt) {
            EXPECT_TRUE(reze::writeBinary(followed) == whole);
        }
    }
}

// A pipe, a device that never ends (or holds nothing) and a folder are no scene: opening,
// importing or referencing one fails at once naming it (a pipe with no writer would wait for one,
// /dev/zero would fill the memory), and the open scene stays.
TEST_F(SceneTest, WhatIsNotARegularFileIsRefused) {
    const std::string fifo = dir + "scene.fifo", folder = dir + "scene_folder.rza";
    std::remove(fifo.c_str());
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(s.mel("polyCube -n box"));
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), std::string("/dev/null"), folder})
        for (const char* how : {"-f -open", "-import", "-reference", "-import -type OBJ"}) {
            s.clearJournal();
            EXPECT_FALSE(s.mel(std::string("file ") + how + " \"" + path + "\"")) << how << " " << path;
            EXPECT_EQ("file: " + path + " is not a regular file.", s.lastError());
        }
    EXPECT_FALSE(node("box").isNull());
    std::remove(fifo.c_str());
    std::filesystem::remove_all(folder);
}

// A scene opened through a symbolic link (one naming another, relative to its folder) is saved
// into the file the links name: the links stay links and the file they name holds the new scene.
TEST_F(SceneTest, SavingThroughASymbolicLinkReplacesTheFileItNames) {
    for (const std::string ext : {".rza", ".rzb"}) {
        const std::string target = dir + "linked_target" + ext, link = dir + "link" + ext, second = dir + "link2" + ext;
        for (const std::string& f : {target, link, second}) std::remove(f.c_str());
        ASSERT_TRUE(s.mel("file -f -new; polyCube -n box; file -rename \"" + target + "\"; file -save")) << s.lastError();
        ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
        ASSERT_EQ(0, symlink(("link" + ext).c_str(), second.c_str()));
        ASSERT_TRUE(s.mel("file -f -open \"" + second + "\"; polyPlane -n plane; file -save")) << s.lastError();
        struct stat st;
        ASSERT_EQ(0, lstat(link.c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << ext;
        ASSERT_EQ(0, lstat(second.c_str(), &st));
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << ext;
        EXPECT_TRUE(besideFiles(target).empty()) << ext;
        ASSERT_TRUE(s.mel("file -f -new; file -f -open \"" + target + "\"")) << s.lastError();
        EXPECT_FALSE(node("plane").isNull()) << ext;
        EXPECT_FALSE(node("box").isNull()) << ext;
        for (const std::string& f : {second, link, target}) std::remove(f.c_str());
    }
}

TEST_F(SceneTest, SceneMessagesComeInOrder) {
    static const char* kNames[] = {"beforeNew", "afterNew", "beforeOpen", "afterOpen", "beforeSave", "afterSave",
                                   "beforeImport", "afterImport", "beforeReference", "afterReference"};
    MSceneMessage::Message ids[] = {MSceneMessage::kBeforeNew,  MSceneMessage::kAfterNew,  MSceneMessage::kBeforeOpen,
                                    MSceneMessage::kAfterOpen,  MSceneMessage::kBeforeSave, MSceneMessage::kAfterSave,
                                    MSceneMessage::kBeforeImport, MSceneMessage::kAfterImport,
                                    MSceneMessage::kBeforeReference, MSceneMessage::kAfterReference};
    for (int i = 0; i < 10; ++i) MSceneMessage::addCallback(ids[i], onScene, (void*)kNames[i]);
    g_messages.clear();
    std::string path = dir + "order.rza";
    ASSERT_TRUE(s.mel("polyPlane -n p1; file -rename \"" + path + "\"; file -save; file -f -new; file -o \"" + path +
                      "\"; file -i \"" + path + "\"; file -r \"" + path + "\""));
    EXPECT_EQ((std::vector<std::string>{"beforeSave", "afterSave", "beforeNew", "afterNew", "beforeOpen", "afterOpen",
                                        "beforeImport", "afterImport", "beforeReference", "afterReference"}),
              g_messages);
    // The import brought a second plane under new names.
    EXPECT_FALSE(node("p1").isNull());
    EXPECT_FALSE(node("p2").isNull());
    MFnDagNode second(node("p2"));
    ASSERT_EQ(1u, second.childCount());
    EXPECT_EQ(100, MFnMesh(second.child(0)).numPolygons());
    std::remove(path.c_str());
}

// A binary scene, checksum intact, holding one mesh whose two polygon sizes are each near the
// largest int: summing them into offsets would overflow.
std::string hugePolygons() {
    reze::SceneDoc doc;
    reze::SceneNode n;
    n.type = "mesh";
    n.name = "hugeShape";
    auto g = std::make_shared<reze::MeshGeom>();
    g->points.edit().resize(3);
    g->counts = {2000000000, 2000000000};
    g->connects = {0, 1, 2};
    n.mesh = g;
    doc.nodes.push_back(std::move(n));
    return reze::writeBinary(doc);
}

// A mesh's hard edges come back from both forms, through a deformer's chain (they are the
// "Orig" shape's, which polySoftEdge sets); a binary file's extra of a name this reader does not
// know is passed over, and hard edges naming no edge of the mesh are refused as damage.
TEST_F(SceneTest, HardEdgesComeBackFromBothFormsAndUnknownExtrasArePassedOver) {
    buildScene();
    ASSERT_TRUE(s.mel("polySoftEdge -angle 30 box")) << s.lastError();   // a cube's edges meet at 90
    MFnMesh orig(node("boxShapeOrig"));
    ASSERT_TRUE(orig.setEdgeSmoothing(3, true));
    auto smoothing = [&](const char* shape) {
        MFnMesh fn(node(shape));
        std::vector<bool> smooth;
        for (int e = 0; e < fn.numEdges(); ++e) smooth.push_back(fn.isEdgeSmooth(e));
        return smooth;
    };
    const std::vector<bool> before = smoothing("boxShape");
    ASSERT_EQ(12u, before.size());
    EXPECT_EQ(1, std::count(before.begin(), before.end(), true));
    EXPECT_TRUE(before[3]);
    const std::string a = dir + "edges.rza", b = dir + "edges.rzb";
    ASSERT_TRUE(s.mel("file -rename \"" + a + "\"; file -save; file -rename \"" + b + "\"; file -save"));
    for (const std::string& path : {a, b}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(s.mel("file -f -new; file -o \"" + path + "\"")) << s.lastError();
        EXPECT_EQ(before, smoothing("boxShape"));
    }
    std::string binary;
    {
        std::ifstream in(b, std::ios::binary);
        binary.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto withRecord = [&](const std::string& name, const std::string& body) {
        std::string t = binary.substr(0, binary.size() - 5);
        auto u32 = [&t](uint32_t v) {
            for (int i = 0; i < 4; ++i) t += char((v >> (8 * i)) & 0xff);
        };
        t += 'X';
        u32(uint32_t(name.size()));
        t += name;
        u32(uint32_t(body.size()));
        t += body;
        t += 'E';
        u32(reze::binarySceneChecksum(t.data(), t.size()));
        return t;
    };
    auto openBytes = [&](const std::string& bytes) {
        const std::string path = dir + "edited.rzb";
        std::ofstream(path, std::ios::binary) << bytes;
        const bool opened = bool(s.mel("file -f -o \"" + path + "\""));
        std::remove(path.c_str());
        return opened;
    };
    ASSERT_TRUE(openBytes(withRecord("somethingLater", std::string("\x01\x02\x03", 3)))) << s.lastError();
    EXPECT_EQ(before, smoothing("boxShape"));
    ASSERT_TRUE(s.mel("file -f -new; polySphere -n survivor -sx 6 -sy 4"));
    // Hard edges after the last node's values: that node has no geometry to take them.
    EXPECT_FALSE(openBytes(withRecord("hardEdges", std::string("\x01\x00\x00\x00\x0c\x00\x00\x00", 8))));
    EXPECT_NE(s.lastError().find("hard edges"), std::string::npos) << s.lastError();
    EXPECT_FALSE(node("survivorShape").isNull());
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// A UV set made on a deformed mesh is the "Orig" shape's, so that it comes through the chain to
// the shape and back from both forms: a copy holds the UVs of the set it copies, an empty set
// none. One undo takes a set away, one redo makes it again; what names no set, or one taken, is
// refused and changes nothing.
TEST_F(SceneTest, UVSetsMadeOnADeformedMeshComeThroughTheChainAndBackFromBothForms) {
    buildScene();
    auto sets = [&](const char* shape) {
        MStringArray names;
        MFnMesh(node(shape)).getUVSetNames(names);
        std::vector<std::string> out;
        for (unsigned int i = 0; i < names.length(); ++i) out.push_back(names[i].str());
        return out;
    };
    auto uvs = [&](const char* set) {
        MFnMesh fn(node("boxShape"));
        MFloatArray u, v;
        const MString name(set);
        fn.getUVs(u, v, &name);
        std::vector<float> out;
        for (unsigned int i = 0; i < u.length(); ++i) out.push_back(u[i]), out.push_back(v[i]);
        return out;
    };
    const std::vector<std::string> first = sets("boxShape");
    ASSERT_EQ(first.size(), 1u);
    std::vector<std::string> made;
    ASSERT_TRUE(s.melArray("polyUVSet -copy -newUVSet \"second\" box", made)) << s.lastError();
    EXPECT_EQ(made, std::vector<std::string>{"second"});
    ASSERT_TRUE(s.mel("polyUVSet -create -newUVSet \"blank\" box")) << s.lastError();
    const std::vector<std::string> three{first[0], "second", "blank"};
    EXPECT_EQ(sets("boxShape"), three);
    EXPECT_EQ(sets("boxShapeOrig"), three);
    ASSERT_FALSE(uvs(first[0].c_str()).empty());
    EXPECT_EQ(uvs("second"), uvs(first[0].c_str()));
    EXPECT_TRUE(uvs("blank").empty());
    std::vector<std::string> asked;
    ASSERT_TRUE(s.melArray("polyUVSet -q -allUVSets box", asked));
    EXPECT_EQ(asked, three);

    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ(sets("boxShape"), (std::vector<std::string>{first[0], "second"}));
    ASSERT_TRUE(s.mel("redo"));
    EXPECT_EQ(sets("boxShape"), three);

    for (const char* refused : {"polyUVSet -copy -newUVSet \"second\" box", "polyUVSet -copy -uvSet \"none\" -newUVSet x box",
                                "polyUVSet -newUVSet x box", "polyUVSet -create -copy -newUVSet x box",
                                "polyUVSet -create box", "polyUVSet -create -newUVSet x nothing"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(s.mel(refused));
        EXPECT_EQ(sets("boxShape"), three);
    }

    const std::string a = dir + "uvsets.rza", b = dir + "uvsets.rzb";
    ASSERT_TRUE(s.mel("file -rename \"" + a + "\"; file -save; file -rename \"" + b + "\"; file -save"));
    const std::vector<float> copied = uvs("second");
    for (const std::string& path : {a, b}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(s.mel("file -f -new; file -o \"" + path + "\"")) << s.lastError();
        EXPECT_EQ(sets("boxShape"), three);
        EXPECT_EQ(uvs("second"), copied);
        std::remove(path.c_str());
    }
}

// A UV set turned and moved on a deformed mesh: each UV of that set alone is turned about the pivot
// and moved, through the chain to the shape; undo gives the UVs back, redo the edit again; bad
// arguments change nothing.
TEST_F(SceneTest, UVsEditedOnADeformedMeshComeThroughTheChainAndAreUndone) {
    buildScene();
    auto uvs = [&](const char* set) {
        MFnMesh fn(node("boxShape"));
        MFloatArray u, v;
        const MString name(set);
        fn.getUVs(u, v, &name);
        std::vector<std::pair<float, float>> out;
        for (unsigned int i = 0; i < u.length(); ++i) out.emplace_back(u[i], v[i]);
        return out;
    };
    MStringArray names;
    MFnMesh(node("boxShape")).getUVSetNames(names);
    const std::string first = names[0].str();
    ASSERT_TRUE(s.mel("polyUVSet -copy -newUVSet \"second\" box")) << s.lastError();
    const auto before = uvs("second"), untouched = uvs(first.c_str());
    ASSERT_FALSE(before.empty());
    std::vector<std::string> edited;
    ASSERT_TRUE(s.melArray("polyEditUV -uvSetName \"second\" -angle 90 -pivotU 0.5 -pivotV 0 -u 0.25 box", edited))
        << s.lastError();
    EXPECT_EQ(edited, std::vector<std::string>{"second"});
    const auto after = uvs("second");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // (u, v) about (0.5, 0) by a quarter turn: (0.5 - v, u - 0.5), then a quarter along u.
        EXPECT_NEAR(after[i].first, 0.5f - before[i].second + 0.25f, 1e-6) << i;
        EXPECT_NEAR(after[i].second, before[i].first - 0.5f, 1e-6) << i;
    }
    EXPECT_EQ(uvs(first.c_str()), untouched);
    ASSERT_TRUE(s.mel("undo"));
    EXPECT_EQ(uvs("second"), before);
    ASSERT_TRUE(s.mel("redo"));
    EXPECT_EQ(uvs("second"), after);
    for (const char* refused : {"polyEditUV -uvSetName \"none\" -angle 10 box", "polyEditUV -angle 10 nothing",
                                "polyEditUV -angle 10"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(s.mel(std::string("select -cl; ") + refused));
        EXPECT_EQ(uvs("second"), after);
    }
}

TEST_F(SceneTest, DamagedFilesAreRefusedAndTheSceneStays) {
    buildScene();
    std::string a = dir + "good.rza", b = dir + "good.rzb";
    ASSERT_TRUE(s.mel("file -rename \"" + b + "\"; file -save; file -rename \"" + a + "\"; file -save"));
    std::string ascii, binary;
    {
        std::ifstream in(a, std::ios::binary);
        ascii.assign(std::istreambuf_iterator<char>(in), {});
        std::ifstream in2(b, std::ios::binary);
        binary.assign(std::istreambuf_iterator<char>(in2), {});
    }
    ASSERT_TRUE(s.mel("file -f -new; polySphere -n survivor -sx 6 -sy 4; setAttr survivor.translateY 7.25"));
    g_messages.clear();
    MSceneMessage::addCallback(MSceneMessage::kBeforeOpen, onScene, (void*)"beforeOpen");

    auto flip = [](std::string t, size_t at) {
        t[at] ^= 0x20;
        return t;
    };
    std::string badNode = ascii;
    badNode.replace(badNode.find("createNode joint"), 16, "createNode jointy");
    std::string badPlug = ascii;
    badPlug.replace(badPlug.find("keeper.amount"), 13, "keeper.amonut");
    std::string badPayload = ascii;
    size_t pl = badPayload.find("\"scenePayload\" \"keeper.payload\" 6");
    ASSERT_NE(std::string::npos, pl);
    badPayload.replace(pl, 34, "\"scenePayload\" \"keeper.payload\" 9");
    // Connections whose plugs exist but that cannot be made: found before the open scene goes.
    auto beforeEnd = [&](const std::string& line) {
        std::string t = ascii;
        t.insert(t.find("// End of scene"), line);
        return t;
    };
    std::string badConnection = beforeEnd("connectAttr \"keeper.amount\" \"box.message\";\n");
    size_t firstConnection = ascii.find("connectAttr ");
    ASSERT_NE(std::string::npos, firstConnection);
    std::string twice = beforeEnd(ascii.substr(firstConnection, ascii.find('\n', firstConnection) - firstConnection + 1));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"binary cut short", binary.substr(0, binary.size() / 2)},
        {"binary byte flipped", flip(binary, binary.size() / 3)},
        {"binary header only", binary.substr(0, 8)},
        {"ascii cut short", ascii.substr(0, ascii.size() * 2 / 3)},
        {"ascii unknown node type", badNode},
        {"ascii unknown attribute", badPlug},
        {"ascii plug-in data its reader refuses", badPayload},
        {"ascii connection of attributes that do not fit", badConnection},
        {"ascii plug connected twice", twice},
        {"ascii integer attribute given a number it cannot hold", beforeEnd("setAttr \"skinCluster1.maxInfluences\" 1e12;\n")},
        {"ascii integer attribute given an infinity", beforeEnd("setAttr \"skinCluster1.maxInfluences\" -inf;\n")},
        {"binary mesh whose polygon sizes add up past an int", hugePolygons()},
        {"not a scene", "hello\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        std::string path = dir + "damaged.scene";
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes.data(), (std::streamsize)c.bytes.size());
        EXPECT_FALSE(s.mel("file -o \"" + path + "\"")) << c.what;
        EXPECT_FALSE(s.lastError().empty()) << c.what;
        EXPECT_FALSE(node("survivor").isNull()) << c.what;
        EXPECT_DOUBLE_EQ(7.25, plug("survivor", "translateY").asDouble()) << c.what;
        EXPECT_TRUE(node("box").isNull()) << c.what;
        EXPECT_FALSE(s.mel("file -i \"" + path + "\"")) << c.what;
        EXPECT_TRUE(node("box").isNull()) << c.what;
        std::remove(path.c_str());
    }
    // Cut anywhere, neither form is taken.
    for (const std::string* whole : {&ascii, &binary})
        for (size_t cut = 1; cut < whole->size(); cut += whole->size() / 23 + 1) {
            std::string path = dir + "cut.scene";
            std::ofstream(path, std::ios::binary | std::ios::trunc).write(whole->data(), (std::streamsize)cut);
            EXPECT_FALSE(s.mel("file -o \"" + path + "\"")) << cut;
            std::remove(path.c_str());
        }
    EXPECT_FALSE(node("survivor").isNull());
    EXPECT_TRUE(g_messages.empty());
    EXPECT_FALSE(s.mel("file -o \"" + dir + "no_such_file.rza\""));
    // A folder is no scene file.
    EXPECT_FALSE(s.mel("file -o \"" + dir + "\""));
    EXPECT_FALSE(node("survivor").isNull());
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// A key whose tangent type is none of the types (past an int, a fraction, out of the range) is a
// damaged array, as keys out of time order or not whole are: a scene holding one is refused in
// either form with the reason and the scene's name, and the curve given it takes no key from it.
TEST_F(SceneTest, DamagedKeysAreRefusedNamingTheScene) {
    struct Row {
        const char* what;
        std::vector<double> keys;
        bool sound;
    } rows[] = {
        {"sound: linear in, step out", {0.5, 1, 2, 5, 1, 0, 1, 0, 0}, true},
        {"in-tangent 1e300", {0.5, 1, 1e300, 1, 1, 0, 1, 0, 0}, false},
        {"in-tangent -1e300", {0.5, 1, -1e300, 1, 1, 0, 1, 0, 0}, false},
        {"in-tangent 2147483648", {0.5, 1, 2147483648.0, 1, 1, 0, 1, 0, 0}, false},
        {"out-tangent 1e20", {0.5, 1, 1, 1e20, 1, 0, 1, 0, 0}, false},
        {"in-tangent 99", {0.5, 1, 99, 1, 1, 0, 1, 0, 0}, false},
        {"out-tangent -5", {0.5, 1, 1, -5, 1, 0, 1, 0, 0}, false},
        {"in-tangent 1.5", {0.5, 1, 1.5, 1, 1, 0, 1, 0, 0}, false},
        {"out-tangent NaN", {0.5, 1, 1, std::nan(""), 1, 0, 1, 0, 0}, false},
        {"keys out of order", {0.5, 1, 1, 1, 1, 0, 1, 0, 0, 0.25, 2, 1, 1, 1, 0, 1, 0, 0}, false},
        {"value inf", {0.5, HUGE_VAL, 1, 1, 1, 0, 1, 0, 0}, false},
        {"value -inf", {0.5, -HUGE_VAL, 1, 1, 1, 0, 1, 0, 0}, false},
        {"value NaN", {0.5, std::nan(""), 1, 1, 1, 0, 1, 0, 0}, false},
        {"time NaN", {std::nan(""), 1, 1, 1, 1, 0, 1, 0, 0}, false},
        {"time inf", {HUGE_VAL, 1, 1, 1, 1, 0, 1, 0, 0}, false},
        {"tangent weight inf", {0.5, 1, 1, 1, HUGE_VAL, 0, 1, 0, 0}, false},
        {"not whole keys", {0.5, 1, 1, 1, 1, 0, 1, 0}, false},
    };
    for (const Row& r : rows)
        for (const char* file : {"keys.rza", "keys.rzb"}) {
            SCOPED_TRACE(r.what);
            SCOPED_TRACE(file);
            ASSERT_TRUE(s.mel("file -f -new; createNode animCurveTL -n curve"));
            MFnDoubleArrayData data;
            ASSERT_TRUE(plug("curve", "keyData").setValue(data.create(MDoubleArray(r.keys.data(), (unsigned)r.keys.size()))));
            // Given to the curve as it is: a damaged array leaves its keys as they were (none).
            EXPECT_EQ(MFnAnimCurve(node("curve")).numKeys(), r.sound ? 1u : 0u);
            const std::string path = dir + file;
            ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
            ASSERT_TRUE(s.mel("file -f -new; polySphere -n survivor -sx 6 -sy 4"));
            if (r.sound) {
                ASSERT_TRUE(s.mel("file -f -o \"" + path + "\"")) << s.lastError();
                MFnAnimCurve curve(node("curve"));
                ASSERT_EQ(curve.numKeys(), 1u);
                EXPECT_EQ(curve.inTangentType(0), MFnAnimCurve::kTangentLinear);
                EXPECT_EQ(curve.outTangentType(0), MFnAnimCurve::kTangentStep);
                continue;
            }
            for (const char* open : {"file -f -o ", "file -i "}) {
                EXPECT_FALSE(s.mel(open + ("\"" + path + "\""))) << open;
                EXPECT_NE(s.lastError().find(path), std::string::npos) << s.lastError();
                EXPECT_NE(s.lastError().find("damaged array value on curve.keyData"), std::string::npos)
                    << s.lastError();
                EXPECT_FALSE(node("survivor").isNull());
                EXPECT_TRUE(node("curve").isNull());
            }
            std::remove(path.c_str());
        }
}

// A relative name that starts with a dash is a name after -open, -import and -reference, as after
// -rename: what file -save wrote opens again; a flag of the command there stays a flag.
TEST_F(SceneTest, ARelativeNameStartingWithADashOpensAsItSaved) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ASSERT_TRUE(s.mel("polyCube -n box; file -rename \"-dash.rza\"; file -save")) << s.lastError();
    ASSERT_TRUE(std::filesystem::exists(dir + "-dash.rza"));
    for (const char* open : {"file -f -open \"-dash.rza\"", "file -f -o \"-dash.rza\"", "file -open -f \"-dash.rza\""}) {
        SCOPED_TRACE(open);
        ASSERT_TRUE(s.mel("file -f -new"));
        EXPECT_TRUE(s.mel(open)) << s.lastError();
        EXPECT_FALSE(node("box").isNull());
    }
    ASSERT_TRUE(s.mel("file -f -new; file -import \"-dash.rza\"")) << s.lastError();
    EXPECT_FALSE(node("box").isNull());
    // A word after -open that is a flag of no kind, and no file: refused as a file that is not there.
    EXPECT_FALSE(s.mel("file -f -open \"-missing.rza\""));
    EXPECT_EQ(s.lastError().find("Invalid flag"), std::string::npos) << s.lastError();
    std::remove((dir + "-dash.rza").c_str());
    std::filesystem::current_path(before);
}

TEST_F(SceneTest, NonFiniteDoublesRoundTripBitExactInBothForms) {
    const uint64_t kBits[] = {
        0x7ff0000000000000ull,   // infinity
        0xfff0000000000000ull,   // minus infinity
        0x7ff8000000000000ull,   // the usual NaN
        0xfff8000000000123ull,   // a negative NaN with a payload
        0x7ff0000000000001ull,   // a signalling NaN
        0x7fffffffffffffffull,   // every fraction bit set
    };
    const int count = (int)(sizeof kBits / sizeof kBits[0]);
    for (int i = 0; i < count; ++i) {
        std::string name = "odd" + std::to_string(i);
        ASSERT_TRUE(s.mel("createNode holder -n " + name));
        double v;
        std::memcpy(&v, &kBits[i], 8);
        ASSERT_TRUE(plug(name.c_str(), "amount").setValue(v));
    }
    for (const char* file : {"nonfinite.rza", "nonfinite.rzb"}) {
        SCOPED_TRACE(file);
        std::string path = dir + file;
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        ASSERT_TRUE(s.mel("file -f -new"));
        ASSERT_TRUE(s.mel("file -o \"" + path + "\"")) << s.lastError();
        for (int i = 0; i < count; ++i) {
            double v = plug(("odd" + std::to_string(i)).c_str(), "amount").asDouble();
            uint64_t got;
            std::memcpy(&got, &v, 8);
            EXPECT_EQ(kBits[i], got) << i;
        }
        std::remove(path.c_str());
    }
}

// The ASCII reader over a scene of many nodes: values land on the nodes they name however many
// come before, a plug-in value takes its tokens in order, and a value for a node that the file
// creates later, or a name created twice, is refused.
TEST_F(SceneTest, AsciiReaderFindsEveryNodeItNames) {
    const int kNodes = 400;
    std::string text = "//Reze ASCII scene\n";
    for (int i = 0; i < kNodes; ++i)
        text += "createNode holder -n \"h" + std::to_string(i) + "\";\n\tsetAttr \"h" + std::to_string(i) +
                ".amount\" " + std::to_string(i) + ".25;\n";
    // Values set again from the end of the file, on the first node and on the last.
    text += "setAttr \"h0.amount\" -3.5;\nsetAttr \"h" + std::to_string(kNodes - 1) + ".amount\" 1e3;\n";
    text += "setAttr -type \"scenePayload\" \"h7.payload\" 3 0x1p+0 -0x1.8p+1 0x0p+0;\n";
    const std::string path = dir + "many.rza";
    const std::string end = "// End of scene\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text << end;
    ASSERT_TRUE(s.mel("file -f -o \"" + path + "\"")) << s.lastError();
    for (int i : {1, 7, kNodes / 2, kNodes - 2})
        EXPECT_DOUBLE_EQ(plug(("h" + std::to_string(i)).c_str(), "amount").asDouble(), i + 0.25) << i;
    EXPECT_DOUBLE_EQ(plug("h0", "amount").asDouble(), -3.5);
    EXPECT_DOUBLE_EQ(plug(("h" + std::to_string(kNodes - 1)).c_str(), "amount").asDouble(), 1000.0);
    MFnPluginData pd(plug("h7", "payload").asMObject());
    auto* p = static_cast<Payload*>(pd.data());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p->values, (std::vector<double>{1.0, -3.0, 0.0}));
    ASSERT_TRUE(s.mel("file -f -new"));
    for (const char* bad : {"setAttr \"late.amount\" 1;\ncreateNode holder -n \"late\";\n",
                                   "createNode holder -n \"h3\";\n"}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text << bad << end;
        EXPECT_FALSE(s.mel("file -o \"" + path + "\"")) << bad;
        EXPECT_TRUE(node("h0").isNull()) << bad;
    }
    std::remove(path.c_str());
}

// The reader takes a statement's words where they lie in the text: quoted words with and
// without escapes, comments between words, a plug-in value spread over lines; and a damaged text
// is told in the same words wherever the damage lies.
TEST_F(SceneTest, AsciiReaderTakesWordsWhereTheyLieAndTellsDamage) {
    const std::string head = "//Reze ASCII scene\ncreateNode holder -n \"h\";\n", end = "// End of scene\n";
    const std::string path = dir + "words.rza";
    auto open = [&](const std::string& body) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << head << body << end;
        return s.mel("file -f -o \"" + path + "\"");
    };
    ASSERT_TRUE(open("setAttr -type \"scenePayload\" \"h.payload\" 3 // the count\n 0x1p+0\n\t\"-0x1.8p+1\" 0x0p+0 ;\n"
                     "setAttr \"h.amount\" 2.5;;\nselect -ne \"time1\";\n"))
        << s.lastError();
    MFnPluginData pd(plug("h", "payload").asMObject());
    auto* p = static_cast<Payload*>(pd.data());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p->values, (std::vector<double>{1.0, -3.0, 0.0}));
    EXPECT_DOUBLE_EQ(2.5, plug("h", "amount").asDouble());
    // A quoted word with an escape comes back unescaped.
    ASSERT_TRUE(open("setAttr -type \"scenePayload\" \"h.payload\" 1 \"0x1\\p+2\";\n")) << s.lastError();
    p = static_cast<Payload*>(MFnPluginData(plug("h", "payload").asMObject()).data());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p->values, (std::vector<double>{4.0}));
    // Words that end where the statement does, and one just before a quoted word.
    ASSERT_TRUE(open("setAttr -type \"scenePayload\" \"h.payload\" 3 7\"0x1p+3\"-0x1p+1;\n")) << s.lastError();
    p = static_cast<Payload*>(MFnPluginData(plug("h", "payload").asMObject()).data());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p->values, (std::vector<double>{7.0, 8.0, -2.0}));
    // A value of megabytes, whose ';' several threads look for, with statements after it; the
    // same value without its ';' is a damaged file.
    const size_t many = size_t(5) << 19;
    std::string large = "setAttr -type \"scenePayload\" \"h.payload\" " + std::to_string(many);
    for (size_t i = 0; i < many; ++i) large += i % 1000 ? " 1" : " 2";
    ASSERT_TRUE(open(large + ";\nsetAttr \"h.amount\" 3.5;\n")) << s.lastError();
    p = static_cast<Payload*>(MFnPluginData(plug("h", "payload").asMObject()).data());
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(many, p->values.size());
    EXPECT_EQ(double(many + (many + 999) / 1000), std::accumulate(p->values.begin(), p->values.end(), 0.0));
    EXPECT_DOUBLE_EQ(3.5, plug("h", "amount").asDouble());
    const struct {
        std::string body, error;
    } damaged[] = {
        {large + "\n", "the last statement has no closing ';'"},
        {"setAttr \"h.amount\" \"1;\n", "a quoted string is not closed"},
        {"setAttr \"h.amount\" 1;\nsetAttr \"h.amount\" 2\n", "the last statement has no closing ';'"},
        {"setAttr \"h.amount\" 1 x;\n", "statement 2 (setAttr): a number is expected"},
        {"select -ne \"h\" more;\n", "statement 2 (select): not a scene statement"},
        {"setAttr -type \"matrix\" \"h.amount\" 1 2;\n", "statement 2 (setAttr): a number is expected"},
        {"setAttr -type \"doubleArray\" \"h.amount\" 3 1 2;\n", "statement 2 (setAttr): a number is expected"},
        {"setAttr -type \"doubleArray\" \"h.amount\" 99999999 1 2;\n", "statement 2 (setAttr): a count is expected"},
        {"setAttr -type \"scenePayload\" \"h.payload\" 2 0x1p+0 \"0x1p+1;\n", "a quoted string is not closed"},
    };
    for (const auto& d : damaged) {
        EXPECT_FALSE(open(d.body)) << d.body.substr(0, 80);
        EXPECT_NE(std::string::npos, s.lastError().find(path + " cannot be opened: " + d.error)) << s.lastError();
    }
    std::remove(path.c_str());
}

// A scene that opens shows its progress in the progress window (here its terminal line): the
// reading of a text scene step by step, then the check and the build, the window closed at the
// end; a binary scene the same steps.
TEST_F(SceneTest, OpeningASceneShowsItsProgress) {
    ASSERT_TRUE(s.mel("createNode holder -n keeper"));
    auto pd = s.host().graph().newPluginData(Payload::id.id());
    for (int i = 0; i < 200000; ++i) static_cast<Payload*>(pd->data)->values.push_back(i * 0.37);
    ASSERT_TRUE(plug("keeper", "payload").setValue(MObject(pd)));
    std::string out;
    const auto write = reze::ProgressLine::write;
    const bool terminal = reze::ProgressLine::terminal;
    reze::ProgressLine::write = [&out](const std::string& text) { out += text; };
    reze::ProgressLine::terminal = true;
    for (const char* name : {"progress.rza", "progress.rzb"}) {
        const std::string path = dir + name;
        ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save")) << s.lastError();
        out.clear();
        ASSERT_TRUE(s.mel("file -f -o \"" + path + "\"")) << s.lastError();
        const std::string title = std::string("\rOpening ") + name + ": ";
        std::vector<int> reading;
        size_t at = 0;
        for (; (at = out.find(title + "reading", at)) != std::string::npos; ++at)
            reading.push_back(std::atoi(out.c_str() + at + title.size() + 7));
        ASSERT_FALSE(reading.empty()) << out;
        EXPECT_EQ(0, reading.front()) << out;
        EXPECT_TRUE(std::is_sorted(reading.begin(), reading.end())) << out;
        const size_t checking = out.find(title + "checking   60%"), building = out.find(title + "building   80%");
        EXPECT_NE(std::string::npos, checking) << out;
        EXPECT_NE(std::string::npos, building) << out;
        EXPECT_LT(checking, building) << out;
        EXPECT_EQ('\n', out.back()) << out;
        if (std::string(name).find(".rza") != std::string::npos) {
            // Told along the way (as the file's bytes come and as its statements are read), not
            // only at its start.
            EXPECT_TRUE(std::any_of(reading.begin(), reading.end(), [](int r) { return r > 5 && r < 50; })) << out;
            EXPECT_GT(reading.back(), 50) << out;
        }
        std::remove(path.c_str());
    }
    reze::ProgressLine::write = write;
    reze::ProgressLine::terminal = terminal;
    std::string title;
    ASSERT_TRUE(s.mel("progressWindow -q -title", &title));
    EXPECT_EQ("", title);
}

TEST_F(SceneTest, UnknownFileTypesAreRefused) {
    ASSERT_TRUE(s.mel("polyCube -n box"));
    std::string path = dir + "typed.rzb";
    std::remove(path.c_str());
    EXPECT_FALSE(s.mel("file -rename \"" + path + "\"; file -save -type noSuchFormat"));
    EXPECT_NE(std::string::npos, s.lastError().find("Unknown file type: noSuchFormat"));
    EXPECT_FALSE(std::ifstream(path).good());
    EXPECT_FALSE(s.mel("file -import -type noSuchFormat \"" + path + "\""));
    ASSERT_TRUE(s.mel("file -save -type rezeBinary")) << s.lastError();
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    EXPECT_EQ(0, std::memcmp(magic, "REZESCN1", 8));
    std::remove(path.c_str());
}

TEST_F(SceneTest, AsciiSceneCanBeSourcedAsMel) {
    ASSERT_TRUE(s.mel("polyCube -n box; setAttr box.translateX 2.5; setKeyframe -t 1 -v 0.25 box.rotateY"));
    ASSERT_TRUE(s.mel("setAttr box.rotateX 30"));
    const double rotateX = plug("box", "rotateX").asDouble();
    std::vector<MPoint> before = points("boxShape");
    std::string path = dir + "plain.rza";
    ASSERT_TRUE(s.mel("file -rename \"" + path + "\"; file -save; file -f -new"));
    ASSERT_TRUE(s.mel("source \"" + path + "\"")) << s.lastError();
    EXPECT_DOUBLE_EQ(2.5, plug("box", "translateX").asDouble());
    std::vector<MPoint> after = points("boxShape");
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i] == after[i]);
    EXPECT_EQ(1u, MFnAnimCurve(plug("box", "rotateY")).numKeys());
    // The file holds angles as stored (radians) and says so to the MEL that sources it.
    EXPECT_TRUE(sameBits(rotateX, plug("box", "rotateX").asDouble()));
    EXPECT_DOUBLE_EQ(0.25 * M_PI / 180.0, MFnAnimCurve(plug("box", "rotateY")).value(0));
    std::string unit;
    ASSERT_TRUE(s.mel("currentUnit -q -a", &unit));
    EXPECT_EQ("deg", unit);
    EXPECT_FALSE(s.mel("meshGeometry boxShape -points 1 0 0 0 -faces 1 3 0 1 2"));
    std::remove(path.c_str());
}

TEST_F(SceneTest, ObjImportKeepsLoopsAndUVs) {
    std::string path = dir + "wedge.obj";
    std::ofstream(path) << "# a quad and a triangle\n"
                           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0.5 0\n"
                           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
                           "f 1/1 2/2 3/3 4/4\nf 2/2 5/5 -3/3\n";
    ASSERT_TRUE(s.mel("file -i \"" + path + "\"")) << s.lastError();
    MFnMesh fn(node("wedgeShape"));
    ASSERT_EQ(2, fn.numPolygons());
    MIntArray loop;
    fn.getPolygonVertices(1, loop);
    EXPECT_EQ((std::vector<int>{1, 4, 2}), loop.vec());
    EXPECT_EQ(5, fn.numUVs());
    float u, v;
    ASSERT_TRUE(fn.getPolygonUV(1, 1, u, v));
    EXPECT_FLOAT_EQ(0.5f, u);

    std::string bad = dir + "bad.obj";
    for (const char* text : {"v 0 0 0\nv 1 0 0\nf 1 2 3\n", "v 0 0\nf 1 1 1\n", "v 0 0 0\n", "f 1/9 2 3\n"}) {
        std::ofstream(bad, std::ios::trunc) << text;
        EXPECT_FALSE(s.mel("file -i \"" + bad + "\"")) << text;
        EXPECT_TRUE(node("bad").isNull()) << text;
    }
    std::remove(path.c_str());
    std::remove(bad.c_str());
}

}  // namespace

// A session made where the last one was (the allocator hands the same place back) starts with no
// scene name, no nodes and auto-key off: nothing of the last session's state is taken for its own.
TEST(SceneSessions, ANewSessionKeepsNothingOfTheLast) {
    for (int round = 0; round < 2; ++round) {
        reze::testing::HostSession s;
        std::string sn, found;
        ASSERT_TRUE(s.mel("file -q -sn", &sn));
        EXPECT_EQ(sn, "") << "round " << round;
        ASSERT_TRUE(s.mel("ls -type transform", &found));
        EXPECT_EQ(found.find("keptFromBefore"), std::string::npos) << "round " << round;
        ASSERT_TRUE(s.mel("file -rename \"" + ::testing::TempDir() + "lastSession.rza\"; createNode transform -n keptFromBefore"));
    }
}
