// The main node command's dispatch: which operation a set of flags runs.
#include <reze/MArgDatabase.h>
#include <reze/MArgList.h>
#include <set>
#include <sstream>
#include "commands/MorvekCmd.h"
#include "commands/tests/NodeCommandFixture.h"

namespace {

using namespace nodecmdtest;

// Checks which table row a set of flags picks, without running the operation: words are parsed
// against the command's real syntax, and the row index found by FirstPassingRow is turned into
// that row's operation name.
struct MorvekCommandTableTest : Loaded {
    // The operation the words select, or "" when no test passes.
    std::string operationFor(const std::string& words) {
        // The words are split on whitespace alone, with no MEL quoting, so "-importObj 3 a.obj"
        // becomes three arguments and a value containing a space can't be written in a row.
        MArgList args;
        std::istringstream in(words);
        for (std::string w; in >> w;) args.addArg(MString(w.c_str()));
        MStatus st;
        MArgDatabase db(MorvekCmd::newSyntax(), args, &st);
        // A parse failure is recorded with its words but does not stop the helper, so the
        // remaining rows are still checked.
        EXPECT_TRUE(st) << words;
        size_t count = 0;
        const MorvekCmd::DispatchRow* rows = MorvekCmd::DispatchTable(count);
        int row = MorvekCmd::FirstPassingRow(db);
        // A negative index means no row passed; it must be caught before it is used to index the
        // table.
        return row < 0 ? std::string() : rows[row].operation;
    }
};

// Precedence comes from the table's order, not the order of the words: "-create -exportDelta" and
// its reverse both give "create". Moving a table row can therefore change the expected answers
// here.
TEST_F(MorvekCommandTableTest, TheFirstPassingTestWins) {
    struct Row {
        const char* words;
        const char* operation;
    };
    // Query mode matters for some flags only: "-version" selects nothing until "-q" is added, so
    // "-versionInt -readPrefs" falls through to readPrefs, while "-q -create" still creates.
    const Row rows[] = {
        {"-create -exportDelta", "create"},
        {"-exportDelta -create", "create"},
        {"-q -create", "create"},
        {"-addmulti -checkuvs -create", "addmulti"},
        {"-checkuvs -node flat", "checkuvs"},
        {"-create -notweak -node flat", "create"},
        {"-delete -showae", "delete"},
        {"-showcolors true -readPrefs", "showcolors"},
        {"-version", ""},
        {"-q -version", "version"},
        {"-q -versionInt -version", "version"},
        {"-versionInt -readPrefs", "readPrefs"},
        {"-q -buildDate", "buildDate"},
        {"-q -hasallmaps -hasmtlset", "hasallmaps"},
        {"-proxy true", "proxy"},
        {"-q -proxy", "proxy"},
        {"-input", ""},
        {"-q -input -hasPreSkin", "input"},
        {"-q -hasPostSkin", "hasPostSkin"},
        {"-hasPreSkin -skinAfter", "skinAfter"},
        {"-skinAfter -skinBefore", "skinBefore"},
        {"-fixTopo a -recalcTMs", "fixTopo"},
        {"-importObj 3 a.obj -importFile b", "importObj"},
        {"-exportFile a -clearshots 1", "exportFile"},
        {"-zerojoints -zerowork", "zerowork"},
        {"-purge a -purgethis -purgeall -zerotweak", "purgeall"},
        {"-shape s", ""},
        {"-q -shape", "shape"},
        {"-importddfile f", "importddfile"},
        {"-q -importddfile", "importddfile query"},
        {"-importdnkind 2 -importdnfile f", "importdnfile"},
        {"-q -importdcenter -importdstren", "importdstren query"},
        {"-importdisp -previewdisp 1", "importdisp"},
        {"-updateuvsets", "updateuvsets"},
        {"-numuvsets", ""},
        {"-q -uvsetname", "uvsetname"},
        {"-activeuvset 1 -objsmit 2", "activeuvset"},
        {"-q -wrapUVs -neutralize", "neutralize"},
        {"-node flat", ""},
        {"-notweak -zerotweak", ""},
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(r.operation, operationFor(r.words)) << r.words;
}

// Every flag of the syntax that selects something has its row; the modifier flags have none.
TEST_F(MorvekCommandTableTest, TheTableHoldsARowForEveryOperationFlag) {
    size_t count = 0;
    const MorvekCmd::DispatchRow* rows = MorvekCmd::DispatchTable(count);
    EXPECT_EQ(54u, count);
    MSyntax syntax = MorvekCmd::newSyntax();
    std::set<std::string> flags;
    for (size_t i = 0; i < count; ++i) {
        // Stops at the first row whose flag the syntax doesn't know.
        ASSERT_NE(nullptr, syntax.findFlag(rows[i].flag)) << rows[i].flag;
        flags.insert(rows[i].flag);
    }
    // Fewer flags than rows, since a flag may have several rows: "-importddfile" has one for
    // setting and one for querying. The 54 rows hold 47 distinct flags, so a new operation changes
    // the row count and, if its flag is new, this one too.
    EXPECT_EQ(47u, flags.size());
    for (const char* modifier : {"-node", "-notweak", "-zerotweak"}) EXPECT_EQ(0u, flags.count(modifier)) << modifier;
}

TEST_F(MorvekCommandTableTest, AnOperationWithNothingToActOnFailsAndChangesNothing) {
    std::vector<std::string> before = nodes();
    s.clearJournal();
    EXPECT_FALSE(s.mel("Morvek -fixTopo a"));
    // The whole list is compared, so any further error line would fail the test.
    EXPECT_EQ(std::vector<std::string>{"Command \"Morvek\" failed."}, s.lines(reze::testing::Line::kError));
    EXPECT_EQ(before, nodes());
    // The preferences are read through the UI scripts' procedures.
    EXPECT_TRUE(s.mel("Morvek -readPrefs")) << s.lastError();
    // With nothing selected and no flag that selects, the command fails without a word.
    s.clearJournal();
    // "-node" only modifies other operations, so no row passes even though it names a node.
    EXPECT_FALSE(s.mel("Morvek -node time1"));
    EXPECT_EQ(std::vector<std::string>{"Command \"Morvek\" failed."}, s.lines(reze::testing::Line::kError));
}

}  // namespace
