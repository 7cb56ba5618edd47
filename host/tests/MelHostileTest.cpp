// MEL that tries to break the host: deep nesting, long chains, integer edges, huge strings,
// patterns that would make a backtracking matcher recurse or take forever, and failing scripts,
// which must all end in a value or a clear error, never a crash.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/HostSession.h"

using reze::testing::HostSession;

namespace {

// Builds the deep and long inputs below; a count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(MelHostile, InputsThatMustFailWithAClearError) {
    struct Case {
        const char* what;
        std::string mel;
        // Matched as a substring, so "too deep" for the runtime recursion cases would accept the
        // parser's "nests too deep" as well.
        const char* error;   // part of the last error
    };
    // The nesting depths only have to exceed the host's limit, and the same message is expected
    // whichever construct nests. The doubling string starts at 16 characters and would pass 16 GiB
    // after 30 rounds, so the host has to stop it with its own error.
    const Case cases[] = {
        {"nested parentheses", repeat("(", 5000) + "1" + repeat(")", 5000), "nests too deep"},
        {"nested conditionals", repeat("1 ? ", 3000) + "1" + repeat(" : 0", 3000), "nests too deep"},
        {"chained assignment", "int $a; " + repeat("$a = ", 3000) + "1;", "nests too deep"},
        {"nested blocks", repeat("{", 3000) + repeat("}", 3000), "nests too deep"},
        {"nested ifs", repeat("if (1) ", 3000) + "print 1;", "nests too deep"},
        {"nested calls", repeat("size(", 3000) + "\"a\"" + repeat(")", 3000), "nests too deep"},
        {"nested array literals", "string $x[] = " + repeat("{", 3000) + repeat("}", 3000) + ";", "nests too deep"},
        {"nested vectors", repeat("<<", 3000) + "1" + repeat(",1,1>>", 3000), "nests too deep"},
        {"nested casts", repeat("(int)", 3000) + "1", "nests too deep"},
        {"nested procedure definitions",
         repeat("proc p() { ", 3000) + repeat("}", 3000), "nests too deep"},
        {"endless recursion", "proc deepDive(int $n) { deepDive($n + 1); } deepDive(0);", "too deep"},
        {"endless eval", "proc evalDive() { eval(\"evalDive()\"); } evalDive();", "too deep"},
        {"integer divide by zero", "int $z = 0; 7 / $z", "Divide by zero"},
        {"integer remainder by zero", "int $z = 0; 7 % $z", "Divide by zero"},
        {"string doubling", "string $s = \"0123456789abcdef\"; while (1) $s += $s;", "Out of memory"},
        {"pattern groups nested too deep", "match \"" + repeat("(", 3000) + "a" + repeat(")", 3000) + "\" \"a\"",
         "Invalid regular expression"},
        {"unclosed class", "match \"[abc\" \"a\"", "Invalid regular expression"},
        {"dangling repeat", "match \"*a\" \"a\"", "Invalid regular expression"},
        {"unterminated string", "print \"abc", "Syntax error"},
        {"unbalanced brace", "if (1) { print 1;", "Syntax error"},
        {"stray operator", "int $q = 1 + ;", "Syntax error"},
        {"procedure without body", "global proc noBody()", "Syntax error"},
        {"undeclared variable", "$nothing + 1", "undeclared variable"},
        {"size of an undeclared variable", "size($nothing)", "undeclared variable"},
        {"wild array size", "int $big[4000000000];", "out of range"},
        {"source a folder", "source \"/tmp\"", "not a readable file"},
    };
    // One session runs the whole table, so harm done by one case shows up in the check after it or
    // in the cases that follow.
    HostSession s;
    for (const Case& c : cases) {
        s.clearJournal();
        EXPECT_FALSE(s.mel(c.mel)) << c.what;
        EXPECT_NE(s.lastError().find(c.error), std::string::npos) << c.what << ": " << s.lastError();
        // The session goes on working after each.
        std::string r;
        // An ASSERT, because once the session cannot add two numbers the remaining cases would
        // tell nothing.
        ASSERT_TRUE(s.mel("1 + 1", &r)) << c.what;
        EXPECT_EQ("2", r) << c.what;
    }
}

// These are the counterpart of the nesting cases: length alone must not count as depth. A run of
// 3001 negations evaluates here, while 3000 nested casts are refused above.
TEST(MelHostile, LongFlatInputsAndIntegerEdgesEvaluate) {
    struct Case {
        const char* what;
        std::string mel;
        std::string want;
    };
    // Integers are 64 bits wide and wrap: 4611686018427387904 is 2^62, and four times that is
    // 2^64, which leaves 0. The least int divided by -1 has no positive counterpart, so it must
    // come back unchanged. In the precedence case 10 / 5 % 3 is 2, and 2 + 12 - 2 is 12. The
    // comparison chain becomes (3 > 2) > 1, or 1 > 1, which is 0.
    const Case cases[] = {
        {"a long sum", repeat("1+", 100000) + "1", "100001"},
        {"a long concatenation", "size(" + repeat("\"a\"+", 50000) + "\"a\")", "50001"},
        {"a long logical chain", repeat("1 && ", 20000) + "0", "0"},
        {"a long run of negations", repeat("!", 3001) + "0", "1"},
        {"a long run of minus signs", repeat("- ", 3001) + "5", "-5"},
        {"a long left-to-right subtraction", "10" + repeat(" - 1", 20000), "-19990"},
        {"addition wraps", "9223372036854775807 + 1", "-9223372036854775808"},
        {"multiplication wraps", "4611686018427387904 * 4", "0"},
        {"negation of the least int wraps", "int $m = -9223372036854775807 - 1; -$m", "-9223372036854775808"},
        {"least int over -1 wraps", "int $m = -9223372036854775807 - 1; $m / -1", "-9223372036854775808"},
        {"least int remainder of -1", "int $m = -9223372036854775807 - 1; $m % -1", "0"},
        {"increment wraps", "int $m = 9223372036854775807; $m++; $m", "-9223372036854775808"},
        {"a huge float to int saturates", "(int)1e300", "9223372036854775807"},
        {"not a number to int is 0", "float $n = sqrt(-1); (int)$n", "0"},
        {"abs of the least int", "int $m = -9223372036854775807 - 1; abs($m)", "-9223372036854775808"},
        {"operator precedence in a chain", "2 + 3 * 4 - 10 / 5 % 3", "12"},
        {"comparison chain folds left", "3 > 2 > 1", "0"},
        {"a vertical tab between command words", "strcmp \"a\"\v\"a\"", "0"},
    };
    HostSession s;
    for (const Case& c : cases) {
        std::string r;
        EXPECT_TRUE(s.mel(c.mel, &r)) << c.what << ": " << s.lastError();
        EXPECT_EQ(c.want, r) << c.what;
    }
}

TEST(MelHostile, PatternsRunWithoutRecursionOrBlowUp) {
    HostSession s;
    std::string longText = repeat("ab", 100000);
    std::string r;
    // A backtracking matcher recurses once per character here.
    ASSERT_TRUE(s.mel("match \"(a|b)*c\" \"" + longText + "\"", &r)) << s.lastError();
    // The text holds no c, so nothing matches; that is an empty result and not a failed command.
    EXPECT_EQ("", r);
    ASSERT_TRUE(s.mel("size(match(\"(a|b)*\", \"" + longText + "\"))", &r)) << s.lastError();
    // The whole text matches, 100000 pairs of two characters.
    EXPECT_EQ("200000", r);
    // A wildcard matcher that tries every split takes exponential time here.
    ASSERT_TRUE(s.mel("gmatch \"" + repeat("a", 60) + "\" \"" + repeat("*a", 25) + "*b\"", &r));
    // The text is all a's and the pattern ends in b, so no way of sharing the characters among the
    // stars can succeed.
    EXPECT_EQ("0", r);
    // The leftmost match wins and then takes as much as it can: in "xlevelevel" it starts at the
    // first l, takes "ev", then "e", and stops at the next l, giving "leve". The escaped dot loses
    // one level of backslashes to C++ and one to the MEL string, so the matcher sees a backslash
    // and a dot.
    struct Case {
        const char* pattern;
        const char* text;
        const char* want;
    } cases[] = {
        {"[0-9]+", "level12x", "12"},
        {"^lev", "level", "lev"},
        {"^vel", "level", ""},
        {"el$", "level", "el"},
        {"l(ev|e)*", "xlevelevel", "leve"},
        {"a?b+", "cabbb", "abbb"},
        {"[^a-c]+", "abcxyzab", "xyz"},
        {"\\\\.", "file.mel", "."},
        {"colou?r", "the color", "color"},
        {"", "abc", ""},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(s.mel(std::string("match \"") + c.pattern + "\" \"" + c.text + "\"", &r)) << c.pattern;
        EXPECT_EQ(c.want, r) << c.pattern;
    }
    // The repeat takes both digits as one match, so a single N replaces "12".
    ASSERT_TRUE(s.mel("substitute \"[0-9]+\" \"joint12_end\" \"N\"", &r));
    EXPECT_EQ("jointN_end", r);
    // A star matches an empty text, but a question mark needs one character. "*[!0-9]" fails on
    // "joint7" because the last character is a digit.
    struct Glob {
        const char* pattern;
        const char* text;
        const char* want;
    } globs[] = {
        {"pCube*", "pCube1", "1"}, {"p?ube1", "pCube1", "1"}, {"*[0-9]", "joint7", "1"},
        {"*[!0-9]", "joint7", "0"}, {"a\\*", "a*", "1"}, {"*", "", "1"}, {"?", "", "0"},
    };
    for (auto& g : globs) {
        // gmatch takes the text first and the pattern second, the reverse of match.
        ASSERT_TRUE(s.mel(std::string("gmatch \"") + g.text + "\" \"" + g.pattern + "\"", &r)) << g.pattern;
        EXPECT_EQ(g.want, r) << g.pattern << " " << g.text;
    }
}

// Scripts written through write() are remembered in files and deleted in TearDown, which also runs
// when an ASSERT has ended the test early.
class MelScriptErrors : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        std::string path = ::testing::TempDir() + "mel_hostile_" + name;
        // Binary mode keeps the newlines as given. The stream is a temporary that closes at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        files.push_back(path);
        return path;
    }
    void TearDown() override {
        for (auto& f : files) std::remove(f.c_str());
    }
    std::vector<std::string> files;
    HostSession s;
};

TEST_F(MelScriptErrors, ErrorsNameTheScriptFileAndLine) {
    std::string runtime = write("runtime.mel", "int $a = 1;\nprint \"one\";\n\nnoSuchCommandHere 1;\nprint \"never\";\n");
    EXPECT_FALSE(s.source(runtime));
    EXPECT_EQ(runtime + " line 4: Cannot find procedure \"noSuchCommandHere\".", s.lastError());

    std::string syntax = write("syntax.mel", "int $a = 1;\n\nint $b = ;\n");
    EXPECT_FALSE(s.source(syntax));
    // A syntax error carries the place after its message, whereas the runtime error above begins
    // with it.
    EXPECT_EQ("Syntax error: unexpected ';' (" + syntax + " line 3)", s.lastError());

    // A procedure of a file, called later, still names its file and line; a failing built-in
    // keeps its own message and the place follows it.
    std::string procs = write("procs.mel", "global proc failLater()\n{\n    int $x = 2;\n    error \"it went wrong\";\n}\n");
    ASSERT_TRUE(s.source(procs)) << s.lastError();
    // Drops whatever sourcing the file recorded, so that only the call's two errors are counted
    // below.
    s.clearJournal();
    EXPECT_FALSE(s.mel("failLater()"));
    auto errors = s.lines(reze::testing::Line::kError);
    ASSERT_EQ(2u, errors.size());
    EXPECT_EQ("it went wrong", errors[0]);
    EXPECT_EQ("Error while running " + procs + " line 4.", errors[1]);
}

TEST_F(MelScriptErrors, BatchRefusesAScriptThatIsNoReadableFile) {
    auto code = [](const std::string& args) {
        int rc = std::system((std::string(REZEBATCH) + " " + args + " >/dev/null 2>&1").c_str());
        // Anything but a normal exit becomes -1, which matches neither the 0 nor the 1 expected
        // below.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    std::string good = write("good.mel", "print \"fine\\n\";\n");
    std::string bad = write("bad.mel", "print \"fine\\n\";\nerror \"stop\";\n");
    EXPECT_EQ(0, code("-script " + good));
    EXPECT_EQ(1, code("-script " + bad));
    EXPECT_EQ(1, code("-script " + ::testing::TempDir()));
    EXPECT_EQ(1, code("-script /nonexistent/script.mel"));
}

}  // namespace

namespace {

// A pipe or a folder named like a script in the script path is no script: the lookup passes over
// it (a pipe with no writer would make it wait for one) and the procedure stays unknown.
TEST(MelHostile, AScriptPathEntryThatIsNotARegularFileIsPassedOver) {
    // The process id keeps the name apart from other running test processes, as mkdir fails on a
    // folder that exists.
    const std::string dir = std::string(::testing::TempDir()) + "mel_special_" + std::to_string(::getpid());
    ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
    // Each entry is named after the procedure asked for, with .mel behind it, so that the lookup
    // comes upon it.
    const std::string fifo = dir + "/pipeProc.mel", folder = dir + "/folderProc.mel";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    // A writer holds the pipe open, so that a lookup that opened it would not wait.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const char* was = std::getenv("REZE_SCRIPT_PATH");
    // Copied because a later setenv may overwrite or free the text that getenv points to.
    const std::string kept = was ? was : "";
    ::setenv("REZE_SCRIPT_PATH", dir.c_str(), 1);
    {
        // The session is created after the path is set and ends with this block, before the old
        // value returns.
        HostSession s;
        for (const char* proc : {"pipeProc", "folderProc"}) {
            std::string r;
            ASSERT_TRUE(s.mel(std::string("whatIs ") + proc, &r)) << s.lastError();
            EXPECT_EQ("Unknown", r) << proc;
        }
    }
    // The pointer is only tested for null here, which tells a variable that was unset from one
    // that was set but empty; the value itself comes from the copy.
    if (was) ::setenv("REZE_SCRIPT_PATH", kept.c_str(), 1);
    else ::unsetenv("REZE_SCRIPT_PATH");
    ::close(writer);
    // The pipe and the inner folder go first, since rmdir removes only an empty folder.
    std::remove(fifo.c_str());
    ::rmdir(folder.c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
