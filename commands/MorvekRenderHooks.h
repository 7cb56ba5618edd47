#pragma once
// The render and material hooks. A render tells every sculpt node when it starts, before each
// frame and when it ends, either through the host's software-render messages or through the
// render globals' MEL hooks, which run the MorvekRender command; AddRenderGlobalsHooks writes
// those hooks into the scene's render globals. The material hook rehashes the current sculpt
// node's materials when the host adds a "groupParts" node and the user's preference asks for it.
// Main thread only.
#include <reze/MObject.h>

// Set from the start of a render until its end; the nodes evaluate at their top level meanwhile
// when their "forceRenderTopLevel" is on.
bool MorvekIsRendering();

void MorvekPreRender(void* clientData);
void MorvekPreRenderFrame(void* clientData);
void MorvekPostRender(void* clientData);

// The software-render messages, installed at load and removed at unload.
void MorvekAddRenderCallbacks();
void MorvekRemoveRenderCallbacks();

// Adds the three MorvekRender entries to the render globals' preMel, preRenderMel and postMel
// where the entry is not already one of the ';'-separated entries (compared exactly). The values
// are read and written through the plugs: nothing the scene holds is ever run.
void AddRenderGlobalsHooks();
// The same for the legacy node: the preMel and postMel entries only.
void AddLegacyRenderHooks();

// The node-added message for "groupParts" nodes.
void MorvekMtlMessage();
void MorvekRemoveMtlMessage();
void MorvekMtlMessageCbk(MObject& node, void* clientData);
