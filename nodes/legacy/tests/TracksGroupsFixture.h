#pragma once
// A legacy node deforming a polygon cube, evaluated once (so its engine holds the sculpt object,
// the default content and the track collection), for the tests of the track, group, level and
// curve codes. Codes are sent as a user's MEL sends them; the editor procedures they refresh are
// stubbed, as the UI defines them.
#include <string>
#include <reze/MFnAnimCurve.h>
#include <reze/MPlugArray.h>
#include "nodes/legacy/tests/LegacyNodeFixture.h"

namespace legacytest {

struct CubeNode : Registered {
    MorvekNode* n = nullptr;

    void SetUp() override {
        Registered::SetUp();
        run("global proc MorvekUpdateSubdivLevelsList() {}"
            "global proc MorvekUpdateTrackList() {}"
            "global proc MorvekUpdateGrpSwatches() {}");
        run("polyCube -n cube; deformer -type Morvek -n n cube");
        evaluate("n");
        n = &node("n");
    }
    // Sends a code through "execute" and answers "param0".
    std::string code(int c) {
        run("setAttr n.commnad " + std::to_string(c));
        run("setAttr n.execute 1");
        return run("getAttr n.param0");
    }
    std::string code(int c, int param0) {
        run("setAttr n.param0 " + std::to_string(param0));
        return code(c);
    }
    // The curve node that drives element i of an array plug ("" when none does).
    std::string curveOf(MorvekLegacyAttr::Id array, int i) {
        MPlug source = n->plug(array).elementByLogicalIndex(static_cast<unsigned int>(i)).source();
        return source.isNull() ? "" : MFnDependencyNode(source.node()).name().asChar();
    }
    // The number of keys on the curve that drives element i of an array plug (0 without one).
    unsigned int keysOn(MorvekLegacyAttr::Id array, int i) {
        MPlug element = n->plug(array).elementByLogicalIndex(static_cast<unsigned int>(i));
        if (!element.isConnected()) return 0;
        return MFnAnimCurve(element).numKeys();
    }
};

}  // namespace legacytest
