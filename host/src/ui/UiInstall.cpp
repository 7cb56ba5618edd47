#include <reze/MSceneMessage.h>
#include <QCoreApplication>
#include "core/Host.h"
#include "core/Messages.h"
#include "mel/Mel.h"
#include "ui/Views.h"
#include "ui/CameraNode.h"
#include "ui/Tools.h"
#include "ui/UiControls.h"

namespace reze {

void registerUiCommands(Host& host);
void registerProgressWindow(Mel& mel);
void registerHotkeys(Mel& mel);
void registerToolPropertyWindow(Mel& mel);

void installUi(Host& host) {
    CameraNode::registerType(host);
    registerUiCommands(host);
    registerProgressWindow(host.mel());
    registerUiControls(host.mel());
    registerHotkeys(host.mel());
    registerToolPropertyWindow(host.mel());
    // Plug-ins start with the views, the Qt application and the views' GL context in place: they
    // report GL capabilities and may install event filters while they load.
    MSceneMessage::addCallback(MSceneMessage::kBeforePluginLoad, [](void*) { Ui::get().makeViewsCurrent(); });
    // The pump is the session's loop: events that plug-ins posted to Qt are delivered there.
    host.messages().onPump = [] {
        if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
    };
}

}  // namespace reze
