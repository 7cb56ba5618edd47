// The host progress window behind the core's progress interface: the exact
// MEL it runs and the one window all progress objects share.
#include "reze/binding/MKProgressCallback.h"
#include "reze/binding/MKProgressStep.h"
#include "reze/binding/tests/BindingFixtures.h"

using namespace binding_test;
using reze::testing::Line;

namespace {

class ProgressTest : public HostTest {
protected:
    void SetUp() override { session.clearJournal(); }
    void TearDown() override
    {
        // No window may stay open into the next test.
        MKProgressCallback closer;
        closer.End();
    }
    std::vector<std::string> Mel() const { return Lines(Line::kMel); }
};

const char* const kOpen =
    "progressWindow\t\t -title \"Dorvanta\"\t\t -minValue 0\t\t -maxValue 100         -progress 0\t\t "
    "-status \"  Progress: 0%\"\t     -isInterruptable false;";

}  // namespace

TEST_F(ProgressTest, ABeginSetAndEndRunTheirCommands)
{
    MKProgressCallback progress;
    EXPECT_TRUE(progress.Begin());
    EXPECT_TRUE(progress.SetProgress(0.256f));
    EXPECT_FLOAT_EQ(0.256f, progress.GetProgress());
    EXPECT_TRUE(progress.End());
    EXPECT_EQ(0.0f, progress.GetProgress());
    EXPECT_EQ((std::vector<std::string>{kOpen, "progressWindow -edit -progress 25 -status \"  Progress 25%\";",
                                        "progressWindow -endProgress;"}),
              Mel());
    EXPECT_FALSE(MKProgressCallback::IsWindowOpen());
}

// Fifty steps of 0.02 from 0 stay just below 1 in a float, so 99% shows;
// the fifty-first passes 1 and wraps to 0. A value above 1 shows 0%.
TEST_F(ProgressTest, StepsOfMinusOneCountToNinetyNineThenWrap)
{
    MKProgressCallback progress;
    EXPECT_TRUE(progress.SetProgress(-1.0f));  // opens the window itself
    for (int i = 1; i < 50; ++i) progress.SetProgress(-1.0f);
    EXPECT_LT(progress.GetProgress(), 1.0f);
    std::vector<std::string> mel = Mel();
    ASSERT_EQ(51u, mel.size());
    EXPECT_EQ(kOpen, mel[0]);
    EXPECT_EQ("progressWindow -edit -progress 2 -status \"  Progress 2%\";", mel[1]);
    EXPECT_EQ("progressWindow -edit -progress 99 -status \"  Progress 99%\";", mel[50]);
    progress.SetProgress(-1.0f);
    EXPECT_EQ("progressWindow -edit -progress 0 -status \"  Progress 0%\";", Mel().back());
    progress.SetProgress(0.5f);
    progress.SetProgress(1.5f);
    EXPECT_EQ(0.0f, progress.GetProgress());
    EXPECT_EQ("progressWindow -edit -progress 0 -status \"  Progress 0%\";", Mel().back());
}

TEST_F(ProgressTest, ProgressObjectsShareOneWindow)
{
    MKProgressCallback outer, inner;
    outer.Begin();
    inner.Begin();
    inner.SetProgress(0.5f);
    outer.End();
    EXPECT_FALSE(MKProgressCallback::IsWindowOpen());
    inner.End();  // already closed: nothing more runs
    EXPECT_EQ((std::vector<std::string>{kOpen, "progressWindow -edit -progress 50 -status \"  Progress 50%\";",
                                        "progressWindow -endProgress;"}),
              Mel());
}

// A status text leads the percentage; quotes in it stay inside the MEL string.
TEST_F(ProgressTest, AStatusTextLeadsThePercentage)
{
    MKProgressCallback progress;
    progress.SetProgress(0.4f);
    progress.SetStatus("Baking \"map\"; ls");
    EXPECT_EQ("progressWindow -edit -progress 40 -status \"Baking \\\"map\\\"; ls (Progress 40%)\";", Mel().back());
    EXPECT_TRUE(Lines(Line::kError).empty());
}

// A long step shows its name once it has run its delay, at its next report; a quick one shows
// nothing; a window another user holds open is left alone.
TEST_F(ProgressTest, AStepShowsItsNameOnlyOnceItRanItsDelay)
{
    MKProgressStep::SetDelay(3600.0);
    {
        MKProgressStep quick("Quick");
        quick.Report(0.5f);
    }
    EXPECT_TRUE(Mel().empty());

    MKProgressStep::SetDelay(0.0);
    {
        MKProgressStep step("Saving the sculpt state");
        step.Report(0.0f);
        EXPECT_TRUE(MKProgressCallback::IsWindowOpen());
        step.Report(0.5f);
        EXPECT_TRUE(MKProgressCallback::IsWindowOpen());
        step.Report(2.0f);
    }
    EXPECT_FALSE(MKProgressCallback::IsWindowOpen());
    EXPECT_EQ((std::vector<std::string>{
                  kOpen, "progressWindow -edit -progress 0 -status \"Saving the sculpt state (Progress 0%)\";",
                  "progressWindow -edit -progress 50 -status \"Saving the sculpt state (Progress 50%)\";",
                  "progressWindow -edit -progress 100 -status \"Saving the sculpt state (Progress 100%)\";",
                  "progressWindow -endProgress;"}),
              Mel());

    MKProgressCallback other;
    other.Begin();
    session.clearJournal();
    {
        MKProgressStep step("Other");
        step.Report(0.5f);
    }
    EXPECT_TRUE(Mel().empty());
    EXPECT_TRUE(MKProgressCallback::IsWindowOpen());
    other.End();
    MKProgressStep::SetDelay(1.0);
}

// Work nested in a step fills the part the step named last: the core's progress objects, which
// open and close no window while a step runs, and a step inside the step. The share shown only
// goes forward, under the outermost step's name, in the one window the step opened.
TEST_F(ProgressTest, NestedWorkFillsTheStepsPartAndOnlyGoesForward)
{
    MKProgressStep::SetDelay(0.0);
    {
        MKProgressStep step("Subdividing");
        step.Part(0.0f, 0.8f);
        {
            MKProgressCallback core;
            core.Begin();
            for (float f : {0.25f, 0.5f, 0.375f, 1.0f}) core.SetProgress(f);
            core.End();
            EXPECT_TRUE(MKProgressCallback::IsWindowOpen());
        }
        step.Part(0.8f, 1.0f);
        {
            MKProgressStep inner("Inner");
            inner.Report(0.5f);
            inner.Report(0.25f);
        }
        step.Report(1.0f);
    }
    MKProgressStep::SetDelay(1.0);
    EXPECT_FALSE(MKProgressCallback::IsWindowOpen());
    std::vector<std::string> expected{kOpen};
    for (int p : {0, 20, 40, 80, 90, 100})
        expected.push_back("progressWindow -edit -progress " + std::to_string(p) + " -status \"Subdividing (Progress " +
                           std::to_string(p) + "%)\";");
    expected.push_back("progressWindow -endProgress;");
    EXPECT_EQ(expected, Mel());
}
