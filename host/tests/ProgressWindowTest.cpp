// The progress window: opened with its settings, edited, queried and closed.
#include <gtest/gtest.h>

#include "testing/HostSession.h"

using reze::testing::HostSession;

namespace {

std::string Mel(HostSession& s, const std::string& mel)
{
    std::string r;
    EXPECT_TRUE(s.mel(mel, &r)) << mel << ": " << s.lastError();
    return r;
}

}  // namespace

TEST(ProgressWindowTest, TheWindowKeepsWhatItWasGivenUntilItEnds)
{
    HostSession s;
    Mel(s, "progressWindow\t\t -title \"Dorvanta\"\t\t -minValue 0\t\t -maxValue 100         -progress 0\t\t "
           "-status \"  Progress: 0%\"\t     -isInterruptable false;");
    EXPECT_EQ("Dorvanta", Mel(s, "progressWindow -query -title"));
    EXPECT_EQ("  Progress: 0%", Mel(s, "progressWindow -q -status"));
    EXPECT_EQ("0", Mel(s, "progressWindow -query -isInterruptable"));
    Mel(s, "progressWindow -edit -progress 99 -status \"  Progress 99%\";");
    EXPECT_EQ("99", Mel(s, "progressWindow -query -progress"));
    EXPECT_EQ("  Progress 99%", Mel(s, "progressWindow -query -status"));
    EXPECT_EQ("0", Mel(s, "progressWindow -query -isCancelled"));
    // Progress stays inside the window's range.
    Mel(s, "progressWindow -edit -progress 250");
    EXPECT_EQ("100", Mel(s, "progressWindow -query -progress"));
    Mel(s, "progressWindow -endProgress;");
    EXPECT_EQ("", Mel(s, "progressWindow -query -title"));
    EXPECT_EQ("0", Mel(s, "progressWindow -query -progress"));
}

TEST(ProgressWindowTest, EditingWithoutAWindowOrAnUnknownFlagFails)
{
    HostSession s;
    EXPECT_FALSE(s.mel("progressWindow -edit -progress 5"));
    EXPECT_NE(std::string::npos, s.lastError().find("No progress window is open"));
    EXPECT_FALSE(s.mel("progressWindow -colour 5"));
    EXPECT_FALSE(s.mel("progressWindow -progress"));
}
