// The main node command's data operations: the current surface made a mesh, a target read from an
// OBJ file, the node file read or written, the input mesh replaced, spikes cleared, the seven
// displacement-import settings with the import and its preview, and the neutralisation switch.
// Each finds the node and either sets one of its attributes or sends it one operation; the node
// does the work and reports its own failures.
#include <cstring>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include "commands/CommandFlags.h"
#include "commands/MorvekCmd.h"
#include "commands/MorvekCmdPlugs.h"
#include "commands/MorvekCommandSteps.h"
#include "commands/NodeProtocol.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/util/NodeFinders.h"
#include "reze/util/NodeQueries.h"

namespace {

// The trigger values this command writes with each operation.
enum TriggerValue {
    kExportDeltaValue = 77,
    kImportObjValue = 99,
    kNodeFileValue = 888,
    kReplaceInputValue = 99,
    kClearShotsValue = 10002,
    kImportDispValue = 1011,
    kPreviewDispValue = 1022,
    kNeutralizeValue = 888,
};

}  // namespace

// ---------------------------------------------------------------- the surface, a target, the node file

MStatus MorvekCmd::exportDelta(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kNewline, {"commnad", "execute"});
    if (!st) return st;
    p.send(MorvekCode::eExportDelta, p.execute, kExportDeltaValue);
    return redoIt();
}

MStatus MorvekCmd::importObj(const MArgDatabase& db) {
    int index = 0;
    MString path;
    if (!IntArgsFit(db, "MorvekCmd", "-iob", 1)) return MStatus::kInvalidParameter;
    db.getFlagArgument("-iob", 0, index);
    db.getFlagArgument("-iob", 1, path);
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kNewline, {"commnad", "execute", "param0", "param2"});
    if (!st) return st;
    keepForUndo(node);
    p.param0.setValue(index);
    p.param2.setValue(path);
    // A file the node refuses (it says why) fails the command.
    if (!p.send(MorvekCode::eImportTargetFromObj, p.execute, kImportObjValue)) return MStatus::kFailure;
    return redoIt();
}

MStatus MorvekCmd::importFile(const MArgDatabase& db) { return nodeFile(db, "-imf", MorvekCode::eImportNodeFile); }

MStatus MorvekCmd::exportFile(const MArgDatabase& db) { return nodeFile(db, "-exf", MorvekCode::eExportNodeFile); }

// The path goes to the node in a plug, never into MEL: the node opens exactly that file.
MStatus MorvekCmd::nodeFile(const MArgDatabase& db, const char* flag, int code) {
    MString path;
    db.getFlagArgument(flag, 0, path);
    MObject node;
    MString name;
    bool named = db.isFlagSet("-no") && db.getFlagArgument("-no", 0, name) && FindNodeByName(name, node);
    if (!named && !FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kNewline, {"commnad", "execute", "param2"});
    if (!st) return st;
    // A node file read replaces the node's content, which the command keeps for its undo.
    if (code == MorvekCode::eImportNodeFile) keepForUndo(node);
    p.param2.setValue(path);
    // A node file that could not be written (or read) fails the command.
    if (!p.send(code, p.execute, kNodeFileValue)) return MStatus::kFailure;
    return redoIt();
}

// ---------------------------------------------------------------- the input mesh and spikes

MStatus MorvekCmd::fixTopo(const MArgDatabase& db) {
    MString name;
    db.getFlagArgument("-ft", 0, name);
    MObject source;
    if (!FindNodeByDagName(name, source) || source.isNull()) return MStatus::kInvalidParameter;
    MPlug outMesh = NodePlug(source, "outMesh");
    if (outMesh.isNull()) return MStatus::kInvalidParameter;
    MObject meshData;
    outMesh.getValue(meshData);
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kNewline, {"commnad", "execute", "param2"});
    if (!st) return st;
    // The node is built again over the new mesh, and its work area with it: the content is kept
    // for the undo, and strokes no target holds are named before they go. A sculpt session's
    // content can not be kept (its caches are built on it): the replacement then says that it
    // stays, and makes no entry that an undo would pass over.
    keepForUndo(node);
    if (m_recorded)
        MorvekKeepWorkBeforeFill(node, "MorvekNode2: ", "the new input mesh", true);
    else
        sayNoUndo(MString("MorvekCmd: ") + MFnDependencyNode(node).name() +
                  ": the input mesh is replaced during a sculpt session; this cannot be undone.");
    // The code goes first here: the mesh is the last operand written before the trigger.
    p.commnad.setValue((int)MorvekCode::eReplaceInputMesh);
    p.param2.setValue(meshData);
    p.execute.setValue((int)kReplaceInputValue);
    return redoIt();
}

MStatus MorvekCmd::clearShots(const MArgDatabase& db) {
    double threshold = 0.0;
    db.getFlagArgument("-csh", 0, threshold);
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    p.find(node, PlugReport::kSilent, {"commnad", "execute", "param1"});
    keepForUndo(node);
    p.commnad.setValue((int)MorvekCode::eClearShots);
    p.param1.setValue((float)threshold);
    p.execute.setValue((int)kClearShotsValue);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- the displacement import

namespace {

enum class SettingKind { kString, kInt, kFloat };

struct DisplacementSetting {
    const char* flag;        // long name, as the dispatch rows give it
    const char* attribute;   // on the node
    SettingKind kind;
};

const DisplacementSetting kSettings[] = {
    {"-importddfile", "dimpDispFile", SettingKind::kString},
    {"-importdnfile", "dimpDirFile", SettingKind::kString},
    {"-importdnkind", "dipImpDirKind", SettingKind::kInt},
    {"-importdnspace", "dispImpDirSpace", SettingKind::kInt},
    {"-importduvset", "dispImpUVChan", SettingKind::kInt},
    {"-importdstren", "dispImpStrength", SettingKind::kFloat},
    {"-importdcenter", "dispImpCenter", SettingKind::kInt},
};

const DisplacementSetting* settingOf(const char* flag) {
    for (const DisplacementSetting& s : kSettings)
        if (std::strcmp(s.flag, flag) == 0) return &s;
    return nullptr;
}

}  // namespace

MStatus MorvekCmd::displacementSetting(const MArgDatabase& db) {
    const DisplacementSetting* setting = settingOf(m_row->flag);
    MObject node;
    if (!setting || !FindCommandNode(node)) return MStatus::kInvalidParameter;
    MPlug plug = NodePlug(node, setting->attribute);
    if (plug.isNull()) return MStatus::kInvalidParameter;
    const char* flag = setting->flag;
    // A setting changed is kept for the undo: a number as a plug the command keeps, a text here.
    if (!db.isQuery()) {
        m_recorded = true;
        if (setting->kind == SettingKind::kString) {
            m_text = plug;
            m_textBefore = plug.asString();
        } else {
            keepPlug(plug);
        }
    }
    switch (setting->kind) {
    case SettingKind::kString: {
        if (db.isQuery()) {
            setResult(plug.asString());
        } else {
            MString value;
            db.getFlagArgument(flag, 0, value);
            plug.setValue(value);
        }
        break;
    }
    case SettingKind::kInt: {
        if (db.isQuery()) {
            setResult(plug.asInt());
        } else {
            int value = 0;
            db.getFlagArgument(flag, 0, value);
            plug.setValue(value);
        }
        break;
    }
    case SettingKind::kFloat: {
        // A float attribute: the query answers the stored float widened, not the double given.
        if (db.isQuery()) {
            setResult((double)plug.asFloat());
        } else {
            double value = 0.0;
            db.getFlagArgument(flag, 0, value);
            plug.setValue((float)value);
        }
        break;
    }
    }
    return MStatus::kSuccess;
}

MStatus MorvekCmd::importDisp(const MArgDatabase&) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute"});
    if (!st) return st;
    keepForUndo(node);
    if (!p.send(MorvekCode::eImportDisplacement, p.execute, kImportDispValue)) return MStatus::kFailure;
    return MStatus::kSuccess;
}

MStatus MorvekCmd::previewDisp(const MArgDatabase& db) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute0", "param0"});
    if (!st) return st;
    int level = 0;   // -1 asks for the node's top level
    db.getFlagArgument("-pvd", 0, level);
    p.param0.setValue(level);
    p.send(MorvekCode::eImportDisplacementAt, p.execute0, kPreviewDispValue);
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- neutralisation

MStatus MorvekCmd::neutralize(const MArgDatabase& db) {
    MObject node;
    if (!FindCommandNode(node)) return MStatus::kInvalidParameter;
    MPlug on = NodePlug(node, "neutralize");
    if (on.isNull()) return MStatus::kInvalidParameter;
    if (db.isQuery()) {
        setResult(on.asBool());
        return MStatus::kSuccess;
    }
    bool value = false;
    db.getFlagArgument("-neu", 0, value);
    MorvekCmdPlugs p;
    MStatus st = p.find(node, PlugReport::kPeriod, {"commnad", "execute", "param0"});
    if (!st) return st;
    // The node sets the attribute itself (or refuses and leaves it).
    keepForUndo(node);
    keepPlug(on);
    p.param0.setValue(value ? 1 : 0);
    p.send(MorvekCode::eNeutralize, p.execute, kNeutralizeValue);
    M3dView::active3dView().refresh(true, true);
    return MStatus::kSuccess;
}
