// The interactive example in a real window: examples/interactive.sh under a virtual X server,
// a stroke dragged across the head with the X server's own pointer events, and the window's
// pixels read back from the server before and after the stroke.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "plugin/tests/ShellFixture.h"

namespace {

bool onPath(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A window dump in X's own format: a big-endian header, a colour table, then the rows.
struct XwdImage {
    int width = 0, height = 0, bytesPerPixel = 0, bytesPerLine = 0;
    std::vector<unsigned char> pixels;
    bool read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (d.size() < 100) return false;
        auto word = [&](int i) {
            const unsigned char* p = &d[4 * i];
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        const uint32_t header = word(0), colours = word(19);
        width = int(word(4));
        height = int(word(5));
        bytesPerPixel = int(word(11) / 8);
        bytesPerLine = int(word(12));
        const size_t start = header + size_t(colours) * 12;
        if (bytesPerPixel < 3 || d.size() < start + size_t(bytesPerLine) * height) return false;
        pixels.assign(d.begin() + start, d.begin() + start + size_t(bytesPerLine) * height);
        return true;
    }
    // Blue, green, red of a pixel (rows from the top).
    const unsigned char* at(int x, int y) const { return &pixels[size_t(y) * bytesPerLine + size_t(x) * bytesPerPixel]; }
};

int changedPixels(const XwdImage& a, const XwdImage& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char *p = a.at(x, y), *q = b.at(x, y);
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++n;
        }
    return n;
}

// Shell lines that wait until the example says it is ready and its window "Reze" is there ($w),
// then until the window has its full layout: it is mapped at the view's size first and takes the
// command line and the settings a moment later, later still on a busy machine. $pid is the
// example's process; the script ends with 3 when it dies first, with 4 when no window shows.
std::string waitForTheWindow(const std::string& log) {
    return "for i in $(seq 1 600); do\n"
           "  grep -q 'Sculpt with' '" + log + "' && w=$(xdotool search --name '^Reze$' | head -1) && [ -n \"$w\" ] && break\n"
           "  kill -0 $pid 2>/dev/null || exit 3\n"
           "  sleep 0.5\n"
           "done\n"
           "[ -n \"$w\" ] || exit 4\n"
           "for i in $(seq 1 120); do\n"
           "  for c in $(xdotool search --name '^Reze$'); do\n"
           "    eval $(xdotool getwindowgeometry --shell $c)\n"
           "    [ \"$WIDTH\" -gt 640 ] && [ \"$HEIGHT\" -gt 480 ] && w=$c && break 2\n"
           "  done\n"
           "  sleep 0.5\n"
           "done\n";
}

// Runs a driving script under a virtual X server of the given screen and answers what it printed;
// the script must end with 0.
std::string runUnderXvfb(const std::string& script, const std::string& screen) {
    const std::string command = "timeout 900 xvfb-run -a -s '-screen 0 " + screen + "' bash '" + script + "' 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t k = fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        EXPECT_EQ(0, pclose(p)) << out;
    }
    return out;
}

TEST(InteractiveExample, AStrokeInTheWindowShowsOnTheHead) {
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    const std::string dir = shelltest::tempDir();
    const std::string build = std::string(REZEBATCH).substr(0, std::string(REZEBATCH).rfind("/host/"));
    const std::string log = dir + "/interactive.log", before = dir + "/before.xwd", after = dir + "/after.xwd";
    // The window is found by its title once the example says it is ready; the stroke crosses the
    // face from left to right of the view's centre with the left button held.
    std::ofstream(dir + "/drive.sh") << "cd '" << MORVEK_SOURCE_DIR << "'\n"
        << "BUILD='" << build << "' examples/interactive.sh -verbose > '" << log << "' 2>&1 &\n"
        << "pid=$!\n"
        << waitForTheWindow(log)
        << "eval $(xdotool getwindowgeometry --shell $w)\n"
        << "echo \"window $X $Y $WIDTH $HEIGHT\"\n"
        << "sleep 2; xwd -root -silent > '" << before << "'\n"
        << "cx=$((X + 320)); cy=$((Y + 240 - 20))\n"
        << "xdotool mousemove $((cx - 110)) $cy; sleep 0.5; xdotool mousedown 1\n"
        << "for k in $(seq 1 22); do xdotool mousemove $((cx - 110 + k * 10)) $cy; sleep 0.1; done\n"
        << "xdotool mouseup 1\n"
        << "for i in $(seq 1 240); do grep -q MorvekStroke '" << log << "' && break; sleep 0.5; done\n"
        << "sleep 4; xwd -root -silent > '" << after << "'\n"
        << "kill $pid; wait $pid 2>/dev/null; exit 0\n";
    const std::string out = runUnderXvfb(dir + "/drive.sh", "1024x768x24");
    std::ifstream logFile(log);
    std::stringstream logText;
    logText << logFile.rdbuf();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(4, std::sscanf(out.c_str() + std::min(out.size(), out.find("window ")), "window %d %d %d %d", &x, &y, &w, &h))
        << out << logText.str();
    // The view keeps its 640 x 480 in the window's top-left corner; the command line runs under it
    // and the tool's settings beside it.
    EXPECT_GT(w, 640);
    EXPECT_GT(h, 480);
    w = 640;
    h = 480;
    XwdImage a, b;
    ASSERT_TRUE(a.read(before));
    ASSERT_TRUE(b.read(after));
    ASSERT_LE(x + w, a.width);
    ASSERT_LE(y + h, a.height);
    EXPECT_NE(logText.str().find("MorvekStroke"), std::string::npos) << logText.str();
    // The head fills the middle of the view, lit, against the grey background of the corners.
    const unsigned char* corner = b.at(x + 5, y + 5);
    const unsigned char* middle = b.at(x + w / 2, y + h / 2 + 60);
    EXPECT_GT(std::abs(middle[2] - corner[2]), 30);
    // The stroke changed the picture along its path, and the view's corners stayed as they were.
    EXPECT_GT(changedPixels(a, b, x + w / 2 - 140, y + h / 2 - 100, x + w / 2 + 140, y + h / 2 + 60), 1500);
    EXPECT_EQ(0, changedPixels(a, b, x, y, x + 60, y + 40));
}

// The README's window command, with a display and nothing else set, opens the window on it; the
// terminal shows what the scripts print but none of the information lines (the GL limits, the
// joints at each evaluation, the levels set) nor Qt's notes; a larger window shows the head at
// once, without waiting for a change in the scene.
TEST(InteractiveExample, TheWindowCommandOpensOnTheDisplayQuietlyAndRedrawsWhenResized) {
    for (const char* tool : {"xvfb-run", "xdotool", "xwd"})
        if (!onPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    const std::string dir = shelltest::tempDir();
    const std::string build = std::string(REZEBATCH).substr(0, std::string(REZEBATCH).rfind("/host/"));
    const std::string log = dir + "/window.log", after = dir + "/resized.xwd";
    std::ofstream(dir + "/drive.sh") << "cd '" << MORVEK_SOURCE_DIR << "'\n"
        << "unset QT_QPA_PLATFORM\n"
        << "BUILD='" << build << "' scripts/rezebatch -interactive -loop -script examples/demo_common.mel "
        << "-script examples/interactive.mel -command 'currentTime 3; currentTime 4' > '" << log << "' 2>&1 &\n"
        << "pid=$!\n"
        << waitForTheWindow(log)
        << "sleep 2\n"
        << "eval $(xdotool getwindowgeometry --shell $w)\n"
        << "xdotool windowsize $w $((WIDTH + 160)) $((HEIGHT + 120))\n"
        << "sleep 3\n"
        << "eval $(xdotool getwindowgeometry --shell $w)\n"
        << "echo \"window $X $Y $WIDTH $HEIGHT\"\n"
        << "xwd -root -silent > '" << after << "'\n"
        << "kill $pid; wait $pid 2>/dev/null; exit 0\n";
    const std::string out = runUnderXvfb(dir + "/drive.sh", "1280x1024x24");
    std::ifstream logFile(log);
    std::stringstream logText;
    logText << logFile.rdbuf();
    const std::string terminal = logText.str();
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(4, std::sscanf(out.c_str() + std::min(out.size(), out.find("window ")), "window %d %d %d %d", &x, &y, &w, &h))
        << out << terminal;
    EXPECT_NE(terminal.find("Sculpt with the left button"), std::string::npos) << terminal;
    for (const char* quiet : {"GL_MAX_TEXTURE_SIZE", "GL_RENDERER", "joint neck", "(set) num levels", "Subdivs done",
                              "propagateSizeHints", "MorvekStroke"})
        EXPECT_EQ(terminal.find(quiet), std::string::npos) << quiet << "\n" << terminal;
    // What went wrong still shows: the time change ended the sculpt tool.
    EXPECT_NE(terminal.find("// Warning: The time change ended the tool MorvekToolContext1"), std::string::npos)
        << terminal;
    XwdImage picture;
    ASSERT_TRUE(picture.read(after));
    ASSERT_LE(x + w, picture.width);
    ASSERT_LE(y + h, picture.height);
    // The view grew with the window and shows the head lit in its middle against the grey of its
    // corner, which is no longer black.
    const int viewWidth = w - 344, viewHeight = h - 40;
    ASSERT_GT(viewWidth, 640);
    const unsigned char* corner = picture.at(x + 5, y + 5);
    const unsigned char* middle = picture.at(x + viewWidth / 2, y + viewHeight / 2 + 40);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 150);
    EXPECT_GT(std::abs(middle[2] - corner[2]), 30);
}

}  // namespace

namespace {

// The largest offset a drag of each brush the keys reach makes on the example's head, read from
// the node's base-level offsets: "mode M largest X" lines. Each brush drags across a spot of its
// own, 0.28 wide at the face (about 65 of the view's 640 pixels, a tenth of the view); the screen
// brushes (5 to 7) work on a pull stroke made at their spot first.
const char* const kBrushDrags =
    "global proc float[] offsets(string $n) {"
    "  setAttr ($n + \".commnad\") 105; setAttr ($n + \".execute0\") 1;"
    "  return `getAttr ($n + \".param2\")`; }"
    "global proc float largest(float $a[], float $b[]) {"
    "  float $m = 0;"
    "  for ($i = 0; $i + 2 < size($a); $i += 4) {"
    "    float $dx = $a[$i] - $b[$i]; float $dy = $a[$i + 1] - $b[$i + 1]; float $dz = $a[$i + 2] - $b[$i + 2];"
    "    float $d = sqrt($dx * $dx + $dy * $dy + $dz * $dz);"
    "    if ($d > $m) $m = $d; }"
    "  return $m; }"
    "global proc drag(float $x, float $y) { viewStroke -steps 8 ($x - 0.14) $y 0.9 ($x + 0.14) $y 0.9; }"
    "string $nodes[] = `ls -type MorvekND`;"
    "float $xs[] = {-0.35, 0.35}; float $ys[] = {0.45, 0.22, 0.0, -0.22, -0.45};"
    "for ($mode = 0; $mode <= 9; $mode++) {"
    "  float $x = $xs[$mode % 2]; float $y = $ys[$mode / 2];"
    "  if ($mode >= 5 && $mode <= 7) { MorvekToolContext -edit -brushMode 9 MorvekToolContext1; drag($x, $y); }"
    "  MorvekToolContext -edit -brushMode $mode MorvekToolContext1;"
    "  float $before[] = offsets($nodes[0]); drag($x, $y); float $after[] = offsets($nodes[0]);"
    "  print (\"mode \" + $mode + \" largest \" + largest($before, $after) + \"\\n\"); }";

// Every brush the example's keys reach (modes 0 to 9) makes a visible but controlled change: move,
// twist, lift and sink carry the surface with the drag, so at least 0.05 and at most a quarter more
// than the drag (0.35); inflate, push and pull between 0.01 and 0.1 (a tenth of the head's radius);
// the screen brushes change the pulled spot, by at most 0.1.
TEST(InteractiveExample, EachBrushTheKeysReachMakesAVisibleButControlledChange) {
    const std::string out = shelltest::rezebatchOutput(
        std::string("-interactive -strict -plugin ") + MORVEK_MODULE + " -script " + MORVEK_SOURCE_DIR +
        "/examples/demo_common.mel -script " + MORVEK_SOURCE_DIR + "/examples/interactive.mel -command '" +
        kBrushDrags + "'");
    struct Bound {
        int mode;
        double least, most;
    } bounds[] = {{0, 0.05, 0.35},  {1, 0.05, 0.35}, {2, 0.05, 0.35}, {3, 0.05, 0.35}, {4, 0.01, 0.1},
                  {5, 1e-5, 0.1},   {6, 1e-4, 0.1},  {7, 1e-3, 0.1},  {8, 0.01, 0.1},  {9, 0.01, 0.1}};
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.mode);
        const std::string key = "mode " + std::to_string(b.mode) + " largest ";
        const size_t at = out.find(key);
        ASSERT_NE(at, std::string::npos) << out;
        const double largest = std::atof(out.c_str() + at + key.size());
        EXPECT_GT(largest, b.least);
        EXPECT_LE(largest, b.most);
    }
}

}  // namespace
