// A new sculpt session renders the active dynamic mask again: a rendered mask belongs to the view
// and the mesh of the session it was rendered in.
#include "nodes/common/MorvekDynMaskReset.h"
#include "nodes/sculpt/MorvekNode2.h"

void MorvekNode2::resetActiveDynMask() { MorvekResetActiveDynMask(*this); }
