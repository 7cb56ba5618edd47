// The draw dispatch of the surface value: one display-cache entry per draw token.
#include <exception>

#include <reze/M3dView.h>
#include <reze/MDrawRequest.h>

#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKDisplayMesh.h"
#include "display/reze/MorvekDrawToken.h"
#include "display/reze/MorvekSurfaceCallback.h"

namespace {

using Entry = void (MKDisplayCache::*)(const MDrawRequest&, M3dView&);

// The entries by token; an entry with a failure text is guarded, its exceptions logged.
struct TokenEntry {
    Entry entry;
    // Null means the entry runs unguarded, so an exception from it leaves Draw.
    const char* failure;
};
// Draw indexes this table directly with the entry number, so the order must follow the token
// numbers. A fast pass asks for entry + 1, so a "_dirty" entry has to stand right after its full
// one: DrawShaded is 5 and DrawShaded_dirty 6.
const TokenEntry kEntries[MorvekDrawToken::kLastEntry + 1] = {
    {&MKDisplayCache::DrawNothing, nullptr},
    {&MKDisplayCache::DrawWireframe, nullptr},
    {&MKDisplayCache::DrawWireframe_dirty, nullptr},
    {&MKDisplayCache::DrawIsoLines, "!!! exception in DrawIsoLines !!!"},
    {&MKDisplayCache::DrawIsoLines_dirty, "!!! exception in DrawIsoLines_dirty !!!"},
    {&MKDisplayCache::DrawShaded, "!!! exception in DrawShaded !!!"},
    {&MKDisplayCache::DrawShaded_dirty, "!!! exception in DrawShaded_dirty !!!"},
    {&MKDisplayCache::DrawNothing, nullptr},
    {&MKDisplayCache::DrawNothing, nullptr},
    {&MKDisplayCache::DrawLightPass, nullptr},
    {&MKDisplayCache::EndLightPass, nullptr},
    {&MKDisplayCache::DrawSSAOPass, nullptr},
    {&MKDisplayCache::UnbindTexture, nullptr},
    {&MKDisplayCache::DrawNormals, "!!! exception in DrawNormals !!!"},
    {&MKDisplayCache::DrawTangent, "!!! exception in DrawTangent !!!"},
    {&MKDisplayCache::DrawSkin, "!!! exception in DrawSkin !!!"},
    {&MKDisplayCache::DrawVectors, "!!! exception in DrawVectors !!!"},
};

}  // namespace

void MorvekSurfaceCallback::Draw(const MDrawRequest& request, M3dView& view)
{
    if (!IsGLInitialized()) return;
    MKDisplayCache* cache = m_displayCache;
    // The cast gives null when level 0 has no MKDisplayCache; the null test further down then ends
    // the draw.
    if (m_node && (m_node->m_scrubbing || m_node->m_timeScrubbed))
        cache = dynamic_cast<MKDisplayCache*>(m_node->GetDisplayCacheAt(0));
    // Tested before the cache, so the proxy is drawn even when the cache is null, and the token
    // plays no part in it.
    if (m_proxyMesh) {
        m_proxyMesh->DrawPoseByMaskProxy(request, view);
        return;
    }
    if (!cache) return;
    const int token = MorvekDrawToken::EntryOf(request.token());
    // A larger number would read past the end of the table.
    if (token > MorvekDrawToken::kLastEntry) return;
    const TokenEntry& e = kEntries[token];
    if (!e.failure) {
        (cache->*e.entry)(request, view);
        return;
    }
    // The exception stops here, so it does not unwind into the host's draw loop and later requests
    // can still be drawn.
    try {
        (cache->*e.entry)(request, view);
    } catch (...) {
        DorvantaSDK::LogStepIfOpen(e.failure);
    }
}
