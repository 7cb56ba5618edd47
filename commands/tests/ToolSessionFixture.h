#pragma once
// A ball seen from the front in an interactive session: a drag across it through the tool that is
// up, and the work area the session shows, read with no undo entry.
#include <vector>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>
#include "commands/tests/CommandFixture.h"
#include "testing/ViewEvents.h"

namespace toolsession {

// A drag across the front of the object the view looks at (down -z, the object at the origin) at
// height `y`, from x -0.4 to 0.4 at z 0.9, in six moves.
inline void dragAcross(double y) {
    M3dView view = M3dView::active3dView();
    int x0, y0, x1, y1;
    ASSERT_TRUE(view.worldToView(MPoint(-0.4, y, 0.9), x0, y0));
    ASSERT_TRUE(view.worldToView(MPoint(0.4, y, 0.9), x1, y1));
    using reze::testing::Mouse;
    reze::testing::sendMouse(Mouse::Move, x0, y0, Qt::NoButton);
    reze::testing::sendMouse(Mouse::Press, x0, y0);
    for (int i = 1; i <= 6; ++i) reze::testing::sendMouse(Mouse::Move, x0 + (x1 - x0) * i / 6, y0 + (y1 - y0) * i / 6);
    reze::testing::sendMouse(Mouse::Release, x1, y1);
}

// The work area node `node` shows, read through its plugs with no undo entry (the code that
// answers it is a query). Coordinate by coordinate.
inline std::vector<double> workAreaShown(const std::string& node) {
    MFnDependencyNode fn(commandtest::obj(node));
    fn.findPlug("commnad").setValue(105);
    fn.findPlug("execute").setValue(1);
    std::vector<double> out;
    MObject data = fn.findPlug("param2").asMObject();
    if (data.isNull()) return out;
    const MPointArray p = MFnPointArrayData(data).array();
    for (unsigned int i = 0; i < p.length(); ++i)
        for (double c : {p[i].x, p[i].y, p[i].z}) out.push_back(c);
    return out;
}

}  // namespace toolsession
