// A plug-in built only for the plug-in tests: "mvBlindHolder", a node with a storable
// "blindData" attribute of the saved-state data type, so that saved-state values travel through
// scene files on their own.
// Load it after Morvek, which registers the data type.
#include <reze/MFnPlugin.h>
#include <reze/MFnTypedAttribute.h>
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

const MTypeId kHolderId(0x7f2001);

}  // namespace

REZE_PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Dorvanta tests", "1", "Any");
    return plugin.registerNode("mvBlindHolder", kHolderId, Holder::creator, Holder::initialize);
}

REZE_PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    return plugin.deregisterNode(kHolderId);
}
