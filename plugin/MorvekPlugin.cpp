// The two entry points the host calls to load and unload the module.
#include <reze/MFnPlugin.h>
#include <reze/MGlobal.h>
#include <reze/MObject.h>
#include "commands/KeyEditCallbacks.h"
#include "core/foundation/KLog.h"
#include "commands/MorvekRenderHooks.h"
#include "commands/MorvekSceneCallbacks.h"
#include "display/reze/GLSLResources.h"
#include "reze/gl/GLFunctions.h"
#include "nodes/common/MorvekNodeServices.h"
#include "reze/util/MorvekFiles.h"
#include "plugin/MorvekRegistration.h"
#include "plugin/MorvekStartup.h"
#include "reze/util/MorvekVersion.h"
#include "reze/binding/MKHostHook.h"
#include "reze/binding/MKNode.h"
#include "nodes/common/MorvekCursorState.h"
#include "nodes/common/MorvekSelMessage.h"

namespace {

const MorvekStartupSlots kStartup = {
    &MorvekAddSceneCallbacks,       // addSceneCallbacks
    &MorvekRemoveSceneCallbacks,    // removeSceneCallbacks
    &MorvekAddRenderCallbacks,      // addRenderCallbacks
    &MorvekRemoveRenderCallbacks,   // removeRenderCallbacks
    &MorvekMtlMessage,              // mtlMessage
    &MorvekRemoveMtlMessage,        // removeMtlMessage
    &ReportGLCapabilities,   // reportGLCapabilities
    &ForgetDisplayGL,        // forgetDisplayGL
    &ResetGLInitialized,     // clearGLInitialized
    &MKNode::ReadPrefs,   // readPrefs
};

void call(void (*fn)()) {
    if (fn) fn();
}

}  // namespace

const MorvekStartupSlots& MorvekStartup() { return kStartup; }

REZE_PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Brennik Inc.", GetVersionStr(), "Any");
    MStatus st = MorvekRegisterAll(plugin);
    if (!st) return st;
    // Before anything that may open the log or let the core warn: the preferences read below
    // open the log when the user asked for it.
    MKHostHook::Install();
    MorvekNodeServiceSlots().addRenderGlobalsHooks = &AddRenderGlobalsHooks;
    MorvekNodeServiceSlots().addLegacyRenderHooks = &AddLegacyRenderHooks;
    InstallKeyEditCallbackServices();

    call(kStartup.addSceneCallbacks);
    call(kStartup.addRenderCallbacks);
    call(kStartup.mtlMessage);

    st = plugin.registerUI("MorvekCreateUI", "MorvekDeleteUI", "", "");
    if (!st) {
        st.perror("registerUIScripts");
        return st;
    }

    if (MGlobal::rezeState() == MGlobal::kInteractive) {
        MGlobal::executeCommand("MorvekAssignHotkeys", false, false);
        MGlobal::executeCommand("MorvekToolContextHotkeys 0", false, false);
        call(kStartup.reportGLCapabilities);
    }

    if (kStartup.readPrefs) kStartup.readPrefs();

    MString dir = FindIconDir("patterns.cfg", true);
    if (dir.length()) MGlobal::displayInfo(MString("Dorvanta: patterns configuration file is found in\n//") + dir);
    dir = FindIconDir("mvmove.png", true);
    if (dir.length()) MGlobal::displayInfo(MString("Dorvanta: icons are found in\n//") + dir);

    MGlobal::displayInfo(MString("Dorvanta (") + GetVersionStr() + ") is loaded.");
    return st;
}

REZE_PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
    MStatus st = MorvekDeregisterAll(plugin);
    if (!st) return st;

    call(kStartup.removeSceneCallbacks);
    call(kStartup.removeRenderCallbacks);
    call(kStartup.removeMtlMessage);
    call(kStartup.forgetDisplayGL);
    call(kStartup.clearGLInitialized);
    // A session still open at unload must not leave its selection handler in the host.
    MorvekSelMessage::RemoveCallbacks();
    MorvekCursorState::reset();
    // The log holds a file of this module's; the hook points into the module's code.
    DorvantaSDK::CloseLogFile();
    MKHostHook::Remove();
    return st;
}
