// What plays is what loads, on the legacy deformer: every kind of shape it stores (list target, mix
// target, group member, NEUTRAL), stored from a sculpted work area, loaded back, then played at full
// weight by its key (or its track), gives the output the load gave, at the base level and at the
// top one, whether a sculpt session was opened on the node before the store or not.
//
// The legacy node is driven through its command protocol, as scripts written for it drive it (the
// commands and the sculpt tool serve the sculpt node). Its work area is sculpted by a displacement
// picture imported at the finest level: a raised disc and a sunk one, detail of the finest level
// that a store or a play through the wrong frames would turn or lose.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <reze/MImage.h>
#include <reze/MPoint.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
#include "plugin/tests/ShellFixture.h"

namespace {

// The codes' operands of a kind's MEL go in "param0" and "param1" first.
using LegacyKind = playtest::Kind;

const LegacyKind kLegacyKinds[] = {
    // Keyed on the phoneme track from the NEUTRAL at frame 0 to the target at frame 10.
    {"list target", "setAttr $n.param0 0; setAttr $n.commnad 9; setAttr $n.execute 1",
     "setAttr $n.param0 0; setAttr $n.commnad 10; setAttr $n.execute 1",
     "setAttr $n.param1 0; setAttr $n.commnad 173; setAttr $n.execute 1;"
     "setAttr $n.param0 0; setAttr $n.param1 10; setAttr $n.commnad 11; setAttr $n.execute 1",
     10, 0},
    // Stored and loaded plainly; its weight track keyed from 0 at frame 0 to 1 at frame 10. Its load
    // writes its weight, so the output shows its evaluation.
    {"mix target", "setAttr $n.mixTargComp 0; setAttr $n.commnad 204; setAttr $n.execute 1",
     "setAttr $n.param0 0; setAttr $n.commnad 209; setAttr $n.execute 1",
     "setKeyframe -t 0 -v 0 $n.mixTracks[0]; setKeyframe -t 10 -v 1 $n.mixTracks[0]", 10, 0},
    // Member 0 of a new group, alone at full weight at the pad point (0.5, 0.5) / 0.707106, packed
    // into the key value (x's bits low, y's high) and keyed at frames 10 and 20.
    {"group member",
     "setAttr $n.commnad 46; setAttr $n.execute0 1;"
     "setAttr $n.param0 0; setAttr $n.param1 0; setAttr $n.commnad 49; setAttr $n.execute 1",
     "setAttr $n.param0 0; setAttr $n.param1 0; setAttr $n.commnad 50; setAttr $n.execute 1",
     "setKeyframe -t 10 -v 0.0003207326510229064 $n.groupTracks[0];"
     "setKeyframe -t 20 -v 0.0003207326510229064 $n.groupTracks[0]",
     15, -1},
    // The NEUTRAL made from the work area (leaving the other targets as they are); every time shows it.
    {"NEUTRAL", "setAttr $n.param0 1; setAttr $n.commnad 170; setAttr $n.execute 1",
     "setAttr $n.param0 0; setAttr $n.commnad 172; setAttr $n.execute 1",
     "setAttr $n.param1 10; setAttr $n.commnad 173; setAttr $n.execute 1", 10, -1},
};

// A batch session with the module loaded and the editor's procedures the codes run by name.
struct PlayEqualsLoadLegacy : shelltest::Loaded {
    std::string n, picture;
    void SetUp() override {
        Loaded::SetUp();
        run(commandtest::uiStubs());
        run("global proc MorvekUpdateMixTargSliders() {}");
        // Mid grey (no displacement) with a white disc at (0.3, 0.6) and a black one at (0.7, 0.4)
        // in the UV square, each 0.12 across.
        MImage image;
        const unsigned int size = 64;
        image.create(size, size, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (unsigned int row = 0; row < size; ++row)
            for (unsigned int column = 0; column < size; ++column) {
                const double u = column / double(size - 1), v = row / double(size - 1);
                auto within = [&](double cu, double cv) { return (u - cu) * (u - cu) + (v - cv) * (v - cv) < 0.0036; };
                const unsigned char grey = within(0.3, 0.6) ? 255 : within(0.7, 0.4) ? 0 : 128;
                unsigned char* texel = p + 4 * (row * size + column);
                texel[0] = texel[1] = texel[2] = grey;
                texel[3] = 255;
            }
        picture = shelltest::tempDir() + "/play_equals_load_legacy_discs.png";
        image.writeToFile(picture.c_str(), "png");
    }
    void TearDown() override { std::remove(picture.c_str()); }
    std::string runOn(const std::string& mel) { return run(playtest::onNode(mel, n)); }
    std::vector<MPoint> points() { return playtest::pulledPoints(s, "head"); }
    // One row: the 16 x 12 sphere "head" under a legacy deformer made by the command, its time
    // input the scene's, two levels added and a NEUTRAL made from the rest shape; the output shows
    // `level`, and the discs are imported into the work area. With nothing selected no sculpt node
    // is made on the way. Then a session opened and closed on the node (or not), the store, the
    // work area cleared, the load (the sculpt again, within 1e-4), the keys, and the play at full
    // weight (the load, within 1e-4 at every vertex).
    void playsAsItLoads(const LegacyKind& kind, bool session, int level) {
        SCOPED_TRACE(std::string(kind.name) + ", output level " + std::to_string(level) +
                     (session ? ", a session opened and closed before the store" : ""));
        run("file -f -new; polySphere -n head -r 1 -sx 16 -sy 12");
        n = run("MorvekNew -geometry head -isdeformer");
        ASSERT_FALSE(n.empty());
        runOn("connectAttr time1.outTime $n.inTime; select -cl; currentTime 0; pointPosition head.vtx[0];"
              "setAttr $n.commnad 92; setAttr $n.execute0 1; setAttr $n.commnad 92; setAttr $n.execute0 2;"
              "setAttr $n.param0 1; setAttr $n.commnad 170; setAttr $n.execute 1;"
              "setAttr $n.numRenderSubdivLvls " + std::to_string(level));
        const std::vector<MPoint> rest = points();
        ASSERT_EQ(rest.size(), level == 0 ? 178u : 2946u);
        runOn("setAttr $n.dimpDispFile -type \"string\" \"" + picture + "\"; setAttr $n.dispImpStrength 0.2;"
              "setAttr $n.commnad 123; setAttr $n.execute 1");
        const std::vector<MPoint> sculpted = points();
        size_t at = 0;
        ASSERT_GT(apart(sculpted, rest, at), 0.09) << "the discs are not in the work area";
        if (session) runOn("setAttr $n.commnad 0; setAttr $n.execute 1; setAttr $n.commnad 1; setAttr $n.execute 1");
        runOn(kind.store);
        runOn("setAttr $n.affectGeometry 1; setAttr $n.commnad 101; setAttr $n.execute 1");
        runOn(kind.load);
        const std::vector<MPoint> loaded = points();
        ASSERT_EQ(loaded.size(), sculpted.size());
        EXPECT_LT(apart(loaded, sculpted, at), 1e-4) << "the load is not the sculpt, at " << at;
        runOn(kind.key);
        // The keys drive the output: a frame that shows none of the shape is not the load. The load
        // stays shown at its own frame until the frame changes, so that frame is reached from another.
        if (kind.unplayed >= 0) {
            run("currentTime " + std::to_string(kind.unplayed + 1) + "; currentTime " + std::to_string(kind.unplayed));
            EXPECT_GT(apart(points(), loaded, at), 0.09) << "the keys do not play";
        }
        run("currentTime " + std::to_string(kind.frame - 1) + "; currentTime " + std::to_string(kind.frame));
        const std::vector<MPoint> played = points();
        ASSERT_EQ(played.size(), loaded.size());
        EXPECT_LT(apart(played, loaded, at), 1e-4)
            << "vertex " << at << ": loaded (" << loaded[at].x << ", " << loaded[at].y << ", " << loaded[at].z
            << "), played (" << played[at].x << ", " << played[at].y << ", " << played[at].z << ")";
    }
    static double apart(const std::vector<MPoint>& a, const std::vector<MPoint>& b, size_t& at) {
        return playtest::apart(a, b, at);
    }
};

}  // namespace

// Every kind, with a session opened and closed before the store and without, at output levels 0
// and 2. Stored at the base level outside a session, a list target, member or NEUTRAL came back
// 0.19 away from the sculpt, loaded and played alike: the node's sculpt object then holds no finer
// level, and the offsets went in unturned. A mix target never played, and the first evaluation
// after its load put the rest shape back.
TEST_F(PlayEqualsLoadLegacy, EveryStoredShapePlaysAsItLoads) {
    for (const LegacyKind& kind : kLegacyKinds)
        for (bool session : {false, true})
            for (int level : {0, 2}) playsAsItLoads(kind, session, level);
}
