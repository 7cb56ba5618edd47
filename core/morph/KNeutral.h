#pragma once

#include <cstdint>

#include "core/foundation/KMesh.h"

namespace DorvantaSDK {

class KChunkStream;

// The neutral shape kept as a plain mesh: the shape that poses and
// corrective targets are measured against. The host form adds its own
// outer chunk; this class only holds the mesh and its chunk.
class KNeutral {
public:
    enum : uint16_t { kTag = 1652, kTagMesh = 1653 };

    KNeutral() = default;
    KNeutral(const KNeutral&) = delete;
    KNeutral& operator=(const KNeutral&) = delete;
    virtual ~KNeutral() = default;

    // Chunk 1652 holding member 1653 with the mesh's own chunk.
    virtual int Write(KChunkStream& stream);
    // Reads chunk 1652; the mesh is replaced by the stored one.
    virtual int Read(KChunkStream& stream);

    KMesh& GetMesh() { return mesh; }
    const KMesh& GetMesh() const { return mesh; }

protected:
    KMesh mesh;
};

}  // namespace DorvantaSDK
