#pragma once
// Animation state of a session: playback range, key-edit callbacks and their queued deltas.
#include <memory>
#include <vector>
#include <reze/MAnimMessage.h>
#include <reze/MAnimControl.h>
#include <reze/MObject.h>
#include <reze/MTime.h>
#include "anim/AnimCurveNode.h"
#include "dg/Records.h"

namespace reze {

// One key edit, as the MFnKeyframeDelta function sets read it.
class KeyDeltaRec : public ObjectRec {
public:
    explicit KeyDeltaRec(MFn::Type k) : kind(k) {}
    MFn::Type kind;
    MObject curve;
    unsigned index = 0, prevIndex = 0;
    double prevTime = 0, curTime = 0, prevValue = 0, curValue = 0;   // seconds
    int deltaType = 0;            // added, removed, replaced
    double replacedValue = 0;
    bool wasBreakdown = false, isBreakdown = false;
    std::vector<double> times, values;   // block edits
    double start = 0, end = 0, curStart = 0, curEnd = 0;
    MFn::Type apiType() const override { return kind; }
};

// One key as an edit found it and as it left it; a key the edit added was not there before, a
// key it removed is not there after.
struct KeyChange {
    bool before = false, after = false;
    AnimKey was, is;
};

// What the edits of one curve changed, in the order they ran: the keys they touched, and the
// curve's infinity and weighting when an edit changed those. Undo and redo put back only these.
struct CurveChange {
    MObject curve;
    std::vector<KeyChange> keys;
    bool settings = false;
    int preBefore = 0, postBefore = 0, preAfter = 0, postAfter = 0;
    bool weightedBefore = false, weightedAfter = false;
};

class Anim {
public:
    static Anim& get();

    // Key-edit callbacks.
    struct Callback {
        MCallbackId id = 0;
        MObject node;   // null: every curve
        MAnimMessage::MObjArray fn = nullptr;
        MAnimMessage::MNodeObjArray nodeFn = nullptr;
        void* clientData = nullptr;
    };
    MCallbackId addCallback(Callback c);
    void queue(std::shared_ptr<KeyDeltaRec> d) { pending_.push_back(std::move(d)); }
    void flush();

    // Playback range and state.
    MTime minTime{1.0, MTime::kFilm}, maxTime{120.0, MTime::kFilm};
    MTime startTime{1.0, MTime::kFilm}, endTime{120.0, MTime::kFilm};
    MAnimControl::PlaybackMode mode = MAnimControl::kPlaybackLoop;
    double by = 1.0;
    bool playing = false;
    // While playing: +1 forward, -1 backward, and the host clock's time of the last frame step.
    int direction = 1;
    double frameClock = 0.0;
    bool autoKey = false;

private:
    std::vector<Callback> callbacks_;
    std::vector<std::shared_ptr<KeyDeltaRec>> pending_;
    bool flushing_ = false;
};

// Takes a curve's changes back (undo) or makes them again (redo), the last change first on the
// way back: a key that goes is reported as removed, one that comes as added, and one whose value
// alone changed as replaced. The deltas are queued; the caller flushes them to the key-edit
// callbacks once the whole edit is back, as the edit itself delivered them.
void applyCurveChange(const CurveChange& change, bool redo);

// The session's time node ("time1"), made when missing.
MObject timeNode();

// Plays the timeline on from the host's loop: one step of `by` frames of the UI unit for each
// such span of the host clock since the last step, up to `now`. At the end of the range playback
// stops (once), starts again at the other end (loop) or turns round (oscillate).
void advancePlayback(double now);

}  // namespace reze
