// The list of reference pictures: which one is shown, reloading, and chunk 1653.
#include "display/core/KRefImageCollection.h"

#include "core/foundation/KChunkStream.h"
#include "display/core/KRefImage.h"

namespace DorvantaSDK {

// The list owns its images; a null entry is harmless to delete.
KRefImageCollection::~KRefImageCollection()
{
    for (KRefImage* image : images) delete image;
}

KRefImage* KRefImageCollection::GetImage(int i) const
{
    return i >= 0 && i < GetCount() ? images[i] : nullptr;
}

KRefImage* KRefImageCollection::GetVisibleImage() const
{
    const int i = GetVisibleIndex();
    return i < 0 ? nullptr : images[i];
}

int KRefImageCollection::GetVisibleIndex() const
{
    for (int i = 0; i < GetCount(); ++i)
        if (images[i] && images[i]->IsVisible()) return i;
    return -1;
}

// The wanted image is shown first, so a refusal returns before the others are hidden. With i = -1
// no index matches, and the loop hides them all.
bool KRefImageCollection::ShowImage(int i)
{
    if (i != -1) {
        KRefImage* shown = GetImage(i);
        if (!shown || !shown->SetVisible(true)) return false;
    }
    for (int k = 0; k < GetCount(); ++k)
        if (k != i && images[k]) images[k]->SetVisible(false);
    return true;
}

// A failure does not stop the loop, so the remaining images are still reloaded. An empty list
// answers true, a null entry makes the answer false.
bool KRefImageCollection::ReloadAll()
{
    bool all = true;
    for (KRefImage* image : images)
        if (!image || !image->Reload()) all = false;
    return all;
}

// Null entries are skipped. Each image writes its own chunk inside an entry chunk, in list order,
// which Read restores by appending.
int KRefImageCollection::Write(KChunkStream& s) const
{
    int rc;
    if ((rc = s.BeginChunk(kTagCollection))) return rc;
    if ((rc = s.WriteMemberInt(kTagFlag, flag ? 1 : 0))) return rc;
    for (const KRefImage* image : images) {
        if (!image) continue;
        if ((rc = s.BeginChunk(kTagEntry))) return rc;
        if ((rc = image->Write(s))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int KRefImageCollection::Read(KChunkStream& s)
{
    return s.ReadObject(kTagCollection, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagFlag: {
            int32_t v = 0;
            const int rc = s.ReadInt(v);
            if (rc == 0) flag = v != 0;
            return rc;
        }
        case kTagEntry: {
            // Until it is pushed onto the list the image belongs to this function, so a failed
            // read has to delete it here.
            KRefImage* image = CreateImage();
            if (!image) return KChunkStream::kErrNoMemory;
            const int rc = image->Read(s);
            if (rc) {
                delete image;
                return rc;
            }
            // A picture file that did not load is no stream error, so such an image is still
            // added, hidden.
            images.push_back(image);
            return 0;
        }
        default: return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
