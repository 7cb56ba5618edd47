#pragma once
// What the plug-in tests share: the environment a user's session would have (icon and pattern
// directories beside the module, the plug-in's MEL scripts), set for the life of a fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <reze/MImage.h>
#include <reze/MString.h>
#include "testing/HostSession.h"

namespace shelltest {

// Sets an environment variable for its lifetime and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name, m_old.c_str(), 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

inline std::string moduleDir() {
    std::string m = MORVEK_MODULE;
    return m.substr(0, m.find_last_of('/'));
}

inline std::string tempDir() {
    const char* t = std::getenv("TEST_TMPDIR");
    return t ? std::string(t) : std::string("/tmp");
}

// The icon path a user sets up: the module's icons folder (in the host's "%B" form) and its
// patterns folder.
inline std::string iconPath() { return moduleDir() + "/icons/%B:" + moduleDir() + "/patterns"; }

struct Environment {
    ScopedEnv location{"REZE_LOCATION", tempDir() + "/no-host-install"};
    ScopedEnv icons{"XBMLANGPATH", iconPath()};
    ScopedEnv scripts{"REZE_SCRIPT_PATH", std::string(MORVEK_SOURCE_DIR) + "/mel"};
};

// What a shell command prints on its standard output.
inline std::string shellOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t k = fread(buf, 1, sizeof buf, p)) out.append(buf, k);
        pclose(p);
    }
    return out;
}

// MEL lines that print the points of the mesh head under "@TAG" (the body of a procedure with a
// string $tag; a literal, so that tests can join it to their own lines): taggedReports turns them
// into the report " N M SX SY SZ", its vertex count, the largest radius and three sums that weigh
// every coordinate by its vertex. The sums are made in the test, where a loop over every vertex in
// MEL took seconds under the sanitizers.
#define SHELLTEST_HEAD_REPORT_LINES \
    "  int $n[] = `polyEvaluate -v head`; float $p[] = `getAttr (\"headShape.vt[0:\" + ($n[0] - 1) + \"]\")`;" \
    "  print(\"@\" + $tag + \" #points \" + $n[0] + \"\\n\"); print $p;"

// The report of a mesh's points, x y z a vertex (see SHELLTEST_HEAD_REPORT_LINES), in the text MEL
// gives its numbers. Each step is a statement of its own, so that no two fuse into one rounding.
inline std::string headReport(const std::vector<double>& p) {
    const size_t n = p.size() / 3;
    double m = 0, sx = 0, sy = 0, sz = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = p[3 * i], y = p[3 * i + 1], z = p[3 * i + 2];
        const double xx = x * x, yy = y * y, zz = z * z;
        double s = xx + yy;
        s = s + zz;
        const double r = std::sqrt(s);
        if (r > m) m = r;
        const int k = static_cast<int>(i);
        const double wx = x * double(k % 7 + 1), wy = y * double(k % 11 + 1), wz = z * double(k % 13 + 1);
        sx = sx + wx;
        sy = sy + wy;
        sz = sz + wz;
    }
    return " " + std::to_string(n) + " " + MString::formatNumber(m) + " " + MString::formatNumber(sx) + " " +
           MString::formatNumber(sy) + " " + MString::formatNumber(sz);
}

// A 16 x 12 sphere "head" with two levels above its base and one push stroke across its front
// through the sculpt tool, the tool put down after it; "$n" names its node (a literal, so that
// tests can join it to their own lines).
#define SHELLTEST_SCULPTED_HEAD \
    "polySphere -n head -r 1 -sx 16 -sy 12; string $n = `Morvek -create -node head`;" \
    "select -r $n; MorvekSubdivs -newsubdiv; MorvekSubdivs -newsubdiv;" \
    "setAttr persp.translate 0 0 3.6; setAttr persp.rotate 0 0 0;" \
    "select -r head; MorvekSculpt -mode 1; setAttr ($n + \".toolSize[8]\") 0.3;" \
    "setAttr ($n + \".paintPressMult[8]\") 1; viewStroke -steps 10 -0.5 0.2 0.95 0.5 0.2 0.95;" \
    "setToolTo selectSuperContext;"

// The pixels of a picture of which one channel stands out from the other two by 60 levels (0 red,
// 1 green, 2 blue); -1 when the picture cannot be read.
inline int pixelsStandingOut(const std::string& file, int channel) {
    MImage image;
    if (!image.readFromFile(MString(file.c_str()))) return -1;
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    const unsigned char* p = image.pixels();
    int n = 0;
    for (size_t i = 0; p && i < size_t(w) * h; ++i) {
        const int c = p[4 * i + channel], a = p[4 * i + (channel + 1) % 3], b = p[4 * i + (channel + 2) % 3];
        n += c > 120 && c > a + 60 && c > b + 60;
    }
    return n;
}

// The reports in a process's output: each line holding "@tag rest" gives tagged[tag] = " rest";
// the whole output is under "output".
inline std::map<std::string, std::string> taggedReports(const std::string& out) {
    std::map<std::string, std::string> tagged{{"output", out}};
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find('@');
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 1));
        std::string tag;
        words >> tag;
        tagged[tag] = line.substr(at + 1 + tag.size());
        // A head's points, one number a line after this one: their report.
        std::string mark;
        size_t count = 0;
        if (words >> mark >> count && mark == "#points") {
            std::vector<double> p;
            for (std::string number; p.size() < 3 * count && std::getline(lines, number);)
                p.push_back(std::strtod(number.c_str(), nullptr));
            tagged[tag] = headReport(p);
        }
    }
    return tagged;
}

#ifdef REZEBATCH
// What rezebatch prints (its output and its errors) when run with these arguments in a user's
// environment, from `folder` when one is given.
inline std::string rezebatchOutput(const std::string& args, const std::string& folder = std::string()) {
    Environment env;
    const std::string from = folder.empty() ? std::string() : "cd \"" + folder + "\" && ";
    return shellOutput(from + REZEBATCH + " " + args + " 2>&1");
}
#endif

// The options of an interactive session (the host's state query answers interactive).
inline reze::testing::HostSession::Options interactiveOptions() {
    reze::testing::HostSession::Options o;
    o.interactive = true;
    return o;
}

// Runs a MEL line that must succeed in the session; its result.
inline std::string runIn(reze::testing::HostSession& s, const std::string& mel) {
    std::string r;
    EXPECT_TRUE(s.mel(mel, &r)) << mel << "\n" << s.lastError();
    return r;
}

// The pixels of two RGBA pictures more than `levels` apart in some colour channel.
inline size_t differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int levels) {
    size_t n = 0;
    for (size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4) {
        bool bad = false;
        for (int k = 0; k < 3; ++k) bad |= std::abs(int(a[p + k]) - int(b[p + k])) > levels;
        n += bad;
    }
    return n;
}

// A batch session in a user's environment, where each MEL line must succeed.
struct Session : ::testing::Test {
    Environment env;
    reze::testing::HostSession s;
    std::string run(const std::string& mel) { return runIn(s, mel); }
};

// A batch session with the module loaded.
struct Loaded : Session {
    void SetUp() override { ASSERT_TRUE(s.loadPlugin(MORVEK_MODULE)) << s.lastError(); }
};

// The module and the test holder plug-in (saved-state holder and sculpt stand-in).
struct WithHolder : Loaded {
    void SetUp() override {
        Loaded::SetUp();
        ASSERT_TRUE(s.loadPlugin(MORVEK_TEST_HOLDER)) << s.lastError();
    }
};

}  // namespace shelltest
