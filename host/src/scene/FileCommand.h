#pragma once

namespace reze {
class Mel;
void registerFileCommand(Mel& mel);
// Takes every node but the default ones out of the scene.
void clearScene();
}  // namespace reze
