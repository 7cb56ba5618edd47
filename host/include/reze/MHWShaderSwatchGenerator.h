#pragma once
// Shared services for hardware-rendered swatches.
#include <reze/MColor.h>
#include <reze/MStatus.h>

class MHWShaderSwatchGenerator {
public:
    // Readies the swatch renderer; safe to call more than once.
    static MStatus initialize();
    // The colour swatches are cleared to.
    static void getSwatchBackgroundColor(MColor& color);
};
