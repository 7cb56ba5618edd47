#pragma once
// The host side of the normal map: its image and file.
#include <reze/MImage.h>
#include <reze/MString.h>

#include "display/core/KNormalMap.h"

class MKNormalMap : public DorvantaSDK::KNormalMap {
public:
    MKNormalMap();
    ~MKNormalMap() override;

    void Allocate(unsigned width, unsigned height) override;
    // Checks the size and the output folder, bakes and writes. False, with a
    // message, when nothing could be written; an animated map writes nothing
    // and answers true.
    bool BakeAndWrite() override;
    // False, with a message, when the write failed. The frame is not read.
    bool Write(int frame) override;
    DorvantaSDK::KProgressCallback* CreateProgress() override;

    void SetFile(const MString& name) { m_file = name; }
    const MImage& GetImage() const { return m_image; }

private:
    MImage m_image;
    MString m_file;
    unsigned m_askedWidth = 0;
    unsigned m_askedHeight = 0;
};
