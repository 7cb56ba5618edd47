// The program-wide display values.
#include "display/reze/DisplayState.h"

namespace MorvekDisplay {
namespace {
bool g_alt = false;
int g_fallbackFaces = kDefaultFallbackFaces;
bool g_screenCache = true;
bool g_pixelCachePref = false;
bool g_refreshPending = false;
}  // namespace

bool AltHeld() { return g_alt; }
void SetAltHeld(bool held) { g_alt = held; }
int DisplayFallbackFaces() { return g_fallbackFaces; }
void SetDisplayFallbackFaces(int faces) { g_fallbackFaces = faces; }
bool ScreenCacheOn() { return g_screenCache; }
void SetScreenCacheOn(bool on) { g_screenCache = on; }
bool PixelCachePref() { return g_pixelCachePref; }
void SetPixelCachePref(bool on) { g_pixelCachePref = on; }
bool RefreshPending() { return g_refreshPending; }
void SetRefreshPending(bool pending) { g_refreshPending = pending; }

}  // namespace MorvekDisplay
