#pragma once
// What the scene and render callbacks share: telling the plug-in's two node kinds apart among all
// scene nodes, and sending one operation to a node through its "commnad" plug and a trigger plug.
// Main thread only; nothing is kept between calls.
#include <reze/MObject.h>
#include <reze/MObjectArray.h>
#include "reze/util/NodeFinders.h"  // IsLegacyNode

// Every scene node that the test accepts, in the host iterator's order. Collected before the
// caller acts, so that nodes made or deleted by the operations do not disturb the walk.
MObjectArray SceneNodesWhere(bool (*accept)(const MObject&));

// Writes `code` into the node's "commnad" plug and then `value` into its plug named `trigger`;
// the node runs the operation inside the second write. A plug that cannot be found is reported
// as an error with the caller's text (none when the text is null) and nothing is written. True when the operation was sent.
bool SendNodeCode(const MObject& node, int code, const char* trigger, int value, const char* commandPlugError,
                  const char* exePlugError);

// SendNodeCode on every sculpt node of the scene, through the trigger plug "execute".
void SendToSculptNodes(int code, int trigger, const char* commandPlugError, const char* exePlugError);
