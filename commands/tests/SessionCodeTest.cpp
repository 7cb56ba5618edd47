// A code a script writes to a sculpt node while the sculpt tool works on it, as a user's script or
// a panel writes one, in one interactive session with the module loaded: no entry can keep the
// node's state there, so a code that changes what the user has says as it runs that it cannot be
// undone, and the undo of its write leaves it in place, as said. The upkeep of what the scene
// shows (the materials read again, the faces' hiding) and queries run without a word.
#include <string>
#include <vector>
#include <reze/MGlobal.h>

#include "commands/tests/CommandFixture.h"

namespace {

using reze::testing::Line;

struct SessionCode : ::testing::Test {
    shelltest::Environment env;
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    std::string n;
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }
    void SetUp() override {
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        run("polySphere -n ball -r 1 -sx 12 -sy 8; createAndAssignShader lambert ball;");
        n = run("Morvek -create -node ball");
        run("select -r ball; MorvekSculpt -mode 0");
    }
    std::string code(int code, int param0 = 0) {
        return "setAttr " + n + ".param0 " + std::to_string(param0) + "; setAttr " + n + ".commnad " +
               std::to_string(code) + "; setAttr " + n + ".execute 1;";
    }
    int targets() {
        int count = 0;
        MGlobal::executeCommand("MorvekTarget -q -tn", count, false, false);
        return count;
    }
};

TEST_F(SessionCode, AChangingCodeSaysItCannotBeUndoneAndUpkeepSaysNothing) {
    const struct {
        const char* label;
        std::string mel;
        bool warns;
    } kCases[] = {
        {"a target added", code(22), true},
        {"a target deleted", code(23, 17), true},
        {"the materials read again", "morvekRehasMaterials(\"" + n + "\")", false},
        {"faces hidden and shown", code(119) + code(120), false},
        {"a query", code(19), false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        s.clearJournal();
        run(c.mel);
        std::vector<std::string> expected;
        if (c.warns) {
            const std::string number = c.mel.substr(c.mel.find(".commnad ") + 9, 2);
            expected.push_back(n + ": code " + number +
                               " written during a sculpt session can not be undone; undo leaves what it did in place.");
        }
        EXPECT_EQ(s.lines(Line::kWarning), expected);
    }
    // As said: the undo of the write leaves the target added in place.
    s.clearJournal();
    const int before = targets();
    run(code(22));
    ASSERT_EQ(targets(), before + 1);
    run("undo");
    EXPECT_EQ(targets(), before + 1);
}

}  // namespace
