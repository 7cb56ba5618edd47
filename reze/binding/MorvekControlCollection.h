#pragma once
// The plug-in's own track collection: its factory makes the host tracks.
#include "reze/binding/MKControlCollection.h"
#include "reze/binding/MKMorphControl2.h"

class MorvekControlCollection : public MKControlCollection {
public:
    explicit MorvekControlCollection(DorvantaSDK::KNode* node) : MKControlCollection(node) {}
    ~MorvekControlCollection() override {}
    DorvantaSDK::KMorphControl2* CreateControl() override { return new MKMorphControl2(this); }
};
