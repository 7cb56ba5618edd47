#pragma once

// Program-wide display values shared by the draws, plain values on the main
// thread: the Alt state the surface's draw-request pass measured last, the
// face count above which a level is too big to draw while navigating or
// sculpting, the screen-cache switch the shaded draws set, the user's
// pixel-cache preference, whether a display refresh is pending after an
// evaluation outside a stroke, and whether the plain shaded and iso-line
// draws go through vertex buffers (on) or compiled display lists (off; the
// two give the same picture), whether a whole iso-line draw leaves out the lines the surface
// drawn before it hides, and whether a whole shaded draw makes the cells' buffers on the workers
// before it draws them and a whole covered iso-line draw finds there which lines it keeps (both
// on; the picture is the same either way), and whether the surface draws
// that use neither shadows, vertex colours nor stencils bind the plain program in place of the
// shadowed one (on; the same picture), and whether a region's scissored shaded redraw leaves out
// the triangles that cannot make a pixel in the scissor box (on; the same picture).
namespace MorvekDisplay {

const int kDefaultFallbackFaces = 2250000;

bool AltHeld();
void SetAltHeld(bool held);
int DisplayFallbackFaces();
void SetDisplayFallbackFaces(int faces);
bool ScreenCacheOn();
void SetScreenCacheOn(bool on);
bool PixelCachePref();
void SetPixelCachePref(bool on);
bool RefreshPending();
void SetRefreshPending(bool pending);
bool BufferDraws();
void SetBufferDraws(bool on);
bool DepthCover();
void SetDepthCover(bool on);
bool BufferWorkers();
void SetBufferWorkers(bool on);
bool PlainProgram();
void SetPlainProgram(bool on);
bool ShadedRegionClip();
void SetShadedRegionClip(bool on);

}  // namespace MorvekDisplay
