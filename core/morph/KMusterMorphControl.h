#pragma once

#include "core/morph/KMorphControl.h"

namespace DorvantaSDK {

class KMorphSubControl;

// The older form of the phoneme tracks: a master key list with up to 19
// sub-tracks. Still read from old saved state. The master owns the
// sub-tracks it holds.
class KMusterMorphControl : public KMorphControl {
public:
    enum { kSlotCount = 20, kMaxSubControls = 19 };

    explicit KMusterMorphControl(KNode* node);
    ~KMusterMorphControl() override;

    KNode* GetNode() const override { return node; }
    int GetKind() const override { return 0; }
    const char* GetName() const override { return "Phonemes Master Track"; }

    bool AddSubControl(KMorphSubControl* sub);
    bool RemoveSubControl(KMorphSubControl* sub);
    KMorphSubControl* RemoveSubControlAt(int i);
    KMorphSubControl* GetSubControl(int i) const;
    int GetCount() const { return subCount; }

    // -1 for the master, else the slot of the first active sub-track. With
    // nothing active the master becomes active.
    int GetActive();
    KMorphControl* GetActiveControl();
    bool IsActive(int i) const;
    bool IsEnabled(int i) const;
    void SetActive(int i);
    void SetEnabled(int i, bool value);
    void InsertKeyToActive(KMorphKey* key);
    // The master or any sub-track holds a key.
    bool HasKeys() const;

    // Chunk 624: the master's own list (625), then each sub-track (626).
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    KNode* node;
    KMorphSubControl* subs[kSlotCount];
    int subCount;

private:
    const KMorphControl* TrackAt(int i) const;
};

}  // namespace DorvantaSDK
