#include <reze/MSceneMessage.h>
#include "core/Host.h"
#include "ui/Views.h"
#include "ui/CameraNode.h"
#include "ui/Tools.h"

namespace reze {

void registerUiCommands(Host& host);

void installUi(Host& host) {
    CameraNode::registerType(host);
    registerUiCommands(host);
    // Plug-ins start with the views, the Qt application and the views' GL context in place: they
    // report GL capabilities and may install event filters while they load.
    MSceneMessage::addCallback(MSceneMessage::kBeforePluginLoad, [](void*) { Ui::get().makeViewsCurrent(); });
}

}  // namespace reze
