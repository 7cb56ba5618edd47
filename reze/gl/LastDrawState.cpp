// The view state captured by the last shaded draw.
#include "reze/gl/LastDrawState.h"

int lastViewport[4] = {0, 0, 0, 0};
MMatrix lastObjToWorld;
