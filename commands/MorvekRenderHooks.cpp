#include "commands/MorvekRenderHooks.h"

#include <string>
#include <reze/MDGMessage.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MSceneMessage.h>
#include <reze/MSelectionList.h>
#include "commands/SceneNodeProtocol.h"
#include "nodes/sculpt/MorvekNode2.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/GraphWalks.h"
#include "reze/util/NodeFinders.h"
#include "reze/binding/MKNode.h"
#include "reze/binding/MKPreferences.h"
#include "reze/binding/MelQuoted.h"

namespace {

MCallbackId g_preRenderId = 0;
MCallbackId g_postRenderId = 0;
MCallbackId g_mtlMessageId = 0;

// Trigger values on "execute" of the three render operations.
const int kPreRenderTrigger = 100;
const int kPostRenderTrigger = 200;

struct GlobalsHook {
    const char* attribute;
    const char* entry;      // looked for among the ';'-separated entries
    const char* appended;   // added when the entry is missing
    const char* fallback;   // the whole value when the attribute holds no text
};

const GlobalsHook kHooks[] = {
    {"preMel", "MorvekRender -preRender", "MorvekRender -preRender;", "MorvekRender -preRender"},
    {"preRenderMel", "MorvekRender -preRenderFrame", "MorvekRender -preRenderFrame;", "MorvekRender -preRenderFrame;"},
    {"postMel", "MorvekRender -postRender", "MorvekRender -postRender;", "MorvekRender -postRender"},
};

bool hasEntry(const std::string& text, const std::string& entry) {
    size_t start = 0;
    for (;;) {
        size_t end = text.find(';', start);
        if (text.compare(start, end == std::string::npos ? std::string::npos : end - start, entry) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// A string attribute that was never set reads as empty text; a value that is no text at all is
// replaced by the fallback.
bool readHookText(const MPlug& plug, MString& text) {
    if (plug.getValue(text)) return true;
    MStatus st;
    MFnTypedAttribute attribute(plug.attribute(), &st);
    if (!st || attribute.attrType() != MFnData::kString) return false;
    text = "";
    return true;
}

void addHook(MPlug plug, const GlobalsHook& hook) {
    MString current;
    if (!readHookText(plug, current)) {
        plug.setValue(MString(hook.fallback));
        return;
    }
    std::string text = current.asChar();
    if (hasEntry(text, hook.entry)) return;
    // The hook must be an entry of its own: a last entry without its ';' gets one first.
    if (!text.empty() && text.back() != ';') text += ';';
    text += hook.appended;
    plug.setValue(MString(text.c_str()));
}

}  // namespace

bool MorvekIsRendering() { return MorvekNode2::s_renderInProgress; }

void MorvekPreRender(void*) {
    MorvekNode2::s_renderInProgress = true;
    SendToSculptNodes(MorvekCode::ePreRender, kPreRenderTrigger, "MorvekPreRender: can not find command plug\n",
                      "MorvekPreRender: can not find exe plug\n");
}

void MorvekPreRenderFrame(void*) {
    SendToSculptNodes(MorvekCode::ePreRenderFrame, kPreRenderTrigger,
                      "MorvekPreRenderFrame: can not find command plug\n", "MorvekPreRenderFrame: can not find exe plug\n");
}

void MorvekPostRender(void*) {
    MorvekNode2::s_renderInProgress = false;
    SendToSculptNodes(MorvekCode::ePostRender, kPostRenderTrigger, "MorvekPostRender: can not find command plug\n",
                      "MorvekPostRender: can not find exe plug\n");
}

void MorvekAddRenderCallbacks() {
    g_preRenderId = MSceneMessage::addCallback(MSceneMessage::kBeforeSoftwareRender, MorvekPreRender, nullptr);
    g_postRenderId = MSceneMessage::addCallback(MSceneMessage::kAfterSoftwareRender, MorvekPostRender, nullptr);
}

void MorvekRemoveRenderCallbacks() {
    MMessage::removeCallback(g_preRenderId);
    MMessage::removeCallback(g_postRenderId);
}

void AddRenderGlobalsHooks() {
    MSelectionList list;
    MObject globals;
    if (!list.add("defaultRenderGlobals") || !list.getDependNode(0, globals)) return;
    MFnDependencyNode fn(globals);
    for (const GlobalsHook& hook : kHooks) {
        MStatus st;
        MPlug plug = fn.findPlug(hook.attribute, &st);
        if (st && !plug.isNull()) addHook(plug, hook);
    }
}

void AddLegacyRenderHooks() {
    MSelectionList list;
    MObject globals;
    if (!list.add("defaultRenderGlobals") || !list.getDependNode(0, globals)) return;
    MFnDependencyNode fn(globals);
    // The legacy node hooks the start and the end of a render, not each frame.
    for (const GlobalsHook* hook : {&kHooks[0], &kHooks[2]}) {
        MStatus st;
        MPlug plug = fn.findPlug(hook->attribute, &st);
        if (st && !plug.isNull()) addHook(plug, *hook);
    }
}

void MorvekMtlMessage() {
    MStatus st;
    g_mtlMessageId = MDGMessage::addNodeAddedCallback(MorvekMtlMessageCbk, "groupParts", nullptr, &st);
    if (!st) MGlobal::displayWarning("MorvekMtlMessage: can not register callback.");
}

void MorvekRemoveMtlMessage() { MMessage::removeCallback(g_mtlMessageId); }

void MorvekMtlMessageCbk(MObject&, void*) {
    MKNode::ReadPrefs();
    if (!MKPrefs::rehashMaterials) return;
    MObject node, mesh;
    if (!FindNodeAndMesh(node, mesh) && !FindNodeAndMeshFromAE(node, mesh) && !FindNodeAndMeshFromComponents(node, mesh))
        return;
    if (!HasGroupPartsDownstream(node)) return;
    // The node's name goes in as a quoted string, so a name can never become MEL of its own.
    MGlobal::executeCommandOnIdle("morvekRehasMaterials " + MelQuoted(MFnDependencyNode(node).name()), false);
}
