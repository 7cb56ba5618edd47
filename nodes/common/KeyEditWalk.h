#pragma once
// The walk over the edited-key objects that a key-edit callback receives, shared by the track and
// the group controls: each object is read through its function set by its kind (move, scale,
// breakdown, add or remove of one key, add or remove of a block) and handed to the control's
// handler. A read that fails shows the control's own message and skips that object only.
#include <reze/MDoubleArray.h>
#include <reze/MObjectArray.h>
#include <reze/MTime.h>
#include <reze/MTimeArray.h>

struct KeyEditTexts {
    const char* previousTime;
    const char* currentTime;
    const char* noKey;
    const char* scale;        // information
    const char* breakdown;    // information
    const char* deltaType;
    const char* addedTime;
    const char* addedValue;
    const char* removedTime;
    const char* keyCount;
    const char* blockTimes;
    const char* blockValues;
    const char* blockStart;
    const char* blockEnd;
};

class KeyEditHandler {
public:
    virtual ~KeyEditHandler() {}
    // false when no key lies at (or one tick from) the time. The host tells a key's new value as a
    // move too (to the same time): `value` is the key's value after the edit.
    virtual bool moveKey(const MTime& from, const MTime& to, double value) = 0;
    virtual void addKey(const MTime& time, double value) = 0;
    virtual bool removeKey(const MTime& time) = 0;
    // A key of the curve that took a new value at its time.
    virtual void replaceKey(const MTime& time, double value) = 0;
    virtual void addBlock(const MTimeArray& times, const MDoubleArray& values) = 0;
    virtual void removeBlock(const MTime& start, const MTime& end) = 0;
    // After each add or remove whose delta type was read.
    virtual void afterAddOrRemove() {}
};

void WalkKeyEdits(MObjectArray& editedKeys, const KeyEditTexts& texts, KeyEditHandler& handler);
