// The vertex-colour map's image: creation, encoding and file.
#include "maps/reze/MKVColorMap.h"

#include <reze/MGlobal.h>

#include "reze/binding/MKProgressCallback.h"
#include "maps/reze/MKMapImage.h"

namespace {
// Keeps the asked size and the image in step with the base class buffer, then turns the baked
// colours into an RGBA image and writes it out. Allocate has to run first, since BakeAndWrite
// hands over the size, the image and the buffer it set up. MKMapImage drives the conversion
// through the callbacks given to it, and its outcome decides whether the file is written here.
const char* const kClass = "MKVColorMap";
}

MKVColorMap::MKVColorMap() = default;

MKVColorMap::~MKVColorMap() = default;

void MKVColorMap::Allocate(unsigned width, unsigned height)
{
    m_askedWidth = width;
    m_askedHeight = height;
    // The same text as the normal map's.
    if (!MKMapImage::Create(m_image, width, height)) MGlobal::displayError("MKNormalMap: can not create image");
    KVColorMap::Allocate(width, height);
}

DorvantaSDK::KProgressCallback* MKVColorMap::CreateProgress() { return new MKProgressCallback(); }

bool MKVColorMap::BakeAndWrite()
{
    // Taken before the bake callback can run, so Bake has to fill this buffer in place and not
    // replace it.
    const DorvantaSDK::KPoint3* v = m_pixels;
    const MKMapImage::OneImage map{kClass, &m_image, &m_file, m_askedWidth, m_askedHeight, m_width, m_height, m_animated};
    const MKMapImage::Outcome outcome = MKMapImage::BakeIntoImage(
        map, [this] { return Bake(); }, [this] { return m_error; },
        [v](size_t i, unsigned char* rgba) {
            rgba[0] = MKMapImage::UnitByte(v[i].x);
            rgba[1] = MKMapImage::UnitByte(v[i].y);
            rgba[2] = MKMapImage::UnitByte(v[i].z);
            rgba[3] = 255;
        });
    // An animated outcome counts as success with no write here; an outcome that is neither that
    // nor kWrite returns false.
    if (outcome != MKMapImage::kWrite) return outcome == MKMapImage::kAnimated;
    return Write(-1);
}

bool MKVColorMap::Write(int /*frame*/) { return MKMapImage::WriteReported(kClass, m_image, m_file); }
