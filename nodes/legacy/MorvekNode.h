#pragma once
// The legacy deformer node "Morvek": a host deformer that carries the whole sculpt engine. Old
// scenes still hold it; the command layer converts it into the sculpt node. The host sees its
// attributes (MorvekNodeAttr.h) beside the deformer's own; the engine part asks the node for every
// setting through the getters, each answering from one attribute or a constant.
//
// Split over: MorvekNode.cpp (life and the first-evaluation set-up), MorvekNodeAttributes.cpp (the
// attribute table), MorvekNodeCompute.cpp (evaluation), MorvekNodeGetters.cpp (settings getters),
// MorvekNodeHooks.cpp (the engine operations the node supplies), MorvekNodeReactions.cpp (plug
// reactions and the command entry), MorvekNodeSteps.cpp (steps the codes share) and one file per
// group of command codes (named beside each group below).
#include <functional>
#include <reze/MFnDependencyNode.h>
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MPlugArray.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "core/engine/KSettingsTable.h"
#include "nodes/legacy/MorvekNodeAttr.h"
#include "nodes/legacy/MorvekNodeCodes.h"
#include "reze/binding/MKNode.h"

class KQtMouseUpWatcher;
class MKMaterialSet;
class MKMorphTarget;
class MorvekGetterReader;
struct MorvekGetterRow;

class MorvekNode : public MPxDeformerNode, public MKNode {
public:
    MorvekNode();
    ~MorvekNode() override;

    // ------------------------------------------------------------ lifecycle (MorvekNode.cpp)
    // Given to the host's registration: one new node, or null when memory runs out.
    static void* creator();
    static const MTypeId id;
    static const MString typeName;

    // Binds the engine to `mesh` (a host mesh data object). A new node (keepContent false) gets
    // the default content, its track collection and master tracks; a restored or imported one
    // keeps its content and is checked against the running version. Fills the per-mode arrays
    // that have no elements yet, and writes the render hooks into the render globals once per
    // process.
    void Init(MObject& mesh, bool keepContent);
    DorvantaSDK::KControlCollection* getControlCollection() const { return GetControls(); }

    // Set once the render hooks were written (for the whole process, main thread only).
    static bool s_renderHooksSet;

    // ------------------------------------------------------------ evaluation (MorvekNodeCompute.cpp)
    // Serves outputGeom[0]; kUnknownParameter for any other plug and for missing input data.
    MStatus compute(const MPlug& plug, MDataBlock& data) override;

    // ------------------------------------------------------------ plug reactions (MorvekNodeReactions.cpp)
    // Runs the first reaction that matches the dirtied plug (a new value of "execute" or
    // "execute0" runs the operation in "commnad"), then the host's base notification.
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    // An operation of the command switch; the table holds one entry per code 0 to 228, null for the
    // codes without an operation. `affected` is the plug notification's array, for the operations
    // that dirty the output.
    using CodeOp = void (MorvekNode::*)(MPlugArray& affected);
    static const CodeOp* codeTable();

    // ------------------------------------------------------------ steps the command codes share
    // (MorvekNodeSteps.cpp)
    // Appends outputGeom and each of its elements, so that the host evaluates the node again.
    void dirtyOutputGeom(MPlugArray& affected);
    // The inclusive matrix of the node's selected mesh (identity when none is found). With
    // `shapePathToo` the shape's transform path is tried as a third finder, and a host failure
    // gets the period form of the message instead of the line-feed form.
    MMatrix getNodeTransform(bool shapePathToo = false);
    // Repeats an operation on every node that "followers" drives: the operands written by
    // `operands`, then `code` into "commnad", then `value` into `trigger` ("execute" or
    // "execute0"). Each follower has run the operation when this returns.
    void sendToFollowers(int code, const char* trigger, int value,
                         const std::function<void(MFnDependencyNode& follower)>& operands = {});
    // Rebuilds the active level's octree, then invalidates and recomputes the current display cache.
    void refreshSculptDisplay();
    // Poses the scene joints that drive the node as `target` stored them (first name match each).
    void applyPoseJoints(DorvantaSDK::KMorphTarget* target);
    // Clears the swatch-rendered flag of `target` and renders and writes its swatch again.
    void refreshSwatch(MKMorphTarget* target);
    // Puts a new empty value owned by this node on "blindData": the host writes the node's whole
    // state when it next writes the value.
    void storeBlindData();

    // ------------------------------------------------------------ code groups
    // Each group enters its operations into the table (one file each).
    static void addSessionCodes(CodeOp* table);      // MorvekNodeSessionCodes.cpp
    static void addTargetCodes(CodeOp* table);       // MorvekNodeTargets.cpp
    static void addSaveRestoreCodes(CodeOp* table);  // MorvekNodeSaveRestore.cpp
    static void addTrackCodes(CodeOp* table);        // MorvekNodeTracks.cpp
    static void addGroupCodes(CodeOp* table);        // MorvekNodeGroups.cpp
    static void addLevelCodes(CodeOp* table);        // MorvekNodeLevels.cpp
    static void addPatternCodes(CodeOp* table);      // MorvekNodePatterns.cpp
    static void addMeshEditCodes(CodeOp* table);     // MorvekNodeMeshEdits.cpp
    static void addSelectionCodes(CodeOp* table);    // MorvekNodeSelection.cpp
    static void addUVBakeCodes(CodeOp* table);       // MorvekNodeUVBake.cpp
    static void addImportCodes(CodeOp* table);       // MorvekNodeImportCodes.cpp
    static void addPoseCodes(CodeOp* table);         // MorvekNodePoseCodes.cpp
    static void addPoseOpCodes(CodeOp* table);       // MorvekNodePoseOps.cpp
    static void addRefImageCodes(CodeOp* table);     // MorvekNodeRefImages.cpp
    static void addCorrectiveCodes(CodeOp* table);   // MorvekNodeCorrective.cpp
    static void addNeutralCodes(CodeOp* table);      // MorvekNodeNeutral.cpp
    static void addPosePartCodes(CodeOp* table);     // MorvekNodePoseParts.cpp
    static void addMapCodes(CodeOp* table);          // MorvekNodeMaps.cpp
    static void addMixTargetCodes(CodeOp* table);    // MorvekNodeMixTargets.cpp
    static void addReevalCodes(CodeOp* table);       // MorvekNodeReeval.cpp

    // ------------------------------------------------------------ attributes (MorvekNodeAttributes.cpp)
    // Creates the 170 attributes, adds them and declares what affects the outputs, never
    // stopping at a failure; the status of the last addition.
    static MStatus initialize();
    static const MObject& attr(MorvekLegacyAttr::Id a) { return s_attrs[a]; }
    MPlug plug(MorvekLegacyAttr::Id a) const { return MPlug(thisMObject(), s_attrs[a]); }

    // ------------------------------------------------------------ settings getters (MorvekNodeGetters.cpp)
    bool queryOption1(int) override { return false; }
    bool queryOption2(int) override { return false; }
    bool queryOption3(int) override { return false; }
#define MORVEK_LEGACY_GETTER(use, Type, name, getter, params, deflt) Type getter params override;
#define MORVEK_LEGACY_PAIR(Type, name, getter, d0, d1) void getter(Type&, Type&) override;
#define MORVEK_LEGACY_FLAGGED_PAIR(Type, name, getter, d0, d1) bool getter(Type&, Type&) override;
    DORVANTA_ENGINE_SETTINGS(MORVEK_LEGACY_GETTER, MORVEK_LEGACY_PAIR, MORVEK_LEGACY_FLAGGED_PAIR)
#undef MORVEK_LEGACY_GETTER
#undef MORVEK_LEGACY_PAIR
#undef MORVEK_LEGACY_FLAGGED_PAIR
    void setVertexPaintColor(const DorvantaSDK::KPoint3& color) override;
    // The toolSize element of the current brush mode (0.3 when there is none), and its writer
    // (index -1: the current brush mode).
    float getToolSize();
    void setToolSize(float value, int index);
    // The getters' table (one row per engine setting) and the reader over this node.
    static const MorvekGetterRow* getterRows();
    MorvekGetterReader settings() const;

    // ------------------------------------------------------------ engine operations (MorvekNodeHooks.cpp)
    bool CreateColorDelta(MObject& hostMesh, int unused) override;
    DorvantaSDK::KDisplayCache* createDisplayCache(bool makeCurrent) override;
    void updateLowerLevelsDisplayCaches() override;
    DorvantaSDK::KProgressCallback* createProgressCallback() override;
    void reservedHook() override {}
    bool updatePoseSkin(int item) override;
    bool doMultiSculpt() override;
    bool initMultiSculpt() override;
    bool finishMultiSculpt() override;
    int updateNeutralFromInput() override;
    int updateNeutralFromInputPreDef() override;
    void getNodeObject(MObject& out) override { out = thisMObject(); }
    MKMesh* getSkinInputMesh() override;
    DorvantaSDK::KGroupControl* createGroupControl() override;
    void splitCompositionQuiet();
    void refreshComposition();

    // ------------------------------------------------------------ session, hit-test, undo and clear codes
    // (MorvekNodeSessionCodes.cpp)
    void StartSculpt(MPlugArray& affected);
    void codeFinishSculpt(MPlugArray& affected);
    void FinishSculptAndMark(MPlugArray& affected);
    void codeClearMark(MPlugArray& affected);
    void ExportDelta(MPlugArray& affected);
    void codeHitTest(MPlugArray& affected);
    void UndoStroke(MPlugArray& affected);
    void ClearShots(MPlugArray& affected);

    // ------------------------------------------------------------ sculpting, stroke start and display hand-off
    // (MorvekNodeSculpt.cpp)
    // Opens a session: the engine's start, textures, the display shape fed through "displayCbk"
    // (made on the first start), the deformed shape hidden, the selection handler. Every step runs;
    // false when any of them failed.
    bool InitSculpt() override;
    // Ends an open session (false, nothing changed, when none is open): levels, display shape
    // hidden and selected, deformed shape shown, the delta into tangent space, textures saved, the
    // mouse-up watcher installed once.
    void FinishSculpt(bool apply) override;
    bool finishSculptSession(bool apply);
    // The stroke start from the start plugs, the cursor record and the brush matrices.
    bool InitTransform();
    void FinishTransform(bool clearWeights) override;
    // Shows or hides the mesh shape the node deforms (the first shape downstream when the node
    // feeds another node); false after the search's message.
    bool setGeomShapeVisibility(bool visible);
    // Puts a new surface callback over the current display cache on "displayCbk"; false after the
    // message when the host refuses it.
    bool passSurfaceCallback();
    // The object-space brush radius of the last stroke start (|S - S+| after the brush matrices).
    float lastStrokeRadius() const { return m_strokeRadius; }
    float m_strokeRadius = 0.0f;

    // ------------------------------------------------------------ target codes
    // (MorvekNodeTargets.cpp)
    void GetPhonemeTargetName(MPlugArray& affected);
    void SetPhonemeTargetName(MPlugArray& affected);
    void CreateTargetFromDelta(MPlugArray& affected);
    void LoadTargetToWorkArea(MPlugArray& affected);
    void AddTargetKey(MPlugArray& affected);
    void ClearTargetFlag(MPlugArray& affected);
    void UpdateTargetSwatch(MPlugArray& affected);
    void WriteTargetSwatch(MPlugArray& affected);
    void GetTargetFlag(MPlugArray& affected);
    void ImportTarget(MPlugArray& affected);
    void ImportTargetFromObj(MPlugArray& affected);
    void ExtractTarget(MPlugArray& affected);
    void GetNumTargets(MPlugArray& affected);
    void GetNumTargetsA(MPlugArray& affected);
    void GetNumTargetsB(MPlugArray& affected);
    void codeAddExtraTarget(MPlugArray& affected);
    void DeletePhonemeTarget(MPlugArray& affected);
    void IsTargetEmpty(MPlugArray& affected);

    // ------------------------------------------------------------ saved state, node files and namespace codes
    // (MorvekNodeSaveRestore.cpp)
    void SaveNode(MPlugArray& affected);
    void RestoreNode(MPlugArray& affected);
    void codeStoreBlindData(MPlugArray& affected);
    void ImportNodeFile(MPlugArray& affected);
    void ExportNodeFile(MPlugArray& affected);
    void PostLoadRebuild(MPlugArray& affected);
    // Attaches the key-edit callbacks of the tracks and the group controllers to their curves.
    void reattachKeyCallbacks();
    // Old data's sculpted poses become corrective sculpts, their slots empty poses.
    void upgradeSculptedPoses();
    // Shows the pose-parts highlight when "hiActiveParts" is on, else hides it.
    void partsHighlightFromPlug();
    // The writer a saved-state value owned by a legacy node calls when the host writes it.
    static int writeOwnedState(MorvekNode& owner, DorvantaSDK::KChunkStream& stream);

    // ------------------------------------------------------------ animation-track codes and track curves
    // (MorvekNodeTracks.cpp)
    int updateActiveSubTrackCurve();
    void clearGroupTrackCurves();

    // ------------------------------------------------------------ performance groups, group keys and colours
    // (MorvekNodeGroups.cpp)

    // ------------------------------------------------------------ subdivision levels
    // (MorvekNodeLevels.cpp)

    // ------------------------------------------------------------ brush patterns
    // (MorvekNodePatterns.cpp)

    // ------------------------------------------------------------ input replacement, delta points and paint-layer edits
    // (MorvekNodeMeshEdits.cpp)

    // ------------------------------------------------------------ falloff curves, tool exit, face selection and hiding
    // (MorvekNodeSelection.cpp)

    // ------------------------------------------------------------ UV sets and map baking
    // (MorvekNodeUVBake.cpp)

    // ------------------------------------------------------------ displacement and mesh-data import
    // (MorvekNodeImportCodes.cpp)

    // ------------------------------------------------------------ pose names, switches and creation
    // (MorvekNodePoseCodes.cpp)

    // ------------------------------------------------------------ pose operations
    // (MorvekNodePoseOps.cpp)

    // ------------------------------------------------------------ target clearing and reference images
    // (MorvekNodeRefImages.cpp)

    // ------------------------------------------------------------ corrective-sculpt queries and keys
    // (MorvekNodeCorrective.cpp)

    // ------------------------------------------------------------ neutralize and the NEUTRAL target
    // (MorvekNodeNeutral.cpp)

    // ------------------------------------------------------------ pose parts, parts masks and joint highlight
    // (MorvekNodePoseParts.cpp)
    int updatePartsHiglight();
    void hidePartsHighlight();

    // ------------------------------------------------------------ track curves, stencil pattern, dynamic masks and display maps
    // (MorvekNodeMaps.cpp)

    // ------------------------------------------------------------ mix targets and mix-track keys
    // (MorvekNodeMixTargets.cpp)

    // ------------------------------------------------------------ re-evaluation, material sets and animation state
    // (MorvekNodeReeval.cpp)
    MKMaterialSet* createMtlSet(bool updateGL, bool dropEmpty);
    bool saveTextures();
    void updateDynMask();
    void rebuildBases();

    // ------------------------------------------------------------ state
    // The names are those the node's operations share.
    bool initDone;              // Init ran at least once (set by compute right after it)
    bool reinitPending;         // the next evaluation runs Init again keeping the content
    bool inputDirty;            // the next evaluation refreshes the mesh object from the input
    bool skipTrackEval;         // the next evaluation leaves the tracks alone once
    KQtMouseUpWatcher* mouseUpWatcher;  // owned; made at the end of the first sculpt session
    bool sculptInterrupted;     // a time change ended a running sculpt session
    int interruptedSculptMode;  // the sculpt mode at that moment
    // One remembered weight per mix track; kNoMixWeight (compared exactly) means none.
    static const int kMixWeights = 200;
    static constexpr float kNoMixWeight = -1000.0f;
    float mixWeightMemory[kMixWeights];
    MObject inputMesh;          // the mesh data last taken from input[0].inputGeom

private:
    void reactToPlug(const MPlug& dirtied, const MString& name, MPlugArray& affected);
    void reactToInputMesh();
    void reactToTime();
    void runCode(MPlugArray& affected);

    static MObject s_attrs[MorvekLegacyAttr::kAttrCount];
};
