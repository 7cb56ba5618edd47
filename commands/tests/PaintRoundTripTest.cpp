// Paint as the user's work, in one interactive session with the module loaded: for each case the
// view, the files on the disk and the scene opened again hold the user's paint and nodes. A small
// ball (16 x 12), paint textures of 64 x 64 texels.
#include <reze/M3dView.h>
#include <reze/MImage.h>
#include <reze/MPoint.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/tests/CommandFixture.h"
#include "testing/ViewEvents.h"

namespace paintroundtrip {

using reze::testing::Line;

std::string folder() { return shelltest::tempDir() + "/paintRoundTrip" + std::to_string(getpid()); }

// A ball with a material, seen from the front, painting in red.
const char* const kBall =
    "global proc string ballNode() { string $n[] = `ls -type MorvekND`; return $n[0]; }"
    "global proc ball() {"
    "  optionVar -iv \"MorvekTextureSize\" 64;"
    "  polySphere -n ball -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node ball`;"
    "  createAndAssignShader lambert ball;"
    "  setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;"
    "  setAttr ($n + \".vertexPaintColor\") 1 0 0; }"
    "global proc tool(int $mode) {"
    "  select -r ball; MorvekSculpt -mode $mode; setAttr (`ballNode` + \".toolSize[8]\") 0.2; }";

struct PaintRoundTrip : ::testing::Test {
    shelltest::Environment env;
    // The user's folder (workspace, preferences) stays with the test.
    shelltest::ScopedEnv appDir{"REZE_APP_DIR", folder() + "/user"};
    reze::testing::HostSession s{shelltest::interactiveOptions()};

    void SetUp() override {
        std::filesystem::create_directories(folder());
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        run(kBall);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    static std::string path(const std::string& name) { return folder() + "/" + name; }

    // A pen stroke across the front of the ball at height y, through the current tool.
    void stroke(double y, double x0 = -0.5, double x1 = 0.5) {
        M3dView view = M3dView::active3dView();
        const double z = std::sqrt(std::max(0.0, 1.0 - y * y - 0.25)) * 0.97;
        int px0, py0, px1, py1;
        ASSERT_TRUE(view.worldToView(MPoint(x0, y, z), px0, py0));
        ASSERT_TRUE(view.worldToView(MPoint(x1, y, z), px1, py1));
        using reze::testing::Mouse;
        using reze::testing::Tablet;
        reze::testing::sendMouse(Mouse::Move, px0 - 3, py0, Qt::NoButton);
        reze::testing::sendMouse(Mouse::Move, px0, py0, Qt::NoButton);
        reze::testing::sendTablet(Tablet::Press, px0, py0, 1.0);
        for (int i = 1; i <= 4; ++i)
            reze::testing::sendTablet(Tablet::Move, px0 + (px1 - px0) * i / 4, py0 + (py1 - py0) * i / 4, 1.0);
        reze::testing::sendTablet(Tablet::Release, px1, py1, 1.0);

    }
    // The view as a picture file.
    std::string view(const std::string& name) {
        const std::string file = path(name + ".png");
        run("writeViewImage \"" + file + "\"");
        return file;
    }
    std::string saveAs(const std::string& name) {
        const std::string file = path(name);
        run("file -rename \"" + file + "\"; file -save");
        return file;
    }
    std::string fileOf(const std::string& texture) { return run("getAttr " + texture + ".fileTextureName"); }
    static int red(const std::string& file) { return shelltest::pixelsStandingOut(file, 0); }
    static int blue(const std::string& file) { return shelltest::pixelsStandingOut(file, 2); }
};

// Two scenes, each a ball with a new material painted and saved: each keeps its own texture file
// (a lossless one), the second never takes the first one's, and the first opened again shows and
// holds its own red band, not the second one's blue.
TEST_F(PaintRoundTrip, TwoScenesPaintTheirOwnNewTextures) {
    run("ball(); tool(2)");
    stroke(0.3);
    run("setToolTo selectSuperContext");
    const std::string a = saveAs("sceneA.rza"), aTexture = fileOf("file1");
    ASSERT_GT(red(aTexture), 100) << aTexture;
    EXPECT_EQ(aTexture.substr(aTexture.size() - 4), ".png");

    run("file -f -new; ball(); setAttr (`ballNode` + \".vertexPaintColor\") 0 0 1; tool(2)");
    stroke(-0.3);
    run("setToolTo selectSuperContext");
    saveAs("sceneB.rza");
    const std::string bTexture = fileOf("file1");
    EXPECT_NE(bTexture, aTexture);
    EXPECT_GT(blue(bTexture), 100) << bTexture;

    run("file -f -open \"" + a + "\"");
    EXPECT_EQ(fileOf("file1"), aTexture);
    EXPECT_GT(red(aTexture), 100) << aTexture;
    EXPECT_EQ(blue(aTexture), 0) << aTexture;
    run("tool(2)");
    const std::string shown = view("twoScenesA");
    EXPECT_GT(red(shown), 100);
    EXPECT_EQ(blue(shown), 0);
    run("setToolTo selectSuperContext");
}

}  // namespace paintroundtrip
