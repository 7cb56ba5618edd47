#pragma once
// A reference picture loaded through the host's image reader, with its thumbnail written as an
// icon file into the user's bitmap directory.
#include <reze/MImage.h>
#include <reze/MString.h>

#include "display/core/KRefImage.h"

class MKRefImage : public DorvantaSDK::KRefImage {
public:
    static const int kIconSide = 60;

    // Empty, named "r<random number>".
    MKRefImage();
    // Loads the file; when it loads, takes the name and the path.
    MKRefImage(const char* filePath, const char* imageName);

    // The name, "none" while none was set.
    const char* GetName() const override;
    bool SetPixels(const DorvantaSDK::KPixelView* picture) override;
    // The host picture's pixels (null drops the image's picture).
    bool SetPixels(const MImage* image);
    bool LoadFromPath() override;

    // Reads the file with the host's image reader. A file that is missing, cut short or not a
    // picture shows "MKRefImage::Load can not load image file (<path>)" and leaves the image as
    // it was (path and picture); false then.
    bool Load(const char* filePath);
    // The 60 x 60 icon (framed two pixels deep in green while visible) as a PNG file in the user's
    // bitmap directory; false without a thumbnail or when the file cannot be written.
    bool WriteSwatch() const;
    // "refimage_<name>.png" ("EMPTY.png" without a thumbnail), the name made safe as one file-name
    // component.
    MString SwatchFileName() const;
    // The 60 x 60 RGBA icon picture WriteSwatch writes; false without a thumbnail.
    bool SwatchPicture(MImage& out) const;
};
