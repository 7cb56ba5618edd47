// The sculpt delta's space as a user's MEL sees it with the module loaded: an operation that
// writes or reads the delta gives the same output mesh inside a sculpt session and outside one.
#include <gtest/gtest.h>

#include <reze/MImage.h>
#include "plugin/tests/ShellFixture.h"

using namespace shelltest;

namespace {

struct DeltaSpace : Loaded, ::testing::WithParamInterface<bool> {
    std::string nd;
    void SetUp() override {
        Loaded::SetUp();
        for (const char* proc : {"MorvekUpdateNeutral", "MorvekUpdateSwatches", "MorvekUpdateGrpSwatches",
                                 "MorvekUpdatePoseSwatches", "MorvekUpdateTrackList"})
            run(std::string("global proc ") + proc + "() {}");
        run("polyPlane -n pl -sx 1 -sy 1");
        run("Morvek -create -node pl");
        nd = run("string $n[] = `ls -type MorvekND`; $n[0]");
        ASSERT_FALSE(nd.empty());
        ASSERT_EQ(vertex(0), "-0.5 0 0.5");  // the first evaluation sets the node up
        if (GetParam()) run("select -r pl; MorvekSculpt -mode 1");
    }
    void code(int c) {
        run("setAttr " + nd + ".commnad " + std::to_string(c));
        run("setAttr " + nd + ".execute 1");
    }
    // The values of a MEL array result, joined by spaces.
    std::string joined(const std::string& mel) {
        std::vector<std::string> r;
        EXPECT_TRUE(s.melArray(mel, r)) << mel << "\n" << s.lastError();
        std::string out;
        for (const std::string& v : r) out += (out.empty() ? "" : " ") + v;
        return out;
    }
    std::string vertex(int i) { return joined("pointPosition -l pl.vtx[" + std::to_string(i) + "]"); }
    // The output mesh once the session (when there is one) is over: during a session the output
    // passes the input through and the session's display shows the sculpt.
    std::string finalVertex(int i) {
        if (GetParam()) {
            EXPECT_EQ(vertex(i), i == 0 ? "-0.5 0 0.5" : vertex(i));
            run("setToolTo selectSuperContext");
        }
        return vertex(i);
    }
    // An all-black picture as the displacement image.
    void blackImage() {
        MImage image;
        image.create(8, 8, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (int i = 0; i < 64; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = 0, p[4 * i + 3] = 255;
        const std::string path = tempDir() + "/black_delta_space.png";
        ASSERT_TRUE(image.writeToFile(path.c_str(), "png"));
        run("setAttr " + nd + ".dimpDispFile -type \"string\" \"" + path + "\"");
    }
};

// A black image around the middle grey sinks every vertex by half along its normal (y on the
// plane): vertex 0 goes from (-0.5, 0, 0.5) to (-0.5, -0.5, 0.5), and the delta that the output
// adds is (0, -0.5, 0).
TEST_P(DeltaSpace, ADisplacementImportSinksAlongTheNormal) {
    blackImage();
    code(129);
    code(105);
    const std::string points = joined("getAttr " + nd + ".param2");
    EXPECT_EQ(points.substr(0, points.find(" 1 ") + 2), "0 -0.5 0 1") << points;
    EXPECT_EQ(finalVertex(0), "-0.5 -0.5 0.5");
}

// The NEUTRAL taken from that delta, the delta cleared and the NEUTRAL loaded back: the same mesh.
TEST_P(DeltaSpace, TheNeutralRebuiltLoadsBackTheSameShape) {
    blackImage();
    code(129);
    run("setAttr " + nd + ".param0 1");
    code(182);
    code(106);
    run("setAttr " + nd + ".param0 0");
    code(186);
    EXPECT_EQ(finalVertex(0), "-0.5 -0.5 0.5");
    EXPECT_EQ(vertex(3), "0.5 -0.5 -0.5");
}

INSTANTIATE_TEST_SUITE_P(InAndOutOfASession, DeltaSpace, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "InSession" : "Outside"; });

}  // namespace
