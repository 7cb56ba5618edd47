#pragma once
// What the host-side map tests share: a host session that collects the
// messages, a clean folder per test, and file probes.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <reze/MImage.h>

#include "host/testing/HostSession.h"

namespace maptest_host {

using reze::testing::Line;

// A session for the messages and a fresh folder under the test's temporary
// folder.
class HostMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = ::testing::TempDir() + "maps_" + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(getpid());
        std::system(("rm -rf '" + m_dir + "'").c_str());
        ASSERT_EQ(0, mkdir(m_dir.c_str(), 0755));
    }
    void TearDown() override { std::system(("chmod -R u+w '" + m_dir + "'; rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    bool SawError(const std::string& text) const { return session.saw(Line::kError, text); }
    // Everything in the folder, for "nothing was left behind".
    std::string Listing() const
    {
        std::string out;
        FILE* p = popen(("ls -A '" + m_dir + "'").c_str(), "r");
        char buf[512];
        while (p && fgets(buf, sizeof buf, p)) out += buf;
        if (p) pclose(p);
        return out;
    }

    reze::testing::HostSession session;
    std::string m_dir;
};

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// "png", "jpg" or "" from the file's first bytes.
inline std::string Magic(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char b[4] = {0, 0, 0, 0};
    in.read(reinterpret_cast<char*>(b), 4);
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return "png";
    if (b[0] == 0xFF && b[1] == 0xD8) return "jpg";
    return "";
}

// The RGBA bytes of texel (column, row) of an image read back from a file;
// row 0 is the bottom row (v = 0).
struct ReadBack {
    MImage image;
    unsigned width = 0, height = 0;
    explicit ReadBack(const std::string& path)
    {
        EXPECT_EQ(image.readFromFile(MString(path.c_str())), MStatus::kSuccess) << path;
        image.getSize(width, height);
    }
    const unsigned char* At(unsigned col, unsigned row) const { return image.pixels() + 4 * ((size_t)row * width + col); }
};

}  // namespace maptest_host
