#pragma once
// A named, typed track of the node's collection on the host side: finds use
// the ceiling rule, the unlink at a time truncates.
#include <reze/MString.h>

#include "core/morph/KMorphControl2.h"
#include "reze/binding/MKMorphTrack.h"

class MKMorphControl2
    : public MKMorphTrack<DorvantaSDK::KMorphControl2, MKTimeRule::kCeiling, MKTimeRule::kTruncation> {
public:
    explicit MKMorphControl2(DorvantaSDK::KControlCollection* owner) : MKMorphTrack(owner) {}
    ~MKMorphControl2() override {}

    using KMorphControl2::SetName;
    void SetName(const MString& text) { SetName(text.asChar()); }
};
