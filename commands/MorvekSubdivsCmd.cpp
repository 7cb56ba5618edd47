#include "commands/MorvekSubdivsCmd.h"

#include <functional>
#include "commands/CommandFlags.h"
#include "commands/MorvekStrokeCmd.h"
#include "commands/NodeState.h"
#include <reze/MArgDatabase.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"

namespace {

// A flag that sends a level operation: the level argument (when it takes one) goes into
// "param0", the code into "commnad", the change value into "execute0"; the answer is read from
// "param0", or from "param2" as a string.
struct LevelFlag {
    const char* flag;
    int code;
    int change;
    bool takesLevel;
    bool answersName;
};

// Without query mode, in the order of precedence.
const LevelFlag kEditFlags[] = {
    {"-n", MorvekCode::eSubdivide, 99, false, false},
    {"-d", MorvekCode::eDeleteTopLevel, 999, false, false},
    {"-ac", MorvekCode::eSetActiveLevel, 9999, true, false},
};
// With query mode, in the order of precedence, before the settings.
const LevelFlag kQueryFlags[] = {
    {"-tl", MorvekCode::eGetNumLevels, 111, false, false},
    {"-nm", MorvekCode::eGetLevelName, 333, true, true},
    {"-ac", MorvekCode::eGetActiveLevel, 888, false, false},
    {"-tp", MorvekCode::eGetLevelType, 40, true, false},
    {"-nv", MorvekCode::eGetLevelNumVerts, 55, true, false},
    {"-nf", MorvekCode::eGetLevelNumFaces, 555, true, false},
};

// A flag that sets or reads one plain setting of the node, in the order of precedence of both
// modes after the level flags. A written output-level setting has the node read its input again
// at the level it gives and evaluate its animated deltas there, whether or not the level moves:
// what the node holds changes with it.
struct SettingFlag {
    const char* flag;
    const char* attribute;
    bool isBool;
    bool setsOutputLevel;
};
const SettingFlag kSettingFlags[] = {
    {"-ol", "numRenderSubdivLvls", false, true},
    {"-frt", "forceRenderTopLevel", true, true},
    {"-sg", "doSmoothGeomSubdivs", true, false},
    {"-sc", "doSmoothColorSubdivs", true, false},
    {"-su", "doSmoothUVSubdivs", true, false},
};

MStatus runLevelFlag(const LevelFlag& f, const MArgDatabase& db, const MFnDependencyNode& node, MPlug& commnad,
                     MPlug& execute0, MPlug& param0) {
    MPlug param2;
    if (f.answersName) {
        MStatus st;
        param2 = node.findPlug("param2", &st);
        if (!st || param2.isNull()) {
            MGlobal::displayError("MorvekSubdivsCmd: can not find param2 plug\n");
            return st ? MStatus(MStatus::kFailure) : st;
        }
    }
    if (f.takesLevel) {
        int level = 0;
        if (!IntArgsFit(db, "MorvekSubdivsCmd", f.flag, 1)) return MStatus::kInvalidParameter;
        db.getFlagArgument(f.flag, 0, level);
        param0.setValue(level);
    }
    commnad.setValue(f.code);
    execute0.setValue(f.change);
    if (f.answersName) {
        MString name;
        param2.getValue(name);
        MPxCommand::setResult(name);
    } else {
        int answer = 0;
        param0.getValue(answer);
        MPxCommand::setResult(answer);
    }
    return MStatus::kSuccess;
}

// Sends a level operation with no level argument and answers "param0".
int sendLevelCode(MPlug& commnad, MPlug& execute0, MPlug& param0, int code, int change) {
    commnad.setValue(code);
    execute0.setValue(change);
    int answer = 0;
    param0.getValue(answer);
    return answer;
}

// A setting is written through the command's modifier, so that undo puts the old value back;
// where `keep` keeps the node's whole state for the undo (see doIt), it is written at once and
// comes back with that state. `keep` runs once the value is known to fit.
MStatus runSettingFlag(const SettingFlag& f, const MArgDatabase& db, bool query, const MFnDependencyNode& node,
                       MDGModifier& modifier, int levelCount, const std::function<bool()>& keep) {
    MStatus st;
    MPlug p = node.findPlug(f.attribute, &st);
    if (!st || p.isNull()) return MStatus::kFailure;
    if (f.isBool) {
        bool v = false;
        if (query) {
            p.getValue(v);
            MPxCommand::setResult(v);
            return MStatus::kSuccess;
        }
        db.getFlagArgument(f.flag, 0, v);
        if (keep()) return p.setValue(v);
        modifier.newPlugValueBool(p, v);
        return modifier.doIt();
    }
    if (query) {
        int v = 0;
        p.getValue(v);
        MPxCommand::setResult(v);
        return MStatus::kSuccess;
    }
    int v = 0;
    if (!IntArgsFit(db, "MorvekSubdivsCmd", f.flag, 1)) return MStatus::kInvalidParameter;
    db.getFlagArgument(f.flag, 0, v);
    // The output level names one of the node's levels: 0 (the base) to the top one.
    if (v < 0 || v >= levelCount) {
        MString text("MorvekSubdivsCmd: output level ");
        text += v;
        text += " is not one of the node's levels (0 to ";
        text += levelCount - 1;
        text += ")";
        MGlobal::displayError(text);
        return MStatus::kInvalidParameter;
    }
    if (keep()) return p.setValue(v);
    modifier.newPlugValueInt(p, v);
    return modifier.doIt();
}

// A node made a moment ago has not evaluated yet, so it holds no mesh to change or count: its
// output is pulled first, as a view or the next command would pull it.
void evaluateNode(const MFnDependencyNode& node) {
    MStatus st;
    MPlug out = node.findPlug("outputGeom", &st);
    if (!st || out.isNull()) {
        MPlug outputs = node.findPlug("outputGeometry", &st);
        if (!st || outputs.isNull() || outputs.numElements() == 0) return;
        out = outputs.elementByPhysicalIndex(0);
    }
    MObject geometry;
    out.getValue(geometry);
}

}  // namespace

void* MorvekSubdivsCmd::creator() { return new MorvekSubdivsCmd; }

MSyntax MorvekSubdivsCmd::newSyntax() {
    MSyntax s;
    s.addFlag("-n", "-newsubdiv");
    s.addFlag("-d", "-delsubdiv");
    s.addFlag("-ac", "-active", MSyntax::kUnsigned);
    s.addFlag("-tl", "-total");
    s.addFlag("-tp", "-type", MSyntax::kLong);
    s.addFlag("-nv", "-nverts", MSyntax::kUnsigned);
    s.addFlag("-nf", "-nfaces", MSyntax::kUnsigned);
    s.addFlag("-nm", "-name", MSyntax::kUnsigned);
    s.addFlag("-ol", "-outputLevel", MSyntax::kUnsigned);
    s.addFlag("-frt", "-forceRenderTop", MSyntax::kBoolean);
    s.addFlag("-sg", "-smoothGeom", MSyntax::kBoolean);
    s.addFlag("-sc", "-smoothColor", MSyntax::kBoolean);
    s.addFlag("-su", "-smoothUVs", MSyntax::kBoolean);
    // The level queries name their level in query mode too.
    for (const char* f : {"-tp", "-nv", "-nf", "-nm"}) s.makeFlagQueryWithFullArgs(f, false);
    s.enableQuery(true);
    return s;
}

MStatus MorvekSubdivsCmd::doIt(const MArgList& args) {
    MObject node, mesh;
    if (!FindNodeAndMesh(node, mesh) && !FindNodeAndMeshFromAE(node, mesh) &&
        !FindNodeAndMeshFromComponents(node, mesh)) {
        MGlobal::displayWarning("MorvekSubdivsCmd: select Morvek to display AE correctly.");
        return redoIt();
    }

    MFnDependencyNode fn(node);
    const char* const names[] = {"commnad", "execute", "execute0", "param0"};
    MPlug plugs[4];
    for (int i = 0; i < 4; ++i) {
        MStatus st;
        plugs[i] = fn.findPlug(names[i], &st);
        if (!st || plugs[i].isNull()) {
            MGlobal::displayError(MString("MorvekSubdivsCmd: can not find ") + names[i] + " plug\n");
            return st ? MStatus(MStatus::kFailure) : st;
        }
    }
    MPlug& commnad = plugs[0];
    MPlug& execute0 = plugs[2];
    MPlug& param0 = plugs[3];

    MStatus st;
    MArgDatabase db(syntax(), args, &st);
    if (!st) {
        MGlobal::displayError("MorvekSubdivsCmd: can not parse arguments\n");
        return st;
    }

    const bool query = db.isQuery();
    m_undoable = !query;
    evaluateNode(fn);
    if (query) {
        for (const LevelFlag& f : kQueryFlags)
            if (db.isFlagSet(f.flag)) return runLevelFlag(f, db, fn, commnad, execute0, param0);
    } else {
        for (const LevelFlag& f : kEditFlags) {
            if (!db.isFlagSet(f.flag)) continue;
            // Undo puts the active level back; an added or deleted level goes or comes back (with
            // its detail) with the content kept before, which a sculpt session does not allow:
            // there each says that it cannot be undone (the deletion in words of its own), and
            // neither takes an undo step.
            const MKNode* engine = NodeState::engineOf(node);
            const bool strokesKept = engine && MorvekStrokeCmd::StrokeRecordKept(*engine);
            // An active level change keeps what it finds and leaves for its undo and redo.
            const ActiveLevelRecord::Carries carries = f.code == MorvekCode::eSetActiveLevel
                                                           ? ActiveLevelRecord::carriesAcross(node)
                                                           : ActiveLevelRecord::Carries{};
            if (f.code == MorvekCode::eSetActiveLevel) m_levelBefore = ActiveLevelRecord::capture(node, carries);
            if (f.code != MorvekCode::eSetActiveLevel) {
                fn.findPlug("numRenderSubdivLvls").getValue(m_outputLevel);
                m_undoable = keepContent(node);
            }
            // The node answers in "param0" (its operand, not read by an added or deleted level);
            // a multi-mesh lead deleting its top level leaves it as it was, so it starts at 1.
            if (!f.takesLevel) param0.setValue(1);
            MStatus st = runLevelFlag(f, db, fn, commnad, execute0, param0);
            int done = 0;
            param0.getValue(done);
            if (!st || done != 1) {
                // The node said why; a level it could not add, delete or make active fails the
                // command rather than passing for done.
                m_undoable = false;
                return st ? MStatus(MStatus::kFailure) : st;
            }
            if (f.code == MorvekCode::eDeleteTopLevel && !m_undoable)
                sayNoUndo("MorvekSubdivsCmd: the top level and its detail are deleted; this cannot be undone.");
            // The node's stroke histories hold one level's points: a level change clears them.
            if (strokesKept && !MorvekStrokeCmd::StrokeRecordKept(*engine))
                MGlobal::displayWarning(kStrokesForgotten);
            m_node = node;
            if (f.code == MorvekCode::eSetActiveLevel) {
                m_levelAfter = ActiveLevelRecord::capture(node, carries);
                ActiveLevelRecord::keepAltered(m_levelBefore, m_levelAfter);
            }
            return st;
        }
    }
    for (const SettingFlag& f : kSettingFlags)
        if (db.isFlagSet(f.flag)) {
            int levels = 1;
            if (!query && !f.isBool)
                levels = sendLevelCode(commnad, execute0, param0, MorvekCode::eGetNumLevels, 111);
            // The output level re-reads the input and evaluates the animated deltas anew: the
            // sculpt object's levels and the work area change with it, which putting the setting
            // back would not give back. Undo puts back the node's state kept before, setting
            // and all, and redo the state it left. In a sculpt session the node shows its current
            // level whatever the setting says, and the write is the setting alone: the modifier
            // puts it back, as it does for any setting.
            const MKNode* engine = NodeState::engineOf(node);
            const bool sculpting = engine && engine->IsSculpting();
            bool kept = false;
            MStatus st = runSettingFlag(f, db, query, fn, m_modifier, levels,
                                        [&] { return kept = f.setsOutputLevel && !sculpting && keepContent(node); });
            // The node settles at the new level now, so that what a redo puts back is what it
            // shows rather than a state its next evaluation would still change.
            if (kept && st) evaluateNode(fn);
            return st;
        }
    return redoIt();
}

// A record that no longer fits the node (its levels, meshes or multi-mesh shares changed since)
// is not put back, and says so.
void MorvekSubdivsCmd::putLevelBack(const ActiveLevelRecord& record) const {
    if (record.valid() && !record.putBack()) MGlobal::displayWarning(kLevelNotPutBack);
}

MStatus MorvekSubdivsCmd::undoIt() {
    putLevelBack(m_levelBefore);
    MPlug outputLevel = MFnDependencyNode(m_node).findPlug("numRenderSubdivLvls");
    if (m_outputLevel >= 0) outputLevel.getValue(m_outputLevelAfter);
    MStatus st = MorvekModifierCmd::undoIt();
    // The output level the level change moved comes back with the levels.
    if (m_outputLevel >= 0) outputLevel.setValue(m_outputLevel);
    return st;
}

MStatus MorvekSubdivsCmd::redoIt() {
    putLevelBack(m_levelAfter);
    MStatus st = MorvekModifierCmd::redoIt();
    if (m_outputLevelAfter >= 0) MFnDependencyNode(m_node).findPlug("numRenderSubdivLvls").setValue(m_outputLevelAfter);
    return st;
}
