// The pick tool: setup with the node's base-level vertex count, the viewport pick, the pick by
// name, and the cleanup that re-applies the node's transformation to the chosen target.
#include "tools/MorvekPickContext.h"

#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MItSelectionList.h>
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"
#include "tools/MorvekNodePlug.h"
#include "tools/MorvekPickSteps.h"

using namespace MorvekCode;

namespace {

// Trigger values of the tool's requests; the node does not read them.
enum { kSwatchValue = 101, kImportValue = 100, kLevelCountValue = 11008 };

void runMel(const char* mel) { MGlobal::executeCommand(mel, false, false); }

const char* const kNoParam0 = "MorvekPickContext: can not find param0 plug\n";
const char* const kNoCommand = "MorvekPickContext: can not find command plug\n";
const char* const kNoExecute = "MorvekPickContext: can not find execute plug\n";

}  // namespace

// The index starts at -2 and not at -1, because -1 is already a real destination, the neutral.
MorvekPickContext::MorvekPickContext() : m_levelZeroVerts(0), m_importIndex(kImportUnset), m_importDest(0) {
    setTitleString("Morvek Import Target");
    setImage("impmf.png", MPxContext::kImage1);
}

MorvekPickContext::~MorvekPickContext() {}

void MorvekPickContext::getClassName(MString& name) const { name = "MorvekPickContext"; }

// The base-level count is asked once here and every later pick is compared with it.
// AskBaseLevelCount answers -1 when a plug is missing, and then no mesh can match.
void MorvekPickContext::toolOnSetup(MEvent&) {
    runMel("MorvekImportOutlinerClose");
    setHelpString("Pick Phoneme Target");
    MObject node;
    MDagPath mesh;
    if (FindNodeAndMeshPath(node, mesh)) {
        m_node = node;
        m_levelZeroVerts = AskBaseLevelCount(node, eGetLevelNumVerts, kLevelCountValue);
    }
    runMel("push_morvekImportTargetBox");
}

// A viewport pick has already reset the index when it switches tools, so the swatch request goes
// out after a pick by name, or when the tool is left with a destination chosen and no viewport
// pick made.
void MorvekPickContext::toolOffCleanup() {
    m_pickList.clear();
    runMel("release_morvekImportTargetBox");
    runMel("onrelease_mvImportNeturalButton");
    if (m_importIndex != kImportUnset && !m_node.isNull()) {
        // Sent before the members are cleared below, since sendIndexRequest reads both the node
        // and the index.
        sendIndexRequest(eUpdateTargetSwatch);
        runMel("MorvekUpdateSwatches");
        runMel("MorvekUpdateNeutral");
    }
    m_node = MObject();
    m_importIndex = kImportUnset;
}

MStatus MorvekPickContext::doPress(MEvent& event) { return MPxContext::doPress(event); }

MStatus MorvekPickContext::doDrag(MEvent& event) { return MPxContext::doDrag(event); }

MStatus MorvekPickContext::doEnterRegion(MEvent& event) {
    MStatus st = MPxContext::doEnterRegion(event);
    if (st) setCursor(MCursor::crossHairCursor);
    return st;
}

// The member is set first because sendIndexRequest sends the stored index, not an argument.
// Negative values, the neutral and the unset mark, are stored without any request.
void MorvekPickContext::setImportIndex(int index) {
    m_importIndex = index;
    if (!m_node.isNull() && index >= 0) sendIndexRequest(eWriteTargetSwatch);
}

// The trigger is written last, so that the index and the code are in place when "execute" changes.
// A missing plug is reported and skips only its own write.
void MorvekPickContext::sendIndexRequest(int code) {
    MPlug param0 = ToolNodePlug(m_node, "param0", kNoParam0);
    if (!param0.isNull()) param0.setValue(m_importIndex);
    MPlug commnad = ToolNodePlug(m_node, "commnad", kNoCommand);
    if (!commnad.isNull()) commnad.setValue(code);
    MPlug execute = ToolNodePlug(m_node, "execute", kNoExecute);
    if (!execute.isNull()) execute.setValue(static_cast<int>(kSwatchValue));
}

// The first match ends the search. With a base level of 500 vertices and a list of meshes with 480
// and 500, the first is reported as a mismatch and the second is returned. An empty list, or one
// without meshes, gives false with no message.
bool MorvekPickContext::findSource(bool byName, MObject& source) const {
    for (MItSelectionList it(m_pickList, MFn::kMesh); !it.isDone(); it.next()) {
        MDagPath path;
        MObject component;
        if (!it.getDagPath(path, component)) continue;
        MStatus st;
        const int verts = MFnMesh(path).numVertices(&st);
        if (!st) {
            if (byName) MGlobal::displayError("MorvekPickContext: can not get vertex count\n");
            else MGlobal::displayWarning("MorvekPickContext: can not get vertex count.");
        } else if (verts == m_levelZeroVerts) {
            source = path.node();
            return true;
        } else if (byName) {
            MGlobal::displayInfo("topology mismatch - pick object with the same number of vertices\n");
        } else {
            MGlobal::displayWarning("topology mismatch - pick object with the same number of vertices as level 0 has.");
        }
    }
    return false;
}

// Both kinds of pick end here, after findSource has accepted the mesh. Only an index below -1,
// such as the unset -2, is refused; -1 goes on as the neutral.
void MorvekPickContext::sendImport(const MObject& source, bool byName) {
    if (m_importIndex < kImportNeutral) {
        MGlobal::displayWarning("MorvekPickContext: you must specify the destination swatch first\n");
        return;
    }
    MGlobal::displayInfo(MString("Picked: ") + MFnDependencyNode(source).name() + "\n");
    // The neutral takes no index; a pick by name writes one only for a target.
    if (byName ? m_importIndex >= 0 : m_importIndex != kImportNeutral) {
        MPlug param0 = ToolNodePlug(m_node, "param0", kNoParam0);
        if (!param0.isNull()) param0.setValue(m_importIndex);
    }
    // The source travels as a mesh data value and not as a connection, so the import leaves no
    // link in the graph between the source and the node.
    MPlug param2 = ToolNodePlug(m_node, "param2", "MorvekPickContext: can not find param2 plug\n");
    if (!param2.isNull()) {
        MObject data = SourceMeshData(source);
        if (data.isNull()) MGlobal::displayError("MorvekPickContext: can not find mesh\n");
        else if (!param2.setValue(data)) MGlobal::displayError("MorvekPickContext: can not set value for param2\n");
    }
    MPlug commnad = ToolNodePlug(m_node, "commnad", kNoCommand);
    // The pose setting counts for viewport picks only: with index 3 and a destination of 1, a
    // click sends eImportPose, while a pick by name sends eImportTarget. The neutral index wins
    // over both.
    if (!commnad.isNull()) commnad.setValue(ImportCode(m_importIndex, !byName && m_importDest != 0));
    MPlug execute = ToolNodePlug(m_node, "execute", kNoExecute);
    if (!execute.isNull()) execute.setValue(static_cast<int>(kImportValue));
}

MStatus MorvekPickContext::doRelease(MEvent& event) {
    if (event.mouseButton() == MEvent::kLeftMouse && !event.isModifierShift() && !event.isModifierControl() &&
        !event.isModifierMiddleMouseButton()) {
        // The screen pick works through the host's active selection, so the user's selection is
        // saved first and put back as soon as the result is copied to m_pickList.
        MSelectionList kept;
        MGlobal::getActiveSelectionList(kept);
        short x = 0, y = 0;
        event.getPosition(x, y);
        MGlobal::selectFromScreen(x, y, MGlobal::kReplaceList, MGlobal::kSurfaceSelectMethod);
        MGlobal::getActiveSelectionList(m_pickList);
        MGlobal::setActiveSelectionList(kept, MGlobal::kReplaceList);
        MObject source;
        if (findSource(false, source) && !m_node.isNull()) sendImport(source, false);
        // Must come before the tool switch: toolOffCleanup sends its swatch request only while an
        // index is still set.
        m_importIndex = kImportUnset;
        runMel("setToolTo selectSuperContext");
    }
    return MPxContext::doRelease(event);
}

// The active selection is borrowed and restored as in doRelease. Unlike there, the index survives
// the tool switch, so when this tool is current its clean-up still asks for the update of that
// target's swatch.
void MorvekPickContext::pickByName(const MString& name) {
    MSelectionList kept;
    MGlobal::getActiveSelectionList(kept);
    MGlobal::selectByName(name, MGlobal::kReplaceList);
    MGlobal::getActiveSelectionList(m_pickList);
    MGlobal::setActiveSelectionList(kept, MGlobal::kReplaceList);
    MObject source;
    if (findSource(true, source) && !m_node.isNull()) sendImport(source, true);
    runMel("setToolTo selectSuperContext");
}
