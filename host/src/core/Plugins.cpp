#include "core/Plugins.h"
namespace reze {
Plugins::~Plugins() { unloadAll(); }
void Plugins::unloadAll() { list_.clear(); }
}  // namespace reze
