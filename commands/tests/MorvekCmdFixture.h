#pragma once
// What the main node command's tests share beyond the command fixture: answers read as numbers,
// a shader on the driven mesh, and a sculpt that shows in the mesh.
#include <string>
#include <reze/MFnDagNode.h>
#include <reze/MFnMesh.h>
#include <reze/MPlugArray.h>
#include <reze/MSelectionList.h>
#include <reze/MPointArray.h>
#include "commands/tests/CommandFixture.h"

namespace morvekcmdtest {

using commandtest::Commands;
using reze::testing::Line;
using sculpttest::obj;

inline MPlug plugOf(const std::string& node, const char* attr) {
    return MFnDependencyNode(obj(node)).findPlug(attr);
}

// The plug that feeds "node.attr", as "node.attr", or "".
inline std::string sourceOf(const std::string& plugName) {
    MSelectionList sel;
    MPlug p;
    if (!sel.add(plugName.c_str()) || !sel.getPlug(0, p)) return "";
    MPlugArray from;
    p.connectedTo(from, true, false);
    return from.length() ? from[0].name().asChar() : "";
}

inline std::string parentOf(const std::string& dagNode) {
    MFnDagNode fn(obj(dagNode));
    return fn.parentCount() ? MFnDependencyNode(fn.parent(0)).name().asChar() : "";
}

inline std::vector<MPoint> pointsOf(const std::string& mesh) {
    MPointArray p;
    MFnMesh(obj(mesh)).getPoints(p);
    return std::vector<MPoint>(p.begin(), p.end());
}

struct MorvekCmd : Commands {
    // The MEL's error and warning lines, for MEL that must fail.
    std::string refusal(const std::string& mel) {
        s.clearJournal();
        EXPECT_FALSE(s.mel(mel)) << mel;
        std::string text;
        for (const auto& line : s.journal())
            if (line.kind == Line::kError || line.kind == Line::kWarning) text += line.text + "|";
        return text;
    }
};

}  // namespace morvekcmdtest
