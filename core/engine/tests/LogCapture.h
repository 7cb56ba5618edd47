#pragma once

// Reading back the diagnostic log in engine tests: the log is opened in the
// test's temporary directory while a LogCapture lives, and Text() closes it
// and returns what was written.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "core/foundation/KHostHook.h"
#include "core/foundation/KLog.h"

namespace DorvantaSDK {
namespace testing {

// Answers the user-temporary-directory query with a test directory.
struct TmpDirHost : KHostHook {
    std::string dir;
    std::string RunMelString(const char*) override { return dir; }
    void ShowInformation(const char*) override {}
};

// Collects the log written while it lives; name keeps parallel tests apart.
struct LogCapture {
    explicit LogCapture(const char* name)
    {
        host.dir = ::testing::TempDir() + name;
        KHostHook::Install(&host);
        ::testing::internal::CaptureStdout();
        OpenLogFile();
        ::testing::internal::GetCapturedStdout();
    }
    std::string Text()
    {
        CloseLogFile();
        KHostHook::Install(nullptr);
        const std::string path = host.dir + "morvek_reze.log";
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        std::remove(path.c_str());
        return text.str();
    }
    TmpDirHost host;
};

// True when every step occurs in text, each after the previous one.
inline bool InOrder(const std::string& text, std::initializer_list<const char*> steps)
{
    size_t at = 0;
    for (const char* s : steps) {
        at = text.find(s, at);
        if (at == std::string::npos) return false;
        at += 1;
    }
    return true;
}

}  // namespace testing
}  // namespace DorvantaSDK
