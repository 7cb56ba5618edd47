// Image helpers of the baked maps.
#include "maps/reze/MKMapImage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <reze/MGlobal.h>

#include "core/foundation/KFileBeside.h"
#include "core/foundation/KParallelFor.h"
#include "maps/core/KMapRaster.h"
#include "reze/util/MorvekFiles.h"

namespace MKMapImage {

// The extension is found in two steps, last path component first and then its last dot:
// "maps.v2/disp" gives "jpg" and "maps.v2/disp.jpeg" also gives "jpg". Other extensions are
// returned with their case unchanged, so "disp.TIF" gives "TIF".
MString FormatFor(const MString& fileName)
{
    // Only the file's own name counts: a dot in a folder name says nothing of the format.
    const std::string& path = fileName.str();
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // No dot, a trailing dot, or only the leading dot of a hidden file: no extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return MString("jpg");
    const std::string ext = name.substr(dot + 1);
    if (ext == "jpeg" || ext == "JPEG") return MString("jpg");
    return MString(ext.c_str());
}

bool Create(MImage& image, unsigned width, unsigned height)
{
    return image.create(width, height, 4, MImage::kByte) == MStatus::kSuccess;
}

bool HasSize(const MImage& image, unsigned width, unsigned height)
{
    unsigned w = 0, h = 0;
    image.getSize(w, h);
    // Pixels and four channels are required as well as the size, because Fill writes four bytes
    // per texel; a three-channel image of the right size counts as unfit.
    return w == width && h == height && image.pixels() && image.depth() == 4;
}

void Fill(MImage& image, unsigned width, unsigned height,
          const std::function<void(size_t texel, unsigned char* rgba)>& texel)
{
    unsigned char* pixels = image.pixels();
    // An image of another size is left untouched, since indexing it by the map's size could write
    // past its end.
    if (!pixels || !HasSize(image, width, height)) return;
    // The work is split by rows, and texel may run on several threads at once, so it should write
    // only the four bytes it is given. With width 32, rows 16 up to 32 cover texels 512 to 1023.
    DorvantaSDK::KParallelFor((int)height, 16, [&](int begin, int end) {
        for (size_t i = (size_t)begin * width; i < (size_t)end * width; ++i) texel(i, pixels + 4 * i);
    });
}

unsigned char SignedByte(float x)
{
    const float b = (x + 1.0f) * 0.5f * 255.0f;
    // Written as a negated comparison so that NaN also lands here and gives 0; converting NaN to a
    // byte is undefined.
    if (!(b > 0.0f)) return 0;
    return b >= 255.0f ? 255 : (unsigned char)b;
}

unsigned char UnitByte(float x)
{
    const float b = x * 255.0f;
    if (!(b > 0.0f)) return 0;
    // The upper bound is tested before the conversion, because a float beyond the byte's range has
    // no defined result: 1.2 gives 306 and is held at 255.
    return b >= 255.0f ? 255 : (unsigned char)b;
}

bool CanWriteTo(const MString& fileName, std::string& why)
{
    // A file beside the map can be made (and is removed again at once).
    DorvantaSDK::KFileBeside probe(fileName.asChar());
    if (probe.Path()) return true;
    // errno is read straight after the failed attempt, before another library call can change it.
    why = std::strerror(errno);
    return false;
}

bool Write(const MImage& image, const MString& fileName, std::string& why)
{
    return WriteImageFile(image, fileName, FormatFor(fileName), ImageFileKind::kUsers, &why);
}

bool CheckSize(const char* cls, unsigned askedWidth, unsigned askedHeight, unsigned width, unsigned height)
{
    // Zero is refused even when it matches the size asked for, so a map that was not allocated
    // cannot pass as 0 x 0.
    if (width && height && width == askedWidth && height == askedHeight) return true;
    MString text(cls);
    text += ": invalid map size ";
    text += std::to_string(askedWidth).c_str();
    text += " x ";
    text += std::to_string(askedHeight).c_str();
    MGlobal::displayError(text);
    return false;
}

namespace {

void ReportWriteFailure(const char* cls, const MString& fileName)
{
    MString text(cls);
    text += ": can not write file ";
    text += fileName;
    MGlobal::displayError(text);
}

}  // namespace

bool CheckWritable(const char* cls, const MString& fileName)
{
    std::string why;
    // The reason is dropped here: the message names only the file, in the same words as a failed
    // write.
    if (CanWriteTo(fileName, why)) return true;
    ReportWriteFailure(cls, fileName);
    return false;
}

void ReportBakeError(const char* cls, int error)
{
    MString text(cls);
    text += ": ";
    text += DorvantaSDK::DescribeMapBakeError(error);
    MGlobal::displayError(text);
}

bool WriteReported(const char* cls, const MImage& image, const MString& fileName)
{
    std::string why;
    if (!Write(image, fileName, why)) {
        ReportWriteFailure(cls, fileName);
        return false;
    }
    // Where the file went, in full: a bake run from the window says nothing else once it is done.
    std::error_code error;
    // The error_code form does not throw; if the path cannot be made absolute, the message shows
    // the name as given, and the write still counts as a success.
    const std::filesystem::path written = std::filesystem::absolute(fileName.asChar(), error);
    MGlobal::displayInfo(MString("Morvek Bake: wrote ") + (error ? fileName.asChar() : written.c_str()));
    return true;
}

// Runs the steps from cheap to costly, so a bad size, image or folder ends the call before the
// bake starts. kWrite means the image is filled but not yet on disk.
Outcome BakeIntoImage(const OneImage& map, const std::function<bool()>& bake, const std::function<int()>& error,
                      const std::function<void(size_t texel, unsigned char* rgba)>& texel)
{
    if (!CheckSize(map.cls, map.askedWidth, map.askedHeight, map.width, map.height)) return kFailed;
    if (!HasSize(*map.image, map.width, map.height) && !Create(*map.image, map.width, map.height)) {
        // Both one-image maps report this with the normal map's text.
        MGlobal::displayError("MKNormalMap: can not create image");
        return kFailed;
    }
    // Leaves after the image has been made to size but before the folder check, so an animated map
    // needs no writable file at this point.
    if (map.animated) return kAnimated;
    if (!CheckWritable(map.cls, *map.file)) return kFailed;
    if (!bake()) {
        // The error is fetched through a function so that it is read after the bake has set it; a
        // plain argument would hold the value from before the call.
        ReportBakeError(map.cls, error());
        return kFailed;
    }
    Fill(*map.image, map.width, map.height, texel);
    return kWrite;
}

}  // namespace MKMapImage
