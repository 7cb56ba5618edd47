#pragma once

#include "core/morph/KKeyList.h"
#include "core/morph/KMorphKey.h"

namespace DorvantaSDK {

class KChunkStream;
class KNode;

// Base of the older master track and its sub-tracks: a time-ordered key list
// with an active and an enabled flag. The destructor leaves the keys alone;
// Clear or the host-side subclasses delete them.
class KMorphControl : public KKeyList<KMorphControl, KMorphKey> {
public:
    KMorphControl();
    virtual ~KMorphControl();

    virtual KNode* GetNode() const = 0;  // the node told about every change
    virtual int GetKind() const = 0;     // 0 master, 1 sub-track
    virtual const char* GetName() const = 0;

    // A new key at t with a random value, inserted in time order.
    KMorphKey* NewKey(int t);

    bool GetActiveFlag() const { return active != 0; }
    void SetActiveFlag(bool on) { active = on ? 1 : 0; }
    bool GetEnabledFlag() const { return enabled != 0; }
    void SetEnabledFlag(bool on) { enabled = on ? 1 : 0; }

    // Chunk 592: the flags and the keys.
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    void NotifyChange();

    unsigned char active;
    unsigned char enabled;
};

}  // namespace DorvantaSDK
