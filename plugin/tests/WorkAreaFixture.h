#pragma once
// A node's work area as a user meets it, with the module loaded: planes deformed by either node
// kind, a black displacement picture that sinks every vertex 0.5 below the surface, the codes
// sent through the protocol plugs and the base offsets the node answers.
//
// The work area holds object-space offsets, in a sculpt session and outside one, while stored
// targets and evaluated tracks are tangent space over the surface's frames: a plane's normal is +y,
// so the sunk work area is (0, -0.5, 0) at every vertex whatever path laid it in.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MImage.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "plugin/tests/ShellFixture.h"

namespace worktest {

// The codes that differ between the two node kinds.
struct Kind {
    const char* create;  // MEL making node $n deform plane $nP (a one-quad plane) and evaluating it
    int import, points, clear;
};

inline const Kind kLegacy = {"polyPlane -n $nP -sx 1 -sy 1; deformer -type Morvek -n $n $nP; pointPosition $nP.vtx[0]",
                             123, 100, 101};
inline const Kind kSculpt = {"polyPlane -n $nP -sx 1 -sy 1; createNode MorvekND -n $n; createNode mesh -n $nOut; "
                             "connectAttr $nPShape.outMesh $n.inputGeom; connectAttr $n.outputGeom $nOut.inMesh; "
                             "getAttr $nOut.vt[0]",
                             129, 105, 106};

inline const MPoint kSunk(0, -0.5, 0);
inline const MPoint kZero(0, 0, 0);

inline void expectPoint(const MPoint& got, const MPoint& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

inline void expectEvery(const std::vector<MPoint>& all, const MPoint& want, const std::string& what) {
    ASSERT_EQ(all.size(), 4u) << what;
    for (const MPoint& p : all) expectPoint(p, want, what);
}

struct WorkArea : shelltest::Loaded {
    std::string black;
    void SetUp() override {
        Loaded::SetUp();
        // The editor's procedures the codes and commands run by name.
        for (const char* proc : {"MorvekUpdateMixTargSliders", "MorvekUpdateSwatches", "MorvekUpdateTrackList",
                                 "MorvekInvalidateSwatchFiles", "MorvekUpdateNeutral", "MorvekUpdateGrpSwatches",
                                 "MorvekMixKeysUpdate", "UpdateCurrentAE", "MorvekUpdateSubdivLevelsList",
                                 "MorvekUpdateGrpButtons"})
            run(std::string("global proc ") + proc + "() {}");
        run("global proc updateAE(string $n) {}");
        MImage image;
        image.create(8, 8, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (int i = 0; i < 64; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = 0, p[4 * i + 3] = 255;
        black = shelltest::tempDir() + "/work_area_black.png";
        image.writeToFile(black.c_str(), "png");
    }
    // Node `node` of `kind` on the plane "<node>P".
    void plane(const Kind& kind, const std::string& node) {
        std::string mel = kind.create;
        for (size_t at = mel.find("$n"); at != std::string::npos; at = mel.find("$n", at + node.size()))
            mel.replace(at, 2, node);
        run(mel);
    }
    void code(const std::string& node, int c) {
        run("setAttr " + node + ".commnad " + std::to_string(c) + "; setAttr " + node + ".execute 1");
    }
    void code(const std::string& node, int c, int param0) {
        run("setAttr " + node + ".param0 " + std::to_string(param0));
        code(node, c);
    }
    // The import with the black picture: the work area sinks 0.5 below the surface.
    void sink(const Kind& kind, const std::string& node) {
        run("setAttr " + node + ".dimpDispFile -type \"string\" \"" + black + "\"");
        code(node, kind.import);
    }
    void clear(const Kind& kind, const std::string& node) {
        run("setAttr " + node + ".affectGeometry 1");
        code(node, kind.clear);
    }
    // The work area's base offsets as the node answers them.
    std::vector<MPoint> workArea(const Kind& kind, const std::string& node) {
        code(node, kind.points);
        MSelectionList sel;
        MObject o;
        if (sel.add(node.c_str())) sel.getDependNode(0, o);
        MObject data = MFnDependencyNode(o).findPlug("param2").asMObject();
        std::vector<MPoint> out;
        if (data.isNull()) return out;
        const MPointArray p = MFnPointArrayData(data).array();
        for (unsigned int i = 0; i < p.length(); ++i) out.push_back(p[i]);
        return out;
    }
    MPoint position(const std::string& vertex) {
        std::vector<std::string> p;
        EXPECT_TRUE(s.melArray("pointPosition " + vertex, p)) << s.lastError();
        return p.size() == 3 ? MPoint(std::stod(p[0]), std::stod(p[1]), std::stod(p[2])) : MPoint();
    }
};

}  // namespace worktest
