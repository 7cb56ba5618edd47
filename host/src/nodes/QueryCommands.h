#pragma once
// MEL commands that read the scene: mesh counts and points (polyEvaluate, pointPosition and the
// vertices through getAttr), transforms (xform -query), connections (connectionInfo,
// listConnections) and the playback range (playbackOptions).
namespace reze {

class Mel;
void registerQueryCommands(Mel& mel);

}  // namespace reze
