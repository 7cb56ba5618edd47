#pragma once
// Pieces of the displacement pass both nodes run: an image read as float texels, the node's
// progress window for the length of an operation, and the walk that reaches every finest-level
// vertex once through the first face corner that uses it. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>
#include <reze/MImage.h>
#include <reze/MString.h>
#include "core/engine/KNode.h"
#include "maps/core/KProgressCallback.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"

namespace morvekdisp {

// An image read as float texels, four a texel (red, green, blue, alpha), rows from row 0 as the
// host delivers them; looked up at the nearest texel without filtering.
struct FloatImage {
    MImage image;
    unsigned int width = 0, height = 0;
    const float* pixels = nullptr;
    // False when the file cannot be read as a picture.
    bool read(const MString& path) {
        if (!image.readFromFile(path, MImage::kFloat)) return false;
        image.getSize(width, height);
        pixels = image.floatPixels();
        return pixels && width > 0 && height > 0;
    }
    // The texel at column trunc((W - 1) s) and row trunc((H - 1) t); s and t outside [0, 1] take
    // the border.
    const float* at(float s, float t) const {
        s = std::min(std::max(s, 0.0f), 1.0f);
        t = std::min(std::max(t, 0.0f), 1.0f);
        const unsigned int x = std::min(width - 1, static_cast<unsigned int>(s * static_cast<float>(width - 1)));
        const unsigned int y = std::min(height - 1, static_cast<unsigned int>(t * static_cast<float>(height - 1)));
        return pixels + (static_cast<size_t>(y) * width + x) * 4;
    }
};

// The node's progress object, begun at once; ended and deleted when the operation leaves.
struct Progress {
    std::unique_ptr<DorvantaSDK::KProgressCallback> callback;
    explicit Progress(DorvantaSDK::KNode& node) : callback(node.createProgressCallback()) {
        if (callback) callback->Begin();
    }
    ~Progress() {
        if (callback) callback->End();
    }
    void set(float value) {
        if (callback) callback->SetProgress(value);
    }
};

// Every vertex of the finest of `levels` levels once, with the UV of the first face corner that
// reaches it: the base faces of `mesh` in order, each followed by its descendants on the finest
// level (the base face itself with one level). `beforeBaseFace(f)` runs at every base face. The
// corner's UV is the channel's store entry (`globalUVs`) or its finest-level entry.
template <class Visit, class BaseFace>
void visitFinestVertices(const DorvantaSDK::KSubdivMesh& mesh, const DorvantaSDK::KUVSubdivChannel& uvs, int levels,
                         bool globalUVs, std::vector<uint8_t>& visited, Visit visit, BaseFace beforeBaseFace) {
    std::fill(visited.begin(), visited.end(), 0);
    const int finest = levels - 1, baseFaces = mesh.GetLevelFaceCount(0);
    std::vector<int> faces;
    for (int f = 0; f < baseFaces; ++f) {
        beforeBaseFace(f);
        faces.clear();
        if (levels == 1) faces.push_back(f);
        else mesh.GetLevelFacesOf(std::vector<int>{f}, faces, finest);
        for (int j : faces) {
            const DorvantaSDK::KMeshFace* face = mesh.GetLevelFace(j, finest);
            const int32_t* uv = uvs.GetLevelFaceUVIndices(j, finest);
            if (!face || !uv) continue;
            for (int c = 0; c < 3; ++c) {
                const int v = face->v[c];
                if (v < 0 || v >= static_cast<int>(visited.size()) || visited[static_cast<size_t>(v)]) continue;
                visited[static_cast<size_t>(v)] = 1;
                visit(v, globalUVs ? uvs.GetGlobalUV(uv[c]) : uvs.GetLevelUV(uv[c], finest));
            }
        }
    }
}

// The displacement a texel asks for, from the mean m of its red, green and blue bytes (the host
// delivers each as byte / 255): m / 255, or with `center` 1 half the value a displacement bake
// wrote. The bake writes a value v of -1 .. 1 as trunc((v + 1) x 127.5), so no displacement is
// grey 127, not the 127.5 between two bytes that would pull every vertex of an untouched area in
// by strength / 510: m is read back through the bake's three fixed points, black -1, 127 zero and
// white 1, and halved, so black and white still move by half the strength either way.
inline float displacementValue(const float* px, int center) {
    long bytes = 0;
    for (int c = 0; c < 3; ++c) bytes += std::lround(px[c] * 255.0f);
    if (center != 1) return static_cast<float>(bytes) / 765.0f;
    const long off = bytes - 3 * 127;
    return static_cast<float>(off) / (off < 0 ? 3.0f * 254.0f : 3.0f * 256.0f);
}

}  // namespace morvekdisp
