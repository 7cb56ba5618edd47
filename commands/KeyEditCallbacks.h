#pragma once
// Puts the track and group key-edit callbacks into the sculpt node's service slots; called at
// plug-in load.
void InstallKeyEditCallbackServices();
