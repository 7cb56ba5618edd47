#pragma once

#include "core/foundation/KMat4.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class KNode;

// A view-dependent brush mask: an image of the sculpt mesh drawn from the
// current view and turned into one value per pixel, 0 where the brush must
// not act and 1 where it may, plus an RGBA overlay that shows the masked
// pixels. The host side renders the mesh, reads the pixels back into the
// image and maps points to pixels; the core keeps the buffers, turns the
// read-back grey levels into values and answers pixel lookups.
//
// The buffers are sized for the view port (width x height) but hold the
// lower-left (width - 1) x (height - 1) pixels, in rows of width - 1.
class KDynMask {
public:
    KDynMask();
    virtual ~KDynMask();

    // The kind's name as the user sees it.
    virtual const char* GetName() const = 0;
    // The mask value under an object-space point of the node's mesh.
    virtual float GetValue(KNode* node, const KPoint3& point) = 0;
    // The kind's colour, the clear colour of the image before the mesh is
    // drawn.
    virtual KPoint3 GetColor() const = 0;

    // Value of pixel (x, y): 0 without an image and outside the held
    // pixels (x from 0 to width - 2, y from 0 to height - 2).
    float ValueAt(int x, int y) const;
    // Makes room for a view port of w x h pixels: allocates the image and
    // the values on first use and reallocates them when the size changes.
    // False (buffers and size unchanged) for a port smaller than 2 x 2 or a
    // failed allocation.
    bool Resize(int w, int h);
    // Turns the read-back pixels now in the image (the red channel is the
    // grey level) into values and overlay: a pixel is masked exactly when
    // its grey level plus the ceiling exceeds 1; a masked pixel gets value 0
    // and an opaque red overlay, any other value 1 and a clear overlay.
    void ApplyThreshold(float ceiling);

    // Marks the mask for a new rendering: an update is pending and the mask is not ready.
    void Invalidate()
    {
        updatePending = true;
        ready = false;
    }
    bool IsUpdatePending() const { return updatePending; }
    void SetUpdatePending(bool value) { updatePending = value; }
    bool IsReady() const { return ready; }
    void SetReady(bool value) { ready = value; }
    // The two view matrices the mask was rendered under (identity until the first rendering);
    // a view that no longer matches them makes the mask render again.
    KMat4& StoredMatrix(int i) { return storedMatrices[i & 1]; }
    const KMat4& StoredMatrix(int i) const { return storedMatrices[i & 1]; }

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    unsigned char* GetImage() const { return image; }
    const float* GetValues() const { return values; }
    bool HasImage() const { return image != nullptr; }
    // Number of pixels the buffers hold: (width - 1) x (height - 1).
    int GetPixelCount() const;

protected:
    int width;
    int height;
    unsigned char* image;  // RGBA, owned
    float* values;         // one per pixel, owned
    bool updatePending = false;
    bool ready = false;
    KMat4 storedMatrices[2];

private:
    KDynMask(const KDynMask&) = delete;
    KDynMask& operator=(const KDynMask&) = delete;
};

}  // namespace DorvantaSDK
