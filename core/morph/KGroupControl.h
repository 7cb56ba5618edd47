#pragma once

#include "core/morph/KGroupKey.h"
#include "core/morph/KKeyList.h"

namespace DorvantaSDK {

class KChunkStream;
class KNode;

// The animation track of a performance group: pad points keyed over time.
// Between keys the point follows a uniform Catmull-Rom curve. The track owns
// its keys, but only Clear deletes them.
class KGroupControl : public KKeyList<KGroupControl, KGroupKey> {
public:
    explicit KGroupControl(KNode* node);
    KGroupControl(const KGroupControl& other);
    KGroupControl& operator=(const KGroupControl&) = delete;
    // The control owns its keys (the copy constructor copies them): a group removed, or its node
    // deleted, takes them along.
    ~KGroupControl() { Clear(); }

    KGroupKey* NewKey(int t);

    // The pad point at time t. Before the first key the outputs are left
    // as they are.
    void Evaluate(int t, float& x, float& y);
    // The mean of Evaluate over the times t - w .. t + w; (0, 0) for w < 0.
    void EvaluateAverage(int t, int w, float& x, float& y);

    // Chunk 832: one 833 member per key.
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    KNode* GetNode() const { return node; }
    void NotifyChange();

    KNode* node;
};

// Uniform Catmull-Rom weights of the four points around a segment at the
// parameter u in [0, 1], each formed in floating point and stored as float.
void CatmullRomWeights(float u, float w[4]);

}  // namespace DorvantaSDK
