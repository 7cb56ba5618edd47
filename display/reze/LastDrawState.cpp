// The view state captured by the last shaded draw.
#include "display/reze/LastDrawState.h"

int lastViewport[4] = {0, 0, 0, 0};
MMatrix lastObjToWorld;
