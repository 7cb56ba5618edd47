// Every import and load of a shape, driven through MEL on both node kinds as scripts drive them:
// a list target and the NEUTRAL from a mesh and from an OBJ file, a pose, a mix target from a
// blend shape, a node file and a baked displacement map. Each is given good input, then input of
// another vertex count (where a shape has one), then input that can not be read, on a sphere of
// 8 x 6 segments with a sphere of 10 x 6 as the other count. A refused write fails (catch answers 1)
// with words naming why and changes nothing; a taken one holds what was given, read back as a
// shape (loaded into the work area and shown, or extracted as a mesh), and again after the scene
// is saved in either form and opened. The legacy node's scene opens as a sculpt node.
#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <reze/MPoint.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"

namespace {

using reze::testing::Line;

// The codes of one node kind.
struct Codes {
    int importTarget, importTargetObj, loadTarget, extractTarget;
    int importNeutral, importNeutralObj, loadNeutral, extractNeutral;
    int addPose, numPoses, importPose, extractPose;
    int importMix, numMix, loadMix;
    int exportFile, importFile, bakeDisplacement, importDisplacement;
};
const Codes kSculpt{16, 17, 10, 18, 193, 194, 186, 195, 146, 145, 148, 149, 197, 219, 225, 32, 31, 127, 129};
const Codes kLegacy{16, 17, 10, 18, 178, 179, 172, 180, 137, 136, 139, 140, 182, 203, 209, 29, 28, 121, 123};

struct ImportTable : shelltest::Loaded {
    // Every file the test writes starts with this path, one per process.
    std::string base = shelltest::tempDir() + "/import_table_" + std::to_string(getpid());
    std::string node;   // the node under test, on the 8 x 6 sphere "ball"
    bool legacy = false;
    std::vector<MPoint> rest, given;   // the ball as made, and the shape given to every import
    std::string meshSource;   // the mesh connected to param2, if any

    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        run("global proc release_morvekImportPoseBox() {}"
            "global proc MorvekUpdatePoseSwatches() {}"
            "global proc MorvekUpdateMixTargSliders() {}");
    }
    void TearDown() override {
        for (const char* made : {"_given.obj", "_wrong.obj", "_good.node", "_wrong.node", "_bad.node", "_disp.png",
                                 "_disp.txt"})
            std::remove((base + made).c_str());
        Loaded::TearDown();
    }
    const Codes& codes() const { return legacy ? kLegacy : kSculpt; }

    // A new scene: the ball under a node of the kind asked for, "shaped" (the ball's shape with
    // vertex 9 lifted 0.5 in y, through a tweak), "wrong" (a sphere of 10 x 6 segments), and
    // blend shapes "bs" and "bsWrong" whose targets are those two.
    void scene(bool legacyNode) {
        legacy = legacyNode;
        meshSource.clear();
        run("file -f -new");
        run("polySphere -n ball -r 1 -sx 8 -sy 6");
        if (legacy) {
            run("deformer -type Morvek -n lg ball; connectAttr -f time1.outTime lg.inTime");
            node = "lg";
        } else {
            node = run("Morvek -create -node ball");
        }
        rest = playtest::pulledPoints(s, "ball");
        run("polySphere -n given -r 1 -sx 8 -sy 6; createNode tweak -n tw;"
            "connectAttr givenShape.outMesh tw.input[0].inputGeometry; setAttr tw.vlist[0].vertex[9] 0 0.5 0;"
            "createNode mesh -n shapedShape; connectAttr tw.outputGeometry[0] shapedShape.inMesh;"
            "polySphere -n wrong -r 1 -sx 10 -sy 6;"
            "createNode blendShape -n bs;"
            "connectAttr shapedShape.outMesh bs.inputTarget[0].inputTargetGroup[0].inputTargetItem[6000].inputGeomTarget;"
            "createNode blendShape -n bsWrong;"
            "connectAttr wrongShape.outMesh "
            "bsWrong.inputTarget[0].inputTargetGroup[0].inputTargetItem[6000].inputGeomTarget;"
            "createNode blendShape -n bsEmpty");
        given = points("shapedShape");
        ASSERT_EQ(given.size(), 42u);
        ASSERT_NEAR(given[9].y, rest[9].y + 0.5, 1e-6);
    }
    std::vector<MPoint> points(const std::string& shape) { return playtest::shapePoints(s, shape); }
    // param2 holding a mesh's output, nothing, or a string.
    void sourceMesh(const std::string& shape) {
        run("connectAttr -f " + shape + ".outMesh " + node + ".param2");
        meshSource = shape;
    }
    void noSource() {
        if (!meshSource.empty()) run("disconnectAttr " + meshSource + ".outMesh " + node + ".param2");
        meshSource.clear();
    }
    void sourceString(const std::string& text) {
        noSource();
        run("setAttr " + node + ".param2 -type \"string\" \"" + text + "\"");
    }
    // Sends a code; true when the write succeeded.
    bool code(int c, int p0 = 0) {
        run("setAttr " + node + ".param0 " + std::to_string(p0) + "; setAttr " + node + ".commnad " + std::to_string(c));
        return run("catch(`setAttr " + node + ".execute 1`)") == "0";
    }
    int count(int c) {
        EXPECT_TRUE(code(c));
        return std::stoi(run("getAttr " + node + ".param0"));
    }
    // The mesh a code makes, as points.
    std::vector<MPoint> extracted(int c, int p0) {
        std::vector<std::string> before, after;
        EXPECT_TRUE(s.melArray("ls -type mesh", before));
        EXPECT_TRUE(code(c, p0));
        EXPECT_TRUE(s.melArray("ls -type mesh", after));
        for (const std::string& m : after)
            if (std::find(before.begin(), before.end(), m) == before.end()) return points(m);
        ADD_FAILURE() << "no mesh made by code " << c;
        return {};
    }
    std::string obj(const std::string& name, const std::vector<MPoint>& p) {
        const std::string path = base + "_" + name + ".obj";
        std::ofstream out(path);
        out.precision(9);
        for (const MPoint& v : p) out << "v " << v.x << " " << v.y << " " << v.z << "\n";
        return path;
    }
    static double apart(const std::vector<MPoint>& a, const std::vector<MPoint>& b) {
        size_t at = 0;
        return a.size() == b.size() ? playtest::apart(a, b, at) : 1e9;
    }
    // The scene saved in `form` and opened again: the node is the sculpt node the open makes.
    void reopen(const std::string& form) {
        const std::string path = base + "" + form;
        run("file -rename \"" + path + "\"; file -save; file -f -open \"" + path + "\"");
        std::remove(path.c_str());
        std::vector<std::string> nodes;
        ASSERT_TRUE(s.melArray("ls -type MorvekND", nodes));
        ASSERT_EQ(nodes.size(), 1u);
        node = nodes[0];
        legacy = false;
        meshSource.clear();
    }
};

// One kind of content: how good, mismatched and unreadable input is given, the words of the two
// refusals, and how the content is read back as shapes.
struct Row {
    const char* name;
    std::function<bool(ImportTable&, int)> give;   // 0 good, 1 another vertex count, 2 unreadable
    std::function<std::string(ImportTable&)> mismatched, unreadable;
    std::function<std::vector<std::vector<MPoint>>(ImportTable&)> readBack;
    bool shapeIsGiven = true;   // the content read back is the given shape, else the ball at rest
    std::function<void(ImportTable&)> prepare = nullptr;   // makes the entry the import writes
};

std::string prefix(const ImportTable& t) { return t.legacy ? "MorvekNode: " : "MorvekNode2: "; }
const char* const kCounts = "it holds 52 vertices, the mesh 42.";

std::vector<Row> rows() {
    auto meshGive = [](auto importCode, auto index) {
        return [=](ImportTable& t, int input) {
            if (input == 0) t.sourceMesh("shapedShape");
            if (input == 1) t.sourceMesh("wrongShape");
            if (input == 2) t.sourceString("no mesh");
            return t.code(importCode(t.codes()), index(t));
        };
    };
    auto objGive = [](auto importCode) {
        return [=](ImportTable& t, int input) {
            t.sourceString(input == 0   ? t.obj("given", t.given)
                           : input == 1 ? t.obj("wrong", t.points("wrongShape"))
                                        : t.base + "_missing.obj");
            return t.code(importCode(t.codes()), 0);
        };
    };
    auto meshCounts = [](ImportTable& t) { return prefix(t) + "can not import the shape: " + kCounts; };
    auto notAMesh = [](ImportTable& t) { return prefix(t) + "can not import the shape: it is not a mesh."; };
    auto objCounts = [](ImportTable& t) {
        return prefix(t) + "can not import the OBJ file " + t.obj("wrong", t.points("wrongShape")) + ": " + kCounts;
    };
    auto objMissing = [](ImportTable& t) {
        return prefix(t) + "can not import the OBJ file " + t.base + "_missing.obj: it can not be opened.";
    };
    auto zero = [](ImportTable&) { return 0; };
    auto lastPose = [](ImportTable& t) { return t.count(t.codes().numPoses) - 1; };
    auto target = [](ImportTable& t) {
        std::vector<std::vector<MPoint>> shapes{t.extracted(t.codes().extractTarget, 0)};
        t.code(t.codes().loadTarget, 0);
        shapes.push_back(t.points("ballShape"));
        return shapes;
    };
    auto neutral = [](ImportTable& t) {
        std::vector<std::vector<MPoint>> shapes{t.extracted(t.codes().extractNeutral, 0)};
        t.code(t.codes().loadNeutral, 0);
        shapes.push_back(t.points("ballShape"));
        return shapes;
    };
    std::vector<Row> r;
    r.push_back({"target from a mesh", meshGive([](const Codes& c) { return c.importTarget; }, zero), meshCounts,
                 notAMesh, target});
    r.push_back({"target from an OBJ file", objGive([](const Codes& c) { return c.importTargetObj; }), objCounts,
                 objMissing, target});
    r.push_back({"NEUTRAL from a mesh", meshGive([](const Codes& c) { return c.importNeutral; }, zero), meshCounts,
                 notAMesh, neutral});
    r.push_back({"NEUTRAL from an OBJ file", objGive([](const Codes& c) { return c.importNeutralObj; }), objCounts,
                 objMissing, neutral});
    r.push_back({"pose from a mesh", meshGive([](const Codes& c) { return c.importPose; }, lastPose), meshCounts,
                 notAMesh,
                 [](ImportTable& t) {
                     return std::vector<std::vector<MPoint>>{
                         t.extracted(t.codes().extractPose, t.count(t.codes().numPoses) - 1)};
                 },
                 true, [](ImportTable& t) { EXPECT_TRUE(t.code(t.codes().addPose)); }});
    r.push_back({"mix target from a blend shape",
                 [](ImportTable& t, int input) {
                     t.sourceString(input == 0 ? "bs" : input == 1 ? "bsWrong" : "bsEmpty");
                     return t.code(t.codes().importMix, 0);
                 },
                 [](ImportTable& t) { return prefix(t) + "can not import the shape wrongShape: " + kCounts; },
                 [](ImportTable& t) {
                     return std::string(t.legacy ? "MorvekNode" : "MorvekNode2") + ": can not find blendShape targets.";
                 },
                 [](ImportTable& t) {
                     t.code(t.codes().loadMix, t.count(t.codes().numMix) - 1);
                     return std::vector<std::vector<MPoint>>{t.points("ballShape")};
                 }});
    r.push_back({"node file",
                 [](ImportTable& t, int input) {
                     std::string path = t.base + "_good.node";
                     if (input == 0) {
                         // Target 0 holds the given shape when the file is written, the rest shape
                         // when it is read.
                         t.sourceMesh("shapedShape");
                         EXPECT_TRUE(t.code(t.codes().importTarget, 0));
                         t.sourceString(path);
                         EXPECT_TRUE(t.code(t.codes().exportFile, 0));
                         t.sourceMesh("givenShape");
                         EXPECT_TRUE(t.code(t.codes().importTarget, 0));
                     } else if (input == 1) {
                         path = t.base + "_wrong.node";
                         const std::string made = t.node;
                         t.noSource();
                         t.node = t.legacy ? "lgWrong" : t.run("Morvek -create -node wrong");
                         if (t.legacy)
                             t.run("deformer -type Morvek -n lgWrong wrong; connectAttr -f time1.outTime lgWrong.inTime;"
                                   "pointPosition wrong.vtx[0]");
                         t.sourceString(path);
                         EXPECT_TRUE(t.code(t.codes().exportFile, 0));
                         t.run("delete " + t.node);
                         t.node = made;
                     } else {
                         path = t.base + "_bad.node";
                         std::ofstream(path) << "not a node file";
                     }
                     t.sourceString(path);
                     return t.code(t.codes().importFile, 0);
                 },
                 [](ImportTable& t) {
                     return "Dorvanta: can not import the node file " + t.base + "_wrong.node: " + kCounts;
                 },
                 [](ImportTable& t) { return "Dorvanta: failed to read from file " + t.base + "_bad.node"; },
                 target});
    // The work area's displacement baked and imported back: where nothing was sculpted nothing
    // moves. A file that is no picture is refused.
    r.push_back({"displacement baked and imported back",
                 [](ImportTable& t, int input) {
                     const std::string map = t.base + "_disp.png", bad = t.base + "_disp.txt";
                     const std::string& n = t.node;
                     if (input == 0) {
                         std::remove(map.c_str());
                         t.run("setAttr " + n + ".bakeTexSize 32 32; setAttr " + n + ".bakeDispDoStren 1; setAttr " +
                               n + ".bakeDispDoDirs 0; setAttr " + n + ".bakeDispStrenFile -type \"string\" \"" + map +
                               "\"");
                         EXPECT_TRUE(t.code(t.codes().bakeDisplacement, 0));
                         EXPECT_TRUE(std::ifstream(map).good());
                     } else {
                         std::ofstream(bad) << "no picture";
                     }
                     t.run("setAttr " + n + ".dimpDispFile -type \"string\" \"" + (input == 0 ? map : bad) +
                           "\"; setAttr " + n + ".dispImpCenter 1; setAttr " + n + ".dispImpStrength 1; setAttr " + n +
                           ".dipImpDirKind 1");
                     return t.code(t.codes().importDisplacement, 0);
                 },
                 nullptr,
                 [](ImportTable& t) {
                     return "Morvek: can not open displacement file '" + t.base + "_disp.txt'.";
                 },
                 [](ImportTable& t) { return std::vector<std::vector<MPoint>>{t.points("ballShape")}; }, false});
    return r;
}

void sweep(ImportTable& t, bool legacy) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(legacy ? "legacy node, " : "sculpt node, ") + row.name);
        t.scene(legacy);
        if (::testing::Test::HasFatalFailure()) return;
        if (row.prepare) row.prepare(t);
        ASSERT_TRUE(row.give(t, 0)) << t.s.lastError();
        const std::vector<MPoint>& wanted = row.shapeIsGiven ? t.given : t.rest;
        auto expectGiven = [&](const char* when) {
            SCOPED_TRACE(when);
            for (const std::vector<MPoint>& shape : row.readBack(t)) EXPECT_LT(ImportTable::apart(shape, wanted), 1e-4);
        };
        expectGiven("taken");
        for (int input : {1, 2}) {
            if (!(input == 1 ? row.mismatched : row.unreadable)) continue;
            const std::string words = input == 1 ? row.mismatched(t) : row.unreadable(t);
            t.s.clearJournal();
            EXPECT_FALSE(row.give(t, input)) << words;
            EXPECT_TRUE(t.s.saw(Line::kError, words) || t.s.saw(Line::kWarning, words))
                << ::testing::PrintToString(t.s.lines(Line::kError));
        }
        expectGiven("after the refusals");
        for (const char* form : {".rzb", ".rza"}) {
            t.reopen(form);
            expectGiven(form);
        }
    }
}

}  // namespace

TEST_F(ImportTable, SculptNode) { sweep(*this, false); }

TEST_F(ImportTable, LegacyNode) { sweep(*this, true); }
