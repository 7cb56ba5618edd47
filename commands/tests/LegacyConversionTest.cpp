// Legacy nodes met when a scene is opened: restored, then each replaced by a sculpt node that
// takes its wiring, its state through the node file, its mix-track animation and the per-mode
// defaults; and the legacy nodes that cannot be converted.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>
#include <reze/MDGMessage.h>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include "commands/ReplaceByND.h"
#include "commands/tests/SceneHooksFixture.h"

using namespace hookstest;
using reze::testing::Line;

namespace {

using Log = std::vector<std::string>;

struct Key {
    double time, value;
    int in, out;
    bool operator==(const Key& o) const {
        return time == o.time && value == o.value && in == o.in && out == o.out;
    }
};

std::vector<Key> keysOf(const MObject& curve) {
    std::vector<Key> keys;
    MStatus st;
    MFnAnimCurve fn(curve, &st);
    if (!st) return keys;
    for (unsigned int i = 0; i < fn.numKeys(); ++i)
        keys.push_back({fn.time(i).value(), fn.value(i), (int)fn.inTangentType(i), (int)fn.outTangentType(i)});
    return keys;
}

// Puts a probe on the protocol plugs of a sculpt node as it is made.
void probeNewNode(MObject& node, void*) {
    MDGModifier m;
    MObject probe = m.createNode("codeProbe");
    MFnDependencyNode fn(node), pf(probe);
    m.connect(fn.findPlug("commnad"), pf.findPlug("code"));
    m.connect(fn.findPlug("execute"), pf.findPlug("trigger"));
    m.doIt();
}

struct Conversion : Hooks {
    std::string source(const std::string& node, const std::string& attr) {
        MPlugArray from;
        MFnDependencyNode(obj(node)).findPlug(attr.c_str()).connectedTo(from, true, false);
        return from.length() == 1 ? std::string(from[0].name().asChar()) : std::string();
    }
    MObject drivingCurve(const std::string& node, unsigned int i) {
        MPlugArray from;
        MFnDependencyNode(obj(node)).findPlug("mixTracks").elementByLogicalIndex(i).connectedTo(from, true, false);
        return from.length() == 1 ? from[0].node() : MObject();
    }
    // The node file of a sculpt node bound to a sphere, and its number of targets.
    int exportedState(const std::string& file) {
        run("polySphere -n srcBall; createNode mesh -n srcOut; createNode MorvekND -n src;"
            "connectAttr srcBallShape.outMesh src.inputGeom; connectAttr src.outputGeom srcOut.inMesh");
        MFnDependencyNode(obj("srcOut")).findPlug("outMesh").asMObject();
        run("setAttr src.commnad 22; setAttr src.execute0 1");
        run("setAttr -type \"string\" src.param2 \"" + file + "\"; setAttr src.commnad 32; setAttr src.execute 1");
        run("setAttr src.commnad 19; setAttr src.execute 1");
        return std::stoi(run("getAttr src.param0"));
    }
    // A legacy node "name" between "<name>Box"'s shape and "<name>Out".
    void legacyNode(const std::string& name) {
        run("polyCube -n " + name + "Box; createNode mesh -n " + name + "Out");
        probedLegacyNode(name);
        run("connectAttr " + name + "BoxShape.outMesh " + name + ".input[0].inputGeometry;" + "connectAttr " + name +
            ".outputGeometry[0] " + name + "Out.inMesh");
    }
    std::vector<std::string> sculptNodes() {
        std::vector<std::string> names;
        s.melArray("ls -type MorvekND", names);
        return names;
    }
};

}  // namespace

// Two legacy nodes beside a sculpt node: every node is restored (legacy first), then each legacy
// node is exported, replaced by a new sculpt node wired in its place and deleted. The new node
// imports the exported state, is driven by time, stamped with the version, gets one curve per
// mix track (named after it, in green and blue, with the old keys) and the per-mode defaults. The
// new nodes are not sent the restore of this open.
TEST_F(Conversion, OpenConvertsEveryLegacyNode) {
    const std::string tmp = run("internalVar -userTmpDir");
    const int targets = exportedState(path("legacy_state.mvk"));
    LegacyProbe::exportBytes = readFile(path("legacy_state.mvk"));
    ASSERT_GT(LegacyProbe::exportBytes.size(), 8u);
    run("file -new -force");

    probedNode("n");
    legacyNode("old");
    legacyNode("old2");
    run("setKeyframe -t 1 -v 0.25 -itt linear -ott step old.mixTracks[0];"
        "setKeyframe -t 5 -v 0.75 -itt flat -ott linear old.mixTracks[0];"
        "setKeyframe -t 2 -v 0.5 old.mixTracks[1]; setAttr old.mixTracks[2] 0.3");
    const std::vector<Key> keys0 = keysOf(drivingCurve("old", 0)), keys1 = keysOf(drivingCurve("old", 1));
    ASSERT_EQ(keys0.size(), 2u);
    ASSERT_EQ(keys1.size(), 1u);
    run("file -rename \"" + path("legacy.rza") + "\"; file -save; file -new -force");

    CodeProbe::log.clear();
    LegacyProbe::log.clear();
    s.clearJournal();
    const int before = invalidations();
    // Every sculpt node made from here on gets a probe of its own.
    MCallbackId id = MDGMessage::addNodeAddedCallback(probeNewNode, "MorvekND");
    run("file -open \"" + path("legacy.rza") + "\"");
    MMessage::removeCallback(id);
    EXPECT_EQ(LegacyProbe::log, (Log{"old:26", "old2:26", "old:29", "old2:29"}));
    // "n", made again by the open, has two probes (its own and one from the callback); both hear
    // its restore. Each new node is sent its import alone through "execute", and no restore.
    EXPECT_EQ(CodeProbe::log, (Log{"codeProbe1:29/1", "n_p:29/1", "codeProbe2:31/888", "codeProbe3:31/888"}));
    // Once by the open itself, once by each node-file import.
    EXPECT_EQ(invalidations(), before + 3);
    EXPECT_TRUE(obj("old").isNull());
    EXPECT_TRUE(obj("old2").isNull());
    EXPECT_EQ(readFile(tmp + "conversion.mvk"), LegacyProbe::exportBytes);
    EXPECT_FALSE(s.saw(Line::kError, "ReplaceByND")) << s.lastError();
    EXPECT_FALSE(s.saw(Line::kError, "Dorvanta: failed to read")) << s.lastError();

    std::vector<std::string> nodes = sculptNodes();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0], "n");

    for (const std::string& old : {std::string("old"), std::string("old2")}) {
        const std::string nd = source(old + "Out", "inMesh").substr(0, source(old + "Out", "inMesh").find('.'));
        ASSERT_FALSE(nd.empty()) << old;
        EXPECT_EQ(source(nd, "inputGeom"), old + "BoxShape.outMesh");
        EXPECT_EQ(source(old + "Out", "inMesh"), nd + ".outputGeom");
        EXPECT_EQ(source(nd, "inTime"), "time1.outTime");
        // Its pre-deformation input, as an opened sculpt node without a skin takes it.
        EXPECT_EQ(source(nd, "inputGeomPreDef"), old + "BoxShape.worldMesh[0]");
        EXPECT_EQ(run("getAttr " + nd + ".versionInt"), "6527");
        EXPECT_EQ(run("getAttr " + nd + ".versionStr"), "v 6.5.27");
        run("setAttr " + nd + ".commnad 19; setAttr " + nd + ".execute 1");
        EXPECT_EQ(std::stoi(run("getAttr " + nd + ".param0")), targets);
        EXPECT_EQ(run("getAttr -s " + nd + ".toolSize"), "20");
        EXPECT_FLOAT_EQ(std::stof(run("getAttr " + nd + ".toolSize[8]")), 0.05f);
        EXPECT_FLOAT_EQ(std::stof(run("getAttr " + nd + ".toolSize[18]")), 0.1f);
        // The conversion's per-mode defaults: paintPressMult[12] is 2.0 here, [13] keeps its default.
        const struct {
            const char* element;
            float value;
        } kDefaults[] = {{"paintPressMult[11]", 0.1f},    {"paintPressMult[12]", 2.0f},
                         {"paintPressMult[13]", 1.0f},    {"vertColorStrength[8]", 1.5f},
                         {"vertColorStrength[12]", 2.0f}, {"textureStrength[15]", 1.0f},
                         {"textureStrength[17]", 2.0f}};
        for (const auto& d : kDefaults)
            EXPECT_FLOAT_EQ(std::stof(run("getAttr " + nd + "." + d.element)), d.value) << nd << "." << d.element;
        EXPECT_EQ(run("getAttr -s " + nd + ".useShadow"), "3");
    }

    // The mix tracks of "old": three curves by the name format, the old keys on the first two.
    const std::string nd = source("oldOut", "inMesh").substr(0, source("oldOut", "inMesh").find('.'));
    for (unsigned int i = 0; i < 3; ++i) {
        MObject curve = drivingCurve(nd, i);
        ASSERT_FALSE(curve.isNull()) << i;
        MFnDependencyNode fn(curve);
        EXPECT_EQ(std::string(fn.name().asChar()), nd + "_BlendShape_" + std::to_string(i));
        EXPECT_TRUE(fn.findPlug("useCurveColor").asBool());
        EXPECT_EQ(keysOf(curve), i == 0 ? keys0 : i == 1 ? keys1 : std::vector<Key>{}) << i;
    }

    // The output connection is made again once the host is idle.
    s.pump();
    EXPECT_EQ(source("oldOut", "inMesh"), nd + ".outputGeom");
}

// Legacy nodes that cannot be converted stay in the scene: without a shape upstream nothing is
// said; without exactly one connection on each side, or on a mesh without UVs, the conversion
// says why.
TEST_F(Conversion, UnconvertibleLegacyNodesStay) {
    struct Case {
        const char* wiring;
        const char* error;   // null: no message
    };
    const Case cases[] = {
        {"createNode Morvek -n old", nullptr},
        {"polyCube -n box; createNode Morvek -n old; connectAttr boxShape.outMesh old.input[1].inputGeometry",
         "ReplaceByND: can not get input connections."},
        {"polyCube -n box; createNode Morvek -n old; createNode mesh -n a; createNode mesh -n b;"
         "connectAttr boxShape.outMesh old.input[0].inputGeometry;"
         "connectAttr old.outputGeometry[0] a.inMesh; connectAttr old.outputGeometry[0] b.inMesh",
         "ReplaceByND: can not get out connections."},
        // A mesh without UVs keeps its legacy node: a sculpt node cannot work on it.
        {"createNode transform -n bare; createNode mesh -n bareShape -p bare;"
         "meshGeometry bareShape -points 4 0 0 0 1 0 0 1 0 1 0 0 1 -faces 1 4 0 1 2 3;"
         "createNode Morvek -n old; createNode mesh -n oldOut; connectAttr bareShape.outMesh old.input[0].inputGeometry;"
         "connectAttr old.outputGeometry[0] oldOut.inMesh",
         "Morvek: bareShape has no UVs: give it a UV set first."},
    };
    for (const Case& c : cases) {
        run("file -new -force");
        run(c.wiring);
        s.clearJournal();
        MObject made;
        EXPECT_FALSE(ReplaceByND(obj("old"), made)) << c.wiring;
        EXPECT_TRUE(made.isNull());
        EXPECT_FALSE(obj("old").isNull());
        const std::vector<std::string> errors = s.lines(Line::kError);
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.wiring;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
        EXPECT_TRUE(sculptNodes().empty());
    }
}

// A legacy node whose export writes nothing is kept, and the new node is not made from the file an
// earlier conversion left behind.
TEST_F(Conversion, ANodeThatExportsNothingStays) {
    const std::string tmp = run("internalVar -userTmpDir");
    {
        std::ofstream stale(tmp + "conversion.mvk", std::ios::binary);
        stale << "the state of another node";
    }
    LegacyProbe::exportBytes.clear();
    legacyNode("old");
    s.clearJournal();
    MObject made;
    EXPECT_FALSE(ReplaceByND(obj("old"), made));
    EXPECT_TRUE(made.isNull());
    EXPECT_FALSE(obj("old").isNull());
    EXPECT_TRUE(sculptNodes().empty());
    EXPECT_TRUE(s.saw(Line::kError, "ReplaceByND: can not export Morvek node."));
}

namespace {

// Where the conversions of every session write their node file, and what another session's
// conversion writes there while this one converts.
std::string g_sharedFile, g_otherSession;
void otherSessionConverts(MObject&, void*) {
    std::ofstream out(g_sharedFile, std::ios::binary);
    out << g_otherSession;
}

}  // namespace

// Another session converting a scene at the same time writes its own node file into the same
// temporary directory: the new node still takes the state its own legacy node exported (here the
// other state holds one target more), and the file left behind holds that state.
TEST_F(Conversion, TheNewNodeTakesItsOwnLegacyNodesState) {
    const std::string tmp = run("internalVar -userTmpDir");
    const int targets = exportedState(path("own_state.mvk"));
    LegacyProbe::exportBytes = readFile(path("own_state.mvk"));
    run("setAttr src.commnad 22; setAttr src.execute0 1;");
    run("setAttr -type \"string\" src.param2 \"" + path("other_state.mvk") + "\"; setAttr src.commnad 32; setAttr src.execute 1");
    run("setAttr src.commnad 19; setAttr src.execute 1");
    ASSERT_EQ(std::stoi(run("getAttr src.param0")), targets + 1);
    g_otherSession = readFile(path("other_state.mvk"));
    g_sharedFile = tmp + "conversion.mvk";
    run("file -new -force");
    legacyNode("old");

    MCallbackId id = MDGMessage::addNodeAddedCallback(otherSessionConverts, "MorvekND");
    MObject made;
    const bool converted = ReplaceByND(obj("old"), made);
    MMessage::removeCallback(id);
    ASSERT_TRUE(converted);
    const std::string nd = MFnDependencyNode(made).name().asChar();
    run("setAttr " + nd + ".commnad 19; setAttr " + nd + ".execute 1");
    EXPECT_EQ(std::stoi(run("getAttr " + nd + ".param0")), targets);
    EXPECT_TRUE(readFile(g_sharedFile) == LegacyProbe::exportBytes) << "the file left behind holds another state";
}
