/*
 * Tests the timed log and the text file class beneath it, covering both what is written and how
 * damaged or unsuitable input is read. A fake host supplies the log's directory and collects the
 * messages shown to the user, while captured standard output gives the console side. The open log
 * is shared by the whole process, so the fixture installs the host before each log test and closes
 * the log afterwards. The text file tests need no host: they write small files, read them back and
 * check the return codes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KRegularFile.h"
#include "core/foundation/KTextFile.h"

using namespace DorvantaSDK;

namespace {

// An unset or empty TMPDIR falls back to /tmp. The slash is added in either case, so callers can
// append a name directly.
std::string TempDir()
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/";
}

// The process id in the name keeps test runs that go on at the same time from sharing files.
std::string TempPath(const char* name)
{
    return TempDir() + "dorvanta_" + std::to_string(::getpid()) + "_" + name;
}

// Reads in binary mode so that comparisons see the exact bytes. A file that can't be opened gives
// an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces what the file held, so one path can serve a whole table of cases. The stream closes on
// return, before any reader opens the file.
void Spit(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A host that answers the temporary-directory query with a fixed text and
// records what it was asked to show.
struct FakeHost : KHostHook {
    // Returned for whatever command is run; mel keeps the commands so that tests can check the
    // query itself.
    std::string dir;
    std::vector<std::string> mel, info;
    std::string RunMelString(const char* command) override
    {
        mel.push_back(command);
        return dir;
    }
    void ShowInformation(const char* text) override { info.push_back(text); }
};

// The host is a member and dies with the fixture, so TearDown uninstalls it and leaves no pointer
// to it behind. The log is closed first, which also lets the next test start without one.
struct LogFixture : ::testing::Test {
    FakeHost host;
    void SetUp() override { KHostHook::Install(&host); }
    void TearDown() override
    {
        CloseLogFile();
        KHostHook::Install(nullptr);
    }
};

// Matches a time such as [9:5:30]: each part may have one or two digits.
const char* kClock = "\\[\\d{1,2}:\\d{1,2}:\\d{1,2}\\]";

}  // namespace

TEST_F(LogFixture, OpenWritesTimedLines)
{
    // The log's name is appended to this text without a separator. Ending in an underscore instead
    // of a slash, it makes a file name unique to this process and needs no new folder.
    host.dir = TempDir() + "dorvanta_log_" + std::to_string(::getpid()) + "_";
    std::string path = host.dir + "morvek_reze.log";
    EXPECT_EQ(GetLogFile(), nullptr);
    ::testing::internal::CaptureStdout();
    KTextFile* log = OpenLogFile();
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(GetLogFile(), log);
    EXPECT_EQ(out, "Dorvanta: writing log to " + path + "\n");
    ASSERT_EQ(host.mel.size(), 1u);
    EXPECT_EQ(host.mel[0], "internalVar -userTmpDir");
    ASSERT_EQ(host.info.size(), 1u);
    EXPECT_EQ(host.info[0], "Dorvanta: writing log to " + path);

    EXPECT_TRUE(TimeLogStep("KNode::SubdivideAll()\n", log));
    EXPECT_TRUE(TimeLogStep("KNode::SubdivideAll() -- done\n", log));
    EXPECT_TRUE(TimeLogStep("third\n", log));
    EXPECT_TRUE(TimeLogFinish(log));
    // Closing comes before the file is read back, so that buffered lines have reached it.
    CloseLogFile();
    EXPECT_EQ(GetLogFile(), nullptr);

    std::string text = Slurp(path);
    std::string c = kClock;
    // The first step has no earlier one to measure from, so its line says only that it started.
    // Later lines give the time since the previous step and then the total. Only the second step's
    // two numbers are captured.
    std::regex shape(c + " initalized \n" +
                     c + " started \\| KNode::SubdivideAll\\(\\)\n\n" +
                     c + " (\\d+\\.\\d{6}) \\(total (\\d+\\.\\d{6})\\) \\| KNode::SubdivideAll\\(\\) -- done\n\n" +
                     c + " \\d+\\.\\d{6} \\(total \\d+\\.\\d{6}\\) \\| third\n\n" +
                     c + " finished: \\d+\\.\\d{6}\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    // The second timed line's step and total are the same interval.
    EXPECT_EQ(m[1].str(), m[2].str());
    std::remove(path.c_str());
}

TEST_F(LogFixture, ConsoleLinesWhenNoFile)
{
    ::testing::internal::CaptureStdout();
    // Called directly here because no log is opened; in the file test the same first line appears
    // without a call from the test.
    TimeLogInit(nullptr);
    TimeLogStep("a\n", nullptr);
    TimeLogStep("b\n", nullptr);
    TimeLogFinish(nullptr);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string c = kClock;
    // The console lines differ from the file's in their spacing, for example two blanks before the
    // total, so the two patterns can't be shared.
    std::regex shape(c + " initalized\n" + c + " started \\| a\n \n" + c +
                     " \\d+\\.\\d{6}  \\(total \\d+\\.\\d{6}\\) \\| b\n\n" + c + " finished: \\d+\\.\\d{6} \n");
    EXPECT_TRUE(std::regex_match(out, shape)) << out;
}

TEST_F(LogFixture, LongCallerTextIsWrittenWhole)
{
    host.dir = TempDir() + "dorvanta_long_" + std::to_string(::getpid()) + "_";
    ::testing::internal::CaptureStdout();
    KTextFile* log = OpenLogFile();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(log, nullptr);
    // A long run of one letter shows any cut or break in the text, since the whole run must be
    // found again in the file.
    std::string big(5000, 'x');
    EXPECT_TRUE(TimeLogStep((big + "\n").c_str(), log));
    // The percent signs must come out as they went in: caller text is data and is not to be taken
    // as a format.
    EXPECT_TRUE(TimeLogStep((big + "%s%n\n").c_str(), log));
    CloseLogFile();
    std::string text = Slurp(host.dir + "morvek_reze.log");
    EXPECT_NE(text.find(big + "\n"), std::string::npos);
    EXPECT_NE(text.find(big + "%s%n\n"), std::string::npos);
    std::remove((host.dir + "morvek_reze.log").c_str());
}

TEST_F(LogFixture, OpenFailures)
{
    host.dir = "";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(OpenLogFile(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "cant write log, internalVar -userBitmapsDir returned empty path\n");
    EXPECT_EQ(GetLogFile(), nullptr);

    // The closing slash makes this a folder, which doesn't exist, so opening the file in it fails.
    host.dir = TempDir() + "dorvanta_no_such_dir_" + std::to_string(::getpid()) + "/";
    std::string path = host.dir + "morvek_reze.log";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(OpenLogFile(), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Dorvanta: can't write log to " + path + "\n");
    // One message in total: the empty directory above was reported on the console only.
    ASSERT_EQ(host.info.size(), 1u);
    EXPECT_EQ(host.info[0], "Dorvanta: can't write log to " + path);
    // The unopened file stays the log; writing to it succeeds and does nothing.
    ASSERT_NE(GetLogFile(), nullptr);
    EXPECT_TRUE(GetLogFile()->IsNotOpen());
    EXPECT_TRUE(TimeLogStep("x\n", GetLogFile()));

    // Without any host hook the directory is empty.
    CloseLogFile();
    KHostHook::Install(nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(OpenLogFile(), nullptr);
    ::testing::internal::GetCapturedStdout();
}

TEST_F(LogFixture, LoggingSwitch)
{
    host.dir = TempDir() + "dorvanta_switch_" + std::to_string(::getpid()) + "_";
    ::testing::internal::CaptureStdout();
    SetLoggingOn(true);
    // Kept to show that switching on twice leaves the same log object in place. The single
    // recorded command at the end confirms that the host wasn't asked again.
    KTextFile* first = GetLogFile();
    SetLoggingOn(true);  // already open: not opened again
    EXPECT_EQ(GetLogFile(), first);
    EXPECT_TRUE(IsLoggingOn());
    SetLoggingOn(false);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(GetLogFile(), nullptr);
    EXPECT_FALSE(IsLoggingOn());
    EXPECT_EQ(host.mel.size(), 1u);
    std::remove((host.dir + "morvek_reze.log").c_str());
}

TEST(TextFile, PatternLines)
{
    std::string path = TempPath("patterns.cfg");
    {
        // The inner scope ends the writer's life before the file is read back, so its lines are
        // complete on disk.
        KTextFile f(path.c_str(), "w");
        ASSERT_TRUE(f.IsOpen());
        EXPECT_TRUE(f.WriteNumPatterns(2));
        // A null field is stored as ### and comes back as null, so a line keeps its three fields.
        EXPECT_TRUE(f.WritePattern("brush", nullptr, "alpha.png"));
        EXPECT_TRUE(f.WritePattern("a", "b", "c"));
    }
    EXPECT_EQ(Slurp(path),
              "[num_patterns] 2 [/num_patterns] \n"
              "[pattern] brush ### alpha.png [/pattern] \n"
              "[pattern] a b c [/pattern] \n");
    KTextFile f(path.c_str(), "r");
    int n = -5;
    EXPECT_EQ(f.ReadNumPatterns(n), 1);
    EXPECT_EQ(n, 2);
    // ReadPattern hands over strings that the caller must release with free. After the first line
    // b is null, so only a and c are freed there.
    char *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(f.ReadPattern(a, b, c), 1);
    EXPECT_STREQ(a, "brush");
    EXPECT_EQ(b, nullptr);
    EXPECT_STREQ(c, "alpha.png");
    std::free(a);
    std::free(c);
    ASSERT_EQ(f.ReadPattern(a, b, c), 1);
    EXPECT_STREQ(b, "b");
    std::free(a);
    std::free(b);
    std::free(c);
    EXPECT_EQ(f.ReadPattern(a, b, c), 0);  // end of file
    std::remove(path.c_str());

    // On a file that was never opened, writes report success and do nothing, while reads return 0.
    KTextFile closed;
    EXPECT_TRUE(closed.WriteString("x"));
    EXPECT_TRUE(closed.WritePattern("a", "b", "c"));
    EXPECT_EQ(closed.ReadNumPatterns(n), 0);
    EXPECT_EQ(closed.ReadPattern(a, b, c), 0);
}

TEST(TextFile, MalformedPatternLines)
{
    std::string path = TempPath("bad.cfg");
    std::string longField(300, 'f');
    std::string longTag = "[" + std::string(19, 't') + "]";
    // Each row gives the results expected from both readers on the same text: 1 for a line that
    // was read, 0 for a malformed one and -1 for a line with some other tag. The longest field
    // accepted has 299 characters, quoted or not.
    struct Case {
        const char* name;
        std::string text;
        int pattern, num;
    } cases[] = {
        {"other tag", "[other] a b c [/other]\n", -1, -1},
        {"missing fields", "[pattern] a b\n", 0, -1},
        {"field of 299 characters", "[pattern] " + std::string(299, 'f') + " b c [/pattern]\n", 1, -1},
        {"field of 300 characters", "[pattern] " + longField + " b c [/pattern]\n", 0, -1},
        {"quoted field of 300 characters", "[pattern] \"" + longField + "\" b c [/pattern]\n", 0, -1},
        {"unclosed quote", "[pattern] \"a b c [/pattern]\n", 0, -1},
        {"over-long tag", longTag + " 3 [/x]\n", 0, 0},
        {"number that does not parse", "[num_patterns] many [/num_patterns]\n", -1, 1},
    };
    for (const Case& c : cases) {
        Spit(path, c.text);
        KTextFile f(path.c_str(), "r");
        // Starting from null makes the frees below harmless in cases where no field is stored.
        char *a = nullptr, *b = nullptr, *d = nullptr;
        EXPECT_EQ(f.ReadPattern(a, b, d), c.pattern) << c.name;
        std::free(a);
        std::free(b);
        std::free(d);
        // A second file object starts again at the top, so this reader sees the same line as the
        // one before.
        KTextFile g(path.c_str(), "r");
        // Starts at 9 so that the 0 expected for an unreadable number must have been written by
        // the call.
        int n = 9;
        EXPECT_EQ(g.ReadNumPatterns(n), c.num) << c.name;
        if (c.num == 1) {
            EXPECT_EQ(n, 0) << c.name;
        }
    }
    std::remove(path.c_str());
}

TEST(TextFile, ObjVertices)
{
    std::string path = TempPath("verts.obj");
    // Only the three complete v records count. The v inside the comment, the vn and vt lines and
    // the record with just two numbers contribute nothing, and reading goes on after each of them.
    Spit(path,
         "# comment with v inside and a " + std::string(80, 'w') + " word\n"
         "v 1 2 3\nvn 0 0 1\nvt 0.5 0.5\nv 4 5 6\nf 1 2 3\nv 7 8\nv 9 10 11\n");
    KTextFile f(path.c_str(), "r");
    std::vector<float> xs, ys, zs;
    EXPECT_EQ(f.ReadObjVertices(xs, ys, zs), 0);
    EXPECT_EQ(xs, (std::vector<float>{1, 4, 9}));
    EXPECT_EQ(ys, (std::vector<float>{2, 5, 10}));
    EXPECT_EQ(zs, (std::vector<float>{3, 6, 11}));
    // It rewinds first, so a second call reads the same again.
    xs.clear();
    f.ReadObjVertices(xs, ys, zs);
    EXPECT_EQ(xs.size(), 3u);
    std::remove(path.c_str());
}

// A pipe, devices that never end or hold nothing, and a folder are no text file: opened for
// reading, each is refused at once (a pipe with no writer would wait for one, /dev/zero would be
// read for ever); a plain file opens, and so does a device opened for writing.
TEST(TextFile, ReadingRefusesWhatIsNotARegularFile)
{
    const std::string fifo = TempPath("text.fifo"), folder = TempPath("text_folder"), plain = TempPath("plain.obj");
    // Removes a leftover from an earlier run, because mkfifo fails when the path already exists.
    std::remove(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    Spit(plain, "v 1 2 3\n");
    for (const std::string& path :
         {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), std::string("/dev/null"), folder}) {
        EXPECT_TRUE(KIsNotARegularFile(path.c_str())) << path;
        KTextFile f(path.c_str(), "r");
        EXPECT_TRUE(f.IsNotOpen()) << path;
        std::vector<float> xs, ys, zs;
        // The result is 0 for files that are read normally too, so the empty lists are what show
        // that nothing was taken in.
        EXPECT_EQ(f.ReadObjVertices(xs, ys, zs), 0) << path;
        EXPECT_TRUE(xs.empty()) << path;
    }
    EXPECT_FALSE(KIsNotARegularFile(plain.c_str()));
    // A path that doesn't exist is not reported as irregular.
    EXPECT_FALSE(KIsNotARegularFile(TempPath("none.obj").c_str()));
    EXPECT_TRUE(KTextFile(plain.c_str(), "r").IsOpen());
    // The refusal applies to reading only, so a device can still be the target of output.
    EXPECT_TRUE(KTextFile("/dev/null", "w").IsOpen());
    std::remove(fifo.c_str());
    std::remove(plain.c_str());
    ::rmdir(folder.c_str());
}

// A vertex record with a number no float holds as a finite value is named by the line its "v"
// stands on; the first such line is given, and a file of finite vertices gives none.
TEST(TextFile, ObjVertexThatIsNotAFiniteFloatNamesItsLine)
{
    const std::string path = TempPath("nonfinite.obj");
    const struct {
        const char* text;
        int line;
    } rows[] = {
        {"v 1 2 3\nvn 0 nan 1\nvt inf 0\nv 4 5 6\n", 0},
        {"v 1 2 3\n\nv nan 0 0\n", 3},
        {"v 1 2 3\nv 0 inf 0\n", 2},
        {"v 1 2 3\nv 0 0 -inf\n", 2},
        {"v 1e39 0 0\n", 1},
        {"v 1 2 3\nv 0 1e400 0\n", 2},
        {"v 1 2 3\nv 1 2 3\nv 0x1p200 0 0\n", 3},
        {"v 3.4e38 -3.4e38 1e-50\n", 0},
        {"g a\nv 1 2 3\nv\n4\n5\n1e39\nv nan 0 0\n", 3},
    };
    for (const auto& row : rows) {
        Spit(path, row.text);
        KTextFile f(path.c_str(), "r");
        std::vector<float> xs, ys, zs;
        // Starts at -1, a value no row expects, so even the 0 for a clean file has to be set by
        // the call.
        int line = -1;
        f.ReadObjVertices(xs, ys, zs, &line);
        EXPECT_EQ(line, row.line) << row.text;
    }
    std::remove(path.c_str());
}
