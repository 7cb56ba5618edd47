#pragma once
// The image side that the baked maps share: the format a file name asks
// for, image creation, the byte encodings and a write that never leaves a
// partial file under the requested name.
#include <functional>
#include <string>

#include <reze/MImage.h>
#include <reze/MString.h>

namespace MKMapImage {

// The format of a map file: the extension of its file name, the part after
// the last dot of the path's last component ("jpeg" written as "jpg"); "jpg"
// when the file name has no extension. Folder names do not count.
MString FormatFor(const MString& fileName);

// A width x height RGBA picture of 8-bit channels; false when the host
// cannot make one of that size.
bool Create(MImage& image, unsigned width, unsigned height);
// True when the image already has that size.
bool HasSize(const MImage& image, unsigned width, unsigned height);

// Fills the picture from a map of width x height texels, row-major with row
// 0 at v = 0. The host image keeps its bottom row first, so map row r is
// image row r and the file, written top row first, starts with the map's
// last row. texel(i, rgba) writes the four bytes of texel i.
void Fill(MImage& image, unsigned width, unsigned height,
          const std::function<void(size_t texel, unsigned char* rgba)>& texel);

// A value in -1..1 as trunc((x + 1) x 0.5 x 255); 0 gives 127.
unsigned char SignedByte(float x);
// A value in 0..1 as trunc(x x 255). Values outside 0..1 (a colour the bake
// does not clamp) are held at 0 and 255 rather than wrapped.
unsigned char UnitByte(float x);

// True when a file can be made in the folder of fileName; otherwise false
// with the reason.
bool CanWriteTo(const MString& fileName, std::string& why);

// Writes the picture to fileName in the format FormatFor names. The bytes go
// to a new file beside it that replaces fileName only when complete; on
// failure nothing is left under either name and why tells the reason.
bool Write(const MImage& image, const MString& fileName, std::string& why);

// The checks and messages every map's BakeAndWrite shares; each reports
// through the host's error output, its text starting with the class name.
// The map must hold the size last asked for (a refused size leaves the
// old one or none): otherwise "<cls>: invalid map size <w> x <h>".
bool CheckSize(const char* cls, unsigned askedWidth, unsigned askedHeight, unsigned width, unsigned height);
// A file that cannot be made: "<cls>: can not write file <name>".
bool CheckWritable(const char* cls, const MString& fileName);
// A bake that did not run: "<cls>: " and the reason.
void ReportBakeError(const char* cls, int error);
// Write, with "<cls>: can not write file <name>" on failure, and on success the information
// "Morvek Bake: wrote <name made absolute>".
bool WriteReported(const char* cls, const MImage& image, const MString& fileName);

// The steps of BakeAndWrite for a map with one image, up to the write: the
// size check, the image made to the map's size (on failure "<cls>: can not
// create image" for imageError), nothing more for an animated map, the
// folder check, the bake and the filling of the image. kWrite when the
// caller should now write the image.
enum Outcome { kFailed, kAnimated, kWrite };
struct OneImage {
    const char* cls;
    MImage* image;
    const MString* file;
    unsigned askedWidth, askedHeight, width, height;
    bool animated;
};
Outcome BakeIntoImage(const OneImage& map, const std::function<bool()>& bake, const std::function<int()>& error,
                      const std::function<void(size_t texel, unsigned char* rgba)>& texel);

}  // namespace MKMapImage
