#include "core/Host.h"
#include "ui/CameraNode.h"
#include "ui/Tools.h"

namespace reze {

void registerUiCommands(Host& host);

void installUi(Host& host) {
    CameraNode::registerType(host);
    registerUiCommands(host);
}

}  // namespace reze
