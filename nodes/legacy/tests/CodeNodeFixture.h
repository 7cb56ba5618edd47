#pragma once
// The code-driven plane of CodeFixture.h with the shorthands the pattern, bake and displacement
// tests use.
#include <string>
#include "nodes/legacy/tests/CodeFixture.h"

namespace legacytest {

struct CodeNode : Codes {
    // The code with "param0" set first.
    void at(int index, int c) { code(c, index); }
    void setParam2(const std::string& text) { run("setAttr n.param2 -type \"string\" \"" + text + "\""); }
    bool sawError(const std::string& text) const { return s.saw(reze::testing::Line::kError, text); }
    bool sawWarning(const std::string& text) const { return s.saw(reze::testing::Line::kWarning, text); }
    std::string bitmaps() { return run("internalVar -userBitmapsDir"); }
};

}  // namespace legacytest
