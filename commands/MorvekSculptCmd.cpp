#include "commands/MorvekSculptCmd.h"

#include <reze/MArgDatabase.h>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MItSelectionList.h>
#include <reze/MSelectionList.h>
#include "commands/MorvekToolContextLink.h"
#include "commands/NodeProtocolPlugs.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekMeshUVs.h"
#include "nodes/common/StartSelection.h"
#include "nodes/sculpt/MorvekNode2CodeSteps.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/binding/MKProgressStep.h"
#include "reze/binding/MelQuoted.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/ShadingTextures.h"
#include "tools/MorvekToolSettingsUndo.h"

namespace {

// The tool's five affect switches, in the order the mode switch sets them.
enum Affect { kGeometry, kVertColor, kStencil, kTexture, kTexSten, kAffectCount };

struct SculptMode {
    Affect affect;        // the one switch the mode turns on
    int brushMode;
    const char* setUpProc;   // the editor's set-up procedure of the mode
    const char* multiMeshWarning;   // null where multi-mesh sculpting allows the mode
};

const SculptMode kModes[] = {
    {kGeometry, 0, "morvekSetUpGeomMoveUI", nullptr},
    {kGeometry, 8, "morvekSetUpGeomBrushUI", nullptr},
    {kTexture, 8, "morvekSetUpTextureUI", "Morvek: multi-mesh editing does not support texture painting yet."},
    {kTexSten, 8, "morvekSetUpTextureUI",
     "Morvek: multi-mesh editing does not support texture stencil painting yet."},
    {kVertColor, 8, "morvekSetUpVColorUI", "Morvek: multi-mesh editing does not support vertex color painting yet."},
    {kStencil, 8, "morvekSetUpStencilUI", "Morvek: multi-mesh editing does not support vertex stencil painting yet."},
};
const unsigned int kModeCount = sizeof kModes / sizeof kModes[0];

bool isPaintMode(unsigned int mode) { return mode >= 2 && mode <= 5; }
bool paintsTextures(unsigned int mode) { return mode == 2 || mode == 3; }

// The batch's context flag of each switch, in the batch's order; the blanks are the tool's.
struct BatchSwitch {
    Affect affect;
    const char* flag;
};
const BatchSwitch kBatchSwitches[] = {
    {kGeometry, "-affectgeometry "},
    {kStencil, "-affectstencil  "},
    {kVertColor, "-affectvertcolor "},
    {kTexture, "-affecttexture "},
    {kTexSten, "-affecttexsten "},
};

const char* const kToolInstance = "MorvekToolContext1";
const char* const kCreateAndSetTool =
    "MorvekToolContext MorvekToolContext1;\t\t\t\t\t\t\t\t  \t\tsetToolTo MorvekToolContext1;";

using morvekcodes::runMel;

// Runs a procedure of the editor's scripts when it is known.
void runIfKnown(const char* proc) {
    MString what;
    MGlobal::executeCommand(MString("whatIs ") + proc, what, false, false);
    if (what != "Unknown") runMel(proc);
}

MString nameOf(const MObject& node) { return MFnDependencyNode(node).name(); }
MString quotedName(const MObject& node) { return MelQuoted(nameOf(node)); }

bool isMultiSculpting(const MObject& node) {
    if (node.isNull()) return false;
    MStatus st;
    MPlug p = MFnDependencyNode(node).findPlug("multiSculpt", &st);
    bool on = false;
    if (st && !p.isNull()) p.getValue(on);
    return on;
}

void selectAndShow(const MObject& mesh) {
    runMel("select -r " + quotedName(mesh));
    runMel("updateAE " + quotedName(mesh));
}

// The meshes of the selection's items of one kind, each the node at the end of its DAG path.
void appendItems(const MSelectionList& selection, MFn::Type kind, MObjectArray& out) {
    for (MItSelectionList it(selection, kind); !it.isDone(); it.next()) {
        MDagPath path;
        if (!it.getDagPath(path)) continue;
        // Components named through their transform belong to its mesh.
        if (!path.hasFn(MFn::kMesh)) path.extendToShape();
        out.append(path.node());
    }
}

// The paint channels a node's texChannel chooses, 1 to 4.
const char* const kChannelNames[] = {"colour", "specular colour", "transparency", "ambient colour"};

// A texture mode paints the textures of the node's material set, which the session builds from
// the mesh's materials; when none gave a texture to paint (no material on the mesh, none with the
// chosen channel, or its image unreadable), strokes would change nothing and say nothing, so the
// artist is told what is missing. Only the sculpt node answers the material-set question.
void warnWhenNothingToPaint(unsigned int mode, const MObject& node) {
    if (!paintsTextures(mode) || node.isNull() || MFnDependencyNode(node).typeName() != "MorvekND") return;
    NodeProtocolPlugs protocol;
    if (!protocol.find(node, "execute0") || protocol.ask(MorvekCode::eHasMtlSet, 1000000) != 0) return;
    const MString what = mode == 2 ? "Morvek: texture painting has nothing to paint: "
                                   : "Morvek: texture stencil painting has nothing to paint: ";
    MStatus found;
    const MPlug channelPlug = MFnDependencyNode(node).findPlug("texChannel", &found);
    const int channel = found && !channelPlug.isNull() ? channelPlug.asInt() : 0;
    if (channel < 1 || channel > 4) {
        MGlobal::displayWarning(what + "texChannel " + channel +
                                " chooses no channel (1 colour, 2 specular colour, 3 transparency, 4 ambient colour).");
        return;
    }
    MObject mesh;
    MObjectArray groups;
    MIntArray faces;
    GetConnectedShaders(node, mesh, groups, faces);
    const MString meshName = mesh.isNull() ? MString("the mesh") : nameOf(mesh);
    if (groups.length() == 0) {
        MGlobal::displayWarning(what + meshName + " has no material. Give it one (createAndAssignShader lambert " +
                                meshName + "), then put the tool down and take it up again.");
        return;
    }
    MGlobal::displayWarning(what + "no material of " + meshName + " gives a texture in its " +
                            kChannelNames[channel - 1] + " channel (texChannel " + channel + ").");
}

}  // namespace

void* MorvekSculptCmd::creator() { return new MorvekSculptCmd; }

MSyntax MorvekSculptCmd::newSyntax() {
    MSyntax s;
    s.addFlag("-m", "-mode", MSyntax::kUnsigned);
    return s;
}

MString MorvekSculptCmd::toolBatch(unsigned int mode, bool withContextLines) {
    MString batch;
    if (mode < kModeCount && withContextLines) {
        const SculptMode& m = kModes[mode];
        for (const BatchSwitch& b : kBatchSwitches)
            batch += MString("MorvekToolContext -edit ") + b.flag + (b.affect == m.affect ? "true" : "false") + " " +
                     kToolInstance + ";";
        batch += MString("MorvekToolContext -edit -brushMode ") + (m.brushMode == 0 ? "0" : "8") + " " +
                 kToolInstance + ";";
    }
    batch += "toolPropertyWindow;";
    return batch;
}

MStatus MorvekSculptCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db(syntax(), args, &st);
    if (!st) {
        MGlobal::displayError("MorvekSculptCmd: can not parse arguments\n");
        return st;
    }
    unsigned int mode = 0;
    if (db.isFlagSet("-m")) db.getFlagArgument("-m", 0, mode);

    MString current;
    MGlobal::executeCommand("contextInfo -q -c `currentCtx`", current, false, false);
    if (current == "MorvekToolContext") {
        // The switch is the brush and channels set on the tool's node: their settings entry keeps and
        // gives them back, and the command, holding nothing more, takes no undo step of its own.
        m_undoable = false;
        return switchMode(mode);
    }
    return setUp(mode);
}

// The session ends before its node and surface go; redo starts it again.
MStatus MorvekSculptCmd::undoIt() {
    // The tool's end sends its codes as it would.
    const MorvekCodeUndo::ReplaySend toolCodes;
    MString current;
    MGlobal::executeCommand("contextInfo -q -c `currentCtx`", current, false, false);
    if (m_toolSet && current == "MorvekToolContext") runMel("setToolTo selectSuperContext");
    m_undoneOnce = true;
    return MorvekModifierCmd::undoIt();
}

MStatus MorvekSculptCmd::redoIt() {
    const MorvekCodeUndo::ReplaySend toolCodes;
    MStatus st = MorvekModifierCmd::redoIt();
    if (!m_toolSet || !m_undoneOnce) return st;
    runMel(MString("setToolTo ") + kToolInstance + ";");
    return st;
}

MStatus MorvekSculptCmd::switchMode(unsigned int mode) {
    MorvekToolContextLink* context = GetCurrentToolContext();
    if (!context) return MStatus::kSuccess;
    if (isPaintMode(mode) && isMultiSculpting(context->getNode())) {
        MGlobal::displayWarning(kModes[mode].multiMeshWarning);
        return MStatus::kSuccess;
    }
    if (mode < kModeCount) {
        const SculptMode& m = kModes[mode];
        MorvekToolSettingsUndo::Run(context->getNode(), [&] {
            context->setAffectGeometry(m.affect == kGeometry);
            context->setAffectVertColor(m.affect == kVertColor);
            context->setAffectStencil(m.affect == kStencil);
            context->setAffectTexture(m.affect == kTexture);
            context->setAffectTexSten(m.affect == kTexSten);
            context->setBrushMode(m.brushMode);
            runIfKnown(m.setUpProc);
        });
        warnWhenNothingToPaint(mode, context->getNode());
    }
    runIfKnown("morvekUpdateAffectModeList");
    return MStatus::kSuccess;
}

MStatus MorvekSculptCmd::setUp(unsigned int mode) {
    MObjectArray& multiMeshes = StartSelection();
    multiMeshes.clear();
    MSelectionList selection;
    MGlobal::getActiveSelectionList(selection);
    MObjectArray items;
    appendItems(selection, MFn::kMesh, items);
    const unsigned int meshItems = items.length();
    appendItems(selection, MFn::kMeshComponent, items);
    const unsigned int componentItems = items.length() - meshItems;

    if (meshItems == 0 && componentItems == 0) {
        MGlobal::displayWarning("Morvek: please select mesh to sculpt.");
        return MStatus::kSuccess;
    }
    MorvekSelChangedRefresh();
    if ((meshItems > 1 || componentItems > 1) && isPaintMode(mode)) {
        MGlobal::displayWarning(kModes[mode].multiMeshWarning);
        return MStatus::kSuccess;
    }

    // A node wired onto a mesh without UVs can neither sculpt nor show its surface: the tool would
    // be current and idle. It is refused before anything is made, as a level add refuses it.
    for (unsigned int i = 0; i < items.length(); ++i) {
        MObject node;
        if (FindNodeOfMesh(items[i], node) && MorvekRefuseNodeWithoutUVs(node)) return MStatus::kFailure;
    }

    // Every mesh gets its sculpt node; a mesh without a UV set ends the set-up.
    MObjectArray meshes;
    for (unsigned int i = 0; i < items.length(); ++i) {
        const MObject mesh = items[i];
        if (!HasMorvekNode(mesh)) {
            int hasUVs = 0;
            MGlobal::executeCommand("Morvek -checkuvs -node " + quotedName(mesh), hasUVs, false, false);
            if (hasUVs == 0) {
                runMel("confirmDialog -title \"Dorvanta\" -message \"Can not create Morvek Node - no UV set is "
                       "present\" -button \"Continue\" -defaultButton \"Continue\"");
                return MStatus::kSuccess;
            }
            runStep("Morvek -create -node " + quotedName(mesh));
        }
        meshes.append(mesh);
    }

    MObjectArray nodes;
    if (meshes.length() == 1) {
        MObject node;
        if (FindNodeOfMesh(meshes[0], node)) nodes.append(node);
    }
    // A lone mesh whose node leads a multi-mesh sculpt would start a session over its followers,
    // where the paint modes cannot paint: refused as a switch into such a mode is.
    if (nodes.length() == 1 && isPaintMode(mode) && isMultiSculpting(nodes[0])) {
        MGlobal::displayWarning(kModes[mode].multiMeshWarning);
        return MStatus::kSuccess;
    }
    if (meshes.length() <= 1) {
        if (meshes.length() == 1) selectAndShow(meshes[0]);
    } else {
        int levels = 0;
        bool first = true;
        for (unsigned int i = 0; i < meshes.length(); ++i) {
            MObject node;
            if (!FindNodeOfMesh(meshes[i], node)) continue;
            nodes.append(node);
            NodeProtocolPlugs protocol;
            int count = 0;
            if (protocol.find(node, "execute0")) count = protocol.ask(MorvekCode::eGetNumLevels, 12345);
            if (first) {
                levels = count;
                first = false;
            } else if (count != levels) {
                MGlobal::displayWarning("Morvek: Objects have differnt number of sudivsion levels. Can't sculpt");
                return MStatus::kSuccess;
            }
        }

        // The lead is the first skinned mesh, else the first mesh.
        unsigned int leadIndex = 0;
        for (unsigned int i = 0; i < meshes.length(); ++i) {
            MObject node, skin;
            if (!FindNodeOfMesh(meshes[i], node)) {
                MGlobal::displayWarning("MorvekSculptCmd: can not find morvek connected");
                continue;
            }
            if (FindSkinCluster(node, skin)) {
                leadIndex = i;
                break;
            }
        }
        MObject lead;
        if (FindNodeOfMesh(meshes[leadIndex], lead)) {
            for (unsigned int i = 0; i < meshes.length(); ++i) {
                MObject follower;
                if (i == leadIndex || !FindNodeOfMesh(meshes[i], follower)) continue;
                runStep("MorvekFollow -connect " + quotedName(lead) + " " + quotedName(follower));
            }
            MStatus found;
            MPlug multi = MFnDependencyNode(lead).findPlug("multiSculpt", &found);
            if (found && !multi.isNull()) setInStep(multi, true);
        }
        selectAndShow(meshes[leadIndex]);
        for (unsigned int i = 0; i < meshes.length(); ++i) multiMeshes.append(meshes[i]);
    }

    // Without the tool's context command the instance cannot exist, and the batch keeps only
    // what needs no instance.
    // The tool's start (its first draw included) reports as one step.
    MKProgressStep progress("Starting the sculpt tool");
    progress.Part(0.0f, 0.75f);
    int exists = 0;
    MGlobal::executeCommand(MString("MorvekToolContext -exists ") + kToolInstance, exists, false, false);
    bool hasInstance = exists != 0;
    // What the session makes in the scene (the node's surface shape) goes with the undo, and the
    // meshes show their colours as they did before; the tool's cursor locator belongs to the tool.
    for (unsigned int i = 0; i < meshes.length(); ++i) {
        MStatus found;
        MPlug colours = MFnDependencyNode(meshes[i]).findPlug("displayColors", &found);
        if (found) keepPlug(colours);
    }
    noteNodes();
    if (hasInstance) runMel(MString("setToolTo ") + kToolInstance + ";");
    else hasInstance = static_cast<bool>(runMel(kCreateAndSetTool));
    m_toolSet = hasInstance;

    m_modifier.commandToExecute(toolBatch(mode, hasInstance));
    SetToolSwitching(true);
    progress.Part(0.75f, 1.0f);
    const MStatus st = redoIt();
    keepMadeNodes("morvekTool");
    SetToolSwitching(false);
    progress.Report(1.0f);

    if (paintsTextures(mode)) {
        for (unsigned int i = 0; i < nodes.length(); ++i) {
            MStatus found;
            MPlug shown = MFnDependencyNode(nodes[i]).findPlug("shtx", &found);
            bool on = false;
            if (!found || shown.isNull() || !shown.getValue(on) || !on) continue;
            shown.setValue(false);
            shown.setValue(true);
        }
    }
    if (m_toolSet && nodes.length() == 1) warnWhenNothingToPaint(mode, nodes[0]);
    return st;
}
