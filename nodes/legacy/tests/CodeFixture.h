#pragma once
// A legacy node deforming a 2 x 2 plane (nine base vertices) after its first evaluation, driven
// through its command protocol as the commands and tools drive it.
#include <algorithm>
#include <string>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

namespace legacytest {

struct Codes : Registered {
    MorvekNode* n = nullptr;
    void SetUp() override {
        Registered::SetUp();
        n = &deformedPlane("n");
        s.clearJournal();
    }
    void code(int c) {
        run("setAttr n.commnad " + std::to_string(c));
        run("setAttr n.execute 1");
    }
    void code(int c, int p0) {
        run("setAttr n.param0 " + std::to_string(p0));
        code(c);
    }
    void code(int c, const std::string& p2) {
        run("setAttr n.param2 -type \"string\" \"" + p2 + "\"");
        code(c);
    }
    int param0() { return std::stoi(run("getAttr n.param0")); }
    std::string param2() { return run("getAttr n.param2"); }
    bool saw(reze::testing::Line::Kind kind, const std::string& text) const { return s.saw(kind, text); }
    int count(reze::testing::Line::Kind kind, const std::string& text) const {
        const auto all = s.lines(kind);
        return static_cast<int>(std::count_if(all.begin(), all.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

}  // namespace legacytest
