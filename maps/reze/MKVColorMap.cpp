// The vertex-colour map's image: creation, encoding and file.
#include "maps/reze/MKVColorMap.h"

#include <reze/MGlobal.h>

#include "core/engine/KProgressCallback.h"
#include "maps/reze/MKMapImage.h"

namespace {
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

DorvantaSDK::KProgressCallback* MKVColorMap::CreateProgress() { return nullptr; }

bool MKVColorMap::BakeAndWrite()
{
    if (!MKMapImage::CheckSize(kClass, m_askedWidth, m_askedHeight, m_width, m_height)) return false;
    if (!MKMapImage::HasSize(m_image, m_width, m_height) && !MKMapImage::Create(m_image, m_width, m_height)) {
        MGlobal::displayError("MKNormalMap: can not create image");
        return false;
    }
    if (m_animated) return true;
    if (!MKMapImage::CheckWritable(kClass, m_file)) return false;
    if (!Bake()) {
        MKMapImage::ReportBakeError(kClass, m_error);
        return false;
    }
    const DorvantaSDK::KPoint3* c = m_pixels;
    MKMapImage::Fill(m_image, m_width, m_height, [c](size_t i, unsigned char* rgba) {
        rgba[0] = MKMapImage::UnitByte(c[i].x);
        rgba[1] = MKMapImage::UnitByte(c[i].y);
        rgba[2] = MKMapImage::UnitByte(c[i].z);
        rgba[3] = 255;
    });
    return Write(-1);
}

bool MKVColorMap::Write(int /*frame*/) { return MKMapImage::WriteReported(kClass, m_image, m_file); }
