// The pattern list files: reading with its failures, writing, and the
// node's loading order of the user's and the shipped list.
#include <unistd.h>

#include "core/engine/tests/TestNode.h"
#include "reze/util/MorvekFiles.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "maps/reze/tests/HostFixture.h"
#include "core/foundation/tests/FullDisk.h"

using DorvantaSDK::testing::TestNode;
using namespace morvek_test;

namespace {

// Writes small pattern lists and pictures into the test's own folders, has a collection read or
// write them, and compares the names, picture paths, logged lines and file bytes with what is
// expected. The round-trip tests save from one collection and load into a second, so nothing still
// held in memory can hide a loss. Lists are looked up by bare file name, so a test must put its
// list and pictures in place before the call that searches for them. What one call logs is told
// from earlier messages by clearing the session's journal first.
class PatternListTest : public HostTest {
protected:
    PatternListTest() : HostTest("patternlist")
    {
        // The base constructor has run by now, so the folders of dirs can be used. The lists below
        // name these pictures without a folder, and a picture that can't be found turns its
        // pattern into "none", so many of the expected names depend on these three files. The
        // blank in the third name is there for the quoting cases.
        WriteSolidPng(dirs.Icons() + "dots.png", 4, 4, 255, 255, 255, 255);
        WriteSolidPng(dirs.Icons() + "lines.png", 4, 4, 0, 0, 0, 255);
        WriteSolidPng(dirs.Icons() + "my dots.png", 4, 4, 128, 128, 128, 255);
    }
    // Names of the collection's patterns, "none" for empty ones.
    static std::vector<std::string> Names(MKPatternCollection& c)
    {
        std::vector<std::string> names;
        for (int i = 0; i < c.GetCount(); ++i) names.push_back(c.GetItem(i)->GetName());
        return names;
    }
    // Each collection is built on this node. The collections are locals of the test bodies, so the
    // node outlives them.
    TestNode node;
};

// The plain layout as the writer produces it, with a blank before each line end.
const char kTwo[] =
    "[num_patterns] 2 [/num_patterns] \n"
    "[pattern] dots ### dots.png [/pattern] \n"
    "[pattern] lines ### lines.png [/pattern] \n";

TEST_F(PatternListTest, ReadingStopsAtTheFirstBadRecordAndKeepsTheEarlierOnes)
{
    // 299 bytes is the longest name the writer keeps, as the long-name test below shows. The
    // over-long row joins two of these into one token of 598.
    const std::string longToken(299, 'x');
    struct Row {
        const char* label;
        std::string text;
        // What ReadConfig returns. False does not mean an empty collection: the records before the
        // bad one stay.
        bool ok;
        // The names left after the read, also where it fails. A name split at blanks comes back
        // with single blanks: "my  dots" with two blanks reads as "my dots".
        std::vector<std::string> names;
    } rows[] = {
        {"two records, any white space", "[num_patterns]\t2 x\n\n[pattern] dots ### dots.png [/pattern] [pattern]\n"
                                         "lines ### lines.png x trailing junk",
         true, {"dots", "lines"}},
        {"a missing picture still adds a pattern",
         "[num_patterns] 2 [/num_patterns] [pattern] gone ### gone.png [/pattern] "
         "[pattern] dots ### dots.png [/pattern]",
         true, {"none", "dots"}},
        {"file field ###", "[num_patterns] 2 [/num_patterns] [pattern] dots ### dots.png [/pattern] "
                           "[pattern] lines ### ### [/pattern]",
         false, {"dots"}},
        {"name field ###", "[num_patterns] 1 [/num_patterns] [pattern] ### ### dots.png [/pattern]", false, {}},
        {"missing fields at the end", "[num_patterns] 2 [/num_patterns] [pattern] dots ### dots.png [/pattern] "
                                      "[pattern] lines",
         false, {"dots"}},
        // Lists written before fields were quoted: a blank split the record, which reads whole.
        {"a file split at a blank", "[num_patterns] 2 [/num_patterns] [pattern] dots ### my dots.png [/pattern] "
                                    "[pattern] lines ### lines.png [/pattern]",
         true, {"dots", "lines"}},
        {"a name split at a blank", "[num_patterns] 2 [/num_patterns] [pattern] my  dots ### dots.png [/pattern] "
                                    "[pattern] lines ### lines.png [/pattern]",
         true, {"my dots", "lines"}},
        {"quoted fields", "[num_patterns] 2 [/num_patterns] [pattern] \"my \\\"dots\\\"\" ### \"my dots.png\" [/pattern] "
                          "[pattern] \"###\" ### lines.png [/pattern]",
         true, {"my \"dots\"", "###"}},
        {"an unclosed quote", "[num_patterns] 2 [/num_patterns] [pattern] dots ### dots.png [/pattern] "
                              "[pattern] \"lines ### lines.png [/pattern]",
         false, {"dots"}},
        {"over-long field", "[num_patterns] 2 [/num_patterns] [pattern] dots ### dots.png [/pattern] "
                            "[pattern] " + longToken + longToken + " ### lines.png [/pattern]",
         false, {"dots"}},
        {"a line of a million characters", "[num_patterns] 2 [/num_patterns] [pattern] dots ### dots.png [/pattern] "
                                           "[pattern] " + std::string(1 << 20, 'y') + " ### lines.png [/pattern]",
         false, {"dots"}},
        {"over-long tag", "[num_patterns_and_then_some] 1 [/num_patterns]", false, {}},
        {"wrong header tag", "[patterns] 1 [/patterns]", false, {}},
        {"binary junk", std::string("\x89\0\x01\xff[num_patterns]\0\0 \xfe", 20), false, {}},
        {"no records", "[num_patterns] 0 [/num_patterns]", true, {}},
        {"empty file", "", false, {}},
    };
    // Every row overwrites the same file but takes a new collection, so patterns kept from one row
    // can't show up in the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        WriteFile(dirs.Icons() + "test.cfg", row.text);
        MKPatternCollection c(&node);
        EXPECT_EQ(c.ReadConfig("test.cfg", true), row.ok);
        EXPECT_EQ(Names(c), row.names);
    }
    MKPatternCollection c(&node);
    // The comma runs the write first and makes the read's result the asserted value. The extra
    // parentheses keep the macro from taking the comma as an argument separator.
    ASSERT_TRUE((WriteFile(dirs.Icons() + "test.cfg", kTwo), c.ReadConfig("test.cfg", true)));
    // The list holds the bare name dots.png; the pattern gets the full path of the picture that
    // was found.
    EXPECT_STREQ(c.GetItem(0)->GetFile(), (dirs.Icons() + "dots.png").c_str());
}

// Names and pictures with blanks, quotes, backslashes, a leading bracket or the absent-field mark
// are quoted where a bare token would not read back; plain ones are written as ever. The list
// reads back to the same names and pictures, and a list saved again from it is the same file.
TEST_F(PatternListTest, WhatTheWriterWritesReadsBackEveryPatternOnce)
{
    // Names and pictures pair up by index. my dots.png comes three times under different names, so
    // sharing a picture must not merge patterns within one list.
    const std::vector<std::string> names = {"dots", "my dots", "say \"hi\"", "a\\b", "[x]", "###", "lines"};
    const std::vector<std::string> pictures = {"dots.png", "my dots.png", "my dots.png", "dots.png",
                                               "lines.png", "my dots.png", "lines.png"};
    WriteFile(dirs.Icons() + "userpatterns.cfg", "");  // the list is written where it is found
    MKPatternCollection c(&node);
    for (size_t i = 0; i < names.size(); ++i) {
        c.AddPattern()->SetFile((dirs.Icons() + pictures[i]).c_str());
        // The collection started empty and gains one pattern per round, so the new pattern is at
        // index i.
        c.GetItem(int(i))->SetName(names[i].c_str());
    }
    ASSERT_TRUE(c.WriteConfig("userpatterns.cfg"));
    const std::string list = ReadFile(dirs.Icons() + "userpatterns.cfg");
    // The pictures were set with full paths but are recorded by bare name. The backslash in a\b
    // needs no quotes, while the quote marks inside a quoted name are escaped with one.
    EXPECT_EQ(list, "[num_patterns] 7 [/num_patterns] \n"
                    "[pattern] dots ### dots.png [/pattern] \n"
                    "[pattern] \"my dots\" ### \"my dots.png\" [/pattern] \n"
                    "[pattern] \"say \\\"hi\\\"\" ### \"my dots.png\" [/pattern] \n"
                    "[pattern] a\\b ### dots.png [/pattern] \n"
                    "[pattern] \"[x]\" ### lines.png [/pattern] \n"
                    "[pattern] \"###\" ### \"my dots.png\" [/pattern] \n"
                    "[pattern] lines ### lines.png [/pattern] \n");
    MKPatternCollection back(&node);
    // This test writes no patterns.cfg, so the names must come from the user's list just saved.
    ASSERT_TRUE(back.LoadDefaultLists());
    EXPECT_EQ(Names(back), names);
    for (int i = 0; i < back.GetCount(); ++i) EXPECT_EQ(back.GetItem(i)->GetFile(), dirs.Icons() + pictures[i]) << i;
    // Saving what was read must give the same bytes: escapes and quotes neither pile up nor get
    // lost from one save to the next.
    ASSERT_TRUE(back.WriteConfig("userpatterns.cfg"));
    EXPECT_EQ(ReadFile(dirs.Icons() + "userpatterns.cfg"), list);
}

// A name longer than a record holds (plain, with a blank, with a character of several bytes at
// the cut) is saved cut to what a record holds, with a warning; the list reads back whole, every
// pattern after the long names included.
TEST_F(PatternListTest, LongNamesAreCutWhenWrittenAndTheListReadsBackWhole)
{
    // The lengths are 300, 301 and 301 bytes, each just over the 299 that a record keeps. In the
    // last one the two-byte character takes bytes 299 and 300, right across the cut.
    const std::string plain(300, 'a'), blank = std::string(150, 'b') + " " + std::string(150, 'b'),
                      wide = std::string(298, 'c') + "\xc3\xa9" + "d";
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("p" + std::to_string(i));
    // Ordinary names follow each long one, so a reader that stopped at a long record or lost its
    // place after it would change the names that come later.
    names[3] = plain, names[5] = blank, names[8] = wide;
    WriteFile(dirs.Icons() + "userpatterns.cfg", "");
    MKPatternCollection c(&node);
    for (size_t i = 0; i < names.size(); ++i) {
        c.AddPattern()->SetFile((dirs.Icons() + "dots.png").c_str());
        c.GetItem(int(i))->SetName(names[i].c_str());
    }
    // Cutting a name is not a failure: the write still answers true and leaves a warning.
    ASSERT_TRUE(c.WriteConfig("userpatterns.cfg"));
    int warned = 0;
    for (const std::string& w : session->lines(reze::testing::Line::kWarning))
        warned += w.find("is longer than a pattern list record holds") != std::string::npos;
    // One warning for each of the three cut names, none for the nine short ones.
    EXPECT_EQ(warned, 3);
    std::vector<std::string> expected = names;
    // The cut counts bytes but doesn't split a character. Keeping 299 bytes of the last name would
    // leave the first half of its two-byte character, so it ends at 298.
    expected[3] = plain.substr(0, 299), expected[5] = blank.substr(0, 299), expected[8] = wide.substr(0, 298);
    MKPatternCollection back(&node);
    ASSERT_TRUE(back.LoadDefaultLists());
    EXPECT_EQ(Names(back), expected);
}

TEST_F(PatternListTest, ListsAreFoundInTheLanguagePathAndMissingOnesReported)
{
    WriteFile(dirs.Xbm() + "xbm.cfg", "[num_patterns] 1 [/num_patterns] [pattern] x ### x.png [/pattern]");
    WriteSolidPng(dirs.Xbm() + "x.png", 4, 4, 9, 9, 9, 255);
    // The answer is the folder that holds the file: xbm.cfg was written to the one folder,
    // dots.png to the other by the fixture.
    EXPECT_EQ(FindIconDir("xbm.cfg", false), dirs.Xbm().c_str());
    EXPECT_EQ(FindIconDir("dots.png", false), dirs.Icons().c_str());
    EXPECT_EQ(FindIconDir("", false), dirs.Icons().c_str());
    MKPatternCollection c(&node);
    ASSERT_TRUE(c.ReadConfig("xbm.cfg", true));
    // The picture is taken from beside its list, here the Xbm folder rather than the icon folder.
    EXPECT_STREQ(c.GetItem(0)->GetFile(), (dirs.Xbm() + "x.png").c_str());

    // Drops earlier messages, so the check for no errors covers just the quiet read that follows.
    session->clearJournal();
    // The second argument decides whether a missing list is reported. The result is false either
    // way.
    EXPECT_FALSE(c.ReadConfig("nowhere.cfg", false));
    EXPECT_TRUE(session->lines(reze::testing::Line::kError).empty());
    EXPECT_FALSE(c.ReadConfig("nowhere.cfg", true));
    EXPECT_TRUE(SawError("Dorvanta: file nowhere.cfg not found in default location:\n//" + dirs.Icons()));
    EXPECT_TRUE(SawError("Morvek: can not open nowhere.cfg"));
}

TEST_F(PatternListTest, WritingKeepsOnlyTheFileNameOfEachPath)
{
    // Both kinds of slash end the folder part on every platform, because a list may hold paths
    // from another system. A bare name comes back unchanged.
    EXPECT_EQ(MKPatternCollection::FileNamePart("/lib/pat/dots.png"), "dots.png");
    EXPECT_EQ(MKPatternCollection::FileNamePart("C:\\pat\\dots.png"), "dots.png");
    EXPECT_EQ(MKPatternCollection::FileNamePart("dots.png"), "dots.png");

    // "old" is not a valid list, so finding it unchanged shows that saving an empty collection
    // writes nothing and still answers true.
    WriteFile(dirs.Icons() + "userpatterns.cfg", "old");
    MKPatternCollection c(&node);
    EXPECT_TRUE(c.WriteConfig("userpatterns.cfg"));  // empty: the old file stays
    EXPECT_EQ(ReadFile(dirs.Icons() + "userpatterns.cfg"), "old");

    c.AddPattern()->SetFile("/lib/pat/dots.png");
    c.GetItem(0)->SetName("a");
    c.AddPattern();  // never loaded: no file, left out
    c.AddPattern()->SetFile("C:\\pat\\dots.png");
    // Index 2, because the pattern without a file still takes index 1 in the collection.
    c.GetItem(2)->SetName("b");
    ASSERT_TRUE(c.WriteConfig("userpatterns.cfg"));
    // The header counts the records written, 2, not the 3 patterns held. Two paths with the same
    // last part give the same picture name, so the folders are lost here.
    EXPECT_EQ(ReadFile(dirs.Icons() + "userpatterns.cfg"),
              "[num_patterns] 2 [/num_patterns] \n"
              "[pattern] a ### dots.png [/pattern] \n"
              "[pattern] b ### dots.png [/pattern] \n");
    // The full path, which the record no longer holds, is still named in an info line.
    EXPECT_TRUE(session->saw(reze::testing::Line::kInfo, "C:\\pat\\dots.png"));

    // What is written reads back.
    MKPatternCollection back(&node);
    ASSERT_TRUE(back.ReadConfig("userpatterns.cfg", true));
    // A picture that wasn't found would read as "none", so these names also show that dots.png was
    // found again.
    EXPECT_EQ(Names(back), (std::vector<std::string>{"a", "b"}));

    // On a disk that fills up on the way, the list written before stays whole.
    const std::string before = ReadFile(dirs.Icons() + "userpatterns.cfg");
    // Starts as true, so the check below passes only if the write itself answered false.
    bool rewritten = true;
    {
        // The collection hasn't changed, so the new list would be as long as the old one, and room
        // for half of it runs out on the way. The block ends the full disk before the file is read
        // back.
        FullDisk disk(before.size() / 2);
        ASSERT_TRUE(disk.ok());
        rewritten = c.WriteConfig("userpatterns.cfg");
    }
    EXPECT_FALSE(rewritten);
    EXPECT_EQ(ReadFile(dirs.Icons() + "userpatterns.cfg"), before);
}

// A user's list that no searched folder holds is written in the folder the session started from:
// a picture beside it is recorded by its file name, any other by its full path, so every pattern
// loads again from that list; a record whose picture is not beside the list (a list written that
// way before) finds it on the icon path.
TEST_F(PatternListTest, TheUsersListLoadsEveryPatternWhereverItWasWritten)
{
    const std::string run = dirs.dir + "run/", far = dirs.dir + "far/";
    ASSERT_EQ(std::system(("mkdir -p '" + run + "' '" + far + "'").c_str()), 0);
    WriteSolidPng(far + "far.png", 4, 4, 9, 9, 9, 255);
    WriteSolidPng(run + "near.png", 4, 4, 9, 9, 9, 255);
    // The working folder belongs to the whole process. It is saved here and restored before any
    // result is checked, so a failed check can't leave later tests in the run folder. That is why
    // the results below are kept in locals first.
    char started[4096];
    ASSERT_NE(getcwd(started, sizeof started), nullptr);
    ASSERT_EQ(chdir(run.c_str()), 0);
    MKPatternCollection c(&node);
    const char* names[] = {"dots", "far", "near"};
    // Three cases: a picture on the icon path, one in a folder that isn't searched, and a relative
    // path that holds because the working folder is now run.
    const std::string paths[] = {dirs.Icons() + "dots.png", far + "far.png", "near.png"};
    for (int i = 0; i < 3; ++i) {
        c.AddPattern()->SetFile(paths[i].c_str());
        c.GetItem(i)->SetName(names[i]);
    }
    const bool written = c.WriteConfig("userpatterns.cfg");
    const std::string list = ReadFile(run + "userpatterns.cfg");
    MKPatternCollection back(&node);
    const bool read = back.ReadConfig("userpatterns.cfg", false);
    // Replaces the list with one naming dots.png bare. That picture isn't in the run folder, so
    // the read has to fall back to the icon path.
    WriteFile(run + "userpatterns.cfg", "[num_patterns] 1 [/num_patterns] [pattern] dots ### dots.png [/pattern]");
    MKPatternCollection old(&node);
    const bool oldRead = old.ReadConfig("userpatterns.cfg", false);
    ASSERT_EQ(chdir(started), 0);

    EXPECT_TRUE(written);
    EXPECT_EQ(list, "[num_patterns] 3 [/num_patterns] \n"
                    "[pattern] dots ### " + dirs.Icons() + "dots.png [/pattern] \n"
                    "[pattern] far ### " + far + "far.png [/pattern] \n"
                    "[pattern] near ### near.png [/pattern] \n");
    ASSERT_TRUE(read);
    EXPECT_EQ(Names(back), (std::vector<std::string>{"dots", "far", "near"}));
    // A map shows that the picture was really loaded, not just that its record was read.
    for (int i = 0; i < back.GetCount(); ++i) EXPECT_NE(back.GetItem(i)->GetMap(), nullptr) << i;
    ASSERT_TRUE(oldRead);
    EXPECT_STREQ(old.GetItem(0)->GetFile(), (dirs.Icons() + "dots.png").c_str());
    EXPECT_NE(old.GetItem(0)->GetMap(), nullptr);
}

TEST_F(PatternListTest, TheUsersListComesFirstAndTheShippedOneOnlyAfterItFails)
{
    // The x stands where the closing tag would be; the reader takes any token there, as the first
    // row of the reading test shows.
    WriteFile(dirs.Icons() + "patterns.cfg", "[num_patterns] 1 [/num_patterns] [pattern] lines ### lines.png x");
    {
        WriteFile(dirs.Icons() + "userpatterns.cfg", "[num_patterns] 1 [/num_patterns] [pattern] dots ### dots.png x");
        MKPatternCollection c(&node);
        ASSERT_TRUE(c.LoadDefaultLists());
        // The shipped list was in place too, but lines is missing: a user's list that reads whole
        // is used alone.
        EXPECT_EQ(Names(c), std::vector<std::string>{"dots"});
        EXPECT_TRUE(c.LoadDefaultLists());  // already holds patterns: nothing more
        EXPECT_EQ(c.GetCount(), 1);
    }
    {
        // The second record breaks off, so this read fails after keeping dots. The shipped list is
        // then added behind it.
        WriteFile(dirs.Icons() + "userpatterns.cfg",
                  "[num_patterns] 2 [/num_patterns] [pattern] dots ### dots.png x [pattern] bad");
        MKPatternCollection c(&node);
        ASSERT_TRUE(c.LoadDefaultLists());
        EXPECT_EQ(Names(c), (std::vector<std::string>{"dots", "lines"}));
    }
    {
        // A damaged user's list that held the shipped patterns: they are not listed twice.
        WriteFile(dirs.Icons() + "patterns.cfg", "[num_patterns] 2 [/num_patterns] [pattern] lines ### lines.png "
                                                 "[/pattern] [pattern] dots ### dots.png [/pattern]");
        // Here lines is recorded by its full path and in the shipped list by its bare name, yet it
        // counts as the same picture. The result is lines and the empty pattern from this list,
        // then just dots from the shipped one.
        WriteFile(dirs.Icons() + "userpatterns.cfg",
                  "[num_patterns] 3 [/num_patterns] [pattern] lines ### " + dirs.Icons() + "lines.png [/pattern] "
                  "[pattern] mine ### gone.png [/pattern] [pattern] bad");
        MKPatternCollection c(&node);
        ASSERT_TRUE(c.LoadDefaultLists());
        EXPECT_EQ(Names(c), (std::vector<std::string>{"lines", "none", "dots"}));
    }
    {
        // The blocks above left both lists behind. They must go, and the journal must be cleared,
        // before the case with no list can be tested.
        std::remove((dirs.Icons() + "userpatterns.cfg").c_str());
        std::remove((dirs.Icons() + "patterns.cfg").c_str());
        session->clearJournal();
        MKPatternCollection c(&node);
        EXPECT_FALSE(c.LoadDefaultLists());
        EXPECT_TRUE(SawError("Morvek: can not open patterns.cfg"));
        EXPECT_TRUE(
            SawError("Morvek: none of 'patterns.cfg' or 'userpatterns.cfg' is found in expected location."));
        // A missing user's list is no error by itself; it is named just in the closing message
        // that neither list was found.
        EXPECT_FALSE(SawError("userpatterns.cfg not found"));
    }
}

TEST_F(PatternListTest, TheShippedListLoadsEveryPattern)
{
    const char* source = std::getenv("DORVANTA_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "DORVANTA_SOURCE_DIR is not set";
    // Points the search at the source tree's pattern folder. It has to be set before the
    // collection looks for its lists.
    ScopedEnv shipped("XBMLANGPATH", std::string(source) + "/resources/patterns");
    MKPatternCollection c(&node);
    ASSERT_TRUE(c.LoadDefaultLists());
    EXPECT_EQ(Names(c), (std::vector<std::string>{"softRound", "ring", "stripes", "grain"}));
    for (int i = 0; i < c.GetCount(); ++i) EXPECT_NE(c.GetItem(i)->GetMap(), nullptr) << i;
    EXPECT_TRUE(session->lines(reze::testing::Line::kError).empty()) << session->lastError();
}

TEST_F(PatternListTest, NumberedSetsAndSwatchesOfTheWholeList)
{
    WriteSolidPng(dirs.Icons() + "morvek_grain001.png", 4, 4, 1, 2, 3, 255);
    WriteSolidPng(dirs.Icons() + "morvek_grain002.png", 4, 4, 1, 2, 3, 255);
    MKPatternCollection c(&node);
    // The files are numbered from 001 with three digits behind the prefix morvek_. The pattern
    // names keep the number but drop the prefix and the extension.
    ASSERT_TRUE(c.AddNumberedPatterns("grain", "png", 2));
    EXPECT_EQ(Names(c), (std::vector<std::string>{"grain001", "grain002"}));
    EXPECT_TRUE(c.WriteSwatches());
    // A swatch file is named after its pattern, grain002 giving kpattern_grain002.png. Checking
    // the last one shows that the writing went on past the first.
    EXPECT_TRUE(Exists(dirs.Bitmaps() + "kpattern_grain002.png"));
    c.AddPattern();  // empty: its swatch fails, the others are still written
    EXPECT_FALSE(c.WriteSwatches());
}

}  // namespace
