// The brush-pattern operations of the sculpt node: counting, adding, removing, loading, selecting,
// naming and previewing the patterns of the node's collection, and reading or rebuilding them all.
// A pattern index comes in "param0"; names and file names travel in "param2".
#include <string>
#include <reze/MGlobal.h>
#include "display/core/KDisplayCache.h"
#include "display/core/KStencilProjection.h"
#include "display/reze/MKDisplayCache.h"
#include "maps/core/KPattern.h"
#include "maps/reze/MKPattern.h"
#include "maps/reze/MKPatternCollection.h"
#include "nodes/common/MorvekMapSteps.h"
#include "nodes/sculpt/MorvekNode2.h"

using namespace DorvantaSDK;
using namespace MorvekAttr;

namespace {

// Value of getPatternMode() in which loading, selecting or hitting a pattern also renews the
// pattern texture of the display cache.
const int kShowPatternOnMesh = 2;

// Handed to the shared morvekmaps steps, so that their messages carry this node's name.
const char* const kPrefix = "MorvekNode2: ";

// See morvekmaps::checkedPattern.
KPattern* checkedPattern(KPatternCollection* patterns, int index, const char* action, bool negativeIsNull = true) {
    return morvekmaps::checkedPattern(patterns, index, kPrefix, action, negativeIsNull);
}

void writePreview(KPattern& pattern) { morvekmaps::writePatternPreview(pattern, kPrefix); }

}  // namespace

// Fills only the slots of the pattern codes; the other entries of the table stay as the caller had
// them.
void MorvekNode2::addPatternCodes(CodeOp* table) {
    table[MorvekCode::eGetNumPatterns] = &MorvekNode2::GetNumPatterns;
    table[MorvekCode::eAddPattern] = &MorvekNode2::AddPattern;
    table[MorvekCode::eDeletePattern] = &MorvekNode2::DeletePattern;
    table[MorvekCode::eLoadPattern] = &MorvekNode2::LoadPattern;
    table[MorvekCode::eSelectPattern] = &MorvekNode2::SelectPattern;
    table[MorvekCode::eHitPattern] = &MorvekNode2::HitPattern;
    table[MorvekCode::eGetSelectedPattern] = &MorvekNode2::GetSelectedPattern;
    table[MorvekCode::eGetPatternName] = &MorvekNode2::GetPatternName;
    table[MorvekCode::eSetPatternName] = &MorvekNode2::SetPatternName;
    table[MorvekCode::eWritePatternSwatch] = &MorvekNode2::WritePatternSwatch;
    table[MorvekCode::eGetPatternSwatchName] = &MorvekNode2::GetPatternSwatchName;
    table[MorvekCode::eReloadPatterns] = &MorvekNode2::ReloadPatterns;
    table[MorvekCode::eRebuildPatterns] = &MorvekNode2::RebuildPatterns;
}

// With loadOnDemand set, a node that has no patterns yet loads them first, which the queries and
// SelectPattern ask for. The other operations pass false, work on what is already there and must
// expect null. The cast is unchecked: the node's collection has to be an MKPatternCollection, and
// a null one stays null.
MKPatternCollection* MorvekNode2::patternCollection(bool loadOnDemand) {
    if (loadOnDemand && !HasPatterns()) LoadPatterns();
    return static_cast<MKPatternCollection*>(GetPatternCollection());
}

void MorvekNode2::refreshPatternDisplay() {
    // A missing cache, or one of another class, makes this a no-op.
    if (auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) {
        cache->UpdatePatternTexture();
        cache->Invalidate();
    }
}

void MorvekNode2::GetNumPatterns(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(true);
    // A null collection is answered as 0, so param0 holds a count in either case.
    plug(aParam0).setValue(patterns ? patterns->GetCount() : 0);
}

void MorvekNode2::AddPattern(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(false);
    if (!patterns) {
        MGlobal::displayError("MorvekNode2: can not add pattern - null pattern collection\n");
        return;
    }
    // Comes after the null check and before the change, so a refused call keeps no list for undo,
    // and a kept one is the list without the new pattern.
    morvekmaps::keepPatternListForUndo(*this);
    patterns->AddPattern();
}

void MorvekNode2::DeletePattern(MorvekCodeCall&) {
    // Whatever the outcome, the saved state is refreshed.
    const int i = plugInt(aParam0);
    MKPatternCollection* patterns = patternCollection(false);
    // A bad index skips the removal but not the refresh below, which is why there is no early
    // return here.
    if (checkedPattern(patterns, i, "delete pattern", false)) {
        morvekmaps::keepPatternListForUndo(*this);
        patterns->RemovePattern(i);
    }
    refreshBlindData();
}

void MorvekNode2::LoadPattern(MorvekCodeCall&) {
    // Both operands are read before anything else is touched: param0 gives the pattern, param2 the
    // image file.
    const int i = plugInt(aParam0);
    const MString file = plugString(aParam2);
    MKPatternCollection* patterns = patternCollection(false);
    if (!checkedPattern(patterns, i, "load pattern")) return;
    morvekmaps::keepPatternListForUndo(*this);
    // A failed load reports itself and keeps the file the pattern had.
    patterns->LoadInto(i, file.asChar());
    UpdateDisplayMaps();
    if (getPatternMode() == kShowPatternOnMesh)
        if (auto* cache = dynamic_cast<MKDisplayCache*>(GetDisplayCache())) cache->UpdatePatternTexture();
}

void MorvekNode2::SelectPattern(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(true);
    const int i = plugInt(aParam0);
    if (!checkedPattern(patterns, i, "select pattern", false)) return;
    // The stencil projection is invalidated before the selection changes, since it was made with
    // the pattern selected until now.
    if (KStencilProjection* projection = GetStencilProjection()) projection->Invalidate();
    patterns->Select(i);
    // The texture is renewed only if the mesh shows the pattern and the node has at least one
    // display cache to renew.
    if (getPatternMode() == kShowPatternOnMesh && !DisplayCachesRef().empty()) refreshPatternDisplay();
    UpdateDisplayMaps();
}

// Works as a toggle, unlike SelectPattern: a hit on the selected pattern clears the selection.
// With 3 selected, param0 = 3 ends in Select(-1) and param0 = 5 in Select(5). It does not load
// patterns on demand.
void MorvekNode2::HitPattern(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(false);
    const int i = plugInt(aParam0);
    if (!checkedPattern(patterns, i, "select pattern", false)) return;
    if (KStencilProjection* projection = GetStencilProjection()) projection->Invalidate();
    if (i == patterns->GetSelectedIndex()) {
        patterns->Select(-1);
    } else {
        patterns->Select(i);
        MGlobal::displayInfo("Click pattern again to un select it.");
        if (getPatternMode() == kShowPatternOnMesh) {
            // Marks the display dirty as well as renewing the texture, so that the newly selected
            // pattern reaches the mesh.
            DisplayDirtyRef() = true;
            refreshPatternDisplay();
        }
    }
    UpdateDisplayMaps();
}

void MorvekNode2::GetSelectedPattern(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(true);
    if (!patterns) {
        // param0 is written on failure too, so the caller does not read back an old index as the
        // answer.
        plug(aParam0).setValue(-1);
        MGlobal::displayError("MorvekNode2: can not get selected pattern - null pattern collection\n");
        return;
    }
    plug(aParam0).setValue(patterns->GetSelectedIndex());
}

void MorvekNode2::GetPatternName(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(true);
    KPattern* pattern = checkedPattern(patterns, plugInt(aParam0), "get pattern name");
    // "undef" stands in for a pattern that can not be had, so whatever param2 held before is not
    // taken for a name.
    plug(aParam2).setValue(pattern ? MString(pattern->GetName()) : MString("undef"));
}

void MorvekNode2::SetPatternName(MorvekCodeCall&) {
    // param2 carries the new name in, so a bad index leaves it as it was instead of writing an
    // answer there.
    KPattern* pattern = checkedPattern(patternCollection(false), plugInt(aParam0), "set pattern name");
    if (!pattern) return;
    morvekmaps::keepPatternListForUndo(*this);
    pattern->SetName(plugString(aParam2).asChar());
}

void MorvekNode2::WritePatternSwatch(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(true);
    const int i = plugInt(aParam0);
    // Index -1 asks for the swatches of the whole collection and returns here, before the
    // single-pattern check. With no collection, -1 goes on to that check like any other index.
    if (i == -1 && patterns) {
        if (!patterns->WriteSwatches())
            MGlobal::displayError("MorvekNode2: can not write pattern swatches - IO error\n");
        return;
    }
    if (KPattern* pattern = checkedPattern(patterns, i, "write pattern swatch")) writePreview(*pattern);
}

void MorvekNode2::GetPatternSwatchName(MorvekCodeCall&) {
    MKPatternCollection* patterns = patternCollection(true);
    KPattern* pattern = checkedPattern(patterns, plugInt(aParam0), "get pattern swatch image name");
    // param2 gets one of three answers: "undef" when the index gives no pattern, "EMPTY" when the
    // pattern has no image file, otherwise the swatch file name. A caller has to test for the two
    // words before using the answer as a path.
    MString answer("undef");
    // A pattern that never had an image file has no preview to show.
    if (pattern)
        answer = pattern->GetFile() ? MString(static_cast<MKPattern*>(pattern)->GetSwatchFileName().c_str())
                                    : MString("EMPTY");
    plug(aParam2).setValue(answer);
}

// Shares its whole work with RebuildPatterns; the two differ only in the flag handed to
// remakePatterns.
void MorvekNode2::ReloadPatterns(MorvekCodeCall&) { morvekmaps::remakePatterns(*this, true, kPrefix); }

void MorvekNode2::RebuildPatterns(MorvekCodeCall&) { morvekmaps::remakePatterns(*this, false, kPrefix); }
