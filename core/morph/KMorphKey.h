#pragma once

namespace DorvantaSDK {

class KChunkStream;

// One key of a morph track: at `time` (1/4000 s ticks) the track shows
// target `value` (-1 names the node's neutral target).
class KMorphKey {
public:
    KMorphKey();
    explicit KMorphKey(int time);  // value drawn at random from 0..17
    KMorphKey(int time, int value);
    KMorphKey(int time, int value, float weightIn, float weightOut);
    virtual ~KMorphKey();

    int GetValue() const { return value; }
    void SetValue(int v) { value = v; }
    int GetTime() const { return time; }
    void SetTime(int t) { time = t; }
    KMorphKey* GetNext() const { return next; }
    KMorphKey* GetPrev() const { return prev; }
    bool IsSelected() const { return selected != 0; }
    void SetSelected(bool on) { selected = on ? 1 : 0; }
    bool IsMarked() const { return marked != 0; }
    void SetMarked(bool on) { marked = on ? 1 : 0; }

    // Chunk 576: value, time and the two weights (flags and links are not saved).
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    // The value generator of new keys: the classic 15-bit sequence, so keys
    // made on every platform draw from 0..32767 as the track code expects.
    static int NextRandomValue();
    static void SeedRandomValues(unsigned int seed);

    int value;
    int time;
    float weightIn, weightOut;  // kept and saved; nothing computes with them
    unsigned char selected;
    unsigned char marked;  // second selection, used by the bulk removal
    KMorphKey* next;
    KMorphKey* prev;
};

}  // namespace DorvantaSDK
