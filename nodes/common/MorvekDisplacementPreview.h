#pragma once
// The picture both nodes draw of a displaced mesh: one subdivision level, shaded by a light from
// the active view's camera, rendered through the host renderer's swatch context into the 230 x 230
// file "MVXPLCE.png" of the user's bitmap directory. Main thread only.
#include <algorithm>
#include <reze/MMatrix.h>

namespace DorvantaSDK {
class KSubdivMeshI;
}

namespace morvekpreview {

// The picture's side, in pixels.
const unsigned int kPreviewSize = 230;

// The progress a displacement pass makes per 1000 base faces: 0.6 over them all, in one step
// below 1000 faces.
inline float displacementProgressStep(int baseFaces) { return 0.6f / static_cast<float>(std::max(1, baseFaces / 1000)); }

// One level of a subdivided mesh as C-heap arrays the caller frees: positions and normalised
// area-weighted vertex normals (n x 3 floats), triangle indices (3 per face); scale 1.
void buildLevelArrays(DorvantaSDK::KSubdivMeshI& mesh, int level, int& vertCount, int& indexCount,
                      unsigned int*& indices, float*& positions, float*& normals, float& scale);

// Draws level `level` of `mesh`, placed by `world`, and writes the file. Without a hardware
// renderer the picture stays unrendered and is written all the same; a level the mesh does not
// have draws nothing. Failures are shown as errors.
void renderDisplacementPreview(DorvantaSDK::KSubdivMeshI& mesh, int level, const MMatrix& world);

}  // namespace morvekpreview
