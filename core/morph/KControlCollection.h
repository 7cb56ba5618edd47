#pragma once

#include <vector>

namespace DorvantaSDK {

class KChunkStream;
class KMorphControl2;
class KMorphKey;
class KMusterMorphControl;
class KNode;

// The node's typed animation tracks in display order. The collection owns
// the tracks it holds; the host side makes them (CreateControl) so that each
// can be tied to the host's animation curves.
class KControlCollection {
public:
    explicit KControlCollection(KNode* node);
    virtual ~KControlCollection();

    // A new track of the host's own class, owned by this collection (not
    // yet added).
    virtual KMorphControl2* CreateControl() = 0;

    KNode* GetNode() const { return node; }

    bool AddControl(KMorphControl2* control);
    bool RemoveControl(KMorphControl2* control);
    KMorphControl2* RemoveControlAt(int i);
    // Deletes every track with its keys; returns how many were deleted.
    int Clear();
    int GetCount() const { return (int)controls.size(); }
    KMorphControl2* GetControl(int i) const;

    int GetActive() const;
    KMorphControl2* GetActiveControl() const;
    bool IsActive(int i) const;
    bool IsEnabled(int i) const;
    // 888, 999, 1000 and 1001 make no track active.
    void Activate(int i);
    void Enable(int i, bool value);
    int GetType(int i) const;
    // The first active track takes the key; false (key not taken, still the
    // caller's) without an active track.
    bool InsertKeyToActive(KMorphKey* key);
    bool HasKeys() const;

    // Chunk 624: one 625 member per track.
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    // Turns an old master track and its sub-tracks into typed tracks of the
    // given type; their keys move over.
    void ImportMaster(KMusterMorphControl* master, int type);

    KNode* node;
    std::vector<KMorphControl2*> controls;

private:
    void NotifyChange();
};

}  // namespace DorvantaSDK
