// rezebatch [-interactive] [-plugin FILE]... [-script FILE]... [-command MEL]... [-file SCENE]
// Loads the plug-ins, opens the scene, runs the scripts and commands in the order given, pumps
// the idle work, and exits non-zero on the first MEL error or failed load.
// Bare plug-in names are looked up along REZE_PLUG_IN_PATH; a MEL procedure that is not yet
// known is looked up as "<name>.mel" along REZE_SCRIPT_PATH.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "testing/HostSession.h"

static int usage() {
    std::fprintf(stderr,
                 "usage: rezebatch [-interactive] [-plugin FILE]... [-script FILE]... [-command MEL]... [-file SCENE]\n");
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

int main(int argc, char** argv) {
    reze::testing::HostSession::Options options;
    options.echo = true;
    options.realClock = true;
    std::vector<std::string> plugins;
    std::string scene;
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
        else if (a == "-plugin" && value(v)) plugins.push_back(v);
        else if (a == "-script" && value(v)) steps.push_back({true, v});
        else if (a == "-command" && value(v)) steps.push_back({false, v});
        else if (a == "-file" && value(v)) scene = v;
        else return usage();
    }

    reze::testing::HostSession session(options);
    for (auto& p : plugins)
        if (!session.loadPlugin(p)) return 1;
    if (!scene.empty() && !session.mel("file -open " + melQuote(scene))) return 1;
    for (auto& s : steps) {
        MStatus st = s.first ? session.source(s.second) : session.mel(s.second);
        if (!st) return 1;
        session.pump();
        if (session.idleFailures()) return 1;
    }
    // Idle work may queue more idle work; the pump bounds each round.
    for (int round = 0; round < 100 && session.pump() > 0; ++round)
        if (session.idleFailures()) return 1;
    return session.idleFailures() ? 1 : 0;
}
