#pragma once
// The end of making a node's material set, shared by both node classes: the textures made ready
// for drawing, the untextured materials' faces cleared, and a set without materials dropped with
// the texture display switched off when no texture could be loaded. Main thread only.
#include <functional>
#include <memory>

#include <reze/MObject.h>
#include <reze/MPlug.h>

namespace DorvantaSDK {
class KNode;
}
class MKMaterialSet;

// Finishes the new `set` of `node`: with `updateGl` every texture gets its GL map and its shader
// program; the sculpt object's faces of untextured materials are cleared. A set without materials
// is returned as it is without `dropEmpty`; with it, the set is deleted, `showTextures` and the
// user interface's check box are switched off when a texture failed to load, and null is
// returned. The log lines name `logName` ("MorvekNode" or "MorvekNode2").
MKMaterialSet* MorvekFinishMtlSet(DorvantaSDK::KNode& node, MKMaterialSet* set, MPlug showTextures, bool updateGl,
                                  bool dropEmpty, const char* logName);

// Lets the node's material set go, with its painted textures written first through `saveTextures`
// (the node's own saver): every path that deletes or rebuilds the set comes here, so that no
// stroke of a session is lost when a setting drops the set. The textures' GL objects go with the
// set, and the engine is left without one. Nothing happens when the node has no set.
void MorvekDropMtlSet(DorvantaSDK::KNode& node, const std::function<bool()>& saveTextures);

// The undo of a texture stroke while the node has no material set (its sculpt session ended and
// wrote the textures to their files): each picture whose undo copies the set left writes its
// newest back to its file, unless the file has changed since (then it is kept, and the undo says
// so), and the host's file textures load again. False when no copy is kept.
bool MorvekUndoKeptTextureStroke(DorvantaSDK::KNode& node, const MObject& object);
// The undo of the texture stroke of the sculpt tool's undo entry `entry`: the copies that entry's
// stroke made, in the set's textures or kept for files a dropped set wrote, and no other stroke's;
// the words of kTextureStrokeLost where there is none.
void MorvekUndoTextureStrokeEntry(DorvantaSDK::KNode& node, const MObject& object, long long entry);
// Before a whole edit of a painted channel (a clear, a fill, an invert) that has the sculpt tool's
// undo entry `entry` (0, as for a script's code, keeps nothing): the records that entry's undo
// takes back, as a stroke's are kept: every vertex colour as it is with `colours`, a copy of each
// painted picture with `textures`, empty records otherwise, so that each undo stays with its own
// entry.
// `what` names the edit in words ("the clear", "the fill", "the invert") for its redo. With
// `textureStencils` a copy of each texture's stencil is kept too (the node's undo records hold
// none), which the entry's undo puts back.
void MorvekKeepBeforePaintEdit(DorvantaSDK::KNode& node, long long entry, bool colours, bool textures,
                               const char* what, bool textureStencils = false);
// Before a stroke of undo entry `entry` paints the texture stencils: a copy of each, which the
// entry's undo puts back as it does an edit's (the stroke keeps its own records).
void MorvekKeepStencilsBeforeStroke(DorvantaSDK::KNode& node, long long entry);

// What a whole edit of a painted channel left (the vertex colours and stencil, each painted
// picture the entry's copies take back), kept by its undo entry as the undo begins, so that the
// redo gives it back without running the edit again.
struct MorvekPaintEditResult;
// Kept for undo entry `entry` of the node just before its undo takes the edit back; null when
// the entry was made for no such edit.
std::shared_ptr<MorvekPaintEditResult> MorvekKeepPaintEditResult(DorvantaSDK::KNode& node, long long entry);
// Right after that undo: the texture stencils as they were before the edit put back, and what
// the undo left noted (the pictures as they were before the edit).
void MorvekNotePaintEditUndone(DorvantaSDK::KNode& node, long long entry, MorvekPaintEditResult& result);
// The redo: what the edit left is back, in the view and in each picture's file where the tool
// was put down (unless the file has changed since the undo: then it is kept, and the redo says
// so in words naming the edit), with the records the entry's next undo takes. False when some
// part could not be put back.
bool MorvekRedoPaintEdit(DorvantaSDK::KNode& node, const MObject& object, long long entry,
                         const MorvekPaintEditResult& result);
// A texture stroke leaves empty records in the shape and colour undo lists: its undo takes them
// too, so that the next undo finds the stroke before it.
void MorvekDropTextureStrokeRecords(DorvantaSDK::KNode& node);
// What the undo of a texture stroke says where it can take nothing back.
constexpr const char* kTextureStrokeLost =
    "Morvek: the texture stroke can not be undone: no copy of its picture from before the stroke is kept.";
