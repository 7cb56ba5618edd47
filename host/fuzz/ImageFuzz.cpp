// Any bytes read as a picture file end in a picture or a clear failure: never a crash, a
// sanitizer report or unbounded memory. The host decides PNG or JPEG by the file's first bytes,
// as it does for every picture a scene or a node names.
#include <reze/MImage.h>
#include <reze/MString.h>

#include "FuzzFile.h"

namespace {
std::string g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_path = fuzzfile::pathFor("picture.img");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzzfile::write(g_path, data, size)) return 0;
    MImage image;
    if (image.readFromFile(MString(g_path.c_str()))) {
        unsigned w = 0, h = 0;
        image.getSize(w, h);
        // A picture read whole holds every pixel it reports.
        const unsigned char* pixels = image.pixels();
        if (w && h && !pixels) std::abort();
        if (pixels) {
            volatile unsigned char last = pixels[static_cast<size_t>(w) * h * 4 - 1];
            (void)last;
        }
    }
    return 0;
}
