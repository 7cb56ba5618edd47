#pragma once
// The scene-message callbacks that keep every node's state in step with the scene files: after an
// open or a reference every node restores itself from its saved state, each sculpt node's
// pre-deformation input is plugged again and legacy nodes are converted; an import also sends
// every sculpt node its post-import rebuild; a save is framed by the sculpt nodes writing their
// state into "blindData" and letting go of it; a new scene invalidates the swatch files. Before an
// import or a reference the scene's nodes of the tool's locator types are noted, so that the
// clean-up of stray tool locators after it leaves them alone.
// Installed at load, removed at unload; main thread only.

void MorvekAddSceneCallbacks();
void MorvekRemoveSceneCallbacks();

void MorvekPostLoad(void* clientData);
void MorvekPostImport(void* clientData);
void MorvekPreSave(void* clientData);
void MorvekPostSave(void* clientData);
void MorvekPostNew(void* clientData);
