// The user's pattern list across sessions: a session started from an empty folder writes the
// list at its save, and the next session started there loads every pattern from it.
#include <filesystem>
#include "commands/tests/CommandFixture.h"

namespace {

#ifdef REZEBATCH
// What rezebatch prints when it loads the module and runs the stubs, then the script, from `folder`.
std::string rezebatchIn(const std::string& folder, const std::string& script) {
    return shelltest::rezebatchOutput(std::string("-plugin ") + MORVEK_MODULE + " -command '" +
                                          commandtest::uiStubs() + script + "'",
                                      folder);
}

const char kNode[] =
    "polyPlane -n plane; createNode MorvekND -n n; connectAttr planeShape.outMesh n.inputGeom; "
    "createNode mesh -n outShape; connectAttr n.outputGeom outShape.inMesh; getAttr outShape.vt[0]; "
    "setAttr n.commnad 77; setAttr n.execute0 127; print (\"count \" + `getAttr n.param0` + \"\\n\"); ";

// Run 1 loads the shipped list and saves a scene, which writes the user's list into the folder it
// was started from; run 2, started there, reads that list: each pattern comes with its name and
// its preview file, without a load error.
TEST(UserPatternList, TheListWrittenAtASaveLoadsInTheNextSession) {
    const std::string folder = shelltest::tempDir() + "/userpatterns_" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string first = rezebatchIn(folder, std::string(kNode) + "file -rename \"scene.rza\"; file -save;");
    EXPECT_NE(first.find("count 4\n"), std::string::npos) << first;
    ASSERT_TRUE(std::filesystem::exists(folder + "/userpatterns.cfg")) << first;

    std::string script = kNode;
    for (int i = 0; i < 4; ++i) {
        const std::string index = std::to_string(i);
        script += "setAttr n.param0 " + index + "; setAttr n.commnad 84; setAttr n.execute0 128; "
                  "print (\"name " + index + " \" + `getAttr n.param2` + \"\\n\"); "
                  "setAttr n.param0 " + index + "; setAttr n.commnad 87; setAttr n.execute0 130; "
                  "print (\"swatch " + index + " \" + `getAttr n.param2` + \"\\n\"); ";
    }
    const std::string second = rezebatchIn(folder, script);
    EXPECT_NE(second.find("count 4\n"), std::string::npos) << second;
    const char* names[] = {"softRound", "ring", "stripes", "grain"};
    for (int i = 0; i < 4; ++i) {
        const std::string index = std::to_string(i);
        EXPECT_NE(second.find("name " + index + " " + names[i] + "\n"), std::string::npos) << second;
        EXPECT_NE(second.find("swatch " + index + " kpattern_" + names[i] + ".png\n"), std::string::npos) << second;
    }
    EXPECT_EQ(second.find("can read pattern"), std::string::npos) << second;
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
