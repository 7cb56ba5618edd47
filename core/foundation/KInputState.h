#pragma once

namespace DorvantaSDK {

// The modifier keys as the sculpt tool's key watcher last saw them, and the
// node's sculpt mode read when that key event arrived. Written and read on
// the host's main thread only.
void SetCtrlPressed(bool pressed);
bool IsCtrlPressed();
void SetShiftPressed(bool pressed);
bool IsShiftPressed();
void SetKeySculptMode(int mode);
int GetKeySculptMode();

// The brush mode that a held Shift selects for a brush mode: the geometry
// brushes (0 to 7) fall back to smoothing (6), the paint brushes (8 to 19)
// to paint smoothing (12); other modes keep themselves.
int GetShiftSculptMode(int mode);

// The brush mode that a held Control selects: each brush swaps with its
// opposite (push/pull, inflate/deflate, paint/erase, ...); modes without an
// opposite keep themselves.
int GetCtrlSculptMode(int mode);

}  // namespace DorvantaSDK
