/*
 * Answers and changes the dynamic mask settings of the node that FindCommandNode finds. Plain
 * settings are read from and written to attributes, while the mask count, the mask names and the
 * mask update go through the node's protocol plugs. One call handles one flag: query and edit each
 * test the flags in a fixed order and stop at the first one given. An edit keeps the old attribute
 * value and leaves the node and the trigger value in m_node and m_update, from which undo and redo
 * repeat the update.
 */
#include "commands/MorvekMasksCmd.h"

#include <string>
#include <reze/M3dView.h>
#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/NodeProtocol.h"

namespace {

const CommandTexts kTexts = {
    "MorvekMasksCmd: select Morvek to display AE correctly.",
    {
        "MorvekMasksCmd: can not find commnad plug.",
        "MorvekMasksCmd: can not find execute plug.",
        "MorvekMasksCmd: can not find execute0 plug.",
        "MorvekMasksCmd: can not find param0 plug.",
    },
    "MorvekMasksCmd: can not parse arguments\n",
};

// The types must agree with the variables that query and edit read the arguments into: unsigned
// for masks and switches, double for gamma and ceiling, int for the two angles.
const CommandFlag kFlags[] = {
    {"-u", "-douse", MSyntax::kUnsigned},
    {"-t", "-total", MSyntax::kUnsigned},
    {"-a", "-active", MSyntax::kUnsigned},
    {"-ac", "-activate", MSyntax::kUnsigned},
    {"-n", "-name", MSyntax::kUnsigned},
    {"-c", "-ceiling", MSyntax::kDouble},
    {"-al", "-altitude", MSyntax::kLong},
    {"-az", "-azimuth", MSyntax::kLong},
    {"-g", "-gamma", MSyntax::kDouble},
};

const int kUpdateDynMask = 216;   // eUpdateDynMask

// A mask parameter: its flag, attribute, whether it holds a float, and the trigger value of the
// update that follows a change.
struct Parameter {
    const char* flag;
    const char* attribute;
    // Decides both how the attribute is accessed and which argument type is read, so it must match
    // the flag's type in kFlags: kDouble when true, kLong when false.
    bool isFloat;
    int update;
};
// The row order is the precedence when several are given: -gamma with -azimuth handles gamma
// alone. The attribute names must match the node's spelling exactly, because a name that is not
// found yields a null plug and the setting is passed over.
const Parameter kParameters[] = {
    {"-g", "dynMaksGamma", true, 9999},
    {"-c", "dynMaksCeiling", true, 9999},
    {"-al", "dynMaskAlt", false, 99999},
    {"-az", "dynMaskAzm", false, 99999},
};

// A failed lookup comes back as a null plug, so callers test isNull instead of a status.
MPlug attributePlug(const MFnDependencyNode& fn, const char* name) {
    MStatus st;
    MPlug plug = fn.findPlug(name, true, &st);
    return st ? plug : MPlug();
}

}  // namespace

void* MorvekMasksCmd::creator() { return new MorvekMasksCmd; }

MSyntax MorvekMasksCmd::newSyntax() {
    MSyntax s;
    AddFlags(s, kFlags);
    // The count and active-mask queries accept their unread argument; the name query needs its mask.
    s.makeFlagQueryWithFullArgs("-t", true);
    s.makeFlagQueryWithFullArgs("-a", true);
    s.makeFlagQueryWithFullArgs("-n", false);
    s.enableQuery();
    return s;
}

MStatus MorvekMasksCmd::doIt(const MArgList& args) {
    MObject node;
    // Having no node is not an error: the caller gets a warning and the result 0, so a script that
    // reads the answer still receives a number.
    if (!FindCommandNode(node)) {
        MGlobal::displayWarning(kTexts.noNode);
        setResult(0);
        return MStatus::kSuccess;
    }
    MFnDependencyNode fn(node);
    ProtocolPlugs p;
    MStatus st = p.find(fn, kTexts.missingPlug);
    if (!st) return st;
    // Looked up apart from the protocol plugs. Only the name query reads it, yet its absence ends
    // an edit too.
    MPlug param2 = FindNodePlug(fn, "param2", "MorvekMasksCmd: can not find param2 plug.", st);
    if (!st) return st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, kTexts.badArguments, db, st)) return st;
    if (!FiniteFlagArgs(db, "MorvekMasksCmd", kFlags)) return MStatus::kInvalidParameter;
    // Stays false for a query and for an edit whose attribute is missing; edit sets it once it has
    // kept the plug it is about to change.
    m_undoable = false;
    if (db.isQuery()) query(db, fn, p, param2);
    else edit(db, fn, p);
    m_node = node;
    return MStatus::kSuccess;
}

// The plugs are found afresh from m_node, since those doIt used were local to it. A node that can
// no longer be reached ends this quietly.
void MorvekMasksCmd::refreshMask() {
    MFnDependencyNode fn;
    ProtocolPlugs p;
    if (m_node.isNull() || !fn.setObject(m_node) || !p.find(m_node)) return;
    MPlug on = attributePlug(fn, "dynMasksOn");
    // With the masks off no update is sent, but the view is still redrawn. Undoing "-douse 1" on a
    // node that had them off takes this path: dynMasksOn is back at 0 and only the redraw follows.
    if (!on.isNull() && on.asInt() != 0) p.send(kUpdateDynMask, p.execute0, m_update);
    M3dView::active3dView().refresh(true, true);
}

MStatus MorvekMasksCmd::undoIt() {
    // The attribute must be put back first, because refreshMask reads dynMasksOn and the node
    // updates the mask from the current settings.
    MStatus st = MorvekModifierCmd::undoIt();
    refreshMask();
    return st;
}

MStatus MorvekMasksCmd::redoIt() {
    MStatus st = MorvekModifierCmd::redoIt();
    refreshMask();
    return st;
}

void MorvekMasksCmd::query(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p, MPlug& param2) {
    if (db.isFlagSet("-t")) {
        p.send(214, p.execute0, 9);   // eGetNumMasks
        setResult(p.param0.asInt());
        return;
    }
    if (db.isFlagSet("-n")) {
        unsigned int mask = 0;
        if (!db.getFlagArgument("-n", 0, mask)) return;
        // The mask index must be in param0 before the code is sent; the name then comes back in
        // param2, unlike the count, which is answered in param0.
        p.param0.setValue(static_cast<int>(mask));
        p.send(215, p.execute0, 99);   // eGetMaskName
        setResult(param2.asString());
        return;
    }
    if (db.isFlagSet("-a")) {
        MPlug active = attributePlug(fn, "dynMaskActive");
        if (!active.isNull()) setResult(active.asInt());
        return;
    }
    if (db.isFlagSet("-u")) {
        MPlug on = attributePlug(fn, "dynMasksOn");
        if (!on.isNull()) setResult(on.asInt() != 0 ? 1 : 0);
        return;
    }
    for (const Parameter& m : kParameters) {
        if (!db.isFlagSet(m.flag)) continue;
        MPlug plug = attributePlug(fn, m.attribute);
        if (plug.isNull()) return;
        if (m.isFloat) setResult(static_cast<double>(plug.asFloat()));
        else setResult(plug.asInt());
        return;
    }
}

void MorvekMasksCmd::edit(const MArgDatabase& db, const MFnDependencyNode& fn, ProtocolPlugs& p) {
    if (db.isFlagSet("-ac")) {
        unsigned int mask = 0;
        MPlug active = attributePlug(fn, "dynMaskActive");
        // Both conditions are tested before anything is kept, so an edit that stops here leaves no
        // undo behind.
        if (active.isNull() || !db.getFlagArgument("-ac", 0, mask)) return;
        // Kept before the write, since undo needs the value the attribute had until now.
        keepPlug(active);
        m_undoable = true;
        m_update = 999;
        active.setValue(static_cast<int>(mask));
        p.send(kUpdateDynMask, p.execute0, 999);
        return;
    }
    if (db.isFlagSet("-u")) {
        MPlug on = attributePlug(fn, "dynMasksOn");
        if (on.isNull()) return;
        unsigned int use = 0;
        if (db.getFlagArgument("-u", 0, use)) {
            keepPlug(on);
            m_undoable = true;
            m_update = 9999;
            on.setValue(use != 0 ? 1 : 0);
            // Switching off needs no mask update, only the redraw below. Any nonzero argument
            // counts as on, so "-douse 5" stores 1 and sends the update.
            if (use != 0) p.send(kUpdateDynMask, p.execute0, 9999);
        }
        M3dView::active3dView().refresh(true, true);
        return;
    }
    for (const Parameter& m : kParameters) {
        if (!db.isFlagSet(m.flag)) continue;
        MPlug plug = attributePlug(fn, m.attribute);
        if (plug.isNull()) return;
        keepPlug(plug);
        m_undoable = true;
        // The same trigger value is sent below and repeated by undo and redo: 9999 for gamma and
        // ceiling, 99999 for the angles.
        m_update = m.update;
        if (m.isFloat) {
            double value = 0.0;
            if (!db.getFlagArgument(m.flag, 0, value)) return;
            plug.setValue(static_cast<float>(value));
        } else {
            int value = 0;
            if (!db.getFlagArgument(m.flag, 0, value)) return;
            plug.setValue(value);
        }
        // Sent after the write, so the node sees the new setting, and whether or not the masks are
        // on, unlike in refreshMask.
        p.send(kUpdateDynMask, p.execute0, m.update);
        return;
    }
}
