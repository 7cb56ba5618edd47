#pragma once
// The brush cursor state: one record for the whole plug-in. The sculpt tool writes it while the
// pointer moves, the cursor locator draws from it (and stores the axis cross's third axis in
// `side` each time it draws), and the sculpt nodes read the radius, the ray direction and the
// side axis when a stroke starts. Main thread only.
#include <reze/MVector.h>

namespace MorvekCursorState {

struct Record {
    float radius = 2.0f;                  // world units
    MVector rayDir = MVector(1, 0, 0);    // the view ray through the pointer
    MVector up = MVector(0, 1, 0);
    MVector side = MVector(0, 0, 1);      // the cross's third axis, from the locator
    MVector discNormal = MVector(1, 0, 0);
    bool showPointerCross = false;
    int pointerX = 0, pointerY = 0;
    int anchorOffsetX = 0, anchorOffsetY = 0;
    bool anchorArmed = false;
    int anchorPressX = 0, anchorPressY = 0;
    bool showAxisCross = false;
};

Record& state();
// The record as a first load finds it. The module may stay in the process after an unload; the
// unload puts the record back, so that the next load's strokes do not start with a cursor that
// a tool of the last load sized.
void reset();
inline float& radius() { return state().radius; }
inline MVector& rayDir() { return state().rayDir; }
inline MVector& side() { return state().side; }

}  // namespace MorvekCursorState
