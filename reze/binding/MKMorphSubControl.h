#pragma once
// A sub-track of the older master track on the host side: its finds and its
// unlink at a time truncate.
#include <reze/MString.h>

#include "core/morph/KMorphSubControl.h"
#include "reze/binding/MKMorphTrack.h"

class MKMorphSubControl
    : public MKMorphTrack<DorvantaSDK::KMorphSubControl, MKTimeRule::kTruncation, MKTimeRule::kTruncation> {
public:
    explicit MKMorphSubControl(DorvantaSDK::KMusterMorphControl* master) : MKMorphTrack(master) {}
    ~MKMorphSubControl() override {}

    using KMorphSubControl::SetName;
    // A copy of the text; an empty text leaves the track unnamed.
    void SetName(const MString& text) { KMorphSubControl::SetName(text.length() ? text.asChar() : nullptr); }
};
