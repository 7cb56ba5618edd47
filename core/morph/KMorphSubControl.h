#pragma once

#include "core/morph/KMorphControl.h"

namespace DorvantaSDK {

class KMusterMorphControl;

// One of up to 19 sub-tracks of an old master track, with an optional name.
class KMorphSubControl : public KMorphControl {
public:
    explicit KMorphSubControl(KMusterMorphControl* master);
    ~KMorphSubControl() override;

    KNode* GetNode() const override;
    int GetKind() const override { return 1; }
    const char* GetName() const override { return name; }

    // A null or empty text leaves the sub-track without a name.
    void SetName(const char* text);
    // Gives an unnamed sub-track a name from its kind and its slot.
    void BuildName(int kind);
    KMusterMorphControl* GetMaster() const { return master; }

    // Chunk 656: the key list (592) and the name when there is one.
    int WriteTo(KChunkStream& s) const;
    int ReadFrom(KChunkStream& s);

    KMusterMorphControl* master;
    char* name;  // malloc'd, or null
};

}  // namespace DorvantaSDK
