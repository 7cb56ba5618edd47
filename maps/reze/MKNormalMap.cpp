// The normal map's image: creation, encoding and file.
#include "maps/reze/MKNormalMap.h"

#include <reze/MGlobal.h>

#include "core/engine/KProgressCallback.h"
#include "maps/reze/MKMapImage.h"

namespace {
const char* const kClass = "MKNormalMap";
}

MKNormalMap::MKNormalMap() = default;

MKNormalMap::~MKNormalMap() = default;

void MKNormalMap::Allocate(unsigned width, unsigned height)
{
    m_askedWidth = width;
    m_askedHeight = height;
    if (!MKMapImage::Create(m_image, width, height)) MGlobal::displayError("MKNormalMap: can not create image");
    KNormalMap::Allocate(width, height);
}

DorvantaSDK::KProgressCallback* MKNormalMap::CreateProgress() { return nullptr; }

bool MKNormalMap::BakeAndWrite()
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
    const DorvantaSDK::KPoint3* n = m_normals;
    MKMapImage::Fill(m_image, m_width, m_height, [n](size_t i, unsigned char* rgba) {
        rgba[0] = MKMapImage::SignedByte(n[i].x);
        rgba[1] = MKMapImage::SignedByte(n[i].y);
        rgba[2] = MKMapImage::SignedByte(n[i].z);
        rgba[3] = 255;
    });
    return Write(-1);
}

bool MKNormalMap::Write(int /*frame*/) { return MKMapImage::WriteReported(kClass, m_image, m_file); }
