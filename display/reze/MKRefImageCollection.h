#pragma once
// The node's reference pictures on the host side: its images are MKRefImage, and every icon can
// be written at once.
#include "display/core/KRefImageCollection.h"

class MKRefImage;

class MKRefImageCollection : public DorvantaSDK::KRefImageCollection {
public:
    // The empty entries of a new node's list.
    static const int kDefaultCount = 3;

    explicit MKRefImageCollection(DorvantaSDK::KNode* node) : KRefImageCollection(node) {}

    DorvantaSDK::KRefImage* AddImage() override;
    bool RemoveImage(int i) override;
    DorvantaSDK::KRefImage* CreateImage() override;
    // Image i as a host image, or null.
    MKRefImage* GetHostImage(int i) const;
    // Writes every image's icon; false when an entry is missing or its icon fails (the others are
    // still written).
    bool WriteSwatches() const;
};
