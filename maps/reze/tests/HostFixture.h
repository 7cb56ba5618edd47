#pragma once

// A host session whose user directories, REZE_LOCATION and XBMLANGPATH lie
// in a fresh folder of the test's own, with helpers for picture files and
// for the GL context of the default view.

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MImage.h>

#include "testing/HostSession.h"

namespace morvek_test {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

inline std::string FreshDir(const std::string& leaf)
{
    const char* base = std::getenv("TEST_TMPDIR");
    std::string dir = std::string(base && *base ? base : ::testing::TempDir().c_str()) + "/" + leaf + "_" +
                      std::to_string(getpid()) + "/";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "icons' '" + dir + "xbm'").c_str());
    return dir;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// A w x h RGBA picture of one colour written as PNG.
inline void WriteSolidPng(const std::string& path, int w, int h, unsigned char r, unsigned char g, unsigned char b,
                          unsigned char a)
{
    MImage img;
    img.create(w, h, 4, MImage::kByte);
    unsigned char* px = img.pixels();
    for (int k = 0; k < w * h; ++k) {
        px[4 * k] = r;
        px[4 * k + 1] = g;
        px[4 * k + 2] = b;
        px[4 * k + 3] = a;
    }
    ASSERT_TRUE(img.writeToFile(path.c_str(), "png"));
}

// A PNG whose header claims width x height and whose data stops there.
inline std::string PngHeaderOnly(unsigned width, unsigned height)
{
    std::string s("\x89PNG\r\n\x1a\n", 8);
    unsigned char ihdr[17] = {'I', 'H', 'D', 'R'};
    for (int i = 0; i < 4; ++i) {
        ihdr[4 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        ihdr[8 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    ihdr[12] = 8;  // bit depth
    ihdr[13] = 6;  // RGBA
    const unsigned long crc = crc32(0, ihdr, 17);
    s += std::string("\0\0\0\x0d", 4);
    s += std::string(reinterpret_cast<char*>(ihdr), 17);
    for (int i = 0; i < 4; ++i) s += static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    return s;
}

// The directories of one test: REZE_LOCATION = dir (icons in dir/icons/),
// XBMLANGPATH = dir/xbm%B, user directories under dir/app/.
struct HostDirs {
    explicit HostDirs(const std::string& leaf)
        : dir(FreshDir(leaf)),
          app("REZE_APP_DIR", dir + "app/"),
          location("REZE_LOCATION", dir.substr(0, dir.size() - 1)),
          langPath("XBMLANGPATH", dir + "xbm%B")
    {
    }
    std::string Icons() const { return dir + "icons/"; }
    std::string Xbm() const { return dir + "xbm/"; }
    std::string Bitmaps() const { return dir + "app/prefs/icons/"; }

    std::string dir;
    ScopedEnv app, location, langPath;
};

// A session with the directories above and the default view's context
// current for GL work.
class HostTest : public ::testing::Test {
protected:
    explicit HostTest(const char* leaf) : dirs(leaf), session(new reze::testing::HostSession) {}
    ~HostTest() override { EndGL(); }

    bool BeginGL()
    {
        view = M3dView::active3dView();
        m_gl = static_cast<bool>(view.beginGL());
        return m_gl;
    }
    void EndGL()
    {
        if (m_gl) view.endGL();
        m_gl = false;
    }
    bool SawError(const std::string& text) const
    {
        return session->saw(reze::testing::Line::kError, text);
    }
    int CountErrors(const std::string& text) const
    {
        int n = 0;
        for (const auto& line : session->lines(reze::testing::Line::kError))
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    HostDirs dirs;
    std::unique_ptr<reze::testing::HostSession> session;
    M3dView view;

private:
    bool m_gl = false;
};

}  // namespace morvek_test
