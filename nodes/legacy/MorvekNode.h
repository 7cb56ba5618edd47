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
//
// Spaces. The sculpt delta (the work area the brushes edit and the output adds) holds object-space
// offsets of the sculpt object, inside a sculpt session and outside one alike: the evaluation
// writes it so and the output adds it as it is. Stored targets (the NEUTRAL, list and group
// targets, poses, flexors) hold tangent-space offsets over the sculpt object's bases. So every
// operation that stores the delta into a target turns it into tangent space through the bases,
// every one that loads a target into the delta turns it back, and operations that only work on the
// delta (imports, level changes, the composite of a multi-mesh sculpt) take it as it is, whether
// a session is open or not. Without bases there is no tangent space: outside a session a target
// is then stored and loaded unturned.
#include <functional>
#include <memory>
#include <reze/MFnDependencyNode.h>
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MPlugArray.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "core/engine/KSettingsTable.h"
#include "core/morph/KWorkArea.h"
#include "nodes/common/MorvekLinkShares.h"
#include "nodes/common/MorvekUnreadState.h"
#include "nodes/legacy/MorvekNodeAttr.h"
#include "nodes/legacy/MorvekNodeCodes.h"
#include "reze/binding/MKNode.h"

class KQtMouseUpWatcher;
class MKPatternCollection;
class MKRefImageCollection;
namespace DorvantaSDK {
class KSubdivMeshI;
}
class MKMorphTarget;
class MKPoseTarget;
class MorvekGetterReader;
struct MorvekGetterRow;

class MorvekNode : public MPxDeformerNode, public MKNode, public MorvekLinkLead {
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
    // Init over `inputMesh` as the first evaluation (or the one after a restore) runs it.
    void initFromInput();
    // Runs that set-up before operation `code` when the node's next evaluation would still run it,
    // so that no operation works on content the set-up then replaces (nor opens a session on a
    // node without a surface). The codes that put content in place from a saved state are served
    // as they are (the set-up keeps what they read).
    void initBeforeCode(int code);
    DorvantaSDK::KControlCollection* getControlCollection() const { return GetControls(); }

    // Set once the render hooks were written (for the whole process, main thread only).
    static bool s_renderHooksSet;

    // ------------------------------------------------------------ evaluation (MorvekNodeCompute.cpp)
    // Serves outputGeom[0]; kUnknownParameter for any other plug and for missing input data.
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    // The flag that makes the next evaluation set the engine up again from the input, the byte
    // set when the output level changed, and a third byte cleared by the constructor and compute.
    bool& ReinitFlagRef() { return reinitPending; }
    bool GetReinitFlag() const { return reinitPending; }
    uint8_t& OutputLevelChangedRef() { return m_outputLevelChanged; }
    uint8_t& StateByteRef() { return m_stateByte; }
    uint8_t m_outputLevelChanged = 0;
    uint8_t m_stateByte = 0;

    // ------------------------------------------------------------ plug reactions (MorvekNodeReactions.cpp)
    // Runs the first reaction that matches the dirtied plug (a new value of "execute" or
    // "execute0" runs the operation in "commnad"), then the host's base notification.
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    // An operation of the command switch; the table holds one entry per code 0 to 228, null for the
    // codes without an operation. `affected` is the plug notification's array, for the operations
    // that dirty the output.
    using CodeOp = void (MorvekNode::*)(MPlugArray& affected);
    static const CodeOp* codeTable();
    // Whether `code` names an operation of the table.
    static bool hasOperation(int code);
    // How each code meets a multi-mesh link the node belongs to.
    static const MorvekCodeShareUses& shareUses();
    // Sets "displayColors" on every node downstream that has it.
    void updateVertexColorDisplay(bool on);
    // The reactions' steps: the pose driver dropped while animated poses hold deltas; the input
    // marked for a refresh with the evaluation time moved by one unit and the output dirtied; one
    // stroke sample; a display setting; the material set following "showTextures"; editing of the
    // stencil projection; the pose and corrective-sculpt spaces.
    void dropPoseDriver();
    void markInputChanged(MPlugArray& affected);
    void reactToBrush(MPlugArray& affected);
    void reactToDisplaySetting(const MString& name);
    void reactToShowTextures();
    void reactToProjectionEditing();
    void reactToPoseSpace(const MPlug& written, MPlugArray& affected);
    void reactToCorrectiveSpace(const MPlug& written, MPlugArray& affected);
    void convertTargetSpaces(const std::vector<DorvantaSDK::KPoseTarget*>& targets, int space);
    int targetSpace(MorvekLegacyAttr::Id a);

    // ------------------------------------------------------------ connection reactions (MorvekNodeConnections.cpp)
    // "brush" connected starts a stroke and disconnected ends it; an element of "subTracks" or
    // "groupTracks" gets the key-edit callback of the active track or of its group; "stencilCbk"
    // and "refimageCbk" get the node's display objects; "inTime" disconnected ends a session. Each
    // returns the host's base status.
    MStatus connectionMade(const MPlug& own, const MPlug& other, bool asSrc) override;
    MStatus connectionBroken(const MPlug& own, const MPlug& other, bool asSrc) override;
    // Whether `p` is an element of the array attribute `a`.
    static bool isElementOf(const MPlug& p, MorvekLegacyAttr::Id a);

    // ------------------------------------------------------------ multi-sculpt over followers (MorvekNodeMultiSculpt.cpp)
    // (The engine hooks doMultiSculpt, initMultiSculpt, finishMultiSculpt and updatePoseSkin are
    // declared with the engine operations.)
    // The level count of the morph delta's mesh (0 without one).
    int levelCount() const;
    // "multiSculpt" on and "followers" feeding at least one plug.
    bool leadsFollowers() const;
    // Sends a level change (`code`, the follower form of adding or deleting a level, with 909 on
    // "execute") to every follower "followers" feeds and reads each answer in "param0": true only
    // when every follower answered 1 (and no node of another type, sent nothing, was fed), so that
    // the caller recomposes only over matching levels.
    bool forwardLevelChange(int code);
    // Builds the composites over the followers of type "Morvek" and attaches them (false always).
    bool buildComposition();
    // Hands the composites back (pieces by the follower list built with them; followers shown and
    // re-evaluated) and deletes and detaches them in every case.
    void splitComposition();
    // The same hand-back while the composites stay attached, the followers working on copies; a
    // follower's share that changed tells its work area `changed` (a stroke, unless the lead's
    // fill or edit of the whole composite made it).
    void splitCompositionQuiet(DorvantaSDK::KWorkArea::Event changed = DorvantaSDK::KWorkArea::Event::Stroke);
    // Copies the lead's and the followers' deltas into the delta composite.
    void refreshComposition();
    // The link's hand-back (see MorvekLinkShares.h).
    DorvantaSDK::KNode& linkEngine() override { return *this; }
    void HandBackOwnShare() override { const MorvekOwnShares own(this); }
    void handBackShares() override { splitCompositionQuiet(); }
    void takeUpShares() override;
    void showFollowers(bool shown) override;
    void takeApart() override { splitComposition(); }
    void putTogether() override;
    // Evaluates the followers' tracks and mix targets at the lead's time into their (object-space)
    // deltas.
    void evalFollowerTracks();
    // A new copy of the delta mesh in object space, and of the positions in world space.
    DorvantaSDK::KSubdivMesh* copyDeltaMesh();
    DorvantaSDK::KSubdivMesh* copyWorldMesh();
    // Takes `mesh` (object space) as the node's delta; false, changing nothing, when its level or
    // vertex count differs from the node's delta. With `copy` the mesh itself is left unchanged.
    bool setDeltaFromMesh(DorvantaSDK::KSubdivMesh* mesh, bool copy,
                          DorvantaSDK::KWorkArea::Event changed = DorvantaSDK::KWorkArea::Event::Stroke);
    // True while the multi-mesh session of the node's lead holds the node's share in its
    // composite: the lead drives the node then, and the node opens no session of its own.
    bool heldByLeadSession() const;
    // The loads into the work area ask the sculpt command for a session when none is open, but
    // not on a node its lead's session holds: there the command would go by the lead's selection.
    void askForSession();
    // The node's matrices; `fresh` reads the output shape even during a session.
    void getWorldToObjMatrix(MMatrix& out, bool fresh);
    void getObjToWorldMatrix(MMatrix& out, bool fresh);
    using MKNode::getObjToWorldMatrix;
    using MKNode::getWorldToObjMatrix;
    // The world matrix of the one shape outputGeom[0] feeds; false when there is not exactly one.
    bool outputShapeWorld(MMatrix& world);
    // Piece 0 back to the lead, piece i + 1 to follower i of `followers` (shown and re-evaluated
    // with `release`); a piece nobody takes is reported. False when the composites are missing or
    // differ in part count.
    bool handBack(const std::vector<DorvantaSDK::KNode*>& followers, bool copy, bool release,
                  DorvantaSDK::KWorkArea::Event changed = DorvantaSDK::KWorkArea::Event::Stroke);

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
    // Stores the object-space work area into a target through `store`, which is handed the bases
    // to turn it into tangent space by: the sculpt object's `bases`, switched to their inverse
    // frames for the call, in a session and outside one. Without bases a session shows the
    // null-bases error and stores nothing, and outside one `store` gets null and stores the work
    // area unturned. `failure` is shown when `store` answers false.
    void storeWorkArea(DorvantaSDK::KMeshBasesUV2* bases, const char* failure,
                       const std::function<bool(DorvantaSDK::KMeshBasesUV2* bases)>& store);
    // The sculpt object's tangent bases rebuilt over every level of the work area, ready to turn it
    // into a stored shape's tangent space; null without bases. Outside a session the object holds
    // only the levels up to the one the output shows: it is given the work area's other levels
    // first, so that a shape is stored through the frames of the finest level, which its load and
    // its tracks turn it back by.
    DorvantaSDK::KMeshBasesUV2* storeBases();
    // The bases that turn a stored target's tangent-space offsets into the object-space work area,
    // in a session and outside one: the sculpt object's, or the neutralisation bases while
    // "neutralize" is on and they exist; null without either.
    DorvantaSDK::KMeshBasesUV2* loadBases();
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
    // hidden and selected, deformed shape shown, the tangent bases refreshed (the delta stays in
    // object space), textures saved, the mouse-up watcher installed once.
    void FinishSculpt(bool apply) override;
    bool finishSculptSession(bool apply);
    // The stroke start from the start plugs, the cursor record and the brush matrices.
    bool InitTransform();
    using MKNode::InitTransform;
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
    void TakeUpContentReadBack(const MTime& evaluatedAt, const MObject& setUpFrom) override;
    MObject LastInputMesh() const override { return inputMesh; }
    void AttachKeyEditsAgain() override { reattachKeyCallbacks(); }
    // Old data's sculpted poses become corrective sculpts, their slots empty poses.
    void upgradeSculptedPoses();
    // Shows the pose-parts highlight when "hiActiveParts" is on, else hides it.
    void partsHighlightFromPlug();
    // The writer a saved-state value owned by a legacy node calls when the host writes it.
    static int writeOwnedState(MorvekNode& owner, DorvantaSDK::KChunkStream& stream);
    // A saved state that could not be read stays on "blindData" as the scene gave it, and is saved
    // back unchanged, until operation `code` changes the node: then one warning, and a value owned
    // by the node takes its place.
    void noteOperationForUnreadState(int code);
    // The codes that leave the node's content as it is, and the session's start and ends: what
    // a kept saved state and a code's undo entry ask of a code.
    static const MorvekUnreadStateCodes& contentCodes();
    // True while the node keeps a saved state it could not read (see noteOperationForUnreadState).
    bool keepsUnreadState() const { return unreadState.held(); }

    // ------------------------------------------------------------ animation-track codes and track curves
    // (MorvekNodeTracks.cpp)
    void GetNumTracks(MPlugArray& affected);
    void GetTrack(MPlugArray& affected);
    void GetTrackType(MPlugArray& affected);
    void RenameTrack(MPlugArray& affected);
    void AddTracks(MPlugArray& affected);
    void DeleteTrack(MPlugArray& affected);
    void SetActiveTrack(MPlugArray& affected);
    void GetTrackSwitches(MPlugArray& affected);
    void SetTrackEnabled(MPlugArray& affected);
    void IsTrackEnabled(MPlugArray& affected);
    // (MorvekNodeCurves.cpp) The anim curves mirroring the key lists of the tracks and groups.
    // Every key of every connected "subTracks" / "groupTracks" curve removed, last key first.
    void clearSubTrackCurves();
    void clearGroupTrackCurves();
    // Every "subTracks" curve made to hold exactly its track's keys (see MorvekRewriteTrackCurves):
    // -1 when no track is active, else 0.
    int updateActiveSubTrackCurve();
    // The same, and every "groupTracks" curve its group's keys.
    void rewriteCurves();
    // Group control `group`'s keys added to its "groupTracks" curve (the group command reconnects a
    // missing curve first); an index without a controller is refused.
    void updateGroupTrackCurve(int group);
    // The names the command codes use for the two rewrites.
    int rekeyActiveSubTrack() { return updateActiveSubTrackCurve(); }
    void rekeyGroupTrack(int group) { updateGroupTrackCurve(group); }

    // ------------------------------------------------------------ performance groups, group keys and colours
    // (MorvekNodeGroups.cpp)
    void GetNumGroups(MPlugArray& affected);
    void GetGroupName(MPlugArray& affected);
    void SetGroupName(MPlugArray& affected);
    void GetGroupFlag(MPlugArray& affected);
    void AddGroup(MPlugArray& affected);
    void RemoveGroup(MPlugArray& affected);
    void ClearGroupTargets(MPlugArray& affected);
    void CreateGroupTarget(MPlugArray& affected);
    void LoadGroupTarget(MPlugArray& affected);
    void UpdateGroupTargetSwatch(MPlugArray& affected);
    void WriteGroupSwatch(MPlugArray& affected);
    void WriteGroupSwatchUnmarked(MPlugArray& affected);
    void ClearGroupTargetFlag(MPlugArray& affected);
    void GetGroupTargetName(MPlugArray& affected);
    void GroupToFollowers(MPlugArray& affected);
    void SelectGroupController(MPlugArray& affected);
    void SetGroupWeight(MPlugArray& affected);
    void KeyGroup(MPlugArray& affected);
    void SyncGroupFollowers(MPlugArray& affected);
    void DeleteGroupKey(MPlugArray& affected);
    void DeleteGroupKeys(MPlugArray& affected);
    void GetFullRecEval(MPlugArray& affected);
    void SetFullRecEval(MPlugArray& affected);
    void IsGroupTargetEmpty(MPlugArray& affected);
    void SetGroupColorR(MPlugArray& affected);
    void GetGroupColorR(MPlugArray& affected);
    void SetGroupColorG(MPlugArray& affected);
    void GetGroupColorG(MPlugArray& affected);
    void SetGroupColorB(MPlugArray& affected);
    void GetGroupColorB(MPlugArray& affected);

    // ------------------------------------------------------------ subdivision levels
    // (MorvekNodeLevels.cpp)
    void GetNumLevels(MPlugArray& affected);
    void GetActiveLevel(MPlugArray& affected);
    void codeSetActiveLevel(MPlugArray& affected);
    void GetLevelType(MPlugArray& affected);
    void GetLevelNumVerts(MPlugArray& affected);
    void GetLevelNumFaces(MPlugArray& affected);
    void GetLevelName(MPlugArray& affected);
    void Subdivide(MPlugArray& affected);
    void codeDeleteTopLevel(MPlugArray& affected);
    void SubdivideFollower(MPlugArray& affected);
    void DeleteTopLevelFollower(MPlugArray& affected);
    // The engine's level changes, then the node's share: the RBF delta dropped, the material
    // faces struck and (unless `quiet`, where the caller refreshes) the display handed on again.
    // False when the engine refused.
    bool SubdivideAll(bool quiet) override;
    bool SetActiveLevel(int level) override;
    bool PutBackActiveLevel(int level, int objectLevels, const std::function<void()>& putBack) override;
    bool DeleteTopLevel(bool quiet) override;

    // ------------------------------------------------------------ brush patterns
    // (MorvekNodePatterns.cpp)
    // Codes 72 to 84; an index comes in "param0", names and image paths in "param2".
    void GetNumPatterns(MPlugArray& affected);
    void AddPattern(MPlugArray& affected);
    void DeletePattern(MPlugArray& affected);
    void LoadPattern(MPlugArray& affected);
    void SelectPattern(MPlugArray& affected);
    void TogglePattern(MPlugArray& affected);
    void GetSelectedPattern(MPlugArray& affected);
    void GetPatternName(MPlugArray& affected);
    void SetPatternName(MPlugArray& affected);
    void WritePatternSwatch(MPlugArray& affected);
    void GetPatternSwatchName(MPlugArray& affected);
    void ReloadPatterns(MPlugArray& affected);
    void RebuildPatternMaps(MPlugArray& affected);
    // The pattern collection, with the pattern lists loaded first when `loadOnDemand` and the
    // node holds no pattern; null when the node has none.
    MKPatternCollection* patternCollection(bool loadOnDemand);
    // Every display cache renders its pattern texture again and invalidates its cells.
    void refreshPatternTextures();
    // The collection a select or toggle of pattern `index` works on, with the stencil projection
    // invalidated; null after the refusal's error.
    MKPatternCollection* selectionTarget(bool loadOnDemand, int index);

    // ------------------------------------------------------------ input replacement, delta points and paint-layer edits
    // (MorvekNodeMeshEdits.cpp)
    void ReplaceInputMesh(MPlugArray& affected);
    void GetDeltaPoints(MPlugArray& affected);
    void ClearLayer(MPlugArray& affected);
    void InvertLayer(MPlugArray& affected);
    void FillLayer(MPlugArray& affected);
    void StencilFromColors(MPlugArray& affected);
    void ColorsFromStencil(MPlugArray& affected);
    // The ending of every layer edit: output and display refreshed, the state stored when `store`.
    void layerEdited(MPlugArray& affected, bool store);
    // Sets "displayColors" on every node downstream that has it (MorvekNodeHighlight.cpp).
    void setDisplayColors(bool value);

    // ------------------------------------------------------------ falloff curves, tool exit, face selection and hiding
    // (MorvekNodeSelection.cpp)
    void UpdateFalloff(MPlugArray& affected);
    void UpdateFalloff2(MPlugArray& affected);
    void LeaveSculptTool(MPlugArray& affected);
    void RefreshOutput(MPlugArray& affected);
    void SetStencilCallback(MPlugArray& affected);
    void SelectNone(MPlugArray& affected);
    void ExpandSelection(MPlugArray& affected);
    void ReduceSelection(MPlugArray& affected);
    void HideSelected(MPlugArray& affected);
    void ShowHidden(MPlugArray& affected);
    void InvertHidden(MPlugArray& affected);
    // Invalidates the current display cache (when there is one) and sets the display-changed flag.
    void faceSelectionChanged();
    // Grow and shrink the face selection, the followers' too in a multi-mesh sculpt
    // (MorvekNodeFaceGrow.cpp).
    void expandSelection();
    void reduceSelection();

    // ------------------------------------------------------------ UV sets and map baking
    // (MorvekNodeUVBake.cpp)
    // Codes 117 to 122; the bakes read their settings from the bake attributes.
    void GetNumUVSets(MPlugArray& affected);
    void GetUVSetName(MPlugArray& affected);
    void SetUVChannel(MPlugArray& affected);
    void BakeNormalMap(MPlugArray& affected);
    void BakeDisplacementMap(MPlugArray& affected);
    void BakeVertColorMap(MPlugArray& affected);

    // ------------------------------------------------------------ displacement and mesh-data import
    // (MorvekNodeImportCodes.cpp)
    // Codes 123 to 125 (126 and 127 have no operation).
    void ImportDisplacement(MPlugArray& affected);
    void ImportDisplacementAt(MPlugArray& affected);
    void ImportMeshData(MPlugArray& affected);
    // The displacement image moves every finest-level vertex along its direction by the image's
    // value at its UVs, and the displaced shape minus the object becomes the sculpt delta's
    // addition (MorvekNodeDisplacement.cpp). Settings come from the dispImp attributes; failures
    // end with a warning before the delta is touched.
    // False, after the warning that says why, when nothing was imported.
    bool importDisplacement();
    // The same pass on copies, drawn at subdivision level `level` into the 230 x 230 preview file
    // "MVXPLCE.png" of the user's bitmap directory; the node is left as it was.
    void previewDisplacement(int level);
    // The preview of the level that code 124 names (-1: the finest); a level the sculpt delta does
    // not have is refused with an error.
    void importDisplacementAt(int level);
    // One level of a subdivided mesh as C-heap arrays the caller frees (see MorvekDisplacementPreview.h).
    static void buildLevelArrays(DorvantaSDK::KSubdivMeshI& mesh, int level, int& vertCount, int& indexCount,
                                 unsigned int*& indices, float*& positions, float*& normals, float& scale);
    // The working meshes of one displacement pass (MorvekNodeDisplacement.cpp).
    struct DisplacementPass;
    std::unique_ptr<DisplacementPass> displace();

    // ------------------------------------------------------------ pose names, switches and creation
    // (MorvekNodePoseCodes.cpp)
    void GetPoseName(MPlugArray& affected);
    void SetPoseName(MPlugArray& affected);
    void TogglePoseEnabled(MPlugArray& affected);
    void CreatePose(MPlugArray& affected);
    // The node's RBF joints learn pose `pose` (rebinding its joint where they know it already).
    void teachPoseToRbfJoints(DorvantaSDK::KPoseTarget* pose);

    // ------------------------------------------------------------ pose operations
    // (MorvekNodePoseOps.cpp)
    void CreateDeltaFromPose(MPlugArray& affected);
    void ClearPoseSwatchFlag(MPlugArray& affected);
    void UpdatePoseSwatch(MPlugArray& affected);
    void codeGetNumPoses(MPlugArray& affected);
    void codeAddPose(MPlugArray& affected);
    void codeDeletePose(MPlugArray& affected);
    void ImportPose(MPlugArray& affected);
    void ExtractPose(MPlugArray& affected);
    void UpdatePoseDeltas(MPlugArray& affected);
    void IsPoseEmpty(MPlugArray& affected);
    // The int operand in `a` (0 when it cannot be read).
    int intOperand(MorvekLegacyAttr::Id a);
    // Pose i, or null after `indexError` (i out of range) or `nullError` (no pose there).
    DorvantaSDK::KPoseTarget* checkedPose(int i, const char* indexError, const char* nullError);
    // The swatch of a pose rendered again with `world` and written.
    void refreshSwatch(MKPoseTarget* pose, const MMatrix& world);

    // ------------------------------------------------------------ target clearing and reference images
    // (MorvekNodeRefImages.cpp)
    // Code 148 and codes 158 to 165 (143 to 147 and 149 to 157 have no operation).
    void ClearTarget(MPlugArray& affected);
    void GetNumRefImages(MPlugArray& affected);
    void GetRefImagePathState(MPlugArray& affected);
    void WriteRefImageSwatch(MPlugArray& affected);
    void GetRefImageSwatchName(MPlugArray& affected);
    void LoadRefImage(MPlugArray& affected);
    void GetShownRefImage(MPlugArray& affected);
    void ToggleRefImage(MPlugArray& affected);
    void UpdateRefImageCallback(MPlugArray& affected);
    // The node's reference images, null when it has none.
    MKRefImageCollection* refImageCollection() const;

    // ------------------------------------------------------------ corrective-sculpt queries and keys
    // (MorvekNodeCorrective.cpp)
    void codeGetNumFlexors(MPlugArray& affected);
    void IsFlexorEmpty(MPlugArray& affected);
    void CreateCSKeys(MPlugArray& affected);
    // The corrective-sculpt track made (type 2, the only active one, with a "subTracks" curve) when
    // the collection has none.
    void ensureCorrectiveTrack();

    // ------------------------------------------------------------ neutralize and the NEUTRAL target
    // (MorvekNodeNeutral.cpp)
    void Neutralize(MPlugArray& affected);
    void RebuildNeutralJoints(MPlugArray& affected);
    void EnsureNeutralFromInput(MPlugArray& affected);
    void CreateDeltaFromNeutral(MPlugArray& affected);
    void AddNeutralKey(MPlugArray& affected);
    void ClearNeutralSwatchFlag(MPlugArray& affected);
    void FoldNeutralIntoTargets(MPlugArray& affected);
    void SetNeutralJoints(MPlugArray& affected);
    void RetransformNeutral(MPlugArray& affected);
    void ImportNeutral(MPlugArray& affected);
    void ImportNeutralFromFile(MPlugArray& affected);
    void ExtractNeutral(MPlugArray& affected);
    void IsNeutralEmpty(MPlugArray& affected);
    // After the NEUTRAL's offsets change: the targets' cages derived again through its new shape,
    // as a scene of this node opened derives them, and the tracks played anew.
    void neutralReshaped();
    // The NEUTRAL as the host's flexor target, or null.
    class MKFlexorTarget* hostNeutral() const;
    // While sculpting: the octree rebuilt, the neutral-relative working positions and the display
    // cache recomputed (when there is one).
    void refreshNeutralizedDisplay();
    // Set by the neutral rebuild when the RBF pose data must be evaluated again; the evaluation
    // consumes it.
    bool poseUpdateFlag = false;

    // ------------------------------------------------------------ pose parts, parts masks and joint highlight
    // (MorvekNodePoseParts.cpp)
    void AddPosePart(MPlugArray& affected);
    void DeletePosePart(MPlugArray& affected);
    void RefreshPartsHighlight(MPlugArray& affected);
    void GetPosePartName(MPlugArray& affected);
    void GetNumPoseParts(MPlugArray& affected);
    void SelectPosePart(MPlugArray& affected);
    void GetPosePart(MPlugArray& affected);
    void CopyPartsMaskToStencil(MPlugArray& affected);
    void CopyStencilToPartsMask(MPlugArray& affected);
    void SubtractPartFromOthers(MPlugArray& affected);
    void ShowJointHighlight(MPlugArray& affected);
    void HideJointHighlight(MPlugArray& affected);
    // The index in "param0" when it names a pose part; -1 after setting "param0" to 0 (and the
    // error for a bad index or a null part).
    int checkedPosePart();
    // The ending of the parts-mask codes: output, display cache and active view refreshed.
    void partsMaskChanged(MPlugArray& affected);
    // The highlight of the active pose parts in the vertex colours (always 0), and its removal
    // with the host's coloured display (MorvekNodeHighlight.cpp). The second pair are the same
    // under the names the restore codes use.
    int updatePartsHiglight();
    void hidePartsHighlight();
    int updatePartsHighlight() { return updatePartsHiglight(); }
    void clearPartsHighlight() { hidePartsHighlight(); }
    // Poses the scene joints as pose `index` stored them, then refreshes the active view.
    void applyPoseToJoints(int index);
    // The sculpt object's UV channels from the UV sets of input[0].inputGeom (MorvekNodeMeshData.cpp).
    void importMeshData();

    // ------------------------------------------------------------ track curves, stencil pattern, dynamic masks and display maps
    // (MorvekNodeMaps.cpp)
    // Codes 195 to 202.
    void ClearTrackCurves(MPlugArray& affected);
    void CreateTrackCurves(MPlugArray& affected);
    void ReloadStencilPattern(MPlugArray& affected);
    void GetNumMasks(MPlugArray& affected);
    void GetMaskName(MPlugArray& affected);
    void UpdateDynMask(MPlugArray& affected);
    void UpdateBrushPreview(MPlugArray& affected);
    void codeUpdateDisplayMaps(MPlugArray& affected);
    // With the dynamic masks on and an existing active mask: renders it anew, resets its matrices
    // and redraws the active view.
    void updateDynMask();

    // ------------------------------------------------------------ mix targets and mix-track keys
    // (MorvekNodeMixTargets.cpp)
    void ImportMixTargets(MPlugArray& affected);
    void GetNumMixTargets(MPlugArray& affected);
    void CreateMixTarget(MPlugArray& affected);
    void DeleteMixTarget(MPlugArray& affected);
    void RenameMixTarget(MPlugArray& affected);
    void GetMixTargetName(MPlugArray& affected);
    void MixTargetSpace(MPlugArray& affected);
    void LoadMixTarget(MPlugArray& affected);
    void StoreMixTarget(MPlugArray& affected);
    void ClearMixTarget(MPlugArray& affected);
    void ToggleMixTarget(MPlugArray& affected);
    void ToggleMixTracks(MPlugArray& affected);
    void IsMixTargetOn(MPlugArray& affected);
    void GetMixTargetFlag2(MPlugArray& affected);
    void ToggleMixTargetFlag2(MPlugArray& affected);
    void AddMixKey(MPlugArray& affected);
    void HasMixKeyAtTime(MPlugArray& affected);
    void GetNumMixKeys(MPlugArray& affected);
    void SyncMixFollowers(MPlugArray& affected);
    void DeleteMixKeys(MPlugArray& affected);
    void StoreMixWeight(MPlugArray& affected);
    void GetMixTrackValue(MPlugArray& affected);
    // Mix target "param0", or null for a missing set, an index outside it or an empty slot.
    DorvantaSDK::KMixTarget* operandMixTarget();
    // Mix target `i`'s own "mixTracks" element, when a curve drives it, into `element`; else the
    // connected-plug error, and the plug notification fails.
    bool connectedMixTrack(int i, MPlug& element);
    // The failing status a code leaves for the plug notification that ran it (success else): the
    // codes whose failures fail the plug write (a missing connected track or mix element) set it
    // through failCode.
    MStatus codeStatus = MStatus::kSuccess;
    void failCode(MStatus st) { codeStatus = st ? MStatus(MStatus::kFailure) : st; }

    // ------------------------------------------------------------ re-evaluation, material sets and animation state
    // (MorvekNodeReeval.cpp)
    void RefreshFollowerOutput(MPlugArray& affected);
    void RebuildMtlSet(MPlugArray& affected);
    void SaveAndRebuildMtlSet(MPlugArray& affected);
    void CheckTextureFiles(MPlugArray& affected);
    void ApplyAnimState2(MPlugArray& affected);
    // Evaluates the tracks at `time` and the mix targets (no solo target) into the sculpt delta for
    // `levels` levels and turns the result, which they give in tangent space, into the object space
    // the work area holds through `bases` (none: left as evaluated).
    void evalAnimStateInObjectSpace(int time, int levels, DorvantaSDK::KMeshBasesUV2* bases);
    // The same at the current time from the base up to the delta's current level (that level + 1
    // levels) through the sculpt object's bases; the level count used, 0 without a sculpt delta.
    int evalAnimStateIntoDelta();
    // A new material set of the mesh's paint textures, or null (with `dropEmpty`, when it holds
    // no material); the caller stores it (MorvekNodeMaterials.cpp).
    DorvantaSDK::KMaterialSet* createMtlSet(bool updateGl, bool dropEmpty);
    // Saves every texture of the material set; true when all were saved or there was none.
    bool saveTextures();
    // Lets the material set go, its painted textures written first (see MorvekDropMtlSet).
    void dropMtlSet();
    // Rebuilds the sculpt object's tangent bases for data saved before the tangent frames were
    // kept (see needsBasesRebuild), and moves the evaluation time so the next one recomputes.
    void rebuildBases();
    static bool needsBasesRebuild(int version) { return version < 5068; }

    // ------------------------------------------------------------ state
    // The names are those the node's operations share.
    bool initDone;              // Init ran at least once (set by compute right after it)
    bool reinitPending;         // the next evaluation runs Init again keeping the content
    MorvekUnreadState unreadState;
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
    // A written output level or top-level switch.
    void reactToOutputLevel(const MPlug& written, MPlugArray& affected);
    void reactToTime();
    void runCode(MPlugArray& affected);
    static bool loadsWorkArea(int code);

    static MObject s_attrs[MorvekLegacyAttr::kAttrCount];
};
