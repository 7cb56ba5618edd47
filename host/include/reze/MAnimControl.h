#pragma once
// The scene's current time, playback range and playback.
#include <reze/MStatus.h>
#include <reze/MTime.h>

class MAnimControl {
public:
    enum PlaybackMode { kPlaybackOnce = 0, kPlaybackLoop, kPlaybackOscillate };

    static MTime currentTime();
    // Moves the scene to the time: everything driven by time1.outTime re-evaluates when read.
    static MStatus setCurrentTime(const MTime& t);
    static MTime minTime();
    static MTime maxTime();
    static MStatus setMinTime(const MTime& t);
    static MStatus setMaxTime(const MTime& t);
    static MStatus setMinMaxTime(const MTime& mn, const MTime& mx);
    static MTime animationStartTime();
    static MTime animationEndTime();
    static MStatus setAnimationStartTime(const MTime& t);
    static MStatus setAnimationEndTime(const MTime& t);
    static MStatus setAnimationStartEndTime(const MTime& s, const MTime& e);
    static PlaybackMode playbackMode();
    static MStatus setPlaybackMode(PlaybackMode m);
    static double playbackBy();
    static MStatus setPlaybackBy(double by);
    static bool isPlaying();
    // Auto-key: whether changed keyable values are keyed at the current time (off at start).
    static bool autoKeyMode();
    static MStatus setAutoKeyMode(bool on);
    // Starts playback, which the host's loop then advances frame by frame with its clock (the pump
    // in batch and in tests); at the range's end it stops, loops or turns round by the mode.
    static MStatus playForward();
    static MStatus playBackward();
    static MStatus stop();
};
