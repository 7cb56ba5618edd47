#pragma once
// The locator node "morvekTool": the sculpt tool's brush cursor in the 3D views. It computes
// nothing; its size, orientation and overlays come from MorvekCursorState, which the tool writes,
// and its colour from the modifier keys as the tool's key watcher last saw them. Drawing the axis
// cross stores the cross's third axis back into MorvekCursorState::side, which a stroke start
// reads. The shapes are built as point lists first and drawn after, so that what is drawn can be
// checked without a GL context. Main thread only.
#include <vector>
#include <reze/MPxLocatorNode.h>
#include <reze/MTypeId.h>
#include <reze/MVector.h>

class MorvekToolLocator : public MPxLocatorNode {
public:
    MorvekToolLocator() = default;
    ~MorvekToolLocator() override = default;

    static void* creator();
    // Adds "brushShape" and "visibility2"; answers the status of the second add.
    static MStatus initialize();
    static const MTypeId id;
    static MObject brushShape;    // 0 circle with axis cross, 1 disc, other values no shape
    static MObject visibility2;   // shows the shape and the axis cross (the host's visibility is not used)

    void draw(M3dView& view, const MDagPath& path, M3dView::DisplayStyle style,
              M3dView::DisplayStatus status) override;
    bool isBounded() const override { return true; }
    // Flat in y: (-r, 0, -r) to (r, 0, r) with r the cursor radius.
    MBoundingBox boundingBox() const override;

    // ---- what a draw shows, without GL
    struct Colour {
        float r, g, b, a;
    };
    // Green; cyan when a held Shift switches the brush mode; red when a held Control does.
    static Colour CursorColour();
    // One line loop of n points of radius r about `axis`, starting along `start`, each point the
    // previous direction turned by one single-precision step (so the error accumulates as drawn).
    static std::vector<MVector> LoopPoints(const MVector& axis, const MVector& start, float r, int n);
    // The circle faces the viewer (about rayDir from up); the disc lies on the surface (about
    // discNormal from (a.y, -a.x, 0) normalised).
    static std::vector<MVector> CirclePoints(float r, int n);
    static std::vector<MVector> DiscPoints(float r, int n);
    // Three segments (six ends) centred on the origin; stores the unscaled third axis in side.
    static std::vector<MVector> AxisCrossPoints(float size);
    // Two integer segments (four ends) around the pointer less the anchor offset.
    static std::vector<MVector> PointerCrossPoints();

    // The parts one draw emits, in order, as lists of points; what they are is named by kind.
    enum class Part { Circle, Disc, AxisCross, PointerCross };
    struct DrawPart {
        Part part;
        std::vector<MVector> points;
    };
    // The parts a draw with these plug values emits.
    static std::vector<DrawPart> DrawParts(bool visible, int shape);

    // The cross's size for a radius: single-precision 1.1 minus 1, as drawn.
    static float CrossSize(float radius);
    static const int kSegments = 30;
};
