#pragma once
// A ball seen from the front in an interactive session: a drag across it through the tool that is
// up, and the work area the session shows, read with no undo entry.
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPointArrayData.h>
#include <reze/MPoint.h>
#include <reze/MPointArray.h>
#include "commands/tests/CommandFixture.h"
#include "commands/tests/PlayEqualsLoadFixture.h"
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

// The folder of a test process's files under `name`.
inline std::string folderOf(const char* name) { return shelltest::tempDir() + "/" + name + std::to_string(getpid()); }

// An interactive session with the module loaded and a ball with a sculpt node "n" on it, seen from
// the front; the session's files go into a folder of its own, removed at the end.
struct BallSession : ::testing::Test {
    explicit BallSession(const char* name) : dir(folderOf(name)) {}
    std::string dir;
    shelltest::Environment env;
    shelltest::ScopedEnv appDir{"REZE_APP_DIR", dir + "/user"};
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;

    void SetUp() override {
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        shelltest::runIn(s, commandtest::uiStubs());
        run("polySphere -n ball -r 1 -sx 12 -sy 8; setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;");
        n = run("Morvek -create -node ball");
        ASSERT_FALSE(n.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, playtest::onNode(mel, n)); }
};

}  // namespace toolsession
