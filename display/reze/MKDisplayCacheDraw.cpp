// The draw entries of the host display cache, called by token from the surface's draw.
#include <algorithm>

#include <reze/M3dView.h>
#include <reze/MDrawRequest.h>

#include "core/engine/KNode.h"
#include "display/reze/GLFunctions.h"
#include "display/reze/MKDisplayCache.h"

using DorvantaSDK::KPoint3;

void MKDisplayCache::DrawWireframe(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawWireframe_dirty(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawIsoLines(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawIsoLines_dirty(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawShaded(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawShaded_dirty(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawLightPass(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawSSAOPass(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawNormals(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawTangent(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawSkin(const MDrawRequest&, M3dView&) {}
void MKDisplayCache::DrawVectors(const MDrawRequest&, M3dView&) {}

void MKDisplayCache::EndLightPass(const MDrawRequest&, M3dView&) { glBindTexture(GL_TEXTURE_2D, 0); }

void MKDisplayCache::UnbindTexture(const MDrawRequest&, M3dView&) { glBindTexture(GL_TEXTURE_2D, 0); }
