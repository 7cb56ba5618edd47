// The normal map's image: creation, encoding and file.
#include "maps/reze/MKNormalMap.h"

#include <reze/MGlobal.h>

#include "reze/binding/MKProgressCallback.h"
#include "maps/reze/MKMapImage.h"

namespace {
// Keeps a normal map's host image in step with the baked normals and writes it to a file. Allocate
// must run before BakeAndWrite, which bakes through the base class, converts each normal to RGBA
// bytes and then calls Write.
const char* const kClass = "MKNormalMap";
}

MKNormalMap::MKNormalMap() = default;

MKNormalMap::~MKNormalMap() = default;

void MKNormalMap::Allocate(unsigned width, unsigned height)
{
    // The asked size is kept beside m_width and m_height because BakeAndWrite passes both pairs to
    // BakeIntoImage.
    m_askedWidth = width;
    m_askedHeight = height;
    if (!MKMapImage::Create(m_image, width, height)) MGlobal::displayError("MKNormalMap: can not create image");
    KNormalMap::Allocate(width, height);
}

DorvantaSDK::KProgressCallback* MKNormalMap::CreateProgress() { return new MKProgressCallback(); }

bool MKNormalMap::BakeAndWrite()
{
    const DorvantaSDK::KPoint3* v = m_normals;
    const MKMapImage::OneImage map{kClass, &m_image, &m_file, m_askedWidth, m_askedHeight, m_width, m_height, m_animated};
    const MKMapImage::Outcome outcome = MKMapImage::BakeIntoImage(
        map, [this] { return Bake(); }, [this] { return m_error; },
        [v](size_t i, unsigned char* rgba) {
            rgba[0] = MKMapImage::SignedByte(v[i].x);
            rgba[1] = MKMapImage::SignedByte(v[i].y);
            rgba[2] = MKMapImage::SignedByte(v[i].z);
            rgba[3] = 255;
        });
    // Any outcome but kWrite ends here without a file; only kAnimated among them counts as
    // success.
    if (outcome != MKMapImage::kWrite) return outcome == MKMapImage::kAnimated;
    return Write(-1);
}

bool MKNormalMap::Write(int /*frame*/) { return MKMapImage::WriteReported(kClass, m_image, m_file); }
