// The host side of the node's reference-picture list.
#include "display/reze/MKRefImageCollection.h"

#include "display/reze/MKRefImage.h"

using DorvantaSDK::KRefImage;

// Keeps the list's entries as MKRefImage objects: AddImage stores the new one in the list, while
// CreateImage returns one that is not in it.
KRefImage* MKRefImageCollection::AddImage()
{
    images.push_back(new MKRefImage());
    return images.back();
}

bool MKRefImageCollection::RemoveImage(int i)
{
    KRefImage* image = GetImage(i);
    if (!image) return false;
    // Erased before the delete, so the list never holds a dangling pointer.
    images.erase(images.begin() + i);
    delete image;
    return true;
}

KRefImage* MKRefImageCollection::CreateImage() { return new MKRefImage(); }

MKRefImage* MKRefImageCollection::GetHostImage(int i) const { return dynamic_cast<MKRefImage*>(GetImage(i)); }

bool MKRefImageCollection::WriteSwatches() const
{
    bool all = true;
    for (int i = 0; i < GetCount(); ++i) {
        MKRefImage* image = GetHostImage(i);
        // A failure does not stop the loop; an empty list returns true.
        if (!image || !image->WriteSwatch()) all = false;
    }
    return all;
}
