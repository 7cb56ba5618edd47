// The interactive example in a real window: examples/interactive.sh on a virtual X server of the
// test's own, a stroke dragged across the head with the X server's own pointer events, and the
// window's pixels read back from the server before and after the stroke. Every step waits for what
// it needs to see (the window laid out, the picture drawn and settled), however long a loaded
// machine takes, up to a deadline far past any sane one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <memory>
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

// Polls `ok` until it holds or `seconds` have passed; whether it held.
bool waitFor(double seconds, const std::function<bool()>& ok) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ok()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

// The deadline of each wait: no step of a working example takes a fraction of it.
const double kPatience = 600.0;

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A virtual X server on a display number it picks itself, named by DISPLAY for the commands the
// test runs while it lives.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) return;
        // The server writes its display number into the pipe once it takes connections.
        const std::string numberFd = std::to_string(fds[1]);
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", numberFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (m_pid > 0 && poll(&ready, 1, int(kPatience * 1000)) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) m_display.reset(new shelltest::ScopedEnv("DISPLAY", ":" + number));
    }
    ~VirtualDisplay() {
        m_display.reset();
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool running() const { return m_display != nullptr; }

private:
    pid_t m_pid = -1;
    std::unique_ptr<shelltest::ScopedEnv> m_display;
};

// A shell command line started in the background with its output in a log file; ended when the
// object goes.
class Background {
public:
    Background(const std::string& command, const std::string& log) : m_log(log) {
        // Made before the fork: the child only executes.
        const std::string line = "exec > '" + log + "' 2>&1; " + command;
        m_pid = fork();
        if (m_pid == 0) {
            execl("/bin/bash", "bash", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Background() {
        if (m_pid > 0 && alive()) kill(m_pid, SIGTERM);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    bool alive() {
        if (m_pid <= 0 || m_ended) return false;
        m_ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
        return !m_ended;
    }
    std::string log() const { return fileText(m_log); }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    std::string m_log;
};

// The example's top window "Reze" once it has its full layout.
struct Window {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
    bool find(int leastWidth, int leastHeight, const std::string& title = "Reze") {
        std::istringstream ids(
            shelltest::shellOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
        for (std::string w; ids >> w;) {
            std::istringstream geometry(shelltest::shellOutput("xdotool getwindowgeometry --shell " + w + " 2>/dev/null"));
            Window found;
            found.id = w;
            for (std::string line; std::getline(geometry, line);) {
                const size_t eq = line.find('=');
                if (eq == std::string::npos) continue;
                const std::string key = line.substr(0, eq);
                const int value = std::atoi(line.c_str() + eq + 1);
                if (key == "X") found.x = value;
                if (key == "Y") found.y = value;
                if (key == "WIDTH") found.width = value;
                if (key == "HEIGHT") found.height = value;
            }
            if (found.width > leastWidth && found.height > leastHeight) {
                *this = found;
                return true;
            }
        }
        return false;
    }
};

// The screen's picture once it shows what `shows` asks and has stopped changing: two dumps in a
// row are the same over the rectangle. False at the deadline, with the last dump kept.
bool settledPicture(const std::string& file, int x0, int y0, int x1, int y1, XwdImage& picture,
                    const std::function<bool(const XwdImage&)>& shows) {
    XwdImage last;
    return waitFor(kPatience, [&] {
        std::system(("xwd -root -silent > '" + file + "' 2>/dev/null").c_str());
        XwdImage now;
        if (!now.read(file) || now.width < x1 || now.height < y1) return false;
        const bool same = last.width == now.width && last.height == now.height && changedPixels(last, now, x0, y0, x1, y1) == 0;
        picture = now;
        last = now;
        return same && shows(now);
    });
}

// The head shows lit in the middle of the view against the grey of its corner.
bool headShown(const XwdImage& p, int x, int y, int viewWidth, int viewHeight, int below) {
    const unsigned char* corner = p.at(x + 5, y + 5);
    const unsigned char* middle = p.at(x + viewWidth / 2, y + viewHeight / 2 + below);
    return std::abs(middle[2] - corner[2]) > 30;
}

bool toolsThere() {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        if (!onPath(tool)) return false;
    return true;
}

std::string buildFolder() { return std::string(REZEBATCH).substr(0, std::string(REZEBATCH).rfind("/host/")); }

// Waits until the example says it is ready and its window is found by its title with its full
// layout, or until the example ends (the caller's check of `alive()` tells which); false when
// neither happens within the patience.
bool windowReady(Background& example, Window& win) {
    return waitFor(kPatience, [&] {
        return !example.alive() || (example.log().find("Sculpt with") != std::string::npos && win.find(640, 480));
    });
}

TEST(InteractiveExample, AStrokeInTheWindowShowsOnTheHead) {
    if (!toolsThere()) GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed (scripts/setup.sh installs them)";
    VirtualDisplay display("1024x768x24");
    ASSERT_TRUE(display.running());
    const std::string dir = shelltest::tempDir();
    Background example("cd '" + std::string(MORVEK_SOURCE_DIR) + "' && BUILD='" + buildFolder() +
                           "' exec examples/interactive.sh -verbose",
                       dir + "/interactive.log");
    // While the scripts run, a note says the scene is loading; the window shows only once they
    // have run, at its full size: it never stands black, taking no input, while they run.
    Window win, note;
    bool noteSeen = false;
    ASSERT_TRUE(waitFor(kPatience, [&] {
        noteSeen = noteSeen || note.find(0, 0, "Reze - loading");
        return !example.alive() || win.find(0, 0);
    }));
    ASSERT_TRUE(example.alive()) << example.log();
    EXPECT_NE(std::string::npos, example.log().find("Sculpt with")) << "the window showed before the scene was ready";
    EXPECT_TRUE(noteSeen);
    EXPECT_GT(win.width, 640);
    EXPECT_GT(win.height, 480);
    ASSERT_TRUE(windowReady(example, win));
    EXPECT_FALSE(note.find(0, 0, "Reze - loading"));
    // The view keeps its 640 x 480 in the window's top-left corner; the command line runs under it
    // and the tool's settings beside it.
    const int x = win.x, y = win.y, w = 640, h = 480;
    XwdImage before;
    ASSERT_TRUE(settledPicture(dir + "/before.xwd", x, y, x + w, y + h, before,
                               [&](const XwdImage& p) { return headShown(p, x, y, w, h, 60); }))
        << example.log();
    ASSERT_LE(x + w, before.width);
    ASSERT_LE(y + h, before.height);

    // The stroke crosses the face from left to right of the view's centre with the left button
    // held; the moves are paced as a hand's.
    const int cx = x + 320, cy = y + 240 - 20;
    std::ostringstream drag;
    drag << "xdotool mousemove " << cx - 110 << " " << cy << "; sleep 0.5; xdotool mousedown 1; "
         << "for k in $(seq 1 22); do xdotool mousemove $((" << cx - 110 << " + k * 10)) " << cy
         << "; sleep 0.1; done; xdotool mouseup 1";
    std::system(drag.str().c_str());
    // The stroke is done once the tool has echoed its command and the picture shows it and settles.
    ASSERT_TRUE(waitFor(kPatience, [&] { return example.log().find("MorvekStroke") != std::string::npos; }))
        << example.log();
    XwdImage after;
    const int x0 = x + w / 2 - 140, y0 = y + h / 2 - 100, x1 = x + w / 2 + 140, y1 = y + h / 2 + 60;
    EXPECT_TRUE(settledPicture(dir + "/after.xwd", x, y, x + w, y + h, after,
                               [&](const XwdImage& p) { return changedPixels(before, p, x0, y0, x1, y1) > 1500; }))
        << example.log();
    // The head fills the middle of the view, lit, against the grey background of the corners.
    EXPECT_TRUE(headShown(after, x, y, w, h, 60));
    // The stroke changed the picture along its path, and the view's corners stayed as they were.
    EXPECT_GT(changedPixels(before, after, x0, y0, x1, y1), 1500);
    EXPECT_EQ(0, changedPixels(before, after, x, y, x + 60, y + 40));
}

// The README's window command, with a display and nothing else set, opens the window on it; the
// terminal shows what the scripts print but none of the information lines (the GL limits, the
// joints at each evaluation, the levels set) nor Qt's notes; a larger window shows the head at
// once, without waiting for a change in the scene.
TEST(InteractiveExample, TheWindowCommandOpensOnTheDisplayQuietlyAndRedrawsWhenResized) {
    if (!toolsThere()) GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed (scripts/setup.sh installs them)";
    VirtualDisplay display("1280x1024x24");
    ASSERT_TRUE(display.running());
    const std::string dir = shelltest::tempDir();
    Background example("cd '" + std::string(MORVEK_SOURCE_DIR) + "' && unset QT_QPA_PLATFORM && BUILD='" +
                           buildFolder() + "' exec scripts/rezebatch -interactive -loop -script examples/demo_common.mel "
                           "-script examples/interactive.mel -command 'currentTime 3; currentTime 4'",
                       dir + "/window.log");
    Window win;
    ASSERT_TRUE(windowReady(example, win));
    ASSERT_TRUE(example.alive()) << example.log();
    XwdImage picture;
    ASSERT_TRUE(settledPicture(dir + "/shown.xwd", win.x, win.y, win.x + 640, win.y + 480, picture,
                               [&](const XwdImage& p) { return headShown(p, win.x, win.y, 640, 480, 40); }))
        << example.log();

    const Window small = win;
    std::system(("xdotool windowsize " + win.id + " " + std::to_string(small.width + 160) + " " +
                 std::to_string(small.height + 120))
                    .c_str());
    // The view grew with the window (the settings keep 344 pixels beside it, the command line 40
    // under it) and shows the head lit in its middle against the grey of its corner, which is no
    // longer black.
    ASSERT_TRUE(waitFor(kPatience, [&] { return win.find(small.width + 100, small.height + 80); })) << example.log();
    const int x = win.x, y = win.y, viewWidth = win.width - 344, viewHeight = win.height - 40;
    ASSERT_GT(viewWidth, 640);
    EXPECT_TRUE(settledPicture(dir + "/resized.xwd", x, y, x + viewWidth, y + viewHeight, picture,
                               [&](const XwdImage& p) {
                                   const unsigned char* corner = p.at(x + 5, y + 5);
                                   return corner[0] + corner[1] + corner[2] > 150 &&
                                          headShown(p, x, y, viewWidth, viewHeight, 40);
                               }))
        << example.log();
    ASSERT_LE(x + viewWidth, picture.width);
    ASSERT_LE(y + viewHeight, picture.height);
    const unsigned char* corner = picture.at(x + 5, y + 5);
    EXPECT_GT(corner[0] + corner[1] + corner[2], 150);
    EXPECT_TRUE(headShown(picture, x, y, viewWidth, viewHeight, 40));

    const std::string terminal = example.log();
    EXPECT_NE(terminal.find("Sculpt with the left button"), std::string::npos) << terminal;
    for (const char* quiet : {"GL_MAX_TEXTURE_SIZE", "GL_RENDERER", "joint neck", "(set) num levels", "Subdivs done",
                              "propagateSizeHints", "MorvekStroke"})
        EXPECT_EQ(terminal.find(quiet), std::string::npos) << quiet << "\n" << terminal;
    // What went wrong still shows: the time change ended the sculpt tool.
    EXPECT_NE(terminal.find("// Warning: The time change ended the tool MorvekToolContext1"), std::string::npos)
        << terminal;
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
