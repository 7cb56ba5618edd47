// Members of the legacy node that other work builds; these bodies only let this branch link and
// run until that work lands.
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObjectArray.h>
#include "core/morph/KPoseTarget.h"
#include "nodes/legacy/MorvekNode.h"
#include "plugin/SkinJoints.h"
#include "reze/binding/MKJoint.h"

using namespace DorvantaSDK;
using namespace MorvekLegacyAttr;

// This node builds no multi-mesh composition yet (its multi-sculpt hooks refuse), so there is none
// to split or refresh.
void MorvekNode::splitCompositionQuiet() {}
void MorvekNode::refreshComposition() {}
