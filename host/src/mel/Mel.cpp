#include "mel/Mel.h"
#include "core/Host.h"

namespace reze {
struct MelFrame {};
Mel::Mel(Host& host) : host_(host) {}
Mel::~Mel() = default;
MStatus Mel::execute(const std::string& text, MelValue&, bool) { host_.journalMel(text); return MStatus::kFailure; }
}  // namespace reze
