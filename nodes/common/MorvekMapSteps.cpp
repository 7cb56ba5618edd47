// Steps that both nodes' brush-pattern, reference-image, stencil and dynamic-mask codes share.
#include "nodes/common/MorvekMapSteps.h"

#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include <reze/MFnDependencyNode.h>
#include "display/core/KDynMask.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKDisplayStencilObj.h"
#include "display/reze/MKRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKPattern.h"

using namespace DorvantaSDK;

namespace morvekmaps {

// The count is tested before the sign, so `negativeIsNull` alone picks the message of a negative
// index: with 3 patterns, index 3 gives "no pattern with this index", while -1 gives "null
// pattern" with the flag set and "no pattern with this index" without it. GetPattern is reached
// only with a non-negative index, so the cast to unsigned can't wrap.
KPattern* checkedPattern(KPatternCollection* patterns, int index, const char* prefix, const char* action,
                         bool negativeIsNull) {
    auto fail = [&](const char* reason) {
        MGlobal::displayError(MString(prefix) + "can not " + action + " - " + reason + "\n");
        return nullptr;
    };
    if (!patterns) return fail("null pattern collection");
    if (index >= patterns->GetCount() || (index < 0 && !negativeIsNull)) return fail("no pattern with this index");
    KPattern* pattern = index < 0 ? nullptr : patterns->GetPattern(static_cast<unsigned>(index));
    if (!pattern) return fail("null pattern");
    return pattern;
}

// Must run before the list changes. A node without a host object is skipped, since the command is
// given the node by name.
void keepPatternListForUndo(MKNode& node) {
    if (MGlobal::isUndoing() || MGlobal::isRedoing()) return;
    MObject self;
    node.getNodeObject(self);
    if (self.isNull()) return;
    // Asked first, because running an unknown command would raise a script error.
    int entryKnown = 0;
    MGlobal::executeCommand("exists MorvekStroke", entryKnown, false, false);
    if (entryKnown)
        MGlobal::executeCommand(MString("MorvekStroke -patterns ") + MFnDependencyNode(self).name(), false, true);
}

void writePatternPreview(KPattern& pattern, const char* prefix) {
    if (!pattern.GetPreviewSwatch()) {
        MGlobal::displayError(MString(prefix) + "pattern is empty.");
        return;
    }
    // The cast is unchecked: the pattern has to be an MKPattern.
    if (!static_cast<MKPattern&>(pattern).WriteSwatch())
        MGlobal::displayError(MString(prefix) + "can not write pattern swatch - IO error.");
}

void remakePatterns(MKNode& node, bool fromFile, const char* prefix) {
    KPatternCollection* patterns = node.GetPatternCollection();
    if (!patterns) return;
    for (int i = 0; i < patterns->GetCount(); ++i) {
        KPattern* pattern = patterns->GetItem(i);
        if (!pattern) continue;
        // A pattern that fails is reported and the loop goes on with the next one.
        const bool remade = fromFile ? pattern->Reload() : pattern->Rebuild();
        if (remade) writePatternPreview(*pattern, prefix);
        else MGlobal::displayError(MString(prefix) + "pattern is empty.");
    }
    // Follows the loop so that the upload works from the remade pattern; the falloff stays null
    // while the second falloff is off.
    if (KPattern* selected = patterns->GetSelected()) {
        const KPoint3 colour = node.getVertexPaintColor();
        KFalloffCache* falloff = node.getUseFalloff2() ? node.Falloff2Ref() : nullptr;
        // Without the pen pressure, as the brush texture: the stamps apply it.
        selected->UploadTexture(node.getTextureStrength(false), &colour, falloff);
    }
    node.UpdateDisplayMaps();
}

void releaseStencilPattern(MKNode& node) {
    if (KPatternCollection* patterns = node.GetPatternCollection()) {
        // Every pass finds the same selected pattern: the first frees its images, the others find
        // them gone.
        for (int pass = 0; pass < patterns->GetCount(); ++pass)
            if (KPattern* selected = patterns->GetSelected()) {
                selected->SetAltMap(nullptr);
                selected->SetAltColorMap(nullptr);
            }
    }
    // Runs without a pattern collection too, since the grid needs no selected pattern.
    if (MKDisplayStencilObj* stencil = MKDisplayStencilObj::Of(&node)) stencil->Reset();
}

MKRefImage* checkedRefImage(MKRefImageCollection* images, int index, const char* nullCollection,
                            const char* noIndex, const char* nullImage) {
    if (!images) {
        MGlobal::displayError(nullCollection);
        return nullptr;
    }
    if (index >= images->GetCount()) {
        MGlobal::displayError(noIndex);
        return nullptr;
    }
    // A negative index passes the count test and ends here: with 2 images, index 2 shows `noIndex`
    // and -1 shows `nullImage`.
    MKRefImage* image = index < 0 ? nullptr : images->GetHostImage(index);
    if (!image) MGlobal::displayError(nullImage);
    return image;
}

void resetActiveDynMask(MKNode& node) {
    if (!node.getDynMasksOn()) return;
    KDynMask* mask = node.GetDynMask(node.getDynMaskActive());
    if (!mask) return;
    mask->Invalidate();
    node.DisplayUpdateRef() = true;
    // The cast gives null for a missing cache as well as for one of another class, so both are
    // passed over.
    if (auto* cache = dynamic_cast<MKDisplayCache*>(node.GetDisplayCache())) cache->MarkDirty();
    mask->StoredMatrix(0).SetIdentity();
    mask->StoredMatrix(1).SetIdentity();
    // The redraw comes last, so that it meets the invalidated mask and the identity matrices;
    // without an active view `st` holds a failure and the redraw is skipped.
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    if (st) view.refresh(true, true);
}

}  // namespace morvekmaps
