// Reference pictures through the host's image reader, and their icon files.
#include "display/reze/MKRefImage.h"

#include <cstdio>
#include <cstdlib>
#include <reze/MGlobal.h>

#include "reze/binding/MKTargetSwatch.h"
#include "reze/util/MorvekFiles.h"

using DorvantaSDK::KPixelView;

// Loads a reference picture and turns its thumbnail into an icon file. Load decodes into a
// temporary MImage, SetPixels wraps that as a pixel view, and the base class fills the image from
// it. On the way out, WriteSwatch takes the RGBA icon from SwatchPicture and the file name from
// SwatchFileName, both of which depend on a thumbnail being present.
MKRefImage::MKRefImage()
{
    char text[32];
    std::snprintf(text, sizeof text, "r%i", std::rand());
    SetName(text);
}

// When loading fails, neither name nor path is set here, and GetName answers "none".
MKRefImage::MKRefImage(const char* filePath, const char* imageName)
{
    if (Load(filePath)) {
        SetName(imageName);
        SetPath(filePath);
    }
}

const char* MKRefImage::GetName() const
{
    const char* n = KRefImage::GetName();
    return n ? n : "none";
}

bool MKRefImage::SetPixels(const KPixelView* picture)
{
    if (!picture) {
        FreePixels();
        return true;
    }
    return FillFrom(*picture);
}

bool MKRefImage::SetPixels(const MImage* image)
{
    // The cast picks the pixel-view overload; a bare nullptr would fit both pointer overloads and
    // be ambiguous.
    if (!image) return SetPixels(static_cast<const KPixelView*>(nullptr));
    unsigned int w = 0, h = 0;
    image->getSize(w, h);
    KPixelView view;
    // The view only borrows the MImage's pixels, so the image must outlive the call below.
    view.bytes = image->pixels();
    view.width = static_cast<int>(w);
    view.height = static_cast<int>(h);
    view.depth = static_cast<int>(image->depth());
    return SetPixels(&view);
}

bool MKRefImage::Load(const char* filePath)
{
    // Read into a picture of its own first: a file that does not load changes nothing.
    MImage image;
    // The order matters: null and empty paths are ruled out before the reader is called, and
    // pixels and depth are looked at only after a successful read.
    const bool read = filePath && *filePath && image.readFromFile(filePath) && image.pixels() &&
                      image.depth() >= 4;
    if (!read || !SetPixels(&image)) {
        MGlobal::displayError(MString("MKRefImage::Load can not load image file (") + (filePath ? filePath : "") +
                              ")\n");
        return false;
    }
    SetPath(filePath);
    return true;
}

bool MKRefImage::LoadFromPath()
{
    const char* p = GetPath();
    return p && Load(p);
}

bool MKRefImage::SwatchPicture(MImage& out) const
{
    const unsigned char* thumb = GetSwatch();
    if (!thumb) return false;
    const int n = kIconSide;
    out.create(n, n, 4);
    unsigned char* rgba = out.pixels();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            unsigned char* p = rgba + (y * n + x) * 4;
            const unsigned char* s = thumb + y * n * 3 + x * 3;
            // With a side of 60 the frame covers columns and rows 0, 1, 58 and 59. The thumbnail
            // has three bytes per pixel and the icon four, so pixel (1, 1) is read from byte 183
            // and written at byte 244.
            const bool border = IsVisible() && (x < 2 || y < 2 || x >= n - 2 || y >= n - 2);
            p[0] = border ? 0 : s[0];
            p[1] = border ? 255 : s[1];
            p[2] = border ? 0 : s[2];
            p[3] = 255;
        }
    return true;
}

MString MKRefImage::SwatchFileName() const
{
    if (!GetSwatch()) return MString("EMPTY") + ".png";
    return MString("refimage_") + MKTargetSwatch::SafeFileComponent(GetName()).c_str() + ".png";
}

bool MKRefImage::WriteSwatch() const
{
    MImage icon;
    if (!SwatchPicture(icon)) return false;
    MString directory;
    MGlobal::executeCommand("internalVar -userBitmapsDir", directory, false, false);
    // No separator is inserted, so the directory string has to end with one.
    if (!WriteImageFile(icon, directory + SwatchFileName(), "png", ImageFileKind::kRedrawn)) {
        MGlobal::displayError("MKRefImage: can not write swatch\n");
        return false;
    }
    return true;
}
