#pragma once
// The node's typed tracks on the host side. The plug-in's own collection
// fills the track factory.
#include "core/morph/KControlCollection.h"

class MKControlCollection : public DorvantaSDK::KControlCollection {
public:
    explicit MKControlCollection(DorvantaSDK::KNode* node) : KControlCollection(node) {}
    ~MKControlCollection() override {}

    using KControlCollection::RemoveControl;
    // Track i taken out of the collection and handed to the caller; null out
    // of range.
    DorvantaSDK::KMorphControl2* RemoveControl(int index) { return RemoveControlAt(index); }
};
