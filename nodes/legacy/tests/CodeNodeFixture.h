#pragma once
// A legacy node deforming a plane, driven through its command protocol as the editor's scripts
// drive it: operands, then the code, then a write into "execute".
#include <algorithm>
#include <string>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

namespace legacytest {

struct CodeNode : Registered {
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
    // The code with "param0" set first.
    void at(int index, int c) {
        run("setAttr n.param0 " + std::to_string(index));
        code(c);
    }
    void setParam2(const std::string& text) { run("setAttr n.param2 -type \"string\" \"" + text + "\""); }
    int param0() { return std::stoi(run("getAttr n.param0")); }
    std::string param2() { return run("getAttr n.param2"); }
    bool sawError(const std::string& text) const { return s.saw(reze::testing::Line::kError, text); }
    bool sawWarning(const std::string& text) const { return s.saw(reze::testing::Line::kWarning, text); }
    int count(reze::testing::Line::Kind kind, const std::string& text) const {
        const auto all = s.lines(kind);
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    std::string bitmaps() { return run("internalVar -userBitmapsDir"); }
};

}  // namespace legacytest
