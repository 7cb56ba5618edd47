// The displacement map's images: creation, encoding and files.
#include "maps/reze/MKDisplacementMap.h"

#include <cmath>

#include <reze/MGlobal.h>

#include "reze/binding/MKProgressCallback.h"
#include "maps/reze/MKMapImage.h"

namespace {
const char* const kClass = "MKDisplacementMap";
}

MKDisplacementMap::MKDisplacementMap() = default;

MKDisplacementMap::~MKDisplacementMap() = default;

void MKDisplacementMap::Allocate(unsigned width, unsigned height)
{
    // Recorded before the base class sees the size, so that BakeAndWrite can compare what was
    // asked for with what the map holds.
    m_askedWidth = width;
    m_askedHeight = height;
    bool ok = true;
    // Create stands before "&& ok" so that the direction image is still attempted when the
    // strength image failed.
    if (m_strengthOn) ok = MKMapImage::Create(m_strengthImage, width, height) && ok;
    if (m_directionsOn) ok = MKMapImage::Create(m_directionImage, width, height) && ok;
    if (!ok) MGlobal::displayError("MKDisplacementMap: can not create image.");
    KDisplacementMap::Allocate(width, height);
}

DorvantaSDK::KProgressCallback* MKDisplacementMap::CreateProgress() { return new MKProgressCallback(); }

bool MKDisplacementMap::BakeAndWrite()
{
    if (!MKMapImage::CheckSize(kClass, m_askedWidth, m_askedHeight, m_width, m_height)) return false;
    // An image that is off becomes a null entry and is skipped. One that is on but lacks the map's
    // size, perhaps because it was switched on after Allocate, is made here.
    for (MImage* image : {m_strengthOn ? &m_strengthImage : nullptr, m_directionsOn ? &m_directionImage : nullptr}) {
        if (!image || MKMapImage::HasSize(*image, m_width, m_height)) continue;
        if (!MKMapImage::Create(*image, m_width, m_height)) {
            MGlobal::displayError("MKDisplacementMap: can not create image");
            return false;
        }
    }
    if (m_animated) {
        MGlobal::displayError("Morvek: rendering of animated displacement map not supported now.");
        return true;
    }
    // Both targets are tested before the bake, so an unwritable folder is reported before that
    // work is spent.
    if (m_strengthOn && !MKMapImage::CheckWritable(kClass, m_strengthFile)) return false;
    if (m_directionsOn && !MKMapImage::CheckWritable(kClass, m_directionFile)) return false;
    if (!Bake()) {
        MKMapImage::ReportBakeError(kClass, m_error);
        return false;
    }
    FillImages();
    return Write(-1);
}

void MKDisplacementMap::FillImages()
{
    // An array that is absent leaves its image as it was.
    if (m_strengthOn && m_strengths) {
        const float* s = m_strengths;
        const bool signedGrey = m_strengthMode == 2;
        MKMapImage::Fill(m_strengthImage, m_width, m_height, [s, signedGrey](size_t i, unsigned char* rgba) {
            // Signed mode keeps the direction of the offset: -0.5 gives 63 and 0.5 gives 191. The
            // other mode drops the sign, so both give 127.
            const unsigned char grey = signedGrey ? MKMapImage::SignedByte(s[i]) : MKMapImage::UnitByte(std::fabs(s[i]));
            rgba[0] = rgba[1] = rgba[2] = grey;
            rgba[3] = 255;
        });
    }
    if (m_directionsOn && m_directions) {
        const DorvantaSDK::KPoint3* d = m_directions;
        // Green runs the other way in the direction image.
        MKMapImage::Fill(m_directionImage, m_width, m_height, [d](size_t i, unsigned char* rgba) {
            // Each component is mapped from -1..1 to a byte: the direction (0, 0.5, 1) becomes
            // (127, 63, 255), green being computed from -0.5.
            rgba[0] = MKMapImage::SignedByte(d[i].x);
            rgba[1] = MKMapImage::SignedByte(-d[i].y);
            rgba[2] = MKMapImage::SignedByte(d[i].z);
            rgba[3] = 255;
        });
    }
}

bool MKDisplacementMap::Write(int /*frame*/)
{
    bool ok = true;
    if (m_strengthOn) ok = MKMapImage::WriteReported(kClass, m_strengthImage, m_strengthFile) && ok;
    // The write comes before "&& ok", so a failed strength image does not keep the direction image
    // from being written, yet the result stays false.
    if (m_directionsOn) ok = MKMapImage::WriteReported(kClass, m_directionImage, m_directionFile) && ok;
    return ok;
}
