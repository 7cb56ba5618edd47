// The legacy node's brush-pattern codes: counting, adding, deleting, loading, selecting, naming
// and previewing the patterns of the node's collection, and reloading or rebuilding them all. A
// pattern index comes in "param0"; names and image paths travel in "param2". Only -1 has a meaning
// below 0 (none, or all for the swatch files), and only for the codes that name it; other
// negative indices are refused as outside the list.
#include <reze/MGlobal.h>
#include "display/core/KStencilProjection.h"
#include "display/reze/MKDisplayCache.h"
#include "maps/core/KPattern.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "nodes/common/MorvekMapSteps.h"
#include "nodes/common/MorvekPlugValues.h"
#include "nodes/legacy/MorvekNode.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;
using morvekmaps::checkedPattern;
using morvekplugs::intOf;
using morvekplugs::stringOf;

namespace {

const char* const kPrefix = "MorvekNode: ";
// The pattern mode in which the selected pattern shows on the mesh.
const int kShowPatternOnMesh = 2;

// Methods that use the index pass a collection that may be null and, once this returns a pattern,
// use the collection without another test. A non-null result must therefore go on meaning that the
// collection exists and the index lies in it.
KPattern* pattern(KPatternCollection* patterns, int index, const char* action) {
    return checkedPattern(patterns, index, kPrefix, action, false);
}

}  // namespace

// The code value is itself the index into the table, so the caller's table must reach past the
// largest code named here. Entries for other codes are left as they were.
void MorvekNode::addPatternCodes(CodeOp* table) {
    using namespace MorvekLegacyCode;
    table[eGetNumPatterns] = &MorvekNode::GetNumPatterns;
    table[eAddPattern] = &MorvekNode::AddPattern;
    table[eDeletePattern] = &MorvekNode::DeletePattern;
    table[eLoadPattern] = &MorvekNode::LoadPattern;
    table[eSelectPattern] = &MorvekNode::SelectPattern;
    table[eTogglePattern] = &MorvekNode::TogglePattern;
    table[eGetSelectedPattern] = &MorvekNode::GetSelectedPattern;
    table[eGetPatternName] = &MorvekNode::GetPatternName;
    table[eSetPatternName] = &MorvekNode::SetPatternName;
    table[eWritePatternSwatch] = &MorvekNode::WritePatternSwatch;
    table[eGetPatternSwatchName] = &MorvekNode::GetPatternSwatchName;
    table[eReloadPatterns] = &MorvekNode::ReloadPatterns;
    table[eRebuildPatternMaps] = &MorvekNode::RebuildPatternMaps;
}

// Null stands both for a node without a collection and for a collection of another type, so
// callers must test the result. The queries and SelectPattern pass true, which makes the node load
// its patterns first if it has none; the editing codes and TogglePattern work with what is already
// there.
MKPatternCollection* MorvekNode::patternCollection(bool loadOnDemand) {
    if (loadOnDemand && !HasPatterns()) LoadPatterns();
    return dynamic_cast<MKPatternCollection*>(GetPatternCollection());
}

// Goes through the whole list of display caches, not just the current one, and passes over null
// entries and caches of another type, since the cast gives null for both. The texture is updated
// before the cache is invalidated.
void MorvekNode::refreshPatternTextures() {
    for (KDisplayCache* c : DisplayCachesRef())
        if (auto* cache = dynamic_cast<MKDisplayCache*>(c)) {
            cache->UpdatePatternTexture();
            cache->Invalidate();
        }
}

void MorvekNode::GetNumPatterns(MPlugArray&) {
    MKPatternCollection* patterns = patternCollection(true);
    // A missing collection counts as 0 patterns and prints no message.
    plug(aParam0).setValue(patterns ? patterns->GetCount() : 0);
}

void MorvekNode::AddPattern(MPlugArray&) {
    MKPatternCollection* patterns = patternCollection(false);
    if (!patterns) {
        MGlobal::displayError("MorvekNode: can not add pattern - null pattern collection\n");
        return;
    }
    // The list is kept for undo before the pattern is added, so what is kept is the list without
    // it. DeletePattern, LoadPattern and SetPatternName follow the same order.
    morvekmaps::keepPatternListForUndo(*this);
    patterns->AddPattern();
}

void MorvekNode::DeletePattern(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    MKPatternCollection* patterns = patternCollection(false);
    // The check stands before the undo step, so a refused index keeps nothing for undo. It also
    // covers the null collection, which is why patterns is used below without a test of its own.
    if (pattern(patterns, i, "delete pattern")) {
        morvekmaps::keepPatternListForUndo(*this);
        patterns->RemovePattern(i);
    }
    // Stored whatever the outcome.
    storeBlindData();
}

void MorvekNode::LoadPattern(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    const MString file = stringOf(plug(aParam2));
    MKPatternCollection* patterns = patternCollection(false);
    if (!pattern(patterns, i, "load pattern")) return;
    morvekmaps::keepPatternListForUndo(*this);
    // A failed load reports itself and keeps the file the pattern had.
    patterns->LoadInto(i, file.asChar());
    MKNode::UpdateDisplayMaps();
    // The texture shows on the mesh in one mode, so in the others the update is skipped. Here it
    // goes to the node's current cache alone, while a change of selection goes through
    // refreshPatternTextures to the whole list.
    if (getPatternMode() == kShowPatternOnMesh)
        if (auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) cache->UpdatePatternTexture();
}

// Gives the two selection codes the collection to act on, or null once a refusal has been handled,
// so that they can simply return. It does not change the selection itself.
MKPatternCollection* MorvekNode::selectionTarget(bool loadOnDemand, int index) {
    MKPatternCollection* patterns = patternCollection(loadOnDemand);
    // -1 names no pattern: it deselects them all.
    if (index != -1 && !pattern(patterns, index, "select pattern")) return nullptr;
    // Index -1 skips the check above, so a null collection can get this far: with -1 and no
    // collection the first test passes and this one stops the request.
    if (!patterns) {
        MGlobal::displayError("MorvekNode: can not select pattern - null pattern collection\n");
        return nullptr;
    }
    // Both callers go on to change the selection, so the stencil projection is invalidated here. A
    // refused request returns earlier and leaves the projection as it was.
    if (KStencilProjection* projection = GetStencilProjection()) projection->Invalidate();
    return patterns;
}

void MorvekNode::SelectPattern(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    MKPatternCollection* patterns = selectionTarget(true, i);
    if (!patterns) return;
    patterns->Select(i);
    // In the other modes the new selection is recorded and nothing is redrawn, because the pattern
    // is not on the mesh.
    if (getPatternMode() != kShowPatternOnMesh) return;
    refreshPatternTextures();
    MKNode::UpdateDisplayMaps();
}

void MorvekNode::TogglePattern(MPlugArray&) {
    const int i = intOf(plug(aParam0));
    MKPatternCollection* patterns = selectionTarget(false, i);
    if (!patterns) return;
    // Compares with the selection as it stands before the change. With pattern 3 selected, a
    // request for 3 deselects it through -1, while a request for 5 moves the selection to 5.
    if (i == patterns->GetSelectedIndex()) {
        patterns->Select(-1);
    } else {
        patterns->Select(i);
        MGlobal::displayInfo("Click pattern again to un select it.");
        if (getPatternMode() == kShowPatternOnMesh) {
            SetDisplayChanged(true);
            refreshPatternTextures();
        }
    }
    MKNode::UpdateDisplayMaps();
}

void MorvekNode::GetSelectedPattern(MPlugArray&) {
    MKPatternCollection* patterns = patternCollection(true);
    if (!patterns) {
        // The answer is the same -1 that the selection codes take for no pattern, so a caller that
        // ignores the message still gets an index that selects nothing.
        plug(aParam0).setValue(-1);
        MGlobal::displayError("MorvekNode: can not get selected pattern - null pattern collection\n");
        return;
    }
    plug(aParam0).setValue(patterns->GetSelectedIndex());
}

void MorvekNode::GetPatternName(MPlugArray&) {
    MKPatternCollection* patterns = patternCollection(true);
    const int i = intOf(plug(aParam0));
    // The failure answer goes out before the message.
    const bool known = patterns && i >= 0 && i < patterns->GetCount() && patterns->GetPattern(i);
    // This first test is silent and the call below does the reporting. With 4 patterns, indices 0
    // to 3 are known; 4 puts "undef" in "param2" and then goes through the check, which refuses
    // it.
    if (!known) plug(aParam2).setValue(MString("undef"));
    if (KPattern* p = pattern(patterns, i, "get pattern name")) plug(aParam2).setValue(MString(p->GetName()));
}

void MorvekNode::SetPatternName(MPlugArray&) {
    KPattern* p = pattern(patternCollection(false), intOf(plug(aParam0)), "set pattern name");
    if (!p) return;
    morvekmaps::keepPatternListForUndo(*this);
    // The MString is a temporary that lives to the end of this statement, so its character pointer
    // is good for this call and must not be kept in a local variable.
    p->SetName(stringOf(plug(aParam2)).asChar());
}

void MorvekNode::WritePatternSwatch(MPlugArray&) {
    MKPatternCollection* patterns = patternCollection(true);
    const int i = intOf(plug(aParam0));
    // Without a collection, -1 does not enter this branch but falls through to the checked lookup
    // below, so the null pointer is not used here.
    if (i == -1 && patterns) {
        if (!patterns->WriteSwatches())
            MGlobal::displayError("MorvekNode: can not write pattern swatches - IO error\n");
        return;
    }
    if (KPattern* p = pattern(patterns, i, "write pattern swatch")) morvekmaps::writePatternPreview(*p, kPrefix);
}

void MorvekNode::GetPatternSwatchName(MPlugArray&) {
    MKPatternCollection* patterns = patternCollection(true);
    const int i = intOf(plug(aParam0));
    const bool known = patterns && i >= 0 && i < patterns->GetCount() && patterns->GetPattern(i);
    if (!known) plug(aParam2).setValue(MString("undef"));
    // The file name is one component made from the name, whatever the name holds.
    if (KPattern* p = pattern(patterns, i, "get pattern swatch image name"))
        plug(aParam2).setValue(MString(static_cast<MKPattern*>(p)->GetSwatchFileName().c_str()));
}

// Shares its helper with RebuildPatternMaps; the flag alone tells the two apart, true for
// reloading and false for rebuilding.
void MorvekNode::ReloadPatterns(MPlugArray&) { morvekmaps::remakePatterns(*this, true, kPrefix); }

void MorvekNode::RebuildPatternMaps(MPlugArray&) { morvekmaps::remakePatterns(*this, false, kPrefix); }
