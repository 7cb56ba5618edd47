#pragma once

namespace DorvantaSDK {

class KChunkStream;

// One key of a performance group's track: the pad point (x, y) at `time`
// (1/4000 s ticks).
class KGroupKey {
public:
    KGroupKey();
    KGroupKey(int time, int value);
    KGroupKey(int time, float x, float y, int value);

    KGroupKey* GetNext() const { return next; }
    KGroupKey* GetPrev() const { return prev; }
    int GetTime() const { return time; }
    void SetTime(int t) { time = t; }

    // Chunk 816: value, time, x, y (flags and links are not saved).
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    int time;
    float x, y;
    int value;  // kept and saved; nothing computes with it
    unsigned char selected;
    unsigned char marked;
    KGroupKey* next;
    KGroupKey* prev;
};

}  // namespace DorvantaSDK
