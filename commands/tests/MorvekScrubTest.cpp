// The scrub command, driven by MEL with the module loaded and the session's manual clock: steps
// set at once, and with a sound loaded the playback that the command's timer stops at the target.
#include <reze/MAnimControl.h>
#include "commands/tests/MorvekCmdFixture.h"

namespace {

using namespace morvekcmdtest;

double frameNow() { return MAnimControl::currentTime().as(MTime::kFilm); }

struct MorvekScrub : shelltest::Loaded {
    void SetUp() override {
        Loaded::SetUp();
        run("playbackOptions -min 1 -max 8; currentTime 5");
    }
    void soundLoaded() { run("global proc string MorvekIsSoundLoaded() { return \"voice\"; }"); }
    // The frames seen after each 0.01 s tick, until the scrub's timer has let go (at most n ticks).
    std::vector<double> play(int n) {
        std::vector<double> seen;
        for (int i = 0; i < n && (seen.empty() || MAnimControl::isPlaying()); ++i) {
            s.advanceClock(0.01);
            if (seen.empty() || seen.back() != frameNow()) seen.push_back(frameNow());
        }
        return seen;
    }
};

// Without a sound every step is set at once; the range limits only where a step may start.
TEST_F(MorvekScrub, StepsWithoutASound) {
    struct Row {
        double from;
        const char* args;
        double to;
    };
    const Row rows[] = {
        {5, "-am 10", 15},         // past the range's end: not clamped
        {5, "", 6},                // one frame by default
        {5, "-bw -am 10", 1},      // clamped to the range's start
        {5, "-fw -bw -am 2", 7},   // both: forward
        {7, "-am 3", 7},           // the end is a frame away: nothing
        {2, "-bw", 2},             // the start is a frame away: nothing
    };
    for (const Row& r : rows) {
        MAnimControl::setCurrentTime(MTime(r.from, MTime::kFilm));
        run(std::string("MorvekScrub ") + r.args);
        EXPECT_EQ(r.to, frameNow()) << r.args;
        EXPECT_FALSE(MAnimControl::isPlaying()) << r.args;
    }
    EXPECT_FALSE(s.mel("MorvekScrub -am"));
    EXPECT_TRUE(s.saw(Line::kError, "MorvekScrubCmd: can not parse arguments\n"));
}

// With a sound the timeline plays frame by frame to the target, which the timer then sets; a
// range end before the target stops the playback there and the target is still set.
TEST_F(MorvekScrub, WithASoundThePlaybackStopsAtTheTarget) {
    soundLoaded();
    run("playbackOptions -max 20");
    run("MorvekScrub -am 4");
    EXPECT_TRUE(MAnimControl::isPlaying());
    EXPECT_EQ(5, frameNow());
    // A second scrub while the first plays says so and changes nothing.
    s.clearJournal();
    run("MorvekScrub -am 10");
    EXPECT_TRUE(s.saw(Line::kInfo, "MorvekScrubCmd: already running\n"));
    EXPECT_EQ((std::vector<double>{5, 6, 7, 8, 9}), play(100));
    EXPECT_FALSE(MAnimControl::isPlaying());
    EXPECT_EQ(9, frameNow());
    // Stopped: the clock moves on and the time stays.
    s.advanceClock(1.0);
    EXPECT_EQ(9, frameNow());

    run("playbackOptions -max 12; currentTime 5");
    run("MorvekScrub -am 10");
    // Frame by frame to the range's end, where the timer stops the playback and sets the target
    // in the same turn of the host's loop (a playback left looping would start again at 1).
    EXPECT_EQ((std::vector<double>{5, 6, 7, 8, 9, 10, 11, 15}), play(300));
    EXPECT_FALSE(MAnimControl::isPlaying());
    // Idle again: the next scrub starts.
    run("MorvekScrub -bw -am 1");
    EXPECT_EQ(14, frameNow());
}

}  // namespace
