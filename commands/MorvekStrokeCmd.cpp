#include "commands/MorvekStrokeCmd.h"

#include <algorithm>
#include <reze/M3dView.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MPxNode.h>
#include "commands/MorvekToolContextLink.h"
#include "commands/NodeState.h"
#include "core/foundation/KChunkStream.h"
#include "display/core/KRefImageCollection.h"
#include "core/morph/KMorphDelta.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMesh.h"
#include "nodes/common/MorvekCodeUndo.h"
#include "nodes/common/MorvekWorkArea.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/binding/MKNode.h"
#include "reze/util/NodeQueries.h"

void* MorvekStrokeCmd::creator() { return new MorvekStrokeCmd; }

MorvekStrokeCmd::~MorvekStrokeCmd() = default;

namespace {

MStatus putBackPatterns(const PatternListState& list) {
    if (list.restore()) return MStatus::kSuccess;
    MGlobal::displayError(MorvekStrokeCmd::kPatternsLost);
    return MStatus::kFailure;
}

// The node's reference pictures as stream bytes; false where it has none or they can not be
// written.
bool imagesOf(const MObject& node, std::vector<unsigned char>& bytes) {
    MKNode* engine = NodeState::engineOf(node);
    DorvantaSDK::KRefImageCollection* images = engine ? engine->GetRefImages() : nullptr;
    DorvantaSDK::KChunkStream s;
    if (!images || s.BeginWrite() != 0 || images->Write(s) != 0 || s.EndWrite() != 0 || !s.GetData()) return false;
    bytes.assign(s.GetData(), s.GetData() + s.GetSize());
    return true;
}

// Gives the node the reference pictures of `bytes` in place of those it holds.
MStatus putImages(const MObject& node, const std::vector<unsigned char>& bytes) {
    MKNode* engine = NodeState::engineOf(node);
    DorvantaSDK::KRefImageCollection* images = engine ? engine->GetRefImages() : nullptr;
    DorvantaSDK::KChunkStream s;
    if (!images || s.Resize(static_cast<uint32_t>(bytes.size())) != 0) return MStatus::kFailure;
    std::copy(bytes.begin(), bytes.end(), s.GetData());
    if (s.BeginRead() != 0) return MStatus::kFailure;
    while (images->GetCount() > 0) images->RemoveImage(images->GetCount() - 1);
    if (images->Read(s) != 0) return MStatus::kFailure;
    engine->surfaceChanged = true;
    M3dView::active3dView().refresh(true, false);
    return MStatus::kSuccess;
}

// The number of a new stroke entry, which the node's records of the stroke carry.
long long nextEntry() {
    static long long entries = 0;
    return ++entries;
}

}  // namespace

// Every stroke pushes one record to the sculpt history and one to the colour history.
bool MorvekStrokeCmd::StrokeRecordKept(const MKNode& engine) {
    const DorvantaSDK::KMorphDelta* delta = engine.GetMorphDelta();
    const DorvantaSDK::KColorDelta* colours = engine.GetColorDelta();
    return (delta && delta->GetUndoCount() > 0) || (colours && colours->GetUndoCount() > 0);
}

MStatus MorvekStrokeCmd::doIt(const MArgList& args) {
    if ((args.length() == 2 || args.length() == 3) && args.asString(0) == "-content") {
        // The node runs it as its code starts a list operation; the operation runs here, once its
        // content is kept, with the graph edits it makes kept too.
        MObject node;
        if (!FindNodeByName(args.asString(1), node) || !NodeState::engineOf(node) || !keepContent(node)) {
            MGlobal::displayError(MString("MorvekStroke: ") + args.asString(1) +
                                  " is no sculpt node whose content can be kept outside a sculpt session");
            return MStatus::kFailure;
        }
        if (args.length() == 3) {
            MStatus st;
            m_written = MFnDependencyNode(node).findPlug(args.asString(2), &st);
            if (!st || m_written.isNull()) {
                MGlobal::displayError(MString("MorvekStroke: ") + args.asString(1) + " has no setting " + args.asString(2));
                return MStatus::kFailure;
            }
        }
        m_content = true;
        const MorvekEntryReferrers::EditsKept edits = keepReferrerEdits();
        // The content kept holds the work area: a load or clear that fills it says so and makes
        // no entry of its own.
        const MorvekFillSent fill = sendingFill(true);
        // A code that poses the scene joints from the node's records (a corrective sculpt, a load
        // with its joints on), here or on the followers it hands the code on to, writes their
        // channels, which the nodes' states do not hold: the content kept keeps the joints of the
        // node's lead chain down from it.
        MorvekCodeUndo::RunOperationInHand();
        return MStatus::kSuccess;
    }
    if (args.length() == 2 && args.asString(0) == "-refImages") {
        MObject node;
        if (!FindNodeByName(args.asString(1), node) || !imagesOf(node, m_imagesBefore)) {
            MGlobal::displayError(MString("MorvekStroke: ") + args.asString(1) + " is no sculpt node");
            return MStatus::kFailure;
        }
        m_node = node;
        m_refImages = true;
        return MStatus::kSuccess;
    }
    if (args.length() == 2 && args.asString(0) == "-settings") {
        MObject node;
        auto settings = std::make_unique<MorvekToolSettingsUndo>();
        if (!FindNodeByName(args.asString(1), node) || !NodeState::engineOf(node)) {
            MGlobal::displayError(MString("MorvekStroke: ") + args.asString(1) + " is no sculpt node");
            return MStatus::kFailure;
        }
        if (!settings->keep(node)) {
            MGlobal::displayError("MorvekStroke: -settings is the entry of a set the sculpt tool makes; the tool runs it.");
            return MStatus::kFailure;
        }
        // An edit that set every setting to the value it had takes no undo step.
        m_undoable = settings->changedAny();
        m_settings = std::move(settings);
        return MStatus::kSuccess;
    }
    if (args.length() == 2 && args.asString(0) == "-patterns") {
        MObject node;
        if (FindNodeByName(args.asString(1), node)) m_patterns = PatternListState::capture(node);
        if (!m_patterns.valid()) {
            MGlobal::displayError(MString("MorvekStroke: ") + args.asString(1) + " is no sculpt node");
            return MStatus::kFailure;
        }
        return MStatus::kSuccess;
    }
    const bool edited = args.length() == 2 && args.asString(0) == "-edited";
    const bool filled = edited || (args.length() >= 2 && args.asString(0) == "-filled");
    if (filled || (args.length() == 2 && args.asString(0) == "-replaced")) {
        m_fill = filled;
        for (unsigned int i = 1; i < args.length(); ++i) {
            Kept k;
            MKNode* engine = FindNodeByName(args.asString(i), k.node) ? NodeState::engineOf(k.node) : nullptr;
            if (engine) k.replaced = MorvekCopyWorkArea(*engine, &k.unstored, &k.loaded);
            if (!k.replaced) {
                MGlobal::displayError(MString("MorvekStroke: ") + args.asString(i) + " is no sculpt node with a work area");
                m_kept.clear();
                return MStatus::kFailure;
            }
            m_kept.push_back(std::move(k));
        }
        // An edit in place of the work area may change painted channels beside it: the node
        // keeps them under this entry's number, as under a stroke's.
        if (edited) {
            m_node = m_kept[0].node;
            MKNode* engine = NodeState::engineOf(m_node);
            m_entry = nextEntry();
            m_texture = engine->getAffectTexture(false);
            engine->BeginStrokeEntry(m_entry);
        }
        return MStatus::kSuccess;
    }
    // A stroke's entry is made by the sculpt tool as the stroke begins, with the node it works on;
    // given by hand with words, or with no such node, it would be an entry whose undo fails.
    if (args.length() != 0) {
        MGlobal::displayError(kArgumentsRefused);
        return MStatus::kFailure;
    }
    if (MorvekToolContextLink* context = GetCurrentToolContext()) m_node = context->getNode();
    if (m_node.isNull()) {
        MGlobal::displayError(kNoToolNode);
        return MStatus::kFailure;
    }
    MFnDependencyNode(m_node).findPlug("inTime").getValue(m_time);
    m_usedStencil = MFnDependencyNode(m_node).findPlug("useStencil").asBool();
    // The stroke's texture copies carry the entry's number, so that its undo takes back this
    // stroke's paint and no other's.
    if (MKNode* engine = NodeState::engineOf(m_node)) {
        m_entry = nextEntry();
        m_texture = engine->getAffectTexture(false);
        engine->BeginStrokeEntry(m_entry);
        // The node's records of a stroke hold no texture stencil: the entry keeps a copy.
        if (engine->getAffectTexStencil(true)) MorvekKeepStencilsBeforeStroke(*engine, m_entry);
    }
    m_keying.open();
    return MorvekModifierCmd::redoIt();
}

// The entry of a setting's write leaves the setting as the host's undo or redo of the write leaves
// it: its old value is back before this entry's undo, and its new one comes after its redo.
MStatus MorvekStrokeCmd::contentStep(bool undo) {
    const double held = m_written.isNull() ? 0.0 : m_written.asDouble();
    const MStatus st = undo ? MorvekModifierCmd::undoIt() : MorvekModifierCmd::redoIt();
    if (!m_written.isNull() && m_written.asDouble() != held) m_written.setValue(held);
    return st;
}

MStatus MorvekStrokeCmd::redoIt() {
    if (m_content) return contentStep(false);
    if (m_refImages) return putImages(m_node, m_imagesAfter);
    if (m_settings) {
        m_settings->redo();
        return MStatus::kSuccess;
    }
    if (m_patterns.valid()) return putBackPatterns(m_patternsAfter);
    if (m_fill) {
        // Each node whose fill is lost says so; the others are filled again all the same.
        MStatus st;
        for (const Kept& k : m_kept) {
            MKNode* engine = NodeState::engineOf(k.node);
            if (!engine || !k.filled || !MorvekPutFilledWorkArea(*engine, k.node, *k.filled, k.filledLoaded)) {
                MGlobal::displayError(kFillLost);
                st = MStatus::kFailure;
            }
        }
        // The painted channels the edit changed beside the work area come back as it left them.
        if (m_paintEdit && !m_recordTaken) {
            MKNode* engine = NodeState::engineOf(m_node);
            m_recordTaken = !engine || !MorvekRedoPaintEdit(*engine, m_node, m_entry, *m_paintEdit);
            if (m_recordTaken) st = MStatus::kFailure;
        }
        return st;
    }
    if (!m_kept.empty()) {
        for (const Kept& k : m_kept)
            if (MKNode* engine = NodeState::engineOf(k.node)) MorvekReplaceWorkAreaByTracks(*engine, k.node);
        return MStatus::kSuccess;
    }
    // A clear, fill or invert of a painted channel: what it left comes back.
    if (m_paintEdit) {
        MKNode* engine = NodeState::engineOf(m_node);
        const bool back = engine && MorvekRedoPaintEdit(*engine, m_node, m_entry, *m_paintEdit);
        // The edit made again leaves its record again, for the next undo.
        m_recordTaken = !back;
        const MStatus st = MorvekModifierCmd::redoIt();
        return back ? st : MStatus::kFailure;
    }
    // A stroke its undo left in place is there still.
    if (m_stayed) {
        m_stayed = false;
        return MorvekModifierCmd::redoIt();
    }
    // The corrective sculpt and key the release added come back. Outside a session the frame
    // then plays them, the stroke with them; in a session the work area stays as the undo left it.
    m_keying.redo();
    MKNode* engine = NodeState::engineOf(m_node);
    const bool playsAgain = !m_keying.empty() && engine && !engine->IsSculpting();
    // The host reports the redo as done; the user must learn that the stroke stays undone.
    if (!playsAgain) MGlobal::displayWarning(kRedoWarning);
    return MorvekModifierCmd::redoIt();
}

MStatus MorvekStrokeCmd::undoIt() {
    if (m_content) return contentStep(true);
    if (m_refImages) {
        if (!imagesOf(m_node, m_imagesAfter)) return MStatus::kFailure;
        return putImages(m_node, m_imagesBefore);
    }
    if (m_settings) {
        m_settings->undo();
        return MStatus::kSuccess;
    }
    if (m_patterns.valid()) {
        m_patternsAfter = PatternListState::capture(m_patterns.node());
        return putBackPatterns(m_patterns);
    }
    if (!m_kept.empty()) {
        MStatus st;
        // The painted channels an edit in place changed beside the work area go back first.
        if (m_entry != 0 && !m_recordTaken && !sendUndo()) st = MStatus::kFailure;
        for (Kept& k : m_kept) {
            MKNode* engine = NodeState::engineOf(k.node);
            // A fill's entry takes what the work area holds then, for its redo.
            if (!engine ||
                !MorvekPutBackWorkArea(*engine, k.node, *k.replaced, m_fill ? &k.filled : nullptr, k.unstored,
                                       k.loaded, &k.filledLoaded)) {
                MGlobal::displayError(m_fill ? kFilledSculptLost : kReplacedLost);
                st = MStatus::kFailure;
            }
        }
        return st;
    }
    if (m_node.isNull()) {
        MGlobal::displayError("MorvekStrokeCmd: can not undo - null node\n");
        return MStatus::kFailure;
    }
    if (!undoPlugs()) return MStatus::kFailure;
    MFnDependencyNode fn(m_node);
    MKNode* undone = NodeState::engineOf(m_node);
    // An earlier undo took the stroke's record, and the redo since left the stroke undone: the
    // node's newest record now is another edit's. Only what the release keyed, which the redo
    // gave back, goes again.
    if (m_recordTaken) {
        m_keying.undo();
        if (undone) MorvekShowStrokeUndone(*undone, m_node, m_time);
        return m_modifier.undoIt();
    }
    // Each stroke leaves one record in the node's sculpt and colour histories; a level change
    // clears them, and the oldest go once they are full. Without its record the node would take
    // back nothing, or another edit: the stroke stays, and the undo says so.
    if (undone && !m_texture && !undone->getPorjEditMush() && !StrokeRecordKept(*undone)) {
        MGlobal::displayWarning(kStrokeRecordLost);
        m_stayed = true;
        return m_modifier.undoIt();
    }
    // What the release keyed goes first, so that the frame the undo shows plays without it.
    m_keying.undo();
    const MorvekCodeUndo::ReplaySend undoing;
    sendUndo(true);
    // The stroke's records are taken, a texture stroke's too (its undo drops the newest sculpt
    // and colour records, which an undo again would take from another edit).
    m_recordTaken = true;
    // The stencil's use goes back with the stencil the stroke painted.
    MPlug useStencil = fn.findPlug("useStencil");
    if (!useStencil.isNull() && useStencil.asBool() != m_usedStencil) {
        useStencil.setValue(m_usedStencil);
        MGlobal::executeCommand("morvekUpdateUseStencilBoxes", false, false);
    }
    // Taken back at another time, what the stroke was made on may be another frame's shape.
    if (MKNode* engine = NodeState::engineOf(m_node)) MorvekShowStrokeUndone(*engine, m_node, m_time);
    return m_modifier.undoIt();
}

bool MorvekStrokeCmd::undoPlugs() const {
    MFnDependencyNode fn(m_node);
    MStatus st;
    MPlug commnad = fn.findPlug("commnad", &st);
    if (!st || commnad.isNull()) {
        MGlobal::displayError("MorvekStrokeCmd: (undo) can not find command plug\n");
        return false;
    }
    MPlug execute = fn.findPlug("execute", &st);
    if (!st || execute.isNull()) {
        MGlobal::displayError("MorvekStrokeCmd: (undo) can not find exe plug\n");
        return false;
    }
    return true;
}

bool MorvekStrokeCmd::sendUndo(bool always) {
    MKNode* undone = NodeState::engineOf(m_node);
    if (undone) m_paintEdit = MorvekKeepPaintEditResult(*undone, m_entry);
    // An edit of the work area alone left no record of the entry's in the node.
    if (!always && !m_paintEdit) return true;
    if (!undoPlugs()) return false;
    MFnDependencyNode fn(m_node);
    if (undone) undone->UndoStrokeEntry(m_entry, m_texture);
    const MorvekCodeUndo::ReplaySend undoing;
    fn.findPlug("commnad").setValue(static_cast<int>(MorvekCode::eUndo));
    fn.findPlug("execute").setValue(kUndoChange);
    if (undone) undone->UndoStrokeEntry(0, false);
    if (undone && m_paintEdit) MorvekNotePaintEditUndone(*undone, m_entry, *m_paintEdit);
    return true;
}
