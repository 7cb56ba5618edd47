// A plug-in built only for the plug-in tests, for what the module does not hold yet:
// - "mvBlindHolder": a node with a storable "blindData" attribute of the saved-state data type, so
//   that saved-state values travel through scene files on their own;
// - "mvSculptStandIn": a deformer carrying the sculpt node's type id and its "lead" and
//   "followers" plugs, so that the finders and the lead chain have a sculpt node to find. Once the
//   module registers the sculpt node itself, this registration fails and the tests that use the
//   stand-in move to the real node.
// Load it after Morvek, which registers the data type.
#include <reze/MFnMessageAttribute.h>
#include <reze/MFnPlugin.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MPxNode.h>

namespace {

const unsigned int kBlindDataTypeId = 0x1029BE;

struct Holder : MPxNode {
    static MObject blindData;
    static void* creator() { return new Holder; }
    static MStatus initialize() {
        MFnTypedAttribute t;
        blindData = t.create("blindData", "bd", MTypeId(kBlindDataTypeId));
        t.setStorable(true);
        t.setHidden(true);
        return addAttribute(blindData);
    }
};
MObject Holder::blindData;

struct SculptStandIn : MPxDeformerNode {
    static MObject lead, followers;
    static void* creator() { return new SculptStandIn; }
    static MStatus initialize() {
        MFnMessageAttribute m;
        lead = m.create("lead", "ld");
        followers = m.create("followers", "fol");
        addAttribute(lead);
        return addAttribute(followers);
    }
};
MObject SculptStandIn::lead, SculptStandIn::followers;

const MTypeId kHolderId(0x7f2001);
const MTypeId kSculptNodeId(0x1029C8);

}  // namespace

REZE_PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Dorvanta tests", "1", "Any");
    MStatus st = plugin.registerNode("mvBlindHolder", kHolderId, Holder::creator, Holder::initialize);
    if (!st) return st;
    return plugin.registerNode("mvSculptStandIn", kSculptNodeId, SculptStandIn::creator, SculptStandIn::initialize,
                               MPxNode::kDeformerNode);
}

REZE_PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    MStatus st = plugin.deregisterNode(kSculptNodeId);
    if (!st) return st;
    return plugin.deregisterNode(kHolderId);
}
