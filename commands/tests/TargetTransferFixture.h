#pragma once
// What the export, import and blend-shape command tests share: the sculpt node type and the three
// commands registered from the linked library (so that a test reads the node's targets), the
// user-interface procedures they call as empty stubs, a plane through a sculpt node, meshes made
// from that plane with some vertices moved, and the stores of a target compared bit for bit.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include "commands/MorvekBlendShapeCmd.h"
#include "commands/MorvekExportCmd.h"
#include "commands/MorvekImportCmd.h"
#include "commands/tests/CommandFixture.h"
#include "core/Commands.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphTarget.h"
#include "core/morph/KPoseTarget.h"

namespace transfertest {

using reze::testing::Line;

// A target's geometry stores as they are, compared bit for bit.
struct Stores {
    std::vector<int> map, proxyMap;
    std::vector<DorvantaSDK::KPoint3> deltas, proxyDeltas;
    explicit Stores(const DorvantaSDK::KMorphTarget* t) {
        if (!t) return;
        map = t->GetDeltaMap();
        proxyMap = t->GetProxyMap();
        deltas = t->GetDeltas();
        proxyDeltas = t->GetProxyDeltas();
    }
    static bool sameBits(const std::vector<DorvantaSDK::KPoint3>& a, const std::vector<DorvantaSDK::KPoint3>& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    }
    bool operator==(const Stores& o) const {
        return map == o.map && proxyMap == o.proxyMap && sameBits(deltas, o.deltas) &&
               sameBits(proxyDeltas, o.proxyDeltas);
    }
    bool empty() const { return deltas.empty(); }
};

// A vertex of the 2 x 2 plane and where it moves. The offsets are short binary fractions that need
// many decimal digits, so that a text form that rounds them shows.
struct Move {
    int vertex;
    float x, y, z;
};
const Move kShape[] = {{4, 0.125f, 0.3330078125f, -0.0625f}, {0, 0.0f, -0.2001953125f, 0.0f},
                       {7, 0.0009765625f, 0.0f, 0.01171875f}};

struct Transfer : sculpttest::Registered {
    void SetUp() override {
        Registered::SetUp();
        reze::Commands& c = s.host().commands();
        ASSERT_TRUE(c.registerCommand("MorvekExport", MorvekExportCmd::creator, MorvekExportCmd::newSyntax, false,
                                      nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekImport", MorvekImportCmd::creator, MorvekImportCmd::newSyntax, false,
                                      nullptr));
        ASSERT_TRUE(c.registerCommand("MorvekBlendShape", MorvekBlendShapeCmd::creator,
                                      MorvekBlendShapeCmd::newSyntax, false, nullptr));
        stubs();
    }
    void stubs() {
        run(commandtest::uiStubs());
        run("global proc release_morvekExportTargetBox() {}"
            "global proc release_morvekExportPoseBox() {}"
            "global proc release_morvekImportTargetBox() {}"
            "global proc release_morvekImportPoseBox() {}"
            "global proc MorvekUpdatePoseSwatches() {}"
            "global proc MorvekUpdateMixTargSliders() {}");
    }
    // A 2 x 2 plane `name` (shape `name`Shape, 9 vertices) through sculpt node `node` into the mesh
    // `node`Out, evaluated once, so that the node holds the plane.
    MorvekNode2& planeNode(const std::string& node, const std::string& name) {
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n " + name);
        MorvekNode2& n = this->node(node);
        run("createNode mesh -n " + node + "Out");
        run("connectAttr " + name + "Shape.outMesh " + node + ".inputGeom");
        run("connectAttr " + node + ".outputGeom " + node + "Out.inMesh");
        MObject out;
        MFnDependencyNode(sculpttest::obj(node + "Out")).findPlug("outMesh").getValue(out);
        return n;
    }
    // The mesh `name` holding the plane with the moves applied (through a tweak).
    void shapedPlane(const std::string& name, const Move* moves, size_t count) {
        run("polyPlane -w 2 -h 2 -sx 2 -sy 2 -n " + name + "Src; createNode tweak -n " + name + "Tweak");
        run("connectAttr " + name + "SrcShape.outMesh " + name + "Tweak.input[0].inputGeometry");
        for (size_t k = 0; k < count; ++k) {
            char line[160];
            std::snprintf(line, sizeof line, "setAttr %sTweak.vlist[0].vertex[%i] %.10g %.10g %.10g", name.c_str(),
                          moves[k].vertex, moves[k].x, moves[k].y, moves[k].z);
            run(line);
        }
        run("createNode mesh -n " + name);
        run("connectAttr " + name + "Tweak.outputGeometry[0] " + name + ".inMesh");
    }
    // The meshes of the scene, sorted.
    std::vector<std::string> meshes() {
        std::vector<std::string> out;
        EXPECT_TRUE(s.melArray("ls -type mesh", out));
        std::sort(out.begin(), out.end());
        return out;
    }
    // The meshes a command made.
    std::vector<std::string> madeBy(const std::string& mel) {
        const std::vector<std::string> before = meshes();
        run(mel);
        std::vector<std::string> made;
        for (const std::string& m : meshes())
            if (std::find(before.begin(), before.end(), m) == before.end()) made.push_back(m);
        return made;
    }
    static std::string tempPath(const std::string& name) {
        return shelltest::tempDir() + "/transfer_" + std::to_string(getpid()) + "_" + name;
    }
    // The string array MEL answers.
    std::vector<std::string> list(const std::string& mel) {
        std::vector<std::string> r;
        EXPECT_TRUE(s.melArray(mel, r)) << mel << "\n" << s.lastError();
        return r;
    }
    bool sawError(const std::string& text) const { return s.saw(Line::kError, text); }
};

}  // namespace transfertest
