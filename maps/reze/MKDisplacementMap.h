#pragma once
// The host side of the displacement map: the strength and direction images
// and their files.
#include <reze/MImage.h>
#include <reze/MString.h>

#include "maps/core/KDisplacementMap.h"

class MKDisplacementMap : public DorvantaSDK::KDisplacementMap {
public:
    MKDisplacementMap();
    ~MKDisplacementMap() override;

    // Creates the images that are switched on, then the arrays.
    void Allocate(unsigned width, unsigned height) override;
    // Checks the size and the output folders, bakes and writes. False, with
    // a message, when nothing could be written; an animated map is refused
    // with a message and answers true.
    bool BakeAndWrite() override;
    // Writes the strength image, then the direction image, each that is on.
    // False when a write failed (each failure is reported; the other image
    // is still written). The frame is not read.
    bool Write(int frame) override;
    DorvantaSDK::KProgressCallback* CreateProgress() override;

    void SetStrengthFile(const MString& name) { m_strengthFile = name; }
    void SetDirectionFile(const MString& name) { m_directionFile = name; }
    // 2 encodes strengths signed about mid grey; any other mode their size.
    void SetStrengthMode(int mode) { m_strengthMode = mode; }
    float GetStrength(int texel) const { return m_strengths[texel]; }
    const MImage& GetStrengthImage() const { return m_strengthImage; }
    const MImage& GetDirectionImage() const { return m_directionImage; }

private:
    void FillImages();

    MImage m_strengthImage;
    MString m_strengthFile;
    MImage m_directionImage;
    MString m_directionFile;
    int m_strengthMode = 2;
    // The size last asked of Allocate, for the message when it is refused.
    unsigned m_askedWidth = 0;
    unsigned m_askedHeight = 0;
};
