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
class MKPoseTarget;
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
    void reactToPoseSpace(MPlugArray& affected);
    void reactToCorrectiveSpace(MPlugArray& affected);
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
    // "execute") to every node "followers" feeds and reads each answer in "param0": true only when
    // every follower answered 1, so that the caller recomposes only over matching levels.
    bool forwardLevelChange(int code);
    // Builds the composites over the followers of type "Morvek" and attaches them (false always).
    bool buildComposition();
    // Hands the composites back (pieces by the follower list built with them; followers shown and
    // re-evaluated) and deletes and detaches them in every case.
    void splitComposition();
    // The same hand-back while the composites stay attached, the followers working on copies.
    void splitCompositionQuiet();
    // Copies the lead's and the followers' deltas into the delta composite.
    void refreshComposition();
    // Evaluates the followers' tracks and mix targets at the lead's time.
    void evalFollowerTracks();
    // A new copy of the delta mesh in object space, and of the positions in world space.
    DorvantaSDK::KSubdivMesh* copyDeltaMesh();
    DorvantaSDK::KSubdivMesh* copyWorldMesh();
    // Takes `mesh` (object space) as the node's delta; false, changing nothing, when its level or
    // vertex count differs from the node's delta. With `copy` the mesh itself is left unchanged.
    bool setDeltaFromMesh(DorvantaSDK::KSubdivMesh* mesh, bool copy);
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
    bool handBack(const std::vector<DorvantaSDK::KNode*>& followers, bool copy, bool release);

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

    // ------------------------------------------------------------ session, hit-test, undo and clear codes
    // (MorvekNodeSessionCodes.cpp)
    // Stroke start from the stroke plugs (or a drag of the stencil's projection grid), the node's
    // end-of-stroke override, and the visibility of the mesh shape the node deforms.
    bool InitTransform();
    using MKNode::InitTransform;
    void FinishTransform(bool clearWeights) override;
    void setGeomShapeVisibility(bool visible);

    // ------------------------------------------------------------ target codes
    // (MorvekNodeTargets.cpp)

    // ------------------------------------------------------------ saved state, node files and namespace codes
    // (MorvekNodeSaveRestore.cpp)

    // ------------------------------------------------------------ animation-track codes and track curves
    // (MorvekNodeTracks.cpp)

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

    // ------------------------------------------------------------ corrective-sculpt queries and keys
    // (MorvekNodeCorrective.cpp)

    // ------------------------------------------------------------ neutralize and the NEUTRAL target
    // (MorvekNodeNeutral.cpp)

    // ------------------------------------------------------------ pose parts, parts masks and joint highlight
    // (MorvekNodePoseParts.cpp)
    // Shows the weights of the active pose parts as vertex colours (always 0), and hides them.
    int updatePartsHiglight();
    void hidePartsHighlight();

    // ------------------------------------------------------------ track curves, stencil pattern, dynamic masks and display maps
    // (MorvekNodeMaps.cpp)

    // ------------------------------------------------------------ mix targets and mix-track keys
    // (MorvekNodeMixTargets.cpp)

    // ------------------------------------------------------------ re-evaluation, material sets and animation state
    // (MorvekNodeReeval.cpp)
    // A new material set of the node's shading (null when none), and the save of its painted
    // textures (true when all were saved or there was nothing to save).
    MKMaterialSet* createMtlSet(bool updateGlMaps, bool offWhenEmpty);
    bool saveTextures();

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
