// The node's track collection is the plug-in's own, whose anim-curve edits come back into its key
// lists; it is made here, beside the plug-in's controls, so that the binding does not reach up.
#include "nodes/common/MorvekControlCollection.h"
#include "reze/binding/MKNode.h"

MKControlCollection* MKNode::NewControlCollection() { return new MorvekControlCollection(this); }
