// The process-wide preference values and their values before any read.
#include "reze/binding/MKPreferences.h"

namespace MKPrefs {

int32_t numSmoothIterations = 2;
int32_t numSharpenIterations = 1;
int32_t treeUpdateOnStrokeEnd = 2;
int32_t sampleTextureEdges = 1;
int32_t defaultSubdivType = 1;
int32_t displayFallbackFaces = 2250000;
uint8_t doPix = 0;
uint8_t sampleTextures = 1;
int32_t multithreadedSmoothing = 0;
uint8_t rehashMaterials = 0;
uint8_t glslPending = 1;

}  // namespace MKPrefs
