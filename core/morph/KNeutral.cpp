/*
 * Saves and loads the neutral mesh as an outer chunk around one member chunk, which wraps whatever
 * the mesh writes for itself.
 */
#include "core/morph/KNeutral.h"

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

int KNeutral::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTag))) return rc;
    if ((rc = s.BeginChunk(kTagMesh))) return rc;
    if ((rc = mesh.Write(s))) return rc;
    // Closes the member chunk; the return below closes the outer one.
    if ((rc = s.EndChunk())) return rc;
    return s.EndChunk();
}

int KNeutral::Read(KChunkStream& s)
{
    return s.ReadObject(kTag, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagMesh:
            return mesh.Read(s);
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
