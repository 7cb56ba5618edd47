// A target stored from the work area gives back the shape the work area showed, whichever level
// the output shows while it is stored: with the output at the base, the sculpt object holds only
// that level, and the target must still be stored through the frames of the finest one (and read
// back at that level as it was stored).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>
#include "plugin/tests/WorkAreaFixture.h"

using namespace worktest;

namespace {

struct StoredAtALevel : WorkArea {
    // The mesh's points once the node's output is pulled, as a query of its vertices pulls it.
    std::vector<MPoint> points(const std::string& mesh) {
        run("pointPosition " + mesh + ".vtx[0]");
        MSelectionList sel;
        MObject o;
        if (sel.add(mesh.c_str())) sel.getDependNode(0, o);
        MPointArray p;
        MFnMesh(o).getPoints(p);
        std::vector<MPoint> out;
        for (unsigned int i = 0; i < p.length(); ++i) out.push_back(p[i]);
        return out;
    }
};

// A kind of stored shape: MEL on node $n that stores the work area as its shape 0, and MEL that
// loads that shape back into the work area.
struct StoredKind {
    const char* name;
    const char* store;
    const char* load;
};

const StoredKind kStoredKinds[] = {
    {"list target", "MorvekTarget -load 0", "MorvekTarget -delta 0"},
    // Stored plainly; its track then weighs it 1, so the output plays it from the store on.
    {"mix target", "setAttr $n.mixTargComp 0; MorvekMixTarget -nt", "MorvekMixTarget -delta 0"},
};

std::string onNode(std::string mel, const std::string& n) {
    for (size_t at = mel.find("$n"); at != std::string::npos; at = mel.find("$n", at + n.size()))
        mel.replace(at, 2, n);
    return mel;
}

}  // namespace

// A 16 x 12 sphere with a node of three levels, its work area sunk 0.5 along the normals, stored
// as shape 0 of each kind and loaded back, the output at level 0 and at level 2: the output after
// the load is the output before the store within 1e-4 at every vertex. (At level 0 the target took
// the offsets unturned, as the frames of the finest level were missing, and the load turned them:
// a vertex at 45 degrees came back with its offset's along-surface part mirrored; a mix target came
// back raised where it was sunk, 1.0 off. A mix target played at level 0 also turned the
// finest-level offsets through the base's own frames: 0.019 off.)
TEST_F(StoredAtALevel, ATargetGivesBackTheWorkAreaItWasStoredFrom) {
    for (const StoredKind& kind : kStoredKinds) {
        for (int level : {0, 2}) {
            SCOPED_TRACE(std::string(kind.name) + ", output level " + std::to_string(level));
            run("file -f -new; polySphere -n head -r 1 -sx 16 -sy 12");
            const std::string n = run("Morvek -create -node head");
            run("select -r " + n + "; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv");
            // A batch run shows the top level unless told to show the level chosen, as the window does.
            run("setAttr " + n + ".forceRenderTopLevel 0");
            code(n, 182, 0);
            run("setAttr " + n + ".numRenderSubdivLvls " + std::to_string(level));
            const std::vector<MPoint> rest = points("headShape");
            sink(kSculpt, n);
            const std::vector<MPoint> shown = points("headShape");
            ASSERT_EQ(shown.size(), level == 0 ? 178u : rest.size());
            run("select -r " + n + "; " + onNode(kind.store, n));
            clear(kSculpt, n);
            run("select -r " + n + "; " + onNode(kind.load, n));
            const std::vector<MPoint> loaded = points("headShape");
            ASSERT_EQ(loaded.size(), shown.size());
            double moved = 0, most = 0;
            size_t worst = 0;
            for (size_t v = 0; v < shown.size(); ++v) {
                moved = std::max(moved, shown[v].distanceTo(rest[v]));
                const double d = loaded[v].distanceTo(shown[v]);
                if (d > most) most = d, worst = v;
            }
            EXPECT_GT(moved, 0.4) << "the work area was not laid";
            EXPECT_LT(most, 1e-4) << "vertex " << worst << ": shown (" << shown[worst].x << ", " << shown[worst].y
                                  << ", " << shown[worst].z << "), loaded (" << loaded[worst].x << ", "
                                  << loaded[worst].y << ", " << loaded[worst].z << ")";
        }
    }
}
