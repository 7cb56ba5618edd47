#include "core/Host.h"
namespace reze {
void registerUiCommands(Host&) {}
}  // namespace reze
