// rezebatch [-interactive [-loop]] [-timings] [-plugin FILE]... [-script FILE]... [-command MEL]... [-file SCENE]
// Loads the plug-ins, opens the scene, runs the scripts and commands in the order given, pumps
// the idle work, and exits non-zero on the first MEL error or failed load. With -timings each
// script or command prints, on standard error, the seconds it took (its idle work included), the
// peak memory of the process while it ran and the peak so far; each viewStroke prints the median
// and the longest time of its moves, from the event's delivery to the end of the view's redraw. With -loop (on a real
// display, QT_QPA_PLATFORM unset or "xcb") the window stays up for a person to work in until it
// is closed.
// Scripts can stand in for the artist's hand with "viewStroke" (see below), which sends real
// mouse or tablet events to the active view.
// Bare plug-in names are looked up along REZE_PLUG_IN_PATH; a MEL procedure that is not yet
// known is looked up as "<name>.mel" along REZE_SCRIPT_PATH.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <QApplication>
#include <QTimer>
#include <reze/M3dView.h>
#include <reze/MPoint.h>
#include "core/Host.h"
#include "mel/Mel.h"
#include "testing/HostSession.h"
#include "testing/ViewEvents.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: rezebatch [-interactive [-loop]] [-timings] [-plugin FILE]... [-script FILE]... [-command MEL]... "
                 "[-file SCENE]\n");
    return 2;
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

int main(int argc, char** argv) {
    reze::testing::HostSession::Options options;
    options.echo = true;
    options.realClock = true;
    std::vector<std::string> plugins;
    std::string scene;
    bool loop = false;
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
        else if (a == "-timings") g_timings = true;
        else if (a == "-plugin" && value(v)) plugins.push_back(v);
        else if (a == "-script" && value(v)) steps.push_back({true, v});
        else if (a == "-command" && value(v)) steps.push_back({false, v});
        else if (a == "-file" && value(v)) scene = v;
        else return usage();
    }

    reze::testing::HostSession session(options);
    session.host().mel().addBuiltin("viewStroke", viewStroke);
    for (auto& p : plugins)
        if (!session.loadPlugin(p)) return 1;
    if (!scene.empty() && !session.mel("file -open " + melQuote(scene))) return 1;
    double processPeak = peakMegabytes();
    for (size_t k = 0; k < steps.size(); ++k) {
        const auto& s = steps[k];
        if (g_timings) restartPeak();
        const auto start = std::chrono::steady_clock::now();
        MStatus st = s.first ? session.source(s.second) : session.mel(s.second);
        if (!st) return 1;
        session.pump();
        if (session.idleFailures()) return 1;
        if (g_timings) {
            const double peak = peakMegabytes();
            processPeak = std::max(processPeak, peak);
            std::fprintf(stderr, "rezebatch: step %zu %.3f s, peak %.0f MB, process peak %.0f MB: %.60s\n", k + 1,
                         secondsSince(start), peak, processPeak, s.second.c_str());
        }
    }
    if (loop) {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!options.interactive || !app) {
            std::fprintf(stderr, "rezebatch: -loop needs -interactive\n");
            return 2;
        }
        // The host's idle work (redraws, deferred MEL) runs between the window's events.
        QTimer idle;
        QObject::connect(&idle, &QTimer::timeout, [&session] { session.pump(); });
        idle.start(15);
        app->exec();
    }
    // Idle work may queue more idle work; the pump bounds each round.
    for (int round = 0; round < 100 && session.pump() > 0; ++round)
        if (session.idleFailures()) return 1;
    return session.idleFailures() ? 1 : 0;
}
