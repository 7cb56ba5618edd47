#pragma once
// Growing and shrinking the face selection of a node's sculpt object, across a multi-mesh sculpt:
// the lead spreads its own selection, has every follower spread theirs, and gathers the pieces
// into the composite's selection again. Both node classes use it. Main thread only.
#include <functional>

namespace DorvantaSDK {
class KNode;
}

// Grows (`grow`) or shrinks the face selection by one ring of faces. When the sculpt object holds
// a multi-mesh composite, `spreadFollower` runs on every follower and the composite's selection is
// gathered again. False, doing nothing, when the sculpt object has no face selection.
bool MorvekSpreadFaceSelection(DorvantaSDK::KNode& node, bool grow,
                               const std::function<void(DorvantaSDK::KNode& follower)>& spreadFollower);

// The hidden faces of the sculpt object (its masked faces, which the octrees leave out, so each
// change rebuilds them). Each answers whether it acted: hiding needs a face selection and ends
// it; showing and inverting need hidden faces (none while a multi-mesh composite is set).
bool MorvekHideSelectedFaces(DorvantaSDK::KNode& node);
bool MorvekShowHiddenFaces(DorvantaSDK::KNode& node);
bool MorvekInvertHiddenFaces(DorvantaSDK::KNode& node);
