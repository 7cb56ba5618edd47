#pragma once
// What the node-creation command tests share: a session with the module loaded, and reads of the
// scene that tell whether a command left it as it was (its sorted node list, a mesh's points, a
// plug's source).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MPlugArray.h>
#include <reze/MPointArray.h>
#include <reze/MSelectionList.h>
#include "plugin/tests/ShellFixture.h"

namespace nodecmdtest {

inline MObject obj(const std::string& name) {
    MSelectionList sel;
    MObject o;
    if (sel.add(name.c_str())) sel.getDependNode(0, o);
    return o;
}

inline MPlug plug(const std::string& node, const char* attr) { return MFnDependencyNode(obj(node)).findPlug(attr); }

// The plug that feeds the plug, as "node.attr", or "".
inline std::string sourceOf(const std::string& node, const char* attr) {
    MPlugArray a;
    plug(node, attr).connectedTo(a, true, false);
    return a.length() ? a[0].name().str() : std::string();
}

inline std::string typeOf(const std::string& node) { return MFnDependencyNode(obj(node)).typeName().str(); }

struct Loaded : shelltest::Loaded {
    // The scene's node names, sorted (undo puts nodes back at the end of the list).
    std::vector<std::string> nodes() {
        std::vector<std::string> out;
        EXPECT_TRUE(s.melArray("ls", out));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<MPoint> points(const std::string& mesh) {
        MPointArray p;
        MFnMesh(obj(mesh)).getPoints(p);
        return std::vector<MPoint>(p.begin(), p.end());
    }
    // Runs MEL that must fail; the text of the error it printed.
    std::string failure(const std::string& mel) {
        s.clearJournal();
        EXPECT_FALSE(s.mel(mel)) << mel;
        std::string text;
        for (const auto& line : s.journal())
            if (line.kind == reze::testing::Line::kError || line.kind == reze::testing::Line::kWarning) text += line.text;
        return text;
    }
};

}  // namespace nodecmdtest
