// The user's pattern list across sessions: a session started from an empty folder writes the
// list at its save, and the next session started there loads every pattern from it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "commands/tests/CommandFixture.h"

namespace {

#ifdef REZEBATCH
// What rezebatch prints when it loads the module and runs the stubs, then the script, from `folder`.
std::string rezebatchIn(const std::string& folder, const std::string& script) {
    return shelltest::rezebatchOutput(std::string("-plugin ") + MORVEK_MODULE + " -command '" +
                                          commandtest::uiStubs() + script + "'",
                                      folder);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

// Patterns the user adds from pictures with blanks in their names, or names with a blank, are
// saved in the user's list and read back by the next session, with every pattern after them, each
// once; that session's save writes the same list again.
TEST(UserPatternList, NamesAndPicturesWithBlanksComeBackWithEveryPatternOnce) {
    const char* source = std::getenv("DORVANTA_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "DORVANTA_SOURCE_DIR is not set";
    const std::string folder = shelltest::tempDir() + "/userpatterns_blanks_" + std::to_string(getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string picture = std::string(source) + "/resources/patterns/mvpat_ring.png";
    for (const char* copy : {"my dots.png", "plain.png", "after.png"})
        std::filesystem::copy_file(picture, folder + "/" + copy);
    // A code of the pattern protocol with its index and text operands.
    const std::string code =
        "global proc pc(int $c, int $i, string $s) { setAttr n.param0 $i; setAttr -type \"string\" n.param2 $s;"
        "  setAttr n.commnad $c; setAttr n.execute0 (`getAttr n.execute0` + 1); }";
    std::string listed = "setAttr n.commnad 77; setAttr n.execute0 127; print (\"count \" + `getAttr n.param0` + \"\\n\");";
    for (int i = 0; i < 7; ++i) {
        const std::string index = std::to_string(i);
        listed += "pc(84, " + index + ", \"\"); print (\"@name" + index + " \" + `getAttr n.param2` + \"\\n\");"
                  "pc(87, " + index + ", \"\"); print (\"@swatch" + index + " \" + `getAttr n.param2` + \"\\n\");";
    }
    const std::string added = "pc(78, 0, \"\"); pc(80, 4, \"" + folder + "/my dots.png\");"
                              "pc(78, 0, \"\"); pc(80, 5, \"" + folder + "/plain.png\"); pc(85, 5, \"my dots\");"
                              "pc(78, 0, \"\"); pc(80, 6, \"" + folder + "/after.png\");";
    const std::string save = "file -rename \"scene.rza\"; file -save;";
    const std::string first = rezebatchIn(folder, code + kNode + added + listed + save);
    const std::string list = fileText(folder + "/userpatterns.cfg");
    EXPECT_NE(list.find("[num_patterns] 7 [/num_patterns]"), std::string::npos) << list;
    const std::string second = rezebatchIn(folder, code + kNode + listed + save);
    EXPECT_NE(second.find("count 7\n"), std::string::npos) << second;
    auto reports = shelltest::taggedReports(first), again = shelltest::taggedReports(second);
    for (int i = 0; i < 7; ++i)
        for (const std::string tag : {"name", "swatch"}) {
            const std::string key = tag + std::to_string(i);
            EXPECT_TRUE(reports.count(key)) << first;
            EXPECT_EQ(again[key], reports[key]) << key;
        }
    EXPECT_EQ(reports["name5"], " my dots");
    EXPECT_EQ(fileText(folder + "/userpatterns.cfg"), list);
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
