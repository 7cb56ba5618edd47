// A stroke through the loaded module in an interactive session, drawn with the pixel-cache
// preference on (each sample redraws only the changed region over the saved picture) and off
// (each sample redraws the whole view): both show the same picture after every sample of two
// strokes and leave the same offsets. A pen stroke shows each of its samples as the mouse's do,
// though the tool asks for no redraw while a pen sample is in flight: the host draws them when its
// queue has run empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <reze/M3dView.h>
#include <reze/MPoint.h>
#include "plugin/tests/ShellFixture.h"
#include "testing/ViewEvents.h"

namespace {

using reze::testing::Mouse;
using reze::testing::Tablet;
using reze::testing::sendMouse;
using reze::testing::sendTablet;

struct Stroked {
    std::vector<std::vector<unsigned char>> pictures;   // the view after each sample
    std::string offsets;                                 // the node's base offsets afterwards
};

std::vector<unsigned char> ViewPicture() {
    M3dView view = M3dView::active3dView();
    std::vector<unsigned char> rgba(size_t(view.portWidth()) * view.portHeight() * 4);
    EXPECT_TRUE(view.readColorBuffer(rgba.data(), unsigned(rgba.size())));
    return rgba;
}

// One session from the start: the preference, a sphere under a sculpt node, the tool, a stroke
// with the mouse or with a pen whose pressure the tool stores as the mouse's (1/6 of full).
Stroked Stroke(bool pixelCache, bool pen = false) {
    shelltest::Environment env;
    reze::testing::HostSession::Options options;
    options.interactive = true;
    reze::testing::HostSession s(options);
    Stroked out;
    auto run = [&](const std::string& mel) {
        std::string r;
        EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
        return r;
    };
    if (!s.loadPlugin(MORVEK_MODULE)) {
        ADD_FAILURE() << s.lastError();
        return out;
    }
    run(std::string("optionVar -iv MorvekGetDoPixPref ") + (pixelCache ? "1" : "0"));
    run("polySphere -n body -r 1 -sx 40 -sy 30");
    const std::string node = run("Morvek -create -node body");
    for (const std::string ramp : {"falloff", "falloff2"})
        for (const char* point : {"[0]", "[1]"}) {
            const std::string at = node + "." + ramp + point + "." + ramp;
            run("setAttr " + at + "_Position " + (point[1] == '0' ? "0" : "1") + "; setAttr " + at +
                "_FloatValue " + (point[1] == '0' ? "1" : "0"));
        }
    run("setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0; select -r body; MorvekSculpt -mode 1");
    M3dView view = M3dView::active3dView();
    // Two strokes: the second after the camera moved and after draws outside a stroke (the pointer
    // moving over the view and a forced redraw), whose first sample draws over the picture those
    // draws left.
    for (const double height : {0.2, -0.1}) {
        if (height < 0) run("setAttr persp.translate 0.5 -0.2 3.3");
        short x0, y0, x1, y1;
        EXPECT_TRUE(view.worldToView(MPoint(-0.35, height, 0.92), x0, y0));
        EXPECT_TRUE(view.worldToView(MPoint(0.35, height, 0.92), x1, y1));
        sendMouse(Mouse::Move, x0, y0, Qt::NoButton);
        EXPECT_TRUE(view.refresh(false, true));
        const double pressure = 1.0 / 6.0;
        pen ? sendTablet(Tablet::Press, x0, y0, pressure) : sendMouse(Mouse::Press, x0, y0);
        const int samples = 6;
        for (int i = 1; i <= samples; ++i) {
            const int x = x0 + (x1 - x0) * i / samples, y = y0 + (y1 - y0) * i / samples;
            pen ? sendTablet(Tablet::Move, x, y, pressure) : sendMouse(Mouse::Move, x, y);
            out.pictures.push_back(ViewPicture());
        }
        pen ? sendTablet(Tablet::Release, x1, y1, 0.0) : sendMouse(Mouse::Release, x1, y1);
        out.pictures.push_back(ViewPicture());
    }
    run("setToolTo selectSuperContext");
    // The base level's offsets, as the panels read them.
    run("setAttr " + node + ".commnad 105; setAttr " + node + ".execute0 1");
    std::vector<std::string> offsets;
    EXPECT_TRUE(s.melArray("getAttr " + node + ".param2", offsets)) << s.lastError();
    for (const std::string& v : offsets) out.offsets += v + " ";
    return out;
}

using shelltest::differingPixels;

TEST(StrokeRedraw, ThePixelCacheShowsWhatAWholeRedrawShows) {
    const Stroked cached = Stroke(true), whole = Stroke(false);
    ASSERT_EQ(cached.pictures.size(), whole.pictures.size());
    EXPECT_FALSE(cached.offsets.empty());
    EXPECT_EQ(cached.offsets, whole.offsets);
    for (size_t i = 0; i < cached.pictures.size(); ++i) {
        ASSERT_EQ(cached.pictures[i].size(), whole.pictures[i].size());
        // The picture tests' tolerance: a few levels, rasteriser rounding at the region's edges.
        EXPECT_LE(differingPixels(cached.pictures[i], whole.pictures[i], 8), cached.pictures[i].size() / 4 / 500)
            << "after sample " << i + 1;
    }
    // The stroke changed the picture.
    EXPECT_GT(differingPixels(cached.pictures.front(), cached.pictures.back(), 8), 0u);
}

// Each pen sample is on screen when the next comes, as each mouse sample is.
TEST(StrokeRedraw, APenStrokeShowsEachSampleAsTheMouseStrokeDoes) {
    const Stroked pen = Stroke(true, true), mouse = Stroke(true, false);
    ASSERT_EQ(pen.pictures.size(), mouse.pictures.size());
    EXPECT_EQ(pen.offsets, mouse.offsets);
    for (size_t i = 0; i < pen.pictures.size(); ++i) {
        EXPECT_LE(differingPixels(pen.pictures[i], mouse.pictures[i], 8), pen.pictures[i].size() / 4 / 500)
            << "after sample " << i + 1;
        // Six samples and the picture after the release, per stroke.
        if (i % 7 >= 1 && i % 7 <= 5) {
            EXPECT_GT(differingPixels(pen.pictures[i - 1], pen.pictures[i], 8), 0u)
                << "sample " << i + 1 << " not shown";
        }
    }
}

}  // namespace
