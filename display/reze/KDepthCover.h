#pragma once

#include <vector>

// The depth a whole line draw starts from, to leave out the cells whose lines the surface drawn
// before them hides everywhere.
//
// Under a less (or less-or-equal) depth test a fragment shows only where it is nearer than the
// buffer, and the line draws themselves only ever make the buffer nearer. So when every point of
// a box lies behind the depth the buffer held before the lines, at every pixel the box's lines
// can reach, none of them can change a pixel, and leaving them out gives the same picture.
// The depth is kept as the farthest value of each 8 x 8 tile; a box's pixels are its projection
// widened by a few pixels for the smoothed lines' fringes, and its depth the nearest of its
// corners less a margin for the renderer's rounding. A box with a corner on or behind the near
// plane is never hidden.
// The current projection times the current modelview (object to clip space, column-major as GL
// keeps it). GL context current.
void CurrentObjectToClip(double objectToClip[16]);

class KDepthCover {
public:
    static const int kTile = 8;
    // Pixels a line's fragments may lie beyond the projection of its end points.
    static const int kFringe = 3;
    // Window depth a fragment may come out nearer than its end points.
    static constexpr double kDepthMargin = 1e-5;

    // The depth of the bound framebuffer in the current viewport, with the current projection,
    // modelview and depth range; false (and Hides false from then on) when the depth test is
    // off or not a less or less-or-equal one, the framebuffer has no depth or several samples a
    // pixel, or the viewport is empty. With a window rectangle (x0, y0, x1, y1, inclusive) only its
    // pixels are read: the rest hide nothing. GL context current.
    bool Read(const int* rect = nullptr);
    // The same from values given: window depth per pixel of the viewport, bottom row first,
    // objectToClip column-major as GL keeps it, depthRange the window depth of the near and far
    // planes.
    void Set(const std::vector<float>& depth, const int viewport[4], const double objectToClip[16],
             const double depthRange[2]);
    // The same for a region of the viewport (x, y from the viewport's corner, width, height):
    // depth holds the region's pixels, bottom row first; the rest of the port is far.
    void Set(const std::vector<float>& depth, const int region[4], const int viewport[4],
             const double objectToClip[16], const double depthRange[2]);

    // Whether no line inside the object-space box (min, max) can show.
    bool Hides(const float min[3], const float max[3]) const;
    // The window position and depth of an object-space point; false when it lies on or behind
    // the eye or nearer than the near plane (no line through it is ever hidden).
    bool Project(const float p[3], float window[3]) const;
    // Whether no fragment of the line between two projected points can show.
    bool HidesLine(const float a[3], const float b[3]) const;
    bool IsSet() const { return m_set; }

private:
    // Whether the tiles of the window rectangle, widened by the fringe and cut to the viewport,
    // all lie nearer than depth; a rectangle wholly outside the viewport is not hidden.
    bool Covers(double x0, double y0, double x1, double y1, double depth) const;
    bool m_set = false;
    int m_viewport[4] = {0, 0, 0, 0};
    double m_objectToClip[16] = {};
    double m_depthRange[2] = {0.0, 1.0};
    int m_tilesX = 0, m_tilesY = 0;
    // The farthest depth of each tile, row by row from the bottom.
    std::vector<float> m_farthest;
};
