#pragma once
// What selection from the screen picks: whole objects, or in component mode the faces of the
// hilited meshes (all visible meshes when none is hilited). The hilite list itself is the
// session's (Host::hilite): it names nodes, so it goes with the scene and before a plug-in unloads.

namespace reze {

struct SelectState {
    bool componentMode = false;
    bool facets = true;
};
// The session's state (reset with each new session's commands).
SelectState& selectState();

}  // namespace reze
