// The program-wide display values.
#include "display/reze/DisplayState.h"

#include "reze/binding/MKPreferences.h"

namespace MorvekDisplay {
namespace {
bool g_alt = false;
bool g_screenCache = true;
bool g_refreshPending = false;
bool g_bufferDraws = true;
bool g_depthCover = true;
bool g_bufferWorkers = true;
bool g_plainProgram = true;
bool g_shadedRegionClip = true;
}  // namespace

bool AltHeld() { return g_alt; }
void SetAltHeld(bool held) { g_alt = held; }
// The two preferences are the values the node's preference read stores: a read that changes
// them changes what the next draw does.
int DisplayFallbackFaces() { return MKPrefs::displayFallbackFaces; }
void SetDisplayFallbackFaces(int faces) { MKPrefs::displayFallbackFaces = faces; }
bool ScreenCacheOn() { return g_screenCache; }
void SetScreenCacheOn(bool on) { g_screenCache = on; }
bool PixelCachePref() { return MKPrefs::doPix != 0; }
void SetPixelCachePref(bool on) { MKPrefs::doPix = on ? 1 : 0; }
bool RefreshPending() { return g_refreshPending; }
void SetRefreshPending(bool pending) { g_refreshPending = pending; }
bool BufferDraws() { return g_bufferDraws; }
void SetBufferDraws(bool on) { g_bufferDraws = on; }
bool DepthCover() { return g_depthCover; }
void SetDepthCover(bool on) { g_depthCover = on; }
bool BufferWorkers() { return g_bufferWorkers; }
void SetBufferWorkers(bool on) { g_bufferWorkers = on; }
bool PlainProgram() { return g_plainProgram; }
void SetPlainProgram(bool on) { g_plainProgram = on; }
bool ShadedRegionClip() { return g_shadedRegionClip; }
void SetShadedRegionClip(bool on) { g_shadedRegionClip = on; }

}  // namespace MorvekDisplay
