// The registration table and the loops that register and deregister its rows.
#include "plugin/MorvekRegistration.h"

#include <reze/MFnPlugin.h>
#include <reze/MTypeId.h>
#include "commands/MorvekBlendShapeCmd.h"
#include "commands/MorvekCmd.h"
#include "commands/MorvekDiagCmd.h"
#include "commands/MorvekExportCmd.h"
#include "commands/MorvekFlexorCmd.h"
#include "commands/MorvekFollowCmd.h"
#include "commands/MorvekImportCmd.h"
#include "commands/MorvekMasksCmd.h"
#include "commands/MorvekMixTargetCmd.h"
#include "commands/MorvekNeutralCmd.h"
#include "commands/MorvekNewCmd.h"
#include "commands/MorvekPoseCmd.h"
#include "commands/MorvekPosePartsCmd.h"
#include "commands/MorvekRenderCmd.h"
#include "commands/MorvekScrubCmd.h"
#include "commands/MorvekSculptCmd.h"
#include "commands/MorvekSetVerCmd.h"
#include "commands/MorvekStrokeCmd.h"
#include "commands/MorvekSubdivsCmd.h"
#include "commands/MorvekTargetCmd.h"
#include "commands/MorvekTimeCmd.h"
#include "commands/MorvekTracksCmd.h"
#include "commands/MorvekVersionCmd.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/MorvekRefImageLocator.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/MorvekStencilLocator.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "display/reze/MorvekSurfaceShape.h"
#include "display/reze/MorvekSurfaceShapeUI.h"
#include "nodes/legacy/MorvekNode.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "reze/util/MorvekBlindData.h"
#include "plugin/MorvekHelper.h"
#include "reze/util/MorvekTypeIds.h"
#include "tools/MorvekGroupCtxCmd.h"
#include "tools/MorvekGroupsCmd.h"
#include "tools/MorvekOutlinerPickCmd.h"
#include "tools/MorvekPickCmd.h"
#include "tools/MorvekPickContextCmd.h"
#include "tools/MorvekSelCmd.h"
#include "tools/MorvekSelCtxCmd.h"
#include "tools/MorvekToolContextCmd.h"
#include "tools/MorvekToolLocator.h"

namespace {

using K = MorvekRowKind;
using namespace MorvekTypeIds;

// The five builders below fill a row by position, in the field order of MorvekRegistrationRow, so
// a change to that order must be made in each of them too. A data row has no initializer, UI
// creator or syntax, and those three stay null.
constexpr MorvekRegistrationRow data(const char* name, unsigned int id, MCreatorFunction creator, const char* failure) {
    return {K::kData, name, id, creator, nullptr, nullptr, nullptr, failure};
}
// Serves three kinds: deformer, depend and locator nodes. The caller therefore passes the kind,
// which registerRow later turns into the host's node type through nodeKind.
constexpr MorvekRegistrationRow node(K kind, const char* name, unsigned int id, MCreatorFunction creator,
                                     MInitializeFunction init, const char* failure) {
    return {kind, name, id, creator, init, nullptr, nullptr, failure};
}
// The only builder that takes a UI creator. registerRow hands it to the host in the same call as
// the shape's own creator, so the two are registered together.
constexpr MorvekRegistrationRow shape(const char* name, unsigned int id, MCreatorFunction creator,
                                      MInitializeFunction init, MCreatorFunction ui, const char* failure) {
    return {K::kShape, name, id, creator, init, ui, nullptr, failure};
}
// Context commands are known to the host by name alone. The id is set to 0, and neither
// registerRow nor deregisterRow reads it for this kind.
constexpr MorvekRegistrationRow context(const char* name, MCreatorFunction creator, const char* failure) {
    return {K::kContextCommand, name, 0, creator, nullptr, nullptr, nullptr, failure};
}
// The syntax function may be null, as in rows 23, 24 and 36. Like a context command, a command is
// found by its name at removal, so the id is 0 here too.
constexpr MorvekRegistrationRow command(const char* name, MCreatorFunction creator, MCreateSyntaxFunction syntax,
                                        const char* failure) {
    return {K::kCommand, name, 0, creator, nullptr, nullptr, syntax, failure};
}

// Rows whose creator is null belong to classes that are not part of the module yet; they are
// passed over at load and unload. The texts are the host-facing ones, misspellings included.
const MorvekRegistrationRow kRows[] = {
    /*  1 */ data("MorvekBlindData", kBlindData, MorvekBlindData::creator, "register MorvekBlindData"),
    /*  2 */ data("MorvekSurfaceCallback", kSurfaceCallback, MorvekSurfaceCallback::creator,
                  "register MorvekSurfaceCallback"),
    /*  3 */ data("MorvekStencilCallback", kStencilCallback, MorvekStencilCallback::creator,
                  "register MorvekStencilCallback"),
    /*  4 */ data("MorvekRefImageCallback", kRefImageCallback, MorvekRefImageCallback::creator,
                  "register MorvekRefImageCallback"),
    /*  5 */ node(K::kDeformerNode, "Morvek", kLegacyNode, MorvekNode::creator, MorvekNode::initialize,
                  "register Morvek Defromer node"),
    /*  6 */ node(K::kDependNode, "MorvekND", kSculptNode, MorvekNode2::creator, MorvekNode2::initialize,
                  "register Morvek2 node"),
    /*  7 */ node(K::kDeformerNode, "MorvekHelper", kHelperNode, MorvekHelper::creator, MorvekHelper::initialize,
                  "register Morvek helper node"),
    /*  8 */ node(K::kLocatorNode, "morvekTool", kToolLocator, MorvekToolLocator::creator, MorvekToolLocator::initialize, "register Morvek Tool Locator Node"),
    /*  9 */ shape("MorvekSurface", kSurfaceShape, MorvekSurfaceShape::creator, MorvekSurfaceShape::initialize,
                   MorvekSurfaceShapeUI::creator, "register MorvekSurfaceShape Node"),
    /* 10 */ node(K::kLocatorNode, "morvekStencil", kStencilLocator, MorvekStencilLocator::creator,
                  MorvekStencilLocator::initialize, "register Stencil Locator Node"),
    /* 11 */ node(K::kLocatorNode, "morvekRefImage", kRefImageLocator, MorvekRefImageLocator::creator,
                  MorvekRefImageLocator::initialize, "register Reference Image Locator Node"),
    /* 12 */ context("MorvekToolContext", MorvekToolContextCmd::creator, "register Tool Context Command"),
    /* 13 */ context("MorvekPickContext", MorvekPickContextCmd::creator, "register Pick Context Command"),
    /* 14 */ context("MorvekGroupContext", MorvekGroupCtxCmd::creator, "register Group Context Command"),
    /* 15 */ context("MorvekSelectContext", MorvekSelCtxCmd::creator, "register Selection Context Command"),
    /* 16 */ command("MorvekNew", MorvekNewCmd::creator, MorvekNewCmd::newSyntax, "register New Command"),
    /* 17 */ command("MorvekVersion", MorvekVersionCmd::creator, MorvekVersionCmd::newSyntax, "registerCommand"),
    /* 18 */ command("Morvek", MorvekCmd::creator, MorvekCmd::newSyntax, "registerCommand"),
    /* 19 */ command("MorvekTime", MorvekTimeCmd::creator, MorvekTimeCmd::newSyntax, "register Time Command"),
    /* 20 */ command("MorvekSetVer", MorvekSetVerCmd::creator, MorvekSetVerCmd::newSyntax, "register Set Version Command"),
    /* 21 */ command("MorvekDiag", MorvekDiagCmd::creator, MorvekDiagCmd::newSyntax, "register MorvekDiag Command"),
    /* 22 */ command("MorvekSculpt", MorvekSculptCmd::creator, MorvekSculptCmd::newSyntax, "register Sculpt Command"),
    /* 23 */ command("MorvekSel", MorvekSelCmd::creator, nullptr, "register Slection Command"),
    /* 24 */ command("MorvekPick", MorvekPickCmd::creator, nullptr, "register Pick Command"),
    /* 25 */ command("MorvekOutlinerPick", MorvekOutlinerPickCmd::creator, MorvekOutlinerPickCmd::newSyntax, "register Outliner Pick Command"),
    /* 26 */ command("MorvekImport", MorvekImportCmd::creator, MorvekImportCmd::newSyntax, "register Import Command"),
    /* 27 */ command("MorvekExport", MorvekExportCmd::creator, MorvekExportCmd::newSyntax, "register Export Command"),
    /* 28 */ command("MorvekNeutral", MorvekNeutralCmd::creator, MorvekNeutralCmd::newSyntax, "register Neutral Command"),
    /* 29 */ command("MorvekTarget", MorvekTargetCmd::creator, MorvekTargetCmd::newSyntax, "register Target Command"),
    /* 30 */ command("MorvekGroups", MorvekGroupsCmd::creator, MorvekGroupsCmd::newSyntax, "register Groups Command"),
    /* 31 */ command("MorvekMixTarget", MorvekMixTargetCmd::creator, MorvekMixTargetCmd::newSyntax, "register MixTarget Command"),
    /* 32 */ command("MorvekTracks", MorvekTracksCmd::creator, MorvekTracksCmd::newSyntax, "register Tracsk Command"),
    /* 33 */ command("MorvekPoseParts", MorvekPosePartsCmd::creator, MorvekPosePartsCmd::newSyntax, "register PoseParts Command"),
    /* 34 */ command("MorvekMasks", MorvekMasksCmd::creator, MorvekMasksCmd::newSyntax, "register Masks Command"),
    /* 35 */ command("MorvekScrub", MorvekScrubCmd::creator, MorvekScrubCmd::newSyntax, "register Scrub Command"),
    /* 36 */ command("MorvekStroke", MorvekStrokeCmd::creator, nullptr, "register Stroke Command"),
    /* 37 */ command("MorvekSubdivs", MorvekSubdivsCmd::creator, MorvekSubdivsCmd::newSyntax, "register MorvekSubdivs Command"),
    /* 38 */ command("MorvekRender", MorvekRenderCmd::creator, MorvekRenderCmd::newSyntax, "register MorvekRender Command"),
    /* 39 */ command("MorvekPose", MorvekPoseCmd::creator, MorvekPoseCmd::newSyntax, "register MorvekPose Command"),
    /* 40 */ command("MorvekFlexor", MorvekFlexorCmd::creator, MorvekFlexorCmd::newSyntax, "register MorvekFlexor Command"),
    /* 41 */ command("MorvekBlendShape", MorvekBlendShapeCmd::creator, MorvekBlendShapeCmd::newSyntax, "register MorvekBlendShape Command"),
    /* 42 */ command("MorvekFollow", MorvekFollowCmd::creator, MorvekFollowCmd::newSyntax, "register MorvekFollow Command"),
};
// Counted from the array itself, so the loops and the accessor follow the table when a row is
// added.
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];
// Adding or dropping a row stops the build until the number here is changed as well. That is the
// moment to look at kSteps: it refers to rows by position, so a row inserted in the middle shifts
// the number of every row after it.
static_assert(kRowCount == 42, "one row per registered class");

// Nodes before data types, the sculpt node first, the group context before the pick context,
// export before import.
const MorvekDeregistrationStep kSteps[] = {
    {6, "deregister Morvek2 Node"},
    {7, "deregister MorvekHelper Node"},
    {5, "deregister Morvek Node"},
    {8, "deregister Morvek Tool Locator Node"},
    {9, "deregister MorvekSurfaceShape Node"},
    {10, "deregister Morvek Stencil Locator Node"},
    {11, "deregister Morvek RefImage Locator Node"},
    {1, "deregister MorvekBlindData"},
    {2, "deregister MorvekSurfaceCallback"},
    {3, "deregister MorvekStencilCallback"},
    {4, "deregister MorvekRefImageCallback"},
    {12, "deregister Tool Context Command"},
    {14, "deregister Group Context Command"},
    {13, "deregister Pick Context Command"},
    {15, "deregister Selection Context Command"},
    {17, "deregister MorvekVersion Command"},
    {18, "deregister Morvek Command"},
    {16, "deregister New Command"},
    {19, "deregister Time Command"},
    {20, "deregister Set Version Command"},
    {21, "deregister Set MorvekDiag Command"},
    {22, "deregister Sculpt Command"},
    {23, "deregister Selection Command"},
    {24, "deregister Pick Command"},
    {27, "deregister Export Command"},
    {26, "deregister Import Command"},
    {25, "deregister Outliner Pick Command"},
    {28, "deregister Neutral Command"},
    {29, "deregister Target Command"},
    {30, "deregister Groups Command"},
    {31, "deregister MixTarget Command"},
    {32, "deregister Tracks Command"},
    {33, "deregister PoseParts Command"},
    {34, "deregister Masks Command"},
    {35, "deregister Scrub Command"},
    {36, "deregister Stroke Command"},
    {37, "deregister MorvekSubdivs Command"},
    {38, "deregister MorvekRender Command"},
    {39, "deregister MorvekPose Command"},
    {40, "deregister MorvekFlexor Command"},
    {41, "deregister MorvekBlendShape Command"},
    {42, "deregister MorvekFollow Command"},
};
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];
// Compares the two counts and nothing more. A row number written twice while another is left out
// would still compile, so when kSteps is edited, check that each number from 1 to 42 appears
// exactly once.
static_assert(kStepCount == kRowCount, "one deregistration step per row");

// Translates a row kind into the host's node type. registerRow calls it only from its default
// branch, after data, shapes and both command kinds have been dealt with.
MPxNode::Type nodeKind(K kind) {
    switch (kind) {
    case K::kDeformerNode: return MPxNode::kDeformerNode;
    case K::kLocatorNode: return MPxNode::kLocatorNode;
    // This is the branch for kDependNode, the sculpt node of row 6. A new node kind added to the
    // enum would also land here and be registered as a plain depend node until it gets its own
    // case.
    default: return MPxNode::kDependNode;
    }
}

// Picks the host call from the row's kind and passes on just the fields that call needs. It is
// used at load and also when a refused unload is rolled back, so a row comes back with exactly the
// arguments it was first registered with. It prints nothing; the callers report a failed status
// with the row's text.
MStatus registerRow(MFnPlugin& plugin, const MorvekRegistrationRow& r) {
    switch (r.kind) {
    case K::kData: return plugin.registerData(r.name, MTypeId(r.typeId), r.creator, MPxData::kData);
    case K::kShape: return plugin.registerShape(r.name, MTypeId(r.typeId), r.creator, r.initialize, r.uiCreator);
    case K::kContextCommand: return plugin.registerContextCommand(r.name, r.creator);
    case K::kCommand: return plugin.registerCommand(r.name, r.creator, r.syntax);
    // Takes the three node kinds. For row 5 this registers "Morvek" as a deformer with its type
    // id, while row 18 registers a command of the same name through the case above; the kind keeps
    // the two apart.
    default: return plugin.registerNode(r.name, MTypeId(r.typeId), r.creator, r.initialize, nodeKind(r.kind));
    }
}

// The counterpart of registerRow, and the two must agree on what identifies a row: data types and
// nodes are removed by type id, commands and context commands by name. Changing an id or a name in
// the table changes both sides at once.
MStatus deregisterRow(MFnPlugin& plugin, const MorvekRegistrationRow& r) {
    switch (r.kind) {
    case K::kData: return plugin.deregisterData(MTypeId(r.typeId));
    case K::kContextCommand: return plugin.deregisterContextCommand(r.name);
    case K::kCommand: return plugin.deregisterCommand(r.name);
    // Shapes come here together with the three node kinds. Registration needs a separate call for
    // a shape because of its UI creator, but removal needs only the type id.
    default: return plugin.deregisterNode(MTypeId(r.typeId));
    }
}

}  // namespace

// Hands out the static table itself, so the pointer stays valid while the module is loaded and
// must not be freed. The array is indexed from 0: row 6 is at index 5.
const MorvekRegistrationRow* MorvekRegistrationTable(size_t& count) {
    count = kRowCount;
    return kRows;
}

// The row field in these steps is 1-based, so a caller that looks a step up in the registration
// table has to subtract 1.
const MorvekDeregistrationStep* MorvekDeregistrationSteps(size_t& count) {
    count = kStepCount;
    return kSteps;
}

// Walks the table from row 1 down, so data types go in before the nodes, and the nodes before the
// commands. It stops at the first refusal, leaving the later rows untouched.
MStatus MorvekRegisterAll(MFnPlugin& plugin) {
    for (const MorvekRegistrationRow& r : kRows) {
        // A row without a creator counts as neither registered nor failed. MorvekDeregisterAll
        // makes the same test in both of its loops, so such a row is never removed or brought back
        // either.
        if (!r.creator) continue;
        MStatus st = registerRow(plugin, r);
        if (!st) {
            st.perror(r.failure);
            return st;
        }
    }
    return MStatus::kSuccess;
}

// Follows kSteps instead of the table and either gets through all the steps or tries to restore
// what it removed. The status returned is that of the refused step, whatever happens during the
// restoring.
MStatus MorvekDeregisterAll(MFnPlugin& plugin) {
    // Starts as success so that a run in which every step is passed over still returns a good
    // status.
    MStatus st = MStatus::kSuccess;
    for (size_t i = 0; i < kStepCount; ++i) {
        const MorvekDeregistrationStep& s = kSteps[i];
        // Turns the 1-based row number into an index: the first step has row 6, which is kRows[5],
        // the "MorvekND" node. A step with row 0 or a number above 42 would read outside the
        // table.
        const MorvekRegistrationRow& r = kRows[s.row - 1];
        if (!r.creator) continue;
        st = deregisterRow(plugin, r);
        if (!st) {
            // Uses the step's text, not the row's, so the message speaks of deregistering.
            st.perror(s.failure);
            // The host keeps the module loaded after a refused unload (while nodes of one of its
            // types remain, say): what the steps before took away comes back, so that the module
            // goes on working and a later unload starts from the whole table again.
            for (size_t k = i; k-- > 0;) {
                // Goes back from step i - 1 to step 0, undoing the latest removal first. If step 3
                // (row 8) is refused, rows 5, 7 and 6 return in that order. If step 11 (row 12) is
                // refused, data rows 4 to 1 return before the nodes, as at load. Step i itself is
                // left out because its row was never removed.
                const MorvekRegistrationRow& back = kRows[kSteps[k].row - 1];
                if (!back.creator) continue;
                // Kept in a status of its own so that st still holds the refusal that began the
                // rollback. A row that can't be registered again is reported with its registration
                // text, and the loop goes on to restore the others.
                MStatus again = registerRow(plugin, back);
                if (!again) again.perror(back.failure);
            }
            return st;
        }
    }
    return st;
}
