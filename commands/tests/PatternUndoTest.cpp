// The brush-pattern list as the user's work: a pattern added, deleted, renamed or given another
// picture is one undo entry, on both node kinds, whether a script writes the code or the sculpt
// tool's pattern panel sends it in its session. Undo gives back the list as it was (each
// pattern's name, picture and the selection), redo the list the edit left, and a save writes the
// list the user sees to the user's pattern list file.
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "commands/tests/CommandFixture.h"

namespace patternundo {

using reze::testing::Line;

std::string folder() { return shelltest::tempDir() + "/patternUndo" + std::to_string(getpid()); }
std::string picture(const char* name) { return shelltest::moduleDir() + "/patterns/mvpat_" + name + ".png"; }

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pattern codes of a node kind.
struct Kind {
    const char* name;
    const char* create;
    int count, add, remove, load, select, selected, getName, setName, swatch;
};
const Kind kKinds[] = {
    {"sculpt node", "Morvek -create -node plane", 77, 78, 79, 80, 81, 83, 84, 85, 86},
    {"legacy node", "MorvekNew -geometry plane -isdeformer", 72, 73, 74, 75, 76, 78, 79, 80, 81},
};

// What the user sees of the list: each pattern's name and preview picture, and the selection.
struct Listing {
    std::vector<std::string> names, previews;
    int selected = -1;
    bool operator==(const Listing& o) const {
        return names == o.names && previews == o.previews && selected == o.selected;
    }
};
std::ostream& operator<<(std::ostream& out, const Listing& l) {
    out << l.names.size() << " patterns, selected " << l.selected << ":";
    for (const std::string& n : l.names) out << " " << n;
    return out;
}

struct PatternUndo : ::testing::Test {
    shelltest::Environment env;
    // The user's list is found (and written) in the test's folder, before the shipped one.
    shelltest::ScopedEnv icons{"XBMLANGPATH", folder() + ":" + shelltest::iconPath()};
    shelltest::ScopedEnv appDir{"REZE_APP_DIR", folder() + "/user"};
    reze::testing::HostSession s{shelltest::interactiveOptions()};
    const Kind* kind = &kKinds[0];
    std::string n, bitmaps;

    static std::string listFile() { return folder() + "/userpatterns.cfg"; }

    void SetUp() override {
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder() + "/user");
        std::ofstream(listFile()) << "[num_patterns] 3 [/num_patterns]\n"
                                  << "[pattern] soft ### " << picture("softround") << " [/pattern]\n"
                                  << "[pattern] ring ### " << picture("ring") << " [/pattern]\n"
                                  << "[pattern] stripes ### " << picture("stripes") << " [/pattern]\n";
        ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError();
        run(commandtest::uiStubs());
        bitmaps = run("internalVar -userBitmapsDir");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }
    std::string run(const std::string& mel) { return shelltest::runIn(s, mel); }

    void build(const Kind& k) {
        kind = &k;
        run("file -f -new; polyPlane -n plane -w 2 -h 2 -sx 4 -sy 4");
        n = run(k.create);
        ASSERT_FALSE(n.empty());
    }
    // A code as a script sends it: its operands, then the trigger written by setAttr, the one
    // entry on the undo queue (the operands are written through the plugs, which join none).
    std::function<std::string()> code(int c, int i = 0, const std::string& text = "") {
        return [=] { return send(c, i, text); };
    }
    std::function<std::string()> mel(const std::string& text) {
        return [=] { return text; };
    }
    std::string send(int c, int i, const std::string& text) {
        MFnDependencyNode fn(sculpttest::obj(n));
        fn.findPlug("param0").setValue(i);
        fn.findPlug("param2").setValue(MString(text.c_str()));
        fn.findPlug("commnad").setValue(c);
        return "setAttr " + n + ".execute0 " + std::to_string(fn.findPlug("execute0").asInt() + 1);
    }
    // A code asked through the plugs: nothing joins the undo queue.
    MPlug ask(int c, int i = 0) {
        MFnDependencyNode fn(sculpttest::obj(n));
        fn.findPlug("param0").setValue(i);
        fn.findPlug("commnad").setValue(c);
        MPlug trigger = fn.findPlug("execute0");
        trigger.setValue(trigger.asInt() + 1);
        return fn.findPlug("param0");
    }
    Listing listing() {
        Listing l;
        const int count = ask(kind->count).asInt();
        MFnDependencyNode fn(sculpttest::obj(n));
        for (int i = 0; i < count; ++i) {
            ask(kind->getName, i);
            l.names.push_back(fn.findPlug("param2").asString().asChar());
            // An empty pattern has no preview.
            if (l.names.back() == "none") continue;
            ask(kind->swatch, i);
            l.previews.push_back(fileText(bitmaps + "kpattern_" + l.names.back() + ".png"));
        }
        l.selected = ask(kind->selected).asInt();
        return l;
    }
    // Runs `mel`, then undo and redo: undo gives the listing before back, redo the one after,
    // with nothing said but the host's own lines.
    void undoRedo(const std::function<std::string()>& edit) {
        const Listing before = listing();
        const std::string mel = edit();
        SCOPED_TRACE(mel);
        run(mel);
        const Listing after = listing();
        EXPECT_FALSE(after == before) << after;
        s.clearJournal();
        run("undo");
        EXPECT_EQ(listing(), before);
        run("redo");
        EXPECT_EQ(listing(), after);
        for (const Line& line : s.journal())
            EXPECT_TRUE(line.kind == Line::kMel || line.text.rfind("// Undo: ", 0) == 0 ||
                        line.text.rfind("// Redo: ", 0) == 0)
                << line.text;
    }
};

// Codes written by a script, on both kinds: each edit's undo and redo, the selected pattern
// deleted coming back selected, and a picture loaded into a pattern giving the old one back whole.
TEST_F(PatternUndo, ScriptEditsAreUndoneAndRedoneOnBothKinds) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        build(k);
        ASSERT_EQ(listing().names, (std::vector<std::string>{"soft", "ring", "stripes"}));
        undoRedo(code(k.add));
        undoRedo(code(k.setName, 1, "mine"));
        undoRedo(code(k.load, 0, picture("grain")));
        run(send(k.select, 1, ""));
        ASSERT_EQ(listing().selected, 1);
        undoRedo(code(k.remove, 1));
        run("undo");
        EXPECT_EQ(listing().selected, 1);
        EXPECT_EQ(listing().names, (std::vector<std::string>{"soft", "mine", "stripes", "none"}));
    }
}

// The tool's pattern flags in its session: each is one entry, and its undo takes back the edit,
// not what came before it.
TEST_F(PatternUndo, TheToolsPatternEditsAreUndoneAndRedone) {
    build(kKinds[0]);
    run("select -r plane; MorvekSculpt -mode 2");
    ASSERT_EQ(run("currentCtx"), "MorvekToolContext1");
    const std::string tool = "MorvekToolContext -e ";
    ASSERT_EQ(listing().names.size(), 3u);
    undoRedo(mel(tool + "-apt MorvekToolContext1"));
    undoRedo(mel(tool + "-spn 2 \"mine\" MorvekToolContext1"));
    undoRedo(mel(tool + "-lpt 1 \"" + picture("grain") + "\" MorvekToolContext1"));
    undoRedo(mel(tool + "-dpt 0 MorvekToolContext1"));
}

// The list file a save writes holds the list the user sees after an undo and after its redo; the
// edit and its undo and redo leave the file alone.
TEST_F(PatternUndo, ASaveWritesTheListAsUndoAndRedoLeftIt) {
    build(kKinds[0]);
    run("file -rename \"" + folder() + "/scene.rza\"");
    ASSERT_EQ(listing().names.size(), 3u);
    const std::string listed = fileText(listFile());
    run(send(kKinds[0].remove, 0, ""));
    run(send(kKinds[0].setName, 0, "mine"));
    run("undo; undo");
    EXPECT_EQ(fileText(listFile()), listed);
    run("file -save");
    const std::string undone = fileText(listFile());
    EXPECT_NE(undone.find("[num_patterns] 3 [/num_patterns]"), std::string::npos) << undone;
    EXPECT_NE(undone.find("soft"), std::string::npos) << undone;
    run("redo; redo; file -save");
    const std::string redone = fileText(listFile());
    EXPECT_NE(redone.find("[num_patterns] 2 [/num_patterns]"), std::string::npos) << redone;
    EXPECT_EQ(redone.find("soft"), std::string::npos) << redone;
    EXPECT_NE(redone.find("mine"), std::string::npos) << redone;
}

}  // namespace patternundo
