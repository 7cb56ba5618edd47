#pragma once
// Steps that both nodes' brush-pattern, reference-image, stencil and dynamic-mask codes share.
// Each message begins with the calling node's prefix ("MorvekNode: " or "MorvekNode2: ").
// Main thread only.
#include "reze/binding/MKNode.h"

namespace DorvantaSDK {
class KPattern;
class KPatternCollection;
}  // namespace DorvantaSDK
class MKRefImage;
class MKRefImageCollection;

namespace morvekmaps {

// Pattern `index` of `patterns`, or null after "<prefix>can not <action> - <reason>\n": no
// collection, an index at or past the count, or a null entry. `negativeIsNull` tells how a
// negative index is refused: as a null entry, or as an index outside the list.
DorvantaSDK::KPattern* checkedPattern(DorvantaSDK::KPatternCollection* patterns, int index, const char* prefix,
                                      const char* action, bool negativeIsNull);

// As an edit of the node's pattern list starts (a pattern added, deleted, renamed or given a
// picture), by whoever sent it: the undo entry that keeps the list as it is ("MorvekStroke
// -patterns"), so that one undo gives the list back and its redo what the edit left. None while
// the host undoes or redoes, nor without the entry's command (a node type registered alone).
void keepPatternListForUndo(MKNode& node);

// Writes the preview file of a pattern that holds a swatch; "<prefix>pattern is empty." without
// one and "<prefix>can not write pattern swatch - IO error." when the write fails.
void writePatternPreview(DorvantaSDK::KPattern& pattern, const char* prefix);

// Every pattern read again from its file (`fromFile`) or rebuilt from the image it holds, its
// preview written; then the selected pattern's texture uploaded again and the display maps
// refreshed. Nothing without a collection.
void remakePatterns(MKNode& node, bool fromFile, const char* prefix);

// Frees the replacement images of the selected pattern and puts the stencil display object's
// projection grid back to the regular grid.
void releaseStencilPattern(MKNode& node);

// Image `index` of the node's reference images, or null after one of the three errors given:
// no collection, an index at or past the count, or no image there (a negative index included).
MKRefImage* checkedRefImage(MKRefImageCollection* images, int index, const char* nullCollection,
                            const char* noIndex, const char* nullImage);

// With the dynamic masks on and an existing active mask: renders the mask anew, flags the display
// as changed, resets both of the mask's matrices and redraws the active view.
void resetActiveDynMask(MKNode& node);

}  // namespace morvekmaps
