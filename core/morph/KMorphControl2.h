#pragma once

#include <string>

#include "core/morph/KKeyList.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackType.h"

namespace DorvantaSDK {

class KChunkStream;
class KControlCollection;
class KNode;

// A typed, named track of the node's track collection (phonemes, corrective
// sculpts or poses). The destructor leaves the keys alone; Clear or the
// host-side subclasses delete them.
class KMorphControl2 : public KKeyList<KMorphControl2, KMorphKey> {
public:
    explicit KMorphControl2(KControlCollection* owner = nullptr);
    virtual ~KMorphControl2();

    virtual KNode* GetNode() const;  // the owner's node
    virtual const char* GetName() const { return name.c_str(); }
    virtual void SetName(const char* text) { name = text ? text : ""; }
    virtual int GetType() const { return type; }
    virtual void SetType(int t) { type = t; }
    // Names the track after its type and its position in the owner
    // ("Phonemes 01"); "Undefined" when the owner does not hold it.
    virtual void UpdateName();

    KMorphKey* NewKey(int t);

    bool IsActive() const { return active != 0; }
    void SetActive(bool on) { active = on ? 1 : 0; }
    bool IsEnabled() const { return enabled != 0; }
    void SetEnabled(bool on) { enabled = on ? 1 : 0; }
    // The track's one saved option flag (chunk 598). A phoneme track with it
    // set carries more of its targets than their shapes: their colours and
    // their joints (the joint evaluation and the node's keying pose the
    // joints from it). The node's get and set control-flag commands read
    // and write it; both names reach the same byte, so the flag travels
    // with the track in every file that has ever stored it.
    bool GetColorFlag() const { return colorFlag != 0; }
    void SetColorFlag(bool on) { colorFlag = on ? 1 : 0; }
    bool GetJointFlag() const { return colorFlag != 0; }
    void SetJointFlag(bool on) { colorFlag = on ? 1 : 0; }
    KControlCollection* GetOwner() const { return owner; }
    void SetOwner(KControlCollection* c) { owner = c; }

    // Chunk 592 in its typed layout.
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    void NotifyChange();

    unsigned char active;
    unsigned char enabled;
    unsigned char colorFlag;
    int type;
    std::string name;
    KControlCollection* owner;
};

}  // namespace DorvantaSDK
