#pragma once
// The reference pictures of a sculpt node, in list order, with the one shown; stored as chunk 1653.
// The host side makes the images (AddImage, RemoveImage, CreateImage). The collection owns its
// images. Main thread only.
#include <vector>

namespace DorvantaSDK {

class KChunkStream;
class KNode;
class KRefImage;

class KRefImageCollection {
public:
    enum Tag : unsigned short { kTagCollection = 1653, kTagFlag = 1654, kTagEntry = 1655 };

    explicit KRefImageCollection(KNode* node) : node(node) {}
    virtual ~KRefImageCollection();

    // Appends a new empty image and answers it.
    virtual KRefImage* AddImage() = 0;
    // Deletes image i; false for an index without an image.
    virtual bool RemoveImage(int i) = 0;
    // True only when every image loads again from its file.
    virtual bool ReloadAll();
    virtual int Write(KChunkStream& s) const;
    // Appends the stored images; the first stream error ends the read, without the half-read
    // image.
    virtual int Read(KChunkStream& s);
    // A new empty image the caller owns, not in the list.
    virtual KRefImage* CreateImage() = 0;

    int GetCount() const { return static_cast<int>(images.size()); }
    // Null outside the list.
    KRefImage* GetImage(int i) const;
    KRefImage* GetVisibleImage() const;
    // The index of the first visible image, -1 for none.
    int GetVisibleIndex() const;
    // -1 hides every image (true). Otherwise image i becomes the only visible one; false, with
    // nothing changed, for an index without an image or an image without a picture.
    bool ShowImage(int i);
    bool GetFlag() const { return flag; }
    void SetFlag(bool value) { flag = value; }
    KNode* GetNode() const { return node; }

protected:
    KNode* node;
    bool flag = false;
    std::vector<KRefImage*> images;

private:
    KRefImageCollection(const KRefImageCollection&) = delete;
    KRefImageCollection& operator=(const KRefImageCollection&) = delete;
};

}  // namespace DorvantaSDK
