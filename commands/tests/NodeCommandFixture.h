#pragma once
// What the node-creation command tests share: a session with the module loaded, and reads of the
// scene that tell whether a command left it as it was (its sorted node list, a mesh's points, a
// plug's source).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include <reze/MFnDependencyNode.h>
#include <reze/MFloatArray.h>
#include <reze/MFloatPointArray.h>
#include <reze/MFnMesh.h>
#include <reze/MIntArray.h>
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

// A strip of two quads under the transform `name` (shape `name`Shape). With `uvFaces` >= 0 it gets
// a UV set whose UVs are given to the first `uvFaces` faces only.
inline void makeStrip(const std::string& name, int uvFaces) {
    MFloatPointArray pts;
    for (int i = 0; i < 3; ++i) {
        pts.append(MFloatPoint((float)i, 0.0f, 0.0f));
        pts.append(MFloatPoint((float)i, 0.0f, 1.0f));
    }
    MIntArray counts, connects;
    for (int f = 0; f < 2; ++f) {
        counts.append(4);
        for (int v : {2 * f, 2 * f + 1, 2 * f + 3, 2 * f + 2}) connects.append(v);
    }
    MFnMesh fn;
    MObject top = fn.create(6, 2, pts, counts, connects);
    MFnDependencyNode(top).setName(MString(name.c_str()));
    MFnDependencyNode(fn.object()).setName(MString((name + "Shape").c_str()));
    if (uvFaces < 0) return;
    MFloatArray u, v;
    for (int i = 0; i < 6; ++i) {
        u.append((float)(i / 2) / 2.0f);
        v.append((float)(i % 2));
    }
    fn.setUVs(u, v);
    for (int f = 0; f < uvFaces; ++f)
        for (int k = 0; k < 4; ++k) fn.assignUV(f, k, connects[4 * f + k]);
}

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
        using reze::testing::Line;
        for (const auto& line : s.journal())
            if (line.kind == Line::kError || line.kind == Line::kWarning) text += line.text;
        return text;
    }
};

}  // namespace nodecmdtest
