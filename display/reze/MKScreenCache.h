#pragma once
// A copy of one view's colour and depth buffers, so that a stroke step redraws only the screen
// rectangle it changed: the saved picture is put back, then the changed cells are drawn over it.
// The display cache keeps one per camera. Every operation that touches GL does nothing while the
// program's screen-cache switch is off, and leaves the GL state as it found it. Main thread, with
// the view's GL context current.
#include <vector>
#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MImage.h>

class MKScreenCache {
public:
    MKScreenCache();
    // The same, for the view's camera.
    explicit MKScreenCache(M3dView& view);
    ~MKScreenCache();
    MKScreenCache(const MKScreenCache&) = delete;
    MKScreenCache& operator=(const MKScreenCache&) = delete;

    // True for a view that looks through this cache's camera.
    bool IsForView(M3dView& view) const;
    bool HasScreen() const;

    // The whole port's colour and depth.
    void GrabScreen(M3dView& view);
    // Puts the saved picture back; a view of another size is refused with a message.
    void RestoreScreen(M3dView& view);
    // The rectangle from (x0, y0) to (x1, y1), corners in port pixels, into the region buffers.
    void GrabRegion(M3dView& view, int x0, int y0, int x1, int y1);
    // Puts the saved region back inside the rectangle, then grabs the whole port again.
    void RestoreRegion(M3dView& view, int x0, int y0, int x1, int y1);
    // What RestoreScreen and then RestoreRegion do, in one draw: the saved region is put into the
    // saved picture, which then holds what the port shows, and the picture is drawn over the port.
    void RestoreScreenAndRegion(M3dView& view, int x0, int y0, int x1, int y1);
    // Stores the rectangle (x, y, width, height); true when it is not empty and both pictures
    // exist with the same size.
    bool SetRegion(int x0, int y0, int x1, int y1);
    // The last rectangle stored: x, y, width, height.
    const int* GetRegion() const { return m_region; }

private:
    // The port's size; false, with the size-mismatch message, when the saved picture is not of it.
    bool ScreenFits(M3dView& view, unsigned int& w, unsigned int& h) const;

    int m_region[4];
    MImage m_screen;
    MImage m_regionImage;
    std::vector<unsigned int> m_screenDepth;
    std::vector<unsigned int> m_regionDepth;
    MDagPath m_camera;
};
