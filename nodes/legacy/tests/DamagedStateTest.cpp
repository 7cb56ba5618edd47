// A legacy node whose saved state in a scene is damaged, opened as a user opens the scene: the
// error names the node and the scene, the node stays a legacy node that keeps the unread bytes and
// saves them back unchanged until the user changes it, which replaces them with one warning; from
// then on its scene opens and converts as any other.
#include <fstream>
#include "nodes/legacy/tests/LegacyNodeFixture.h"
#include "plugin/tests/SceneStateWords.h"

using namespace legacytest;
using namespace shelltest;
using reze::testing::Line;

namespace {

struct DamagedLegacy : Loaded {
    void SetUp() override {
        Loaded::SetUp();
        for (const char* proc : {"MorvekUpdateSwatches", "MorvekUpdateTrackList", "MorvekInvalidateSwatchFiles"})
            run(std::string("global proc ") + proc + "() {}");
        run("global proc updateAE(string $n) {}");
    }
    void code(int c) { run("setAttr old.commnad " + std::to_string(c) + "; setAttr old.execute 1"); }
    std::vector<std::string> ofType(const std::string& type) {
        std::vector<std::string> names;
        s.melArray("ls -type " + type, names);
        return names;
    }
    void save(const std::string& path) { run("file -rename \"" + path + "\"; file -save"); }
    void open(const std::string& path) {
        run("file -f -new");
        s.clearJournal();
        run("file -open \"" + path + "\"");
        s.pump();
    }
    std::vector<std::string> savedWords(const std::string& path) { return stateWords(readText(path), "old").words; }
};

TEST_F(DamagedLegacy, UnreadStateIsKeptUntilTheNodeChanges) {
    const std::string dir = tempDir();
    const std::string good = dir + "/legacy_damaged_good.rza", bad = dir + "/legacy_damaged_bad.rza",
                      copy = dir + "/legacy_damaged_copy.rza";
    for (const StateDamage& d : stateDamages()) {
        SCOPED_TRACE(d.what);
        run("file -f -new");
        run("polyCube -n box; deformer -type Morvek -n old box; connectAttr time1.outTime old.inTime");
        run("getAttr boxShape.vt[0]");
        code(46);   // a group, so that the state holds more than the defaults
        save(good);
        StateWords w = stateWords(readText(good), "old");
        ASSERT_GT(w.words.size(), 300u);
        damage(w, d);
        const std::vector<std::string> damaged = w.words;
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << joined(w);

        // Opened: one error names the node and the scene; the node is not converted, since the
        // new node would start empty; saved as it is, the bytes go back.
        open(bad);
        EXPECT_TRUE(sawWith(s, Line::kError, "node \"old\"", bad)) << s.lastError();
        EXPECT_EQ(ofType("Morvek"), std::vector<std::string>{"old"});
        save(copy);
        EXPECT_EQ(savedWords(copy), damaged);
        // Evaluated and saved again, still unchanged.
        open(copy);
        EXPECT_TRUE(sawWith(s, Line::kError, "node \"old\"", copy));
        run("currentTime 2; getAttr boxShape.vt[0]");
        save(copy);
        EXPECT_EQ(savedWords(copy), damaged);

        // A change to the node replaces them, with one warning.
        s.clearJournal();
        code(46);
        code(46);
        EXPECT_EQ(s.lines(Line::kWarning).size(), 1u);
        EXPECT_TRUE(sawWith(s, Line::kWarning, "node \"old\" was changed", "replaced"));
        save(copy);
        EXPECT_NE(savedWords(copy), damaged);
        EXPECT_GT(savedWords(copy).size(), 300u);   // the present state, not an empty value
        open(copy);
        EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
        EXPECT_TRUE(ofType("Morvek").empty());
        EXPECT_EQ(ofType("MorvekND").size(), 1u);
    }
    for (const std::string& p : {good, bad, copy}) std::remove(p.c_str());
}

}  // namespace
