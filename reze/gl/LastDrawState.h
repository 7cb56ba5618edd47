#pragma once

#include <reze/MMatrix.h>

// What the last shaded draw of a node's surface saw, kept process-wide for
// the paint stampings, which lay the brush out in the same view: the GL
// viewport (x, y, width, height) and the drawn mesh's object-to-world
// matrix. Main thread only; written by the surface draw, read by the
// stampings.
extern int lastViewport[4];
extern MMatrix lastObjToWorld;
