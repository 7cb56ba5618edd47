#pragma once
// What selection from the screen picks: whole objects, or in component mode the faces of the
// hilited meshes (all visible meshes when none is hilited).
#include <reze/MSelectionList.h>

namespace reze {

struct SelectState {
    bool componentMode = false;
    bool facets = true;
    MSelectionList hilite;
};
// The session's state (reset with each new session's commands).
SelectState& selectState();

}  // namespace reze
