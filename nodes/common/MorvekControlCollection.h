#pragma once
// The plug-in's own track collection: its factory makes the plug-in's tracks, whose anim-curve
// edits come back into their key lists.
#include "nodes/common/MorvekMorphControl2.h"
#include "reze/binding/MKControlCollection.h"

class MorvekControlCollection : public MKControlCollection {
public:
    explicit MorvekControlCollection(DorvantaSDK::KNode* node) : MKControlCollection(node) {}
    ~MorvekControlCollection() override {}
    DorvantaSDK::KMorphControl2* CreateControl() override { return new MorvekMorphControl2(this); }
};
