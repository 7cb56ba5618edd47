#pragma once

// The 64 x 64 RGBA swatch that morph, flexor and pose targets carry: the
// picture, whether it holds a rendered or loaded picture, its offscreen
// render through the host's hardware renderer, and its icon file
// "<name>.png" in the user's icon directory. The three target classes each
// own one and differ only in what they pass: their message prefix, their
// geometry and their clear colour.

#include <string>

#include <reze/MColor.h>
#include <reze/MImage.h>
#include <reze/MMatrix.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>
#include <reze/MString.h>

struct MKSwatchGeometry;

class MKTargetSwatch {
public:
    static const int kSize = 64;
    static const int kByteCount = kSize * kSize * 4;

    // prefix: the owning class's message prefix ("MKMorphTarget: ").
    explicit MKTargetSwatch(const char* prefix);
    MKTargetSwatch(const MKTargetSwatch& other) = default;
    MKTargetSwatch& operator=(const MKTargetSwatch& other) = default;

    bool IsRendered() const { return m_rendered; }
    void SetRendered(bool value) { m_rendered = value; }
    MImage& Image() { return m_image; }
    const MImage& Image() const { return m_image; }

    // The pixels and 16,384 while a 64 x 64 picture is held; else null and 0.
    const void* GetIcon(int& byteCount) const;
    // Takes a stored picture; a block of any other size than 16,384 bytes is
    // refused with a warning and changes nothing. True when taken.
    bool SetIcon(const void* pixels, int byteCount);

    // Renders the geometry (null: the renderer's default sphere) seen from the
    // active view's camera into the picture, on the clear colour (null: the
    // host's swatch background). Sets the rendered flag whatever happens.
    void Render(const MMatrix& world, MKSwatchGeometry* geometry, const MColor* clear);

    // Writes the picture to the target's icon file; with frame set, a copy
    // with a green frame three pixels deep on every side.
    bool Write(const char* targetName, bool frame) const;
    // Writes a copy framed in green or red: rows above rowOffset + 3 and below
    // W + rowOffset - 4, columns left of columnOffset + 6 and right of
    // H + columnOffset - 7.
    bool WriteMarked(const char* targetName, bool green, int rowOffset, int columnOffset) const;

    // The icon file of a target: the user's icon directory and one file-name
    // component made from the name. Characters a file name cannot safely
    // hold (path separators, quotes, control and non-ASCII bytes) become
    // '_', a leading '.' too; an empty name is "unnamed"; a name too long for
    // a file name is cut and marked with a hash of the whole name. False
    // when the host gives no directory.
    static bool SwatchPath(const char* targetName, MString& path);
    static std::string SafeFileComponent(const char* targetName);

    // Writes an 8-bit picture to a PNG file at path. A picture of the same size and pixels as the
    // one this process wrote last to that path, whose file still has the size and time of change
    // that write left, is not encoded and written again: the file already holds those bytes.
    static bool WritePicture(const MImage& image, const MString& path);

    // Drains the OpenGL error queue into error lines, then prints the total
    // to standard output.
    static void ReportGLErrors();

    // The drawing every swatch picture shares, into the current context: cleared to `clear`,
    // smooth, depth-tested, unlit and untextured, with the model-view matrix current, the indexed
    // triangles from the arrays given (each may be null; triangles only with positions and
    // indices). The client array state is restored afterwards.
    static void DrawTriangles(const MColor& clear, const float* positions, const float* normals,
                              const float* colors, const unsigned int* indices, int indexCount);

private:
    // What the swatch needs of the active view's camera, taken before the
    // swatch context is made current.
    struct SwatchCamera {
        bool valid = false;
        bool ortho = false;
        double left = 0, right = 0, bottom = 0, top = 0;  // orthographic frustum
        double horizontalFov = 0;                         // perspective, radians
        MPoint eye, centre;
        MVector up, viewDirection;
        static SwatchCamera FromActiveView();
    };

    // Writes image to the target's icon file; reports failures with text.
    bool WriteImage(const MImage& image, const char* targetName, const char* failure) const;
    bool Draw(const MMatrix& world, const SwatchCamera& camera, MKSwatchGeometry* geometry, const MColor& clear,
              const MString& backEnd);

    std::string m_prefix;
    MImage m_image;
    bool m_rendered;
};
