// Playback of the timeline from the host's loop: frames follow the session clock at the UI unit's
// rate, the range's end stops, loops or turns round by the mode, and timers see each frame.
#include <gtest/gtest.h>

#include <vector>
#include <reze/MAnimControl.h>
#include <reze/MTimerMessage.h>
#include "testing/HostSession.h"

namespace {

double frameNow() { return MAnimControl::currentTime().as(MTime::kFilm); }

struct Playback : ::testing::Test {
    reze::testing::HostSession s;   // a manual clock
    void SetUp() override {
        MAnimControl::setMinMaxTime(MTime(1.0, MTime::kFilm), MTime(4.0, MTime::kFilm));
        MAnimControl::setCurrentTime(MTime(2.0, MTime::kFilm));
    }
    // The frame after each of n clock steps of one film frame (1/24 s).
    std::vector<double> frames(int n) {
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            s.advanceClock(1.0 / 24.0);
            out.push_back(frameNow());
        }
        return out;
    }
};

TEST_F(Playback, StartsOnlyAndMovesAFrameForEachFrameOfClock) {
    ASSERT_TRUE(MAnimControl::playForward());
    EXPECT_TRUE(MAnimControl::isPlaying());
    EXPECT_EQ(2.0, frameNow());   // nothing moves until the loop runs
    s.advanceClock(0.02);         // less than a frame
    EXPECT_EQ(2.0, frameNow());
    s.advanceClock(0.03);
    EXPECT_EQ(3.0, frameNow());
    MAnimControl::stop();
    EXPECT_FALSE(MAnimControl::isPlaying());
    s.advanceClock(1.0);
    EXPECT_EQ(3.0, frameNow());
}

TEST_F(Playback, TheRangesEndStopsLoopsOrTurnsRound) {
    struct Row {
        MAnimControl::PlaybackMode mode;
        std::vector<double> frames;
        bool playing;
    };
    const Row rows[] = {
        {MAnimControl::kPlaybackOnce, {3, 4, 4, 4}, false},
        {MAnimControl::kPlaybackLoop, {3, 4, 1, 2}, true},
        {MAnimControl::kPlaybackOscillate, {3, 4, 3, 2}, true},
    };
    for (const Row& r : rows) {
        MAnimControl::setCurrentTime(MTime(2.0, MTime::kFilm));
        MAnimControl::setPlaybackMode(r.mode);
        MAnimControl::playForward();
        EXPECT_EQ(r.frames, frames(4)) << r.mode;
        EXPECT_EQ(r.playing, MAnimControl::isPlaying()) << r.mode;
        MAnimControl::stop();
    }
    MAnimControl::setPlaybackMode(MAnimControl::kPlaybackOnce);
    MAnimControl::setCurrentTime(MTime(4.0, MTime::kFilm));
    MAnimControl::playBackward();
    EXPECT_EQ((std::vector<double>{3, 2, 1, 1}), frames(4));
}

// A timer that runs every 0.01 s sees each frame in the pump that makes it.
std::vector<double> g_seen;
void record(float, float, void*) {
    if (g_seen.empty() || g_seen.back() != frameNow()) g_seen.push_back(frameNow());
}

TEST_F(Playback, TimersSeeTheFramesAsTheyArePlayed) {
    g_seen.clear();
    MCallbackId id = MTimerMessage::addTimerCallback(0.01f, record);
    MAnimControl::playForward();
    for (int i = 0; i < 10; ++i) s.advanceClock(0.01);   // 0.1 s: two frames and a bit
    EXPECT_EQ((std::vector<double>{2, 3, 4}), g_seen);
    MMessage::removeCallback(id);
}

}  // namespace
