// rezebatch [-interactive [-loop]] [-verbose] [-strict] [-timings] [-plugin FILE]... [-script FILE]...
//           [-command MEL]... [-file SCENE]
// Loads the plug-ins, opens the scene, runs the scripts and commands in the order given, pumps
// the idle work, and exits non-zero on the first failed MEL command or load. With -strict any
// error shown also ends it non-zero (a plug-in's errors do not fail the MEL that caused them).
// With -timings each script or command prints, on standard error, the seconds it took (its idle
// work included), the peak memory of the process while it ran and the peak so far; each
// viewStroke prints the median and the longest time of its moves, from the event's delivery to
// the end of the view's redraw. With -loop the work window opens on the display (X's, or
// Wayland's, or the platform QT_QPA_PLATFORM names) and stays up for a person to work in until it
// is closed; without a display the run says so and ends. With the window the terminal shows what
// went wrong (warnings, errors) and what scripts print; -verbose prints the information lines,
// the echoed MEL and Qt's own notes as well (the journal keeps them either way).
// Scripts can stand in for the artist's hand with "viewStroke" (see below), which sends real
// mouse or tablet events to the active view, put pictures side by side with "imageStrip" and
// compare them with "imageDiff".
// Bare plug-in names are looked up along REZE_PLUG_IN_PATH; a MEL procedure that is not yet
// known is looked up as "<name>.mel" along REZE_SCRIPT_PATH.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QtGlobal>
#include <reze/M3dView.h>
#include <reze/MImage.h>
#include <reze/MPoint.h>
#include "core/Host.h"
#include "core/OutputRoutes.h"
#include "mel/Mel.h"
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"
#include "ui/ProgressWindow.h"
#include "ui/QtSession.h"
#include "ui/Workspace.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: rezebatch [-interactive [-loop]] [-verbose] [-strict] [-timings] [-plugin FILE]... [-script FILE]... "
                 "[-command MEL]... [-file SCENE]\n");
    return 2;
}

// The platform the window opens on: the one QT_QPA_PLATFORM names, else the display's (X first,
// then Wayland). Empty when there is no display, or when the platform named shows no window.
static std::string windowPlatform() {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    std::string platform = env("QT_QPA_PLATFORM");
    if (platform == "offscreen" || platform == "minimal") return std::string();
    if (platform.empty()) platform = !env("DISPLAY").empty() ? "xcb" : !env("WAYLAND_DISPLAY").empty() ? "wayland" : "";
    if (platform.rfind("xcb", 0) == 0 && env("DISPLAY").empty()) return std::string();
    return platform;
}

// Qt's notes on what its platform cannot do ("This plugin does not support propagateSizeHints()")
// say nothing about the scene: with the window they are printed only when asked for.
static void quietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (type == QtWarningMsg && message.contains("propagateSizeHints")) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

static std::string melQuote(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

static bool g_timings = false;

static double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's peak resident memory in MB (0 where the system does not say).
static double peakMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0.0;
}

// Starts a new peak at the memory now held, so that the next reading is one step's own peak.
static void restartPeak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
}

// "viewStroke [-tablet PRESSURE] [-steps N] x0 y0 z0 x1 y1 z1": the pointer arrives over the
// first world point of the active view, presses, moves in N steps (20 by default) to the second
// and releases, as a hand on the mouse (or on a pen with the given pressure) would. Answers 1 when
// the view took every event.
static MStatus viewStroke(reze::Mel& m, const std::vector<reze::MelValue>& a, reze::MelValue& r) {
    using namespace reze::testing;
    double pressure = -1.0;
    int steps = 20;
    std::vector<double> coords;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string w = a[i].asString();
        if ((w == "-tablet" || w == "-steps") && i + 1 < a.size()) {
            const double v = std::atof(a[++i].asString().c_str());
            if (w == "-tablet") pressure = v;
            else steps = static_cast<int>(v);
        } else {
            coords.push_back(a[i].asFloat());
        }
    }
    if (coords.size() != 6 || steps < 1 || (pressure != -1.0 && (pressure < 0.0 || pressure > 1.0)))
        return m.fail("viewStroke: Six coordinates are expected, at least one step and a pressure in 0..1.");
    M3dView view = M3dView::active3dView();
    int x0, y0, x1, y1;
    if (!view.worldToView(MPoint(coords[0], coords[1], coords[2]), x0, y0) ||
        !view.worldToView(MPoint(coords[3], coords[4], coords[5]), x1, y1))
        return m.fail("viewStroke: The points are not in front of the active view.");
    const bool tablet = pressure >= 0.0;
    // The view takes the pen's touch, moves and lift as it takes the mouse's.
    auto send = [&](int k, int x, int y) {
        if (tablet) return sendTablet(k == 0 ? Tablet::Press : k == 1 ? Tablet::Move : Tablet::Release, x, y, pressure);
        return sendMouse(k == 0 ? Mouse::Press : k == 1 ? Mouse::Move : Mouse::Release, x, y);
    };
    bool ok = sendMouse(Mouse::Move, x0 - 3, y0, Qt::NoButton) && sendMouse(Mouse::Move, x0, y0, Qt::NoButton);
    ok = send(0, x0, y0) && ok;
    std::vector<double> moves;
    for (int i = 1; i <= steps; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ok = send(1, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps) && ok;
        moves.push_back(secondsSince(start) * 1000.0);
    }
    ok = send(2, x1, y1) && ok;
    if (g_timings) {
        std::sort(moves.begin(), moves.end());
        std::fprintf(stderr, "rezebatch: viewStroke %d moves, median %.1f ms, longest %.1f ms\n", steps,
                     moves[moves.size() / 2], moves.back());
    }
    r = reze::MelValue::ofInt(ok);
    return MStatus(MStatus::kSuccess);
}

// "imageStrip [-scale S] OUTPUT INPUT...": the pictures side by side, left to right in the order
// given, each scaled by S (1 by default) and set on a white strip as tall as the tallest, written to
// OUTPUT as PNG.
static MStatus imageStrip(reze::Mel& m, const std::vector<reze::MelValue>& a, reze::MelValue& r) {
    double scale = 1.0;
    std::vector<std::string> files;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].asString() == "-scale" && i + 1 < a.size()) scale = a[++i].asFloat();
        else files.push_back(a[i].asString());
    }
    if (files.size() < 2 || !(scale > 0.0 && scale <= 4.0))
        return m.fail("imageStrip: An output file, at least one picture and a scale in (0, 4] are expected.");
    const int gap = 8;
    std::vector<MImage> pictures(files.size() - 1);
    unsigned int width = 0, height = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        MImage& p = pictures[i];
        unsigned int w = 0, h = 0;
        if (!p.readFromFile(files[i + 1].c_str()) || !p.getSize(w, h))
            return m.fail("imageStrip: Could not read '" + files[i + 1] + "'.");
        if (scale != 1.0) {
            p.resize(std::max(1, int(w * scale + 0.5)), std::max(1, int(h * scale + 0.5)), false);
            p.getSize(w, h);
        }
        width += w + (i ? gap : 0);
        height = std::max(height, h);
    }
    std::vector<unsigned char> strip(size_t(width) * height * 4, 255);
    unsigned int x0 = 0;
    for (MImage& p : pictures) {
        unsigned int w = 0, h = 0;
        p.getSize(w, h);
        // Rows run bottom-up in memory: the pictures stand on the strip's top edge.
        const unsigned char* px = p.pixels();
        for (unsigned int y = 0; y < h; ++y)
            std::copy(px + size_t(y) * w * 4, px + size_t(y + 1) * w * 4,
                      strip.begin() + (size_t(y + height - h) * width + x0) * 4);
        x0 += w + gap;
    }
    MImage out;
    out.setPixels(strip.data(), width, height);
    if (!out.writeToFile(files[0].c_str(), "png")) return m.fail("imageStrip: Could not write '" + files[0] + "'.");
    r = reze::MelValue::ofString(files[0]);
    return MStatus(MStatus::kSuccess);
}

// "imageDiff [-levels L] A B": the fraction of pixels of two pictures of one size whose red, green
// or blue differ by more than L (0 by default).
static MStatus imageDiff(reze::Mel& m, const std::vector<reze::MelValue>& a, reze::MelValue& r) {
    int levels = 0;
    std::vector<std::string> files;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].asString() == "-levels" && i + 1 < a.size()) levels = int(a[++i].asInt());
        else files.push_back(a[i].asString());
    }
    if (files.size() != 2 || levels < 0) return m.fail("imageDiff: Two pictures and levels of at least 0 are expected.");
    MImage pictures[2];
    unsigned int w[2] = {0, 0}, h[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (!pictures[k].readFromFile(files[k].c_str()) || !pictures[k].getSize(w[k], h[k]))
            return m.fail("imageDiff: Could not read '" + files[k] + "'.");
    if (w[0] != w[1] || h[0] != h[1]) return m.fail("imageDiff: The pictures differ in size.");
    const unsigned char *p = pictures[0].pixels(), *q = pictures[1].pixels();
    size_t off = 0;
    for (size_t i = 0; i < size_t(w[0]) * h[0]; ++i) {
        bool differs = false;
        for (int c = 0; c < 3; ++c) differs |= std::abs(int(p[4 * i + c]) - int(q[4 * i + c])) > levels;
        off += differs;
    }
    r = reze::MelValue::ofFloat(double(off) / (double(w[0]) * h[0]));
    return MStatus(MStatus::kSuccess);
}

int main(int argc, char** argv) {
    reze::testing::HostSession::Options options;
    options.echo = true;
    options.realClock = true;
    std::vector<std::string> plugins;
    std::string scene;
    bool loop = false, strict = false, verbose = false;
    std::vector<std::pair<bool, std::string>> steps;   // true: script file, false: MEL text
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-interactive") options.interactive = true;
        else if (a == "-loop") loop = true;
        else if (a == "-strict") strict = true;
        else if (a == "-verbose") verbose = true;
        else if (a == "-timings") g_timings = true;
        else if (a == "-plugin" && value(v)) plugins.push_back(v);
        else if (a == "-script" && value(v)) steps.push_back({true, v});
        else if (a == "-command" && value(v)) steps.push_back({false, v});
        else if (a == "-file" && value(v)) scene = v;
        else return usage();
    }

    if (loop && !options.interactive) {
        std::fprintf(stderr, "rezebatch: -loop needs -interactive\n");
        return 2;
    }
    if (loop) {
        const std::string platform = windowPlatform();
        if (platform.empty()) {
            const char* named = std::getenv("QT_QPA_PLATFORM");
            if (named && (!std::strcmp(named, "offscreen") || !std::strcmp(named, "minimal")))
                std::fprintf(stderr, "rezebatch: -loop opens a window, but QT_QPA_PLATFORM=%s shows none: unset it.\n", named);
            else
                std::fprintf(stderr, "rezebatch: -loop opens a window and needs a display, but none is set (DISPLAY is empty).\n");
            std::fprintf(stderr,
                         "  Run it from a desktop session, or under a virtual display:\n"
                         "    xvfb-run -a -s \"-screen 0 1280x800x24\" scripts/rezebatch -interactive -loop\n");
            return 2;
        }
        // The session would otherwise start on the offscreen platform, as batch runs do.
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        if (!verbose) qInstallMessageHandler(quietQtNotes);
    }

    reze::testing::HostSession session(options);
    // With the window, a note on the display says the session is loading until the window shows
    // (the plug-ins, the scene and the scripts first, then the view's first picture).
    std::unique_ptr<QLabel> loading;
    auto keepLoadingShown = [&loading] {
        if (loading) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    if (loop && reze::ensureQtApplication()) {
        loading.reset(new QLabel("Reze is loading the scene: the window opens when it is ready."));
        loading->setObjectName("loadingNote");
        loading->setWindowTitle("Reze - loading");
        loading->setMargin(24);
        loading->show();
        keepLoadingShown();
    }
    // The window's terminal is for what went wrong; the information lines stay in the journal.
    if (loop && !verbose) reze::sessionObject<reze::OutputRoutes>(session.host()).echoInfo = false;
    session.host().mel().addBuiltin("viewStroke", viewStroke);
    session.host().mel().addBuiltin("imageStrip", imageStrip);
    session.host().mel().addBuiltin("imageDiff", imageDiff);
    // -strict: every error shown counts, whether or not the MEL that caused it failed.
    auto errorsShown = [&session] { return session.lines(reze::testing::Line::kError).size(); };
    auto failed = [&](MStatus st) { return !st || session.idleFailures() || (strict && errorsShown() > 0); };
    for (auto& p : plugins) {
        if (failed(session.loadPlugin(p))) return 1;
        keepLoadingShown();
    }
    if (!scene.empty() && failed(session.mel("file -open " + melQuote(scene)))) return 1;
    keepLoadingShown();
    double processPeak = peakMegabytes();
    for (size_t k = 0; k < steps.size(); ++k) {
        const auto& s = steps[k];
        if (g_timings) restartPeak();
        const auto start = std::chrono::steady_clock::now();
        MStatus st = s.first ? session.source(s.second) : session.mel(s.second);
        if (!st) return 1;
        session.pump();
        keepLoadingShown();
        if (failed(st)) return 1;
        if (g_timings) {
            const double peak = peakMegabytes();
            processPeak = std::max(processPeak, peak);
            std::fprintf(stderr, "rezebatch: step %zu %.3f s, peak %.0f MB, process peak %.0f MB: %.60s\n", k + 1,
                         secondsSince(start), peak, processPeak, s.second.c_str());
        }
    }
    if (loop) {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) {
            std::fprintf(stderr, "rezebatch: the window could not be opened\n");
            return 2;
        }
        reze::Workspace::open(session.host());
        loading.reset();
        // The host's idle work (redraws, deferred MEL) runs between the window's events.
        QTimer idle;
        QObject::connect(&idle, &QTimer::timeout, [&session] {
            if (!reze::progressIsDrawing()) session.pump();
        });
        idle.start(15);
        app->exec();
    }
    // Idle work may queue more idle work; the pump bounds each round.
    for (int round = 0; round < 100 && session.pump() > 0; ++round)
        if (failed(MStatus::kSuccess)) return 1;
    return failed(MStatus::kSuccess) ? 1 : 0;
}
