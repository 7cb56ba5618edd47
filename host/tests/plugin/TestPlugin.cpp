// A small plug-in built only for the host's tests: a node that answers a command protocol from its
// plug reaction, a plug-in data type, an undoable command with flags, a query command, and callbacks.
#include <reze/MFnPlugin.h>
#include <reze/MPxNode.h>
#include <reze/MPxCommand.h>
#include <reze/MPxContext.h>
#include <reze/MPxContextCommand.h>
#include <reze/MPxData.h>
#include <reze/MArgDatabase.h>
#include <reze/MDGModifier.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MFnMessageAttribute.h>
#include <reze/MFnPluginData.h>
#include <reze/MGlobal.h>
#include <reze/MDGMessage.h>
#include <reze/MTimerMessage.h>
#include <reze/MSceneMessage.h>
#include <reze/MEventMessage.h>
#include <reze/MSelectionList.h>
#include <reze/MPlugArray.h>
#include <reze/MIntArray.h>
#include <reze/MStringArray.h>

namespace {

// A write to a test node's trigger runs the operation chosen by its code attribute and leaves the
// answer in an operand attribute, while its output is an ordinary product computed on demand. The
// commands reach nodes through the static attribute handles that node registration fills in, so
// they depend on registration having succeeded. Three callbacks raise the counters here, and the
// query command reads them back as one array. Loading registers the data type, node and commands
// first, then clears the counters and installs the callbacks; unloading takes all of this down
// again, starting with the node type.
int g_nodesAdded = 0, g_timerTicks = 0, g_selectionChanged = 0;
MCallbackId g_callbacks[3];

struct Blob : MPxData {
    static const MTypeId id;
    int value = 0;
    static void* creator() { return new Blob; }
    // The cast is unchecked, so o must really be a Blob.
    void copy(const MPxData& o) override { value = static_cast<const Blob&>(o).value; }
    MTypeId typeId() const override { return id; }
    MString name() const override { return "testBlob"; }
    // Takes a single integer from element 0 and reports one element through last; the status of
    // the integer read is handed back as the result.
    MStatus readASCII(const MArgList& args, unsigned int& last) override {
        MStatus st;
        value = args.asInt(0, &st);
        last = 1;
        return st;
    }
};
const MTypeId Blob::id(0x7f100);

// Operands in "param0", code in "commnad", trigger "execute"; the answer comes back in "param0".
struct TestNode : MPxNode {
    static MTypeId id;
    // Shared by all nodes of this type and filled once by initialize. A handle names an attribute,
    // not a value, so it must be paired with a node in an MPlug before anything can be read or
    // written.
    static MObject in1, in2, out, commnad, param0, execute, followers, blob;
    static void* creator() { return new TestNode; }

    static MStatus initialize() {
        MFnNumericAttribute n;
        MFnMessageAttribute m;
        MFnTypedAttribute t;
        in1 = n.create("input1", "i1", MFnNumericData::kFloat, 1.0);
        in2 = n.create("input2", "i2", MFnNumericData::kFloat, 1.0);
        out = n.create("output", "o", MFnNumericData::kFloat, 0.0);
        // Acts on the attribute n created last, which is output here, so it has to stay ahead of
        // the next create call.
        n.setWritable(false);
        commnad = n.create("commnad", "cm", MFnNumericData::kLong, 0);
        param0 = n.create("param0", "p0", MFnNumericData::kLong, 0);
        execute = n.create("execute", "ex", MFnNumericData::kLong, 0);
        followers = m.create("followers", "fo");
        blob = t.create("blob", "bl", Blob::id);
        // Attributes must be on the node type before attributeAffects can relate them.
        for (MObject* a : {&in1, &in2, &out, &commnad, &param0, &execute, &followers, &blob}) addAttribute(*a);
        attributeAffects(in1, out);
        attributeAffects(in2, out);
        // compute does not read execute; this relation only makes a write to the trigger dirty the
        // output as well.
        attributeAffects(execute, out);
        return MStatus::kSuccess;
    }

    // Multiplies the two inputs, so 2.5 and 4 give 10, and with both at their defaults the result
    // is 1. Plugs other than output are declined with kUnknownParameter, which leaves them to the
    // host's default handling.
    MStatus compute(const MPlug& plug, MDataBlock& data) override {
        if (plug != out) return MStatus::kUnknownParameter;
        data.outputValue(out).set(data.inputValue(in1).asFloat() * data.inputValue(in2).asFloat());
        data.setClean(plug);
        return MStatus::kSuccess;
    }

    // Runs the protocol as a side effect of dirty propagation. Only the code in commnad matters,
    // not the number written to execute, so commnad and param0 must be set before the trigger. An
    // unlisted code does nothing, and except for code 2 control ends in the base class.
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override {
        if (plug.partialName() == "ex") {
            MObject self = thisMObject();
            int code = MPlug(self, commnad).asInt();
            MPlug answer(self, param0);
            switch (code) {
            case 1:   // answer: param0 * 2 + in1
                // The cast drops the fraction of input1 before adding: param0 5 with input1 2.7
                // gives 10 + 2 = 12.
                answer.setValue(answer.asInt() * 2 + (int)MPlug(self, in1).asFloat());
                break;
            case 2:   // fail the trigger write
                return MStatus::kFailure;
            case 3: {   // run code 1 on every follower, nested, and sum their answers
                MPlugArray dst;
                // The flags ask for the plugs that followers feeds, not for its own source, so dst
                // holds the destination nodes.
                MPlug(self, followers).connectedTo(dst, false, true);
                int sum = 0;
                for (unsigned int i = 0; i < dst.length(); ++i) {
                    MFnDependencyNode f(dst[i].node());
                    // The operand and code go in before the trigger, because the write to execute
                    // re-enters this method on the follower and its answer is read straight
                    // afterwards. This node's param0 is unchanged until the loop ends, so the
                    // followers get the same operand. With param0 5 and two followers whose input1
                    // is 1, each answers 11 and the sum is 22; with no followers the answer is 0.
                    f.findPlug("param0").setValue(answer.asInt());
                    f.findPlug("commnad").setValue(1);
                    f.findPlug("execute").setValue(898);
                    sum += f.findPlug("param0").asInt();
                }
                answer.setValue(sum);
                break;
            }
            case 4:   // queue MEL for the idle pump
                // The call only queues the text, so param0 keeps its old value when the trigger
                // write returns and becomes 44 once the idle queue runs.
                MGlobal::executeCommandOnIdle("setAttr " + name() + ".param0 44");
                break;
            }
        }
        return MPxNode::setDependentsDirty(plug, affected);
    }
};
MTypeId TestNode::id(0x7f101);
MObject TestNode::in1, TestNode::in2, TestNode::out, TestNode::commnad, TestNode::param0, TestNode::execute,
    TestNode::followers, TestNode::blob;

// testCmd [-create NAME] [-value NODE VALUE] [-count]: undoable through its modifier.
struct TestCmd : MPxCommand {
    // Holds the graph edits of this one command instance, which is what lets undoIt and redoIt
    // replay exactly what doIt did.
    MDGModifier mod;
    static void* creator() { return new TestCmd; }
    static MSyntax newSyntax() {
        MSyntax s;
        s.addFlag("-c", "-create", MSyntax::kString);
        s.addFlag("-v", "-value", MSyntax::kString, MSyntax::kDouble);
        s.addFlag("-n", "-count");
        s.enableQuery();
        s.setObjectType(MSyntax::kSelectionList, 0);
        return s;
    }
    bool isUndoable() const override { return true; }
    // Handles one request per call, tested in the order count, create, value, so -create wins if
    // -value is also given. -count is honoured only in query mode; without it, and with no other
    // flag, the call ends in kInvalidParameter.
    MStatus doIt(const MArgList& args) override {
        MStatus st;
        MArgDatabase db(syntax(), args, &st);
        if (!st) {
            displayError("TestCmd: can not parse arguments\n");
            return st;
        }
        if (db.isQuery() && db.isFlagSet("-count")) {
            MSelectionList objs;
            st = db.getObjects(objs);
            if (!st) return st;
            setResult((int)objs.length());
            return MStatus::kSuccess;
        }
        if (db.isFlagSet("-create")) {
            MString name;
            db.getFlagArgument("-create", 0, name);
            // Creation and renaming are queued in the modifier and take effect together in doIt,
            // so one undo reverts both.
            MObject n = mod.createNode(TestNode::id, &st);
            mod.renameNode(n, name);
            st = mod.doIt();
            // The name is read back from the node instead of echoing the argument, since the host
            // may alter a requested name to keep it unique.
            setResult(MFnDependencyNode(n).name());
            return st;
        }
        if (db.isFlagSet("-value")) {
            MString node;
            double v = 0;
            db.getFlagArgument("-value", 0, node);
            db.getFlagArgument("-value", 1, v);
            MSelectionList sel;
            MObject o;
            if (!sel.add(node) || !sel.getDependNode(0, o)) {
                displayError("TestCmd: no node " + node);
                return MStatus::kInvalidParameter;
            }
            // input1 is a float attribute, so the double from the command line is narrowed. Going
            // through the modifier rather than setting the plug directly makes the change
            // undoable.
            mod.newPlugValueFloat(MPlug(o, TestNode::in1), (float)v);
            return mod.doIt();
        }
        return MStatus::kInvalidParameter;
    }
    MStatus undoIt() override { return mod.undoIt(); }
    MStatus redoIt() override { return mod.doIt(); }
};

// testQuery -int|-double|-string|-array|-counts: typed results for executeCommand.
struct TestQuery : MPxCommand {
    static void* creator() { return new TestQuery; }
    // The first argument selects the result and its type; with no arguments no branch matches and
    // the call returns kInvalidParameter.
    MStatus doIt(const MArgList& args) override {
        MString f = args.length() ? args.asString(0) : MString();
        if (f == "-int") setResult(7);
        else if (f == "-double") setResult(2.5);
        else if (f == "-string") setResult("text");
        else if (f == "-array") {
            MStringArray a;
            a.append("a");
            a.append("b");
            setResult(a);
        } else if (f == "-counts") {
            MIntArray c;
            // The order is fixed: nodes added, timer ticks, selection changes.
            c.append(g_nodesAdded);
            c.append(g_timerTicks);
            c.append(g_selectionChanged);
            setResult(c);
        } else if (f == "-blob") {
            MSelectionList sel;
            MObject node;
            if (args.length() < 2 || !sel.add(args.asString(1)) || !sel.getDependNode(0, node)) return MStatus::kFailure;
            MFnPluginData data(MPlug(node, TestNode::blob).asMObject());
            // The unchecked cast relies on the blob attribute having been created for Blob::id. A
            // plug with no data yields a null pointer, reported as -1, which a stored value of -1
            // would look like too.
            const Blob* b = static_cast<const Blob*>(data.constData());
            setResult(b ? b->value : -1);
        } else if (f == "-state") {
            setResult(MGlobal::rezeState() == MGlobal::kInteractive ? "interactive" : "batch");
        } else {
            return MStatus::kInvalidParameter;
        }
        return MStatus::kSuccess;
    }
};

// A tool context with one setting, edited and queried through its context command.
struct TestContext : MPxContext {
    double size = 1.0;
};

struct TestContextCmd : MPxContextCommand {
    TestContext* ctx = nullptr;
    static void* creator() { return new TestContextCmd; }
    // Keeps the pointer so the edit and query methods can reach the context; both dereference it
    // without a check, so makeObj must have run first.
    MPxContext* makeObj() override { return ctx = new TestContext; }
    MStatus appendSyntax() override { return syntax().addFlag("-s", "-size", MSyntax::kDouble); }
    MStatus doEditFlags() override {
        // The argument is written straight into the context's size, and a failed read becomes the
        // result of the edit.
        if (parser().isFlagSet("-size")) return parser().getFlagArgument("-size", 0, ctx->size);
        return MStatus::kSuccess;
    }
    MStatus doQueryFlags() override {
        if (parser().isFlagSet("-size")) setResult(ctx->size);
        return MStatus::kSuccess;
    }
};

void onNodeAdded(MObject&, void*) { ++g_nodesAdded; }
void onTimer(float, float, void*) { ++g_timerTicks; }
void onSelection(void*) { ++g_selectionChanged; }

}  // namespace

REZE_PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Test vendor", "1.0", "Any");
    // The data type goes first because the node's initialize creates an attribute of type
    // Blob::id.
    MStatus st = plugin.registerData("testBlob", Blob::id, Blob::creator);
    if (!st) { st.perror("register testBlob"); return st; }
    st = plugin.registerNode("testNode", TestNode::id, TestNode::creator, TestNode::initialize);
    if (!st) { st.perror("register testNode"); return st; }
    st = plugin.registerCommand("testCmd", TestCmd::creator, TestCmd::newSyntax);
    if (!st) { st.perror("register testCmd"); return st; }
    st = plugin.registerContextCommand("testContext", TestContextCmd::creator);
    if (!st) { st.perror("register testContext"); return st; }
    // Taken names make the start fail here, after the registrations above.
    st = plugin.registerCommand("testQuery", TestQuery::creator);
    if (!st) { st.perror("register testQuery"); return st; }
    // Cleared before the callbacks exist, so counts start from zero on each load and no early
    // event is lost.
    g_nodesAdded = g_timerTicks = g_selectionChanged = 0;
    // The type filter keeps nodes of other types out of the count. Callbacks come after the last
    // registration that can return early, so a failed start leaves none installed.
    g_callbacks[0] = MDGMessage::addNodeAddedCallback(onNodeAdded, "testNode");
    // A period of 0.05 seconds asks for about 20 ticks a second.
    g_callbacks[1] = MTimerMessage::addTimerCallback(0.05f, onTimer);
    g_callbacks[2] = MEventMessage::addEventCallback("SelectionChanged", onSelection);
    plugin.registerUI("testCreateUI", "testDeleteUI", "", "");
    MGlobal::displayInfo("test plug-in loaded");
    return MStatus::kSuccess;
}

REZE_PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    // The node type goes before the data type its blob attribute uses. If this fails, the function
    // returns with the commands still registered and the callbacks still running.
    MStatus st = plugin.deregisterNode(TestNode::id);
    if (!st) { st.perror("deregister testNode"); return st; }
    plugin.deregisterData(Blob::id);
    plugin.deregisterCommand("testCmd");
    plugin.deregisterCommand("testQuery");
    plugin.deregisterContextCommand("testContext");
    // The callbacks point at functions in this plug-in, so they must be gone before its code is
    // unloaded.
    for (MCallbackId id : g_callbacks) MMessage::removeCallback(id);
    return MStatus::kSuccess;
}
