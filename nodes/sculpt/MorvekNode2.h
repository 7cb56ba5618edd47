#pragma once
// The sculpt node "MorvekND": at once a host dependency node and a sculpt engine. The host sees
// its attributes (MorvekNode2Attr.h) and pulls its outputs; the engine part holds the sculpt
// object, the targets and the stroke state and asks the node for every setting through the
// getters below, each answering from one attribute.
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
#include <reze/MObject.h>
#include <reze/MPlugArray.h>
#include <reze/MPxData.h>
#include <reze/MObjectArray.h>
#include <reze/MPxNode.h>
#include <reze/MTypeId.h>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "core/morph/KWorkArea.h"
#include "nodes/common/MorvekLinkShares.h"
#include "nodes/common/MorvekUnreadState.h"
#include "nodes/sculpt/MorvekPadHistory.h"
#include "nodes/sculpt/MorvekNode2Attr.h"
#include "nodes/sculpt/MorvekNode2Codes.h"
#include "reze/binding/MKNode.h"

class KQtMouseUpWatcher2;
class MImage;
class MKMaterialSet;
class MKMorphTarget;
class MorvekBlindData;
class MorvekGetterReader;
struct MorvekGetterRow;
struct MorvekBakeSettings;
namespace DorvantaSDK {
class KMorphTarget;
}

// The recording pass number stamped on every performance-group key the node records; a new
// pass starts at every press of the group tool (main thread only).
extern int g_groupKeyPass;

class MorvekNode2 : public MPxNode, public MKNode, public MorvekLinkLead {
public:
    MorvekNode2();
    ~MorvekNode2() override;

    // ------------------------------------------------------------ lifecycle (MorvekNode2.cpp)
    // Given to the host's registration: one new node, or null when memory runs out.
    static void* creator();
    static const MTypeId id;
    static const MString typeName;

    // The one-time set-up of the first evaluation (again after a restore, restored = true).
    void Init(MObject& inputMesh, bool restored);
    // Init over m_inputMesh as the first evaluation (or the one after a restore) runs it, with
    // what that evaluation does beside it; `changed` gets what the mesh object's update saw. True
    // when it baked upstream tweaks: the input then no longer carries them.
    bool initFromInput(int level, uint8_t& changed);
    // Runs that set-up before operation `code` when the node's next evaluation would still run it,
    // so that no operation works on content the set-up then replaces. The codes that put content
    // in place from a saved state are served as they are (the set-up keeps what they read).
    void initBeforeCode(int code);
    // At the set-up of content an undo or redo read back, before the kept input is taken: whether
    // the input (`now`) changed since the read, so that the set-up follows it as any input change
    // is followed. Taken once.
    bool inputMovedOnSinceKept(const MObject& now);
    // The same, leaving the note in place.
    bool inputMovedOn(const MObject& now) const;
    // The mesh the evaluation reads as its input: the pre-deformation input while pose animation
    // runs from the pose cache, else the input geometry; null when nothing is connected.
    MObject currentInputMesh();
    DorvantaSDK::KControlCollection* getControlCollection() const { return GetControls(); }
    // Starts a new recording pass of performance-group keys.
    static void NextGroupKeyPass();

    // ------------------------------------------------------------ evaluation (MorvekNode2Compute.cpp)
    // Serves "outputGeom", "outputProxy" and "displayCbk"; every other plug is not the node's.
    MStatus compute(const MPlug& plug, MDataBlock& data) override;
    // The host engine node's evaluation bookkeeping under the names the node's parts use: the
    // input time of the last animated evaluation, the output level it was made for (-1 the top),
    // and the mark that a new display value was handed out.
    MTime& EvalTimeRef() { return changeStamp; }
    int& EvalLevelRef() { return evalLevel; }
    bool& DisplayDirtyRef() { return surfaceChanged; }
    // Strokes in the work area that no target holds (MorvekWorkArea.h): a change of the output
    // level or of the levels keeps them.
    bool holdsUnstoredWork();
    // Set by the render hooks while a render runs: the evaluation then puts out the top level
    // when "forceRenderTopLevel" is on.
    static bool s_renderInProgress;
    // Raised by every display evaluation that hands out a refreshed cache; the cell display
    // lists and the sculpt tool read and clear it.
    static unsigned char s_displayRebuild;
    // Upstream tweak offsets (MorvekNode2Tweaks.cpp) and the multi-mesh composites
    // (MorvekNode2Hooks.cpp): the evaluation asks for them at the points where they must run.
    // Baking moves every non-zero offset below the base vertex count into the sculpt and zeroes
    // it; true once any offset was moved (m_refreshPending).
    bool HasUpstreamTweaks();
    bool BakeUpstreamTweaks();
    bool inputBaseNow(std::vector<DorvantaSDK::KPoint3>& base, int count);
    void updateCompositeObject();
    void updateCompositeDelta(int level);

    // ------------------------------------------------------------ attributes (MorvekNode2Attributes.cpp)
    // Creates the attribute set, adds it to the node type and declares what affects the
    // outputs; the status of the last addition.
    static MStatus initialize();
    // The handle of an attribute (null before initialize).
    static const MObject& attr(MorvekAttr::Id a) { return s_attrs[a]; }
    MPlug plug(MorvekAttr::Id a) const { return MPlug(thisMObject(), s_attrs[a]); }

    // ------------------------------------------------------------ engine getters (MorvekNode2Getters.cpp)
    bool queryOption1(int) override { return false; }
    bool queryOption2(int) override { return false; }
    bool queryOption3(int) override { return false; }
    int getSculptMode(bool withModifiers) override;
    int getPushPullMode() override;
    float getPaintPressMult(bool withPressure) override;
    bool getAccumulate() override;
    int getSymmetry() override;
    bool getDoSymmetrySnapping() override;
    float getSymmetrySnapRadius() override;
    bool getFullRecEval() override;
    bool getUseFalloff() override;
    bool getUseFalloff2() override;
    bool getQuickFlatten() override;
    int getNumSmoothIterations() override;
    int getNumSharpenIterations() override;
    int getNumSmoothIterations2() override;
    int getNumSharpenIterations2() override;
    bool getAlignToMotion() override;
    bool isProjectivePattern() override;
    bool getColorAsAlpha() override;
    int getPatternMode() override;
    void getProjectiveTiling(int& tilesX, int& tilesY) override;
    bool getProjectiveTilingFit() override;
    bool getAffectGeometry() override;
    bool getAffectVertColor() override;
    bool getAffectStencil() override;
    bool getAffectTexture(bool requirePainted) override;
    bool getAffectTexStencil(bool requirePainted) override;
    float getVertColorStrength(bool withPressure) override;
    DorvantaSDK::KPoint3 getVertexPaintColor() override;
    void setVertexPaintColor(const DorvantaSDK::KPoint3& color) override;
    float getTextureStrength(bool withPressure) override;
    bool getShowProjBackground() override;
    bool getScreenOffset(float& offsetX, float& offsetY) override;
    bool getRandPatternRotation() override;
    bool getRandPatternOffset() override;
    bool getRandPatternScale() override;
    int getMaxPatternRotation() override;
    float getMaxPatternOffset() override;
    float getMinPatternScale() override;
    float getMaxPatternScale() override;
    void getProjectiveSize(float& sizeX, float& sizeY) override;
    int getProjectiveRot() override;
    float getProjectiveOpac() override;
    bool getProjectiveTilingFit2() override;
    int getPatternUVchannel() override;
    float getUvsetpatternOpac() override;
    int getRefimageRot() override;
    float getRefimageOpac() override;
    void getRefimageSize(float& sizeX, float& sizeY) override;
    bool getUseColorAsStencil() override { return false; }
    bool getUseStencil() override;
    bool getInvertStencil() override;
    bool getUseChainPatterns() override;
    bool getDoSmoothGeomSubdivs() override;
    bool getDoSmoothColorSubdivs() override;
    bool getDoSmoothUVSubdivs() override;
    bool getNumViewSubdivLvls() override;
    int getNumRenderSubdivLvls() override;
    bool getForceRenderTopLevel() override;
    bool getDoKeepSmGroups() override;
    bool getDoSmoothProtectOpenEdges() override;
    bool getReservedFlag() override { return false; }
    bool getUnderNorm() override;
    bool getUnderTangs() override;
    bool getUnderSkin() override;
    bool getUnderSkinSolid() override;
    bool getUnderVect() override;
    int getDisplayMode() override;
    float getObjectOpacity() override;
    bool getUseShaders() override;
    bool getUseShadow() override;
    int getShadowFilter() override;
    int getShadowAzm() override;
    int getShadowAlt() override;
    bool getUseSpecular() override;
    float getSpecularStren() override;
    bool getUseDiffuse() override;
    bool getCullBackface() override;
    bool getUseSSAO() override;
    float getSSAOradius() override;
    int getSSAOsamples() override;
    bool getShowTextures() override;
    float getTextureOpac() override;
    int getPoseAnimOn() override;
    bool getPoseUseCache() override;
    int getLiveRbfUpdate() override;
    float getRbfExponent() override;
    float getRbfScale() override;
    int getBlendSpace() override;
    int getCsSpace() override;
    int getPsdSpace() override;
    int getMixTargSpace() override;
    bool getNeutralize() override;
    bool getHiActiveParts() override;
    int getGroupAnimOn() override;
    int getMixTracksOn() override;
    bool getPorjEditMush() override;
    bool getDynMasksOn() override;
    int getDynMaskActive() override;
    float getDynMaksGamma() override;
    float getDynMaksCeiling() override;
    int getDynMaskAlt() override;
    int getDynMaskAzm() override;
    bool getWrapUVs() override;
    int getUVchannel() override;
    int getObjSmIt() override;
    int getTexChannel() override;
    float getMixTracks(int index) override;
    bool getGroupsJointsOn() override;
    bool getMixJointsOn() override;

    // ------------------------------------------------------------ host engine operations (MorvekNode2Hooks.cpp)
    // The neutral (the second neutral) rebuilt from "inputGeom" ("inputGeomPreDef")
    // (MorvekNode2Neutrals.cpp); 0.
    int updateNeutralFromInput() override;
    int updateNeutralFromInputPreDef() override;
    // Every target with geometry deltas (standard, extra, flexors, poses, group members) given
    // target + NEUTRAL - S as its new deltas, S being the first n global vertices of `s` (none
    // when n is 0); `scratch` is a mesh of the delta's layout to build them in.
    void rebaseTargetsOverNeutral(DorvantaSDK::KMorphTarget* neutral, const DorvantaSDK::KSubdivMesh* s, int n,
                                  DorvantaSDK::KSubdivMesh& scratch, const MMatrix& world);
    // The node's own host object.
    void getNodeObject(MObject& out) override;
    // A new group control for a morph group, owned by the caller.
    DorvantaSDK::KGroupControl* createGroupControl() override;

    // ------------------------------------------------------------ engine hooks (MorvekNode2Hooks.cpp)
    // The display, colour, pose-skin and multi-mesh work of these hooks belongs to the node's
    // operations that are not part of the module yet; until then each does nothing and says so
    // through its result.
    bool CreateColorDelta(MObject& hostMesh, int unused) override;
    DorvantaSDK::KDisplayCache* createDisplayCache(bool makeCurrent) override;
    void updateLowerLevelsDisplayCaches() override;
    DorvantaSDK::KProgressCallback* createProgressCallback() override;
    void reservedHook() override {}
    bool updatePoseSkin(int item) override;
    bool doMultiSculpt() override;
    bool initMultiSculpt() override;
    bool finishMultiSculpt() override;

    // ---- multi-mesh composition (MorvekNode2CompositionMeshes.cpp)
    // The lead's side: the two composites (piece 0 the lead, piece i + 1 follower i of the follower
    // list) built from the nodes "followers" feeds, split back into every node's own delta, and
    // refreshed from the current meshes. All answer 0.
    int composeFollowers();
    int decomposeFollowers();
    // Hands each follower its share of the composite; a share that changed tells the follower's
    // work area `changed` (a stroke, unless the lead's fill or edit of the whole composite made it).
    int distributeFollowerDeltas(DorvantaSDK::KWorkArea::Event changed = DorvantaSDK::KWorkArea::Event::Stroke);
    int refreshBaseComposite();
    int refreshDeltaComposite(int level);
    // The follower's side: its base mesh at the delta's level count in world space, its delta
    // (level -1 the finest) in object space, both new and owned by the caller; and its share of
    // the lead's delta taken back as it is (the mesh is only read; the flag asked for a copy when
    // the share was turned on the way), false when the mesh does not fit.
    DorvantaSDK::KSubdivMesh* makeWorldBaseMesh();
    DorvantaSDK::KSubdivMesh* makeDeltaMeshCopy(int level);
    bool takeDeltaPart(DorvantaSDK::KSubdivMesh* mesh, bool copy,
                       DorvantaSDK::KWorkArea::Event changed = DorvantaSDK::KWorkArea::Event::Stroke);
    // The composite's face bytes gathered from every piece's own bytes, and the composite's vertex
    // mask made from them.
    void gatherCompositeSelection();
    // Whether the sculpt delta is a composite (a multi-mesh sculpt is composed).
    bool composed() const;
    // The link's hand-back (see MorvekLinkShares.h).
    DorvantaSDK::KNode& linkEngine() override { return *this; }
    void HandBackOwnShare() override { const MorvekOwnShares own(this); }
    void handBackShares() override { distributeFollowerDeltas(); }
    void takeUpShares() override;
    void showFollowers(bool shown) override;
    void takeApart() override { decomposeFollowers(); }
    void putTogether() override;
    // Sends a code to every follower of the composition through its command plugs, with the
    // operands given.
    void sendToComposedFollowers(int code, const char* trigger, int value, const int* param0 = nullptr,
                                 const float* param1 = nullptr);

    // ---- multi-sculpt (MorvekNode2MultiSculpt.cpp)
    // Whether every node "followers" feeds answers the lead's level count to the level query.
    bool followerLevelsMatch();
    // The session matrices while a session is open, else (or when `live`) those of the transform
    // above the one shape "outputGeom" feeds; the identity (object-to-world) or the value `out`
    // held when there is none.
    void getWorldToObjMatrix(MMatrix& out) override { getWorldToObjMatrix(out, false); }
    void getObjToWorldMatrix(MMatrix& out) override { getObjToWorldMatrix(out, false); }
    void getWorldToObjMatrix(MMatrix& out, bool live);
    void getObjToWorldMatrix(MMatrix& out, bool live);

    // ---- face selection growth (MorvekNode2FaceGrow.cpp)
    // One ring of faces more (less) in the face selection, on the followers too in a multi-mesh
    // sculpt, whose composite selection is then gathered again.
    void growFaceSelection();
    void shrinkFaceSelection();

    // ------------------------------------------------------------ command protocol (MorvekNode2Dispatch.cpp)
    // A trigger write runs the operation in "commnad" after the plug reactions; see MorvekNode2Codes.h.
    MStatus setDependentsDirty(const MPlug& plug, MPlugArray& affected) override;
    using CodeOp = void (MorvekNode2::*)(MorvekCodeCall&);
    // Runs the operation of `code`; false when the code has none (negative, above 256 or unused).
    bool runCode(int code, MorvekCodeCall& call);
    // Whether `code` has an operation in the table (never for the unused and out-of-range codes).
    static bool hasOperation(int code);
    // The codes that load into, clear or negate the work area as the user asks it.
    static bool loadsWorkArea(int code);
    // Marks "outputGeom" and each of its elements dirty in `affected`.
    void dirtyOutputGeom(MPlugArray& affected);

    // ------------------------------------------------------------ plug reactions (MorvekNode2Reactions.cpp)
    // Runs the reaction of the dirtied plug, told apart by its short name; the first match runs.
    void reactToPlug(const MPlug& plug, MPlugArray& affected);
    // Sets "displayColors" on every node downstream that has it.
    void setDownstreamDisplayColors(bool on);
    // The sculpt tool's switch: restore the brush mode saved at the start of stencil warping when
    // the warp is baked (on at load).
    static bool s_restoreBrushMode;
    // The sculpt mode in use when a time change ended the sculpt tool, for the tool to restore.
    int m_savedSculptMode = 0;
    // Sentinels of the output level that make the next evaluation see a level change: the scrub's
    // base-level display, and a forced rebuild.
    static constexpr int kScrubLevel = 100;
    static constexpr int kLevelChanged = 1000;
    // The reactions' steps.
    void reactToInputMesh(MPlugArray& affected);
    // A written output level or top-level switch.
    void reactToOutputLevel(const MPlug& written);
    // One stroke sample of the sculpt tool: the engine step at the brush point in object space.
    void reactToBrush(MPlugArray& affected);
    void readScreenCoordinate(MorvekAttr::Id a, const char* axis, float& value);
    void reactToTime(MPlugArray& affected);
    // The world matrix of the single output's transform, when the display shape is connected.
    void takeOutputMatrices();
    // Connected mix-track elements without keys go back to their stored weights.
    void resetUnkeyedMixTracks();
    void reactToDisplaySetting(const MString& name, double value);
    // Keeps the display settings' values as the display caches about to be built read them.
    void noteDisplaySettings();
    void reactToShowTextures();
    void reactToTexChannel();
    // In a session with the textures shown: the textures written back and the material set built
    // again from the mesh's materials for the channel chosen now, and shown.
    void rebuildSessionMtlSet();
    void reactToStencilEditing();
    void reactToPoseSpace(const MPlug& written, MPlugArray& affected);
    void reactToFlexorSpace(const MPlug& written, MPlugArray& affected);
    // Adds the levels the sculpt delta has and the sculpt object lacks, then the object's bases.
    void bringObjectLevelsToDelta();
    // Records `space` on every target; those holding deltas are converted to it.
    void changeSpaces(const std::vector<DorvantaSDK::KPoseTarget*>& targets, int space);
    static bool anyHoldsDeltas(const std::vector<DorvantaSDK::KPoseTarget*>& targets);
    // Deletes the RBF delta when pose animation is on and poses hold deltas; true when deleted.
    bool dropRbfDeltaForPoses();
    void dirtyDisplayCbk(MPlugArray& affected);
    // Moves the stored evaluation time on by one unit of its own, forcing a re-evaluation.
    void advanceEvalTime();
    // After levels were added or dropped: the next evaluation evaluates the animated deltas anew.
    void evaluateOnNewLevels();

    // ------------------------------------------------------------ session, ray cast and undo codes
    // (MorvekNode2SessionCodes.cpp)
    static void addSessionCodes(CodeOp* table);
    void codeStartSculpt(MorvekCodeCall& call);
    void codeFinishSculpt(MorvekCodeCall& call);
    void codeFinishSculptAndMark(MorvekCodeCall& call);
    void codeClearMark(MorvekCodeCall& call);
    void codeExportDelta(MorvekCodeCall& call);
    void codeHitTest(MorvekCodeCall& call);
    void codeUndo(MorvekCodeCall& call);

    // ------------------------------------------------------------ target codes
    // Codes 7 to 27 (MorvekNode2Targets.cpp): one index space over the standard, then the extra
    // targets; see MorvekNode2Codes.h for the operands and answers.
    void GetPhonemeTargetName(MorvekCodeCall& call);
    void SetPhonemeTargetName(MorvekCodeCall& call);
    void CreateTargetFromDelta(MorvekCodeCall& call);
    // Outside a session a target made "from the work area" takes the rest shape as its skin, and
    // an empty one becomes a valid zero target (geometry and colours) with a fresh swatch.
    void fillTargetOutsideSession(MKMorphTarget* t, const MMatrix& world);
    void LoadTargetToWorkArea(MorvekCodeCall& call);
    void AddTargetKey(MorvekCodeCall& call);
    void ClearTargetFlag(MorvekCodeCall& call);
    void UpdateTargetSwatch(MorvekCodeCall& call);
    void WriteTargetSwatch(MorvekCodeCall& call);
    void GetTargetFlag(MorvekCodeCall& call);
    void ImportTarget(MorvekCodeCall& call);
    void ImportTargetFromObj(MorvekCodeCall& call);
    void ExtractTarget(MorvekCodeCall& call);
    void GetNumTargets(MorvekCodeCall& call);
    void GetNumTargetsA(MorvekCodeCall& call);
    void GetNumTargetsB(MorvekCodeCall& call);
    void codeAddExtraTarget(MorvekCodeCall& call);   // the engine's AddExtraTarget keeps its name
    void DeletePhonemeTarget(MorvekCodeCall& call);
    void IsTargetEmpty(MorvekCodeCall& call);
    void GetControlFlag(MorvekCodeCall& call);
    void SetControlFlag(MorvekCodeCall& call);
    void QueryActiveControl(MorvekCodeCall& call);
    static void addTargetCodes(CodeOp* table);
    // The world matrix of the mesh this node drives (the identity when none is found), for the
    // swatch pictures; withShapeFallback also tries the first shape upstream.
    MMatrix swatchMatrix(bool withShapeFallback);
    // Writes the operands, then the code, then the trigger value on another sculpt node, so that
    // it runs its own form of an operation.
    static void sendCode(const MObject& follower, int code, const char* trigger, int value,
                         const int* param0 = nullptr, const float* param1 = nullptr);
    // Every node fed by the "followers" plug.
    void connectedFollowers(MObjectArray& out) const;

    // ------------------------------------------------------------ scene save and restore codes
    // Codes 28 to 30 (MorvekNode2SaveRestore.cpp).
    void SaveNode(MorvekCodeCall& call);
    void RestoreNode(MorvekCodeCall& call);
    void StoreBlindData(MorvekCodeCall& call);
    static void addSaveRestoreCodes(CodeOp* table);
    // Sets a new, empty saved-state value owned by this node on "blindData": the next scene save
    // has the node write itself, and no stored bytes stay in memory beside the engine.
    void refreshBlindData();
    // Replaces the engine's content by the state in the stream (begin, node chunk, end). Every
    // code is checked: on the first failure the content is put back as it was before the call
    // and that code is answered; 0 when the stream was read whole.
    int readStateKeeping(DorvantaSDK::KChunkStream& stream);
    // A saved state that could not be read is not lost: its bytes stay on the node and each scene
    // save writes them back unchanged, until the user changes the node (an operation that edits
    // its content, or a sculpt session that ends with content other than it began with); then one
    // warning, and from the next save on the node's present state is saved.
    void keepUnreadState(const MorvekBlindData& stored);
    // After operation `code` ran: whether it changed the node, for a node that keeps such bytes.
    void noteOperationForUnreadState(int code);
    // The codes that leave the node's content as it is, and the session's start and ends: what
    // a kept saved state and a code's undo entry ask of a code.
    static const MorvekUnreadStateCodes& contentCodes();
    // True when the kept bytes were put on "blindData" for this save.
    bool saveUnreadState();
    // Gives the per-mode arrays that hold no element their defaults.
    void fillEmptyModeArrays();
    // Each track's and each group's key-edit callback on its curve's element, after the state
    // was read; with log the restore's two log lines.
    void registerKeyEditCallbacks(bool log);
    void TakeUpContentReadBack(const MTime& evaluatedAt, const MObject& setUpFrom) override;
    MObject LastInputMesh() const override { return m_inputMesh; }
    void AttachKeyEditsAgain() override { registerKeyEditCallbacks(false); }

    // ------------------------------------------------------------ node file codes
    // Codes 31 to 33 (MorvekNode2NodeFiles.cpp).
    void ImportNodeFile(MorvekCodeCall& call);
    void ExportNodeFile(MorvekCodeCall& call);
    void PostLoadRebuild(MorvekCodeCall& call);
    static void addNodeFileCodes(CodeOp* table);
    // A version number as text: "v 6.5.27", "v 6.5.09".
    static MString versionText(int version);
    // A joint name moved into the namespace: "chr" and "old:neck" give "chr:neck".
    static MString namespacedJoint(const MString& prefix, const MString& joint);

    // ------------------------------------------------------------ track codes
    // (MorvekNode2Tracks.cpp) Codes that name a track refuse an index outside the collection;
    // without a collection every code reports it and changes nothing. 39, 40, 41 and 43 repeat
    // themselves on the followers and refresh the saved state.
    static void addTrackCodes(CodeOp* table);
    void ClearShots(MorvekCodeCall& call);
    void GetNumTracks(MorvekCodeCall& call);
    void GetTrack(MorvekCodeCall& call);
    void GetTrackType(MorvekCodeCall& call);
    void RenameTrack(MorvekCodeCall& call);
    void AddTracks(MorvekCodeCall& call);
    void DeleteTrack(MorvekCodeCall& call);
    void SetActiveTrack(MorvekCodeCall& call);
    void GetActiveTrack(MorvekCodeCall& call);
    void SetTrackEnabled(MorvekCodeCall& call);
    void GetTrackEnabled(MorvekCodeCall& call);
    // The control collection, or null after reporting that it is missing.
    DorvantaSDK::KControlCollection* trackCollection();
    // False, after the index error, for an index outside the collection.
    static bool checkTrackIndex(const DorvantaSDK::KControlCollection& tracks, int index);

    // ------------------------------------------------------------ performance group codes
    // (MorvekNode2Groups.cpp) k is "param0", a member slot "param1" truncated, a pad point
    // ("param1", "param3"). Codes that name a group or a member refuse one that is not there.
    static void addGroupCodes(CodeOp* table);
    void GetNumGroups(MorvekCodeCall& call);
    void GetGroupName(MorvekCodeCall& call);
    void SetGroupName(MorvekCodeCall& call);
    void GroupHasKeys(MorvekCodeCall& call);
    void AddGroup(MorvekCodeCall& call);
    void CloneGroup(MorvekCodeCall& call);
    void RemoveGroup(MorvekCodeCall& call);
    void ClearGroup(MorvekCodeCall& call);
    void CreateGroupTarget(MorvekCodeCall& call);
    void LoadGroupTarget(MorvekCodeCall& call);
    void UpdateGroupSwatch(MorvekCodeCall& call);
    void WriteGroupSwatch(MorvekCodeCall& call);
    void WriteGroupSwatchAnim(MorvekCodeCall& call);
    void ClearGroupTargetFlag(MorvekCodeCall& call);
    void GetGroupTargetName(MorvekCodeCall& call);
    void CodeBeginGroupBlend(MorvekCodeCall& call);
    void SelectGroupController(MorvekCodeCall& call);
    void BlendGroup(MorvekCodeCall& call);
    void KeyGroup(MorvekCodeCall& call);
    void CodeEndGroupBlend(MorvekCodeCall& call);
    void DeleteGroupKey(MorvekCodeCall& call);
    void ClearGroupKeys(MorvekCodeCall& call);
    void GetFullRecEval(MorvekCodeCall& call);
    void SetFullRecEval(MorvekCodeCall& call);
    void IsGroupTargetEmpty(MorvekCodeCall& call);
    void SetGroupColorR(MorvekCodeCall& call);
    void GetGroupColorR(MorvekCodeCall& call);
    void SetGroupColorG(MorvekCodeCall& call);
    void GetGroupColorG(MorvekCodeCall& call);
    void SetGroupColorB(MorvekCodeCall& call);
    void GetGroupColorB(MorvekCodeCall& call);
    void GetGroupsActive(MorvekCodeCall& call);
    // Group k, or null after the index or missing-group error.
    class MKMorphGroup* checkedGroup(int k);
    // Member `slot` of a group, or null after the slot or missing-member error.
    class MKMorphTarget* checkedMember(MKMorphGroup& group, int slot);
    // The member the operands name (group "param0", slot "param1"); the group through groupOut.
    MKMorphTarget* checkedGroupMember(MKMorphGroup** groupOut = nullptr);
    // The world matrix of the node's selected mesh for swatches; identity without one.
    MMatrix swatchTransform();
    // A new curve on "groupTracks"[k].
    void makeGroupTrackCurve(int k);
    void updateMemberSwatches(MKMorphGroup& group, const MMatrix& world);
    // Appends a group with its control, swatches and curve; false (both deleted) when the table
    // is full.
    bool appendGroup(MKMorphGroup* group, DorvantaSDK::KGroupControl* control);
    void setGroupColor(int channel);
    void getGroupColor(int channel);
    void sendPadPointToFollowers(int code, int k, float x, float y);
    void sendGroupMemberToComposition(int code);
    // What the group-key operation leaves for the time reaction of every sculpt node besides the
    // group recorder's pad point and group to evaluate: the group being keyed and the control
    // that takes its keys.
    struct PendingGroupKey {
        DorvantaSDK::KMorphGroup* group = nullptr;
        DorvantaSDK::KGroupControl* control = nullptr;
    };
    static PendingGroupKey s_pendingGroupKey;
    // The joint point of the last blend (history C, then B), for the skin joints.
    std::pair<float, float> m_groupJointPoint{0.0f, 0.0f};

    // ------------------------------------------------------------ pattern codes
    // (MorvekNode2Patterns.cpp) Codes 77 to 89 over the node's brush patterns; "param0" is the
    // pattern index, "param2" a file name or a name. 77, 81, 83, 84, 86 and 87 load the pattern
    // lists first when the node holds none.
    static void addPatternCodes(CodeOp* table);
    void GetNumPatterns(MorvekCodeCall& call);
    void AddPattern(MorvekCodeCall& call);
    void DeletePattern(MorvekCodeCall& call);
    void LoadPattern(MorvekCodeCall& call);
    void SelectPattern(MorvekCodeCall& call);
    void HitPattern(MorvekCodeCall& call);
    void GetSelectedPattern(MorvekCodeCall& call);
    void GetPatternName(MorvekCodeCall& call);
    void SetPatternName(MorvekCodeCall& call);
    void WritePatternSwatch(MorvekCodeCall& call);
    void GetPatternSwatchName(MorvekCodeCall& call);
    void ReloadPatterns(MorvekCodeCall& call);
    void RebuildPatterns(MorvekCodeCall& call);
    // The pattern collection, after loading the lists when the node holds no pattern and
    // `loadOnDemand` asks for it; null when there is none.
    class MKPatternCollection* patternCollection(bool loadOnDemand);
    // After a change of the selected pattern: the pattern texture of the current display cache
    // made again when "patternMode" shows patterns on the mesh.
    void refreshPatternDisplay();

    // ------------------------------------------------------------ subdivision level codes
    // (MorvekNode2Levels.cpp) Queries answer in "param0" ("param2" for the name); the level
    // changes answer 1 or 0 in "param0" and refresh the editor and the saved state. 99 and 100
    // are the forms a multi-mesh leader sends its followers; they do nothing in a session.
    static void addLevelCodes(CodeOp* table);
    void GetNumLevels(MorvekCodeCall& call);
    void GetActiveLevel(MorvekCodeCall& call);
    void CodeSetActiveLevel(MorvekCodeCall& call);
    void GetLevelType(MorvekCodeCall& call);
    void GetLevelNumVerts(MorvekCodeCall& call);
    void GetLevelNumFaces(MorvekCodeCall& call);
    void GetLevelName(MorvekCodeCall& call);
    void Subdivide(MorvekCodeCall& call);
    void CodeDeleteTopLevel(MorvekCodeCall& call);
    void SubdivideFollower(MorvekCodeCall& call);
    void DeleteTopLevelFollower(MorvekCodeCall& call);
    // Codes 93 to 96 over level "param0" (a MorvekLevelQuery).
    void queryLevel(int query);
    // Codes 99 and 100: add (true) or drop the finest level with the delta out of tangent space.
    void followLevelChange(MorvekCodeCall& call, bool add);
    // The first of the sculpt object, its mesh and the mesh's level collection that is missing
    // (0, 1, 2), or -1 when all are there.
    int missingLevelPart() const;
    // True when "multiSculpt" is on and "followers" drives at least one node.
    bool leadsMultiSculpt();
    // After a level change of a multi-mesh sculpt: the display caches of every level anew, the
    // finest current, its hand-off on "displayCbk", and the object, delta and octrees on it.
    void refreshAfterMultiMeshLevels();

    // ------------------------------------------------------------ mesh, channel, falloff, render and selection codes
    // Codes 104 to 118 (MorvekNode2MeshCodes.cpp).
    void ReplaceInputMesh(MorvekCodeCall& call);
    void GetBaseDeltaPoints(MorvekCodeCall& call);
    void ClearDelta(MorvekCodeCall& call);
    void InvertDelta(MorvekCodeCall& call);
    void FillDelta(MorvekCodeCall& call);
    void ColorToStencil(MorvekCodeCall& call);
    void StencilToColor(MorvekCodeCall& call);
    void UpdateFalloff(MorvekCodeCall& call);
    void UpdateFalloff2(MorvekCodeCall& call);
    void PreRender(MorvekCodeCall& call);
    void PostRender(MorvekCodeCall& call);
    void RefreshStencilCallback(MorvekCodeCall& call);
    void SelectNone(MorvekCodeCall& call);
    void ExpandSelection(MorvekCodeCall& call);
    void ReduceSelection(MorvekCodeCall& call);
    void HideSelected(MorvekCodeCall& call);
    void ShowHidden(MorvekCodeCall& call);
    void InvertHidden(MorvekCodeCall& call);
    static void addMeshCodes(CodeOp* table);
    // The end of every change of the painted channel: outputs dirtied, the display recomputed, and
    // with `refreshSaved` a new saved-state value.
    void channelChanged(MPlugArray& affected, bool refreshSaved);
    // The end of every change of the selection: the display cache invalidated.
    void selectionChanged();

    // ------------------------------------------------------------ UV set, space, bake, import and tweak codes
    // Codes 122 to 128 and 132 (MorvekNode2UVBakeCodes.cpp).
    void GetNumUVSets(MorvekCodeCall& call);
    void GetUVSetName(MorvekCodeCall& call);
    void SetUVChannel(MorvekCodeCall& call);
    void SetObjSmIt(MorvekCodeCall& call);
    // Counts a user or a scene file sets, with the range the node takes: beyond it a count would
    // only make the evaluation or the display run for ever. A write outside is held to the range
    // with a warning (setAttr, scene files); the operations refuse it.
    struct CountRange {
        const char* shortName;
        const char* longName;
        int lowest, highest;
    };
    static constexpr CountRange kObjectSmoothing{"os", "objSmIt", 0, 100};
    // Each pixel of the occlusion pass takes samples x samples neighbours.
    static constexpr CountRange kOcclusionSamples{"sssa", "SSAOsamples", 1, 64};
    static constexpr CountRange kGroupBlur{"", "group blur", 0, 100};
    // Holds the written plug, when it is one of those counts, to its range; true when it had to.
    bool holdCountToRange(const MPlug& written, const MString& name);
    void BakeNormalMap(MorvekCodeCall& call);
    void BakeDisplacementMap(MorvekCodeCall& call);
    void BakeVertColorMap(MorvekCodeCall& call);
    void codeBakeUpstreamTweaks(MorvekCodeCall& call);
    static void addUVBakeCodes(CodeOp* table);
    // The bake attributes, read for one bake.
    MorvekBakeSettings bakeSettings();

    // ---- joint transforms and skin joints (MorvekNode2Joints.cpp)
    // A target's joint records written into the scene joints of the same names (with `upstream`,
    // also through the nodes that drive them), then the view refreshed; nothing when the node's
    // joints cannot be collected.
    void writeJointRecords(DorvantaSDK::KMorphTarget* target, bool upstream);
    void setTargetJoints(DorvantaSDK::KMorphTarget* target);
    // The sculpt object's rest positions copied into the target; false when there are none.
    bool copyRestVerts(DorvantaSDK::KMorphTarget* target);
    // The rest shape a pose or corrective sculpt is stored with: the base positions of the node's
    // input as it stands now, the skin at the joints' present angles, on which the evaluation plays
    // the shape at those angles (the sculpt object may hold an input of another time: a sculpt
    // session keeps the one it started on). The object's rest positions where the input has
    // another vertex count; false when there are none.
    bool takeInputRestVerts(DorvantaSDK::KMorphTarget* target);
    // The skin joints posed by the animation: the tracks, keyed groups and mix targets at a time;
    // the NEUTRAL with one group at a joint point; the NEUTRAL with one mix target at a weight
    // (0: the mix track's own weight).
    void animateJoints(const MTime& time);
    void animateGroupJoints(DorvantaSDK::KMorphGroup* group, float x, float y);
    void animateMixTargetJoints(int index, float weight);
    // Rotation i into the rotate plug of the skin's joint i; false when nothing was written (no
    // rotations, no skin, or another joint count, which is warned about).
    bool writeJointRotations(const std::vector<DorvantaSDK::KPoint3>& rotations);
    // Key ticks of a host time: seconds x 4000, truncated.
    static int keyTicks(const MTime& time);

    // ---- upgrades of older saved data (MorvekNode2Upgrades.cpp), run by the restore (both) and
    // the node-file import (the first only)
    void upgradeDeltasTo5082();
    void upgradeDeltasToXfn();
    static bool upgradesTo5082(int version) { return version >= 5072 && version < 5082; }
    static bool upgradesToXfn(int version) { return version < 6525; }

    // ---- mesh-data and displacement import (MorvekNode2MeshImport.cpp, MorvekNode2Displacement.cpp)
    // Codes 129 to 131.
    void ImportDisplacement(MorvekCodeCall& call);
    void ImportDisplacementAt(MorvekCodeCall& call);
    void ImportMeshData(MorvekCodeCall& call);
    static void addImportCodes(CodeOp* table);
    // The UV sets of the mesh on "inputGeom" as the sculpt object's UV channels, subdivided
    // through its quad levels.
    void importMeshData();
    // One level of a subdivided mesh as C-heap arrays the caller frees: positions and normalised
    // area-weighted vertex normals (n x 3 floats), triangle indices (3 per face); scale 1.
    static void buildLevelArrays(DorvantaSDK::KSubdivMeshI& mesh, int level, int& vertCount, int& indexCount,
                                 unsigned int*& indices, float*& positions, float*& normals, float& scale);
    // The displacement image sampled at every finest vertex's UVs moves it along its direction; the
    // result becomes the sculpt delta. The preview draws the same at a level into the swatch file.
    // False, after the warning that says why, when nothing was imported.
    bool importDisplacement();
    void previewDisplacement(int level);
    // The progress made per 1000 base faces of the displacement pass (0.6 over them all, in one
    // step below 1000 faces).
    static float displacementProgressStep(int baseFaces);
    // The rest, work and delta meshes of one displacement pass and its finest vertex count.
    struct DisplacementPass;
    // Reads the settings and images and displaces the work mesh (null after a warning, or silently
    // when the node has nothing to displace); importing adds the whole delta to the work mesh, the
    // preview only the selected vertices' delta.
    std::unique_ptr<DisplacementPass> displace(bool importing);

    // ------------------------------------------------------------ pose codes
    // Codes 134 to 151 (MorvekNode2PoseCodes.cpp).
    void ReevalPoses(MorvekCodeCall& call);
    void GetPoseName(MorvekCodeCall& call);
    void SetPoseName(MorvekCodeCall& call);
    void TogglePose(MorvekCodeCall& call);
    void CreatePose(MorvekCodeCall& call);
    void CreatePosePreDef(MorvekCodeCall& call);
    void LoadPoseToWorkArea(MorvekCodeCall& call);
    void CheckJointNames(MorvekCodeCall& call);
    void GoToPose(MorvekCodeCall& call);
    void ResetPoseSwatch(MorvekCodeCall& call);
    void UpdatePoseSwatch(MorvekCodeCall& call);
    void GetNumPoses(MorvekCodeCall& call);
    void codeAddPose(MorvekCodeCall& call);
    void codeDeletePose(MorvekCodeCall& call);
    void ImportPose(MorvekCodeCall& call);
    void ExtractPose(MorvekCodeCall& call);
    void UpdatePoseDeltas(MorvekCodeCall& call);
    void IsPoseEmpty(MorvekCodeCall& call);
    static void addPoseCodes(CodeOp* table);
    // The rotations recorded in pose i written into the joints that drive the node; false (with
    // the index error) for an index outside the pose list.
    bool setPoseJointTrans(int i);
    // The sculpt object's rest positions copied into pose i; false (with the index error) for an
    // index outside the pose list.
    bool storePoseRestPositions(int i);

    // ------------------------------------------------------------ reference image, flexor and corrective codes
    // Codes 157 and 167 to 174 (MorvekNode2RefImages.cpp), 175 to 180 (MorvekNode2Flexors.cpp).
    static void addRefImageCodes(CodeOp* table);
    static void addFlexorCodes(CodeOp* table);
    void ClearTargetDeltas(MorvekCodeCall& call);
    void GetNumRefImages(MorvekCodeCall& call);
    void IsRefImageEmpty(MorvekCodeCall& call);
    void WriteRefImageSwatch(MorvekCodeCall& call);
    void GetRefImageSwatchPath(MorvekCodeCall& call);
    void LoadRefImage(MorvekCodeCall& call);
    void GetVisibleRefImage(MorvekCodeCall& call);
    void ShowRefImage(MorvekCodeCall& call);
    void UpdateRefImageCallback(MorvekCodeCall& call);
    void codeGetNumFlexors(MorvekCodeCall& call);   // the engine keeps GetNumFlexors
    void IsFlexorEmpty(MorvekCodeCall& call);
    void CreateCSKeys(MorvekCodeCall& call);
    void SetFlexorJoints(MorvekCodeCall& call);
    void GetFlexorSkin(MorvekCodeCall& call);
    void CreateFlexorDelta(MorvekCodeCall& call);
    // The node's reference pictures as the host list, or null.
    class MKRefImageCollection* refImageCollection() const;
    // While a session is open: the active octree rebuilt and the display cache recomputed whole.
    void refreshSculptDisplay();
    // Writes into every joint driving the node the pose of the target's namesake joint (joints
    // without one are left alone).
    void applyTargetJoints(DorvantaSDK::KMorphTarget* target);
    // Flexor i: the joints posed from it, or its skin taken from the rest shape; false (with the
    // index error) for an index outside the flexor list.
    bool setFlexorJoints(int i);
    bool setFlexorSkin(int i);
    // The bases targets load through: the sculpt object's, or the neutral's while neutralising.
    DorvantaSDK::KMeshBasesUV2* loadingBases();
    // Gives the sculpt object every level of the work area when it holds fewer (outside a session
    // it holds only the levels up to the one the output shows), before a store turns the work area
    // through the finest level's frames.
    void objectToEveryLevel();
    // Makes the corrective-sculpt track when none exists; the active track's index when it is one.
    int ensureCorrectiveTrack();

    // ------------------------------------------------------------ neutral codes
    // Codes 181 to 196 (MorvekNode2Neutral.cpp).
    static void addNeutralCodes(CodeOp* table);
    void Neutralize(MorvekCodeCall& call);
    void RebuildNeutralJoints(MorvekCodeCall& call);
    void RebuildNeutralJointsIfEmpty(MorvekCodeCall& call);
    void RebuildNeutralJointsPreDef(MorvekCodeCall& call);
    void RebuildNeutralCJointsPreDefIfEmpty(MorvekCodeCall& call);
    void CreateDeltaFromNeutral(MorvekCodeCall& call);
    void ZeroJoints(MorvekCodeCall& call);
    void AddNeutralKey(MorvekCodeCall& call);
    void InvalidateNeutralSwatch(MorvekCodeCall& call);
    void ClearNeutral(MorvekCodeCall& call);
    void ApplyNeutralJoints(MorvekCodeCall& call);
    void WriteNeutralSwatch(MorvekCodeCall& call);
    void ImportNeutral(MorvekCodeCall& call);
    void ImportNeutralObj(MorvekCodeCall& call);
    void ExtractNeutral(MorvekCodeCall& call);
    void GetNeutralState(MorvekCodeCall& call);
    // The NEUTRAL as a host flexor, or null.
    class MKFlexorTarget* hostNeutral() const;
    // The four checks of switching neutralisation on (each refusal unticks the editor's box and
    // warns), then the neutral bases and shape over the NEUTRAL's skin; false when refused.
    bool switchNeutralizeOn();

    // ------------------------------------------------------------ pose part, mask and brush refresh codes
    // (MorvekNode2PoseParts.cpp) Codes 198 to 218: pose parts (a part index in "param0"), the joint
    // highlight, the track curves, the pattern images, the dynamic masks and the brush image.
    static void addPosePartCodes(CodeOp* table);
    void AddPosePart(MorvekCodeCall& call);
    void DeletePosePart(MorvekCodeCall& call);
    void RefreshPartsHighlight(MorvekCodeCall& call);
    void GetPosePartName(MorvekCodeCall& call);
    void GetNumPoseParts(MorvekCodeCall& call);
    void ReportPosePart(MorvekCodeCall& call);
    void EnablePosePart(MorvekCodeCall& call);
    void IsPosePartEnabled(MorvekCodeCall& call);
    void PartToStencil(MorvekCodeCall& call);
    void StencilToPart(MorvekCodeCall& call);
    void NormalizeAgainstPart(MorvekCodeCall& call);
    void ShowJointHighlight(MorvekCodeCall& call);
    void HideJointHighlight(MorvekCodeCall& call);
    void ClearTrackCurves(MorvekCodeCall& call);
    void CreateTrackCurves(MorvekCodeCall& call);
    void ReleasePatternImages(MorvekCodeCall& call);
    void GetNumMasks(MorvekCodeCall& call);
    void GetMaskName(MorvekCodeCall& call);
    void UpdateDynMasks(MorvekCodeCall& call);
    void UpdateBrushImage(MorvekCodeCall& call);
    void codeUpdateDisplayMaps(MorvekCodeCall& call);   // the engine's UpdateDisplayMaps keeps its name
    // The RBF delta of the skin cluster upstream, made when missing; null after the error that
    // says why (no skin cluster, or no delta could be made).
    DorvantaSDK::KJointRBFdelta* poseRbfDelta();
    // Gives pose part `index` its weights from the RBF delta's joints over the sculpt delta's
    // levels when it has none; false when the RBF delta cannot be had (reported).
    bool fillPartWeights(int index);
    // The highlight painted again when "hiActiveParts" is on and a part is active, else the
    // painted colours shown; then the output marked dirty.
    void repaintPartsHighlight(MPlugArray& affected);
    // A part added, deleted or switched: the parts weigh the poses, so the next evaluation takes
    // the input again, computes the pose driver (a new part's mask with it) and evaluates the
    // animated deltas anew, as a reopened scene would.
    void posePartsChanged();
    // The index in "param0" for codes 204 and 205 when it names a part, else -1 after the
    // message, with "param0" answering 0.
    int checkedPosePart();
    // The index of the part selected in the editor for codes 206 to 208, or -1 after the message.
    int selectedPosePart();
    // The end of codes 206 to 208: the output, the display and the view refreshed.
    void partMaskChanged(MPlugArray& affected);

    // ------------------------------------------------------------ mix target codes
    // Codes 197 and 219 to 239 (MorvekNode2MixTargets.cpp). A target index past the list or of
    // an empty slot does nothing; the track codes 222 and 233 to 237 fail the write for a
    // "mixTracks" element without a curve.
    static void addMixTargetCodes(CodeOp* table);
    void ImportMixTargets(MorvekCodeCall& call);
    void GetNumMixTargets(MorvekCodeCall& call);
    void CreateMixTarget(MorvekCodeCall& call);
    void DeleteMixTarget(MorvekCodeCall& call);
    void RenameMixTarget(MorvekCodeCall& call);
    void GetMixTargetName(MorvekCodeCall& call);
    void MixTargetSpace(MorvekCodeCall& call);
    void LoadMixTarget(MorvekCodeCall& call);
    void StoreMixTarget(MorvekCodeCall& call);
    void ClearMixTarget(MorvekCodeCall& call);
    void ToggleMixTarget(MorvekCodeCall& call);
    void ToggleMixTracks(MorvekCodeCall& call);
    void IsMixTargetOn(MorvekCodeCall& call);
    void GetMixShowKeys(MorvekCodeCall& call);
    void ToggleMixShowKeys(MorvekCodeCall& call);
    void AddMixKey(MorvekCodeCall& call);
    void HasMixKey(MorvekCodeCall& call);
    void GetNumMixKeys(MorvekCodeCall& call);
    void SyncMixFollowers(MorvekCodeCall& call);
    void ClearMixKeys(MorvekCodeCall& call);
    void StoreMixWeight(MorvekCodeCall& call);
    void GetMixTrackValue(MorvekCodeCall& call);
    // Mix target "param0", or null for an index past the list, a negative one or an empty slot.
    DorvantaSDK::KMixTarget* operandMixTarget();
    // The curve driving mix target `index`'s own "mixTracks" element (the element's source);
    // false, with the write failed, when the element has none.
    bool mixTrackSource(int index, MPlug& source, MorvekCodeCall& call);
    // Captures the skin joints into a target once no two share a name (nothing without a skin).
    void storeJoints(DorvantaSDK::KMorphTarget* target);

    // ------------------------------------------------------------ composition, material, animation and group codes
    // (MorvekNode2Composition.cpp) Codes 240 to 256: a follower's re-evaluation, the material set
    // for textured display, the animation evaluated into the sculpt delta during a session, the
    // joints posed for a rendered frame, and the blur and joint delay of performance groups.
    static void addCompositionCodes(CodeOp* table);
    void ReevaluateFollower(MorvekCodeCall& call);
    void UpdateMtlIds(MorvekCodeCall& call);
    void RebuildMtlSet(MorvekCodeCall& call);
    void HasMtlSet(MorvekCodeCall& call);
    void SaveMtlTextures(MorvekCodeCall& call);
    void RefreshOctTree(MorvekCodeCall& call);
    void ApplyAnimState(MorvekCodeCall& call);
    void ApplyAnimState2(MorvekCodeCall& call);
    void ZeroWork(MorvekCodeCall& call);
    void ApplyMixJoints(MorvekCodeCall& call);
    void codeRebuildTargets(MorvekCodeCall& call);   // the engine's RebuildTargets keeps its name
    void PreRenderFrame(MorvekCodeCall& call);
    void IsPoseCacheMissing(MorvekCodeCall& call);
    void GetGroupBlur(MorvekCodeCall& call);
    void SetGroupBlur(MorvekCodeCall& call);
    void GetGroupJointDelay(MorvekCodeCall& call);
    void SetGroupJointDelay(MorvekCodeCall& call);
    // Lets the material set go, its painted textures written first (see MorvekDropMtlSet).
    void dropMtlSet();
    // Poses the joints that drive the node from the NEUTRAL plus mix target i at weight w (0 takes
    // the value of "mixTracks"[i]); needs a sculpt delta and "mixJointsOn".
    void applyMixJoints(int i, float w);
    // Poses the joints that drive the node from the keyed tracks and the mix targets at a time.
    void driveJointsAtTime(const MTime& time);
    // Each follower of a multi-mesh sculpt evaluates its tracks and mix targets into its own
    // sculpt delta at its current time.
    void evalFollowerAnimation();
    // Codes 246 and 247: the animation evaluated into the sculpt delta over `levels` levels.
    void applyAnimState(bool allLevels);
    // Display cache `index` made current, recomputed and handed to the surface shape.
    void showEvaluatedCache(int index);
    // Codes 254 and 256: group "param0" takes "param1" as its blur or its joint delay.
    void setGroupSetting(bool blur);

    // ---- sculpt session, connections, component selection, skin input
    // (MorvekNode2SculptSession.cpp) The engine's session hooks: opening and closing a session, the
    // stroke end and the level changes, each followed by the node's own display work.
    bool InitSculpt() override;
    void FinishSculpt(bool apply) override;
    void FinishTransform(bool clearWeights) override;
    bool SubdivideAll(bool quiet) override;
    bool SetActiveLevel(int level) override;
    bool PutBackActiveLevel(int level, int objectLevels, const std::function<void()>& putBack) override;
    bool DeleteTopLevel(bool quiet) override;
    bool DeleteTopLevelXfn(bool quiet) override;
    // Starts a stroke (or a stencil drag) from the stroke plugs and the tool cursor.
    bool InitTransform();
    using MKNode::InitTransform;
    // Shows or hides the original geometry shape fed by "outputGeom"; false after a failure,
    // which has been printed. The shape hidden is remembered and shown again even when the node's
    // connections are gone by then (the node was removed from the scene).
    bool setGeomShapeVisibility(bool visible);
    // Puts a new surface hand-off (this node, its current display cache) on "displayCbk";
    // prints and answers false when the value is refused.
    bool passSurfaceCallback();
    // The destinations of "displayCbk" (empty when it feeds nothing).
    MPlugArray displayDestinations() const;
    // Puts a new value of the data's type, copied from it, on the plug.
    static MStatus putData(const MPlug& plug, const MPxData& value);

    // (MorvekNode2Connections.cpp) Connections to "brush" start and end strokes, curves on the
    // track elements get their key-edit callbacks, the locators their display objects.
    MStatus connectionMade(const MPlug& plug, const MPlug& otherPlug, bool asSrc) override;
    MStatus connectionBroken(const MPlug& plug, const MPlug& otherPlug, bool asSrc) override;

    // (MorvekNode2Selection.cpp) Host component selections as face selections of the levels.
    void UpdateComponentSelection();
    void updateComponentSelection();

    // (MorvekNode2Skin.cpp) The mesh entering the skin cluster upstream, as a new triangle
    // mesh the caller owns; null without one.
    MKMesh* getSkinInputMesh() override;
    MKMesh* getSkinInputMeshFwd() { return static_cast<MKNode*>(this)->getSkinInputMesh(); }
    DorvantaSDK::KXform* calcFaceTransformsFromSkin(DorvantaSDK::KMesh* mesh);
    // Puts a new, empty value owned by this node on "blindData": the node's state is written
    // when the host next saves the scene.
    void storeBlindData();

    // Steps of the session (MorvekNode2SculptSession.cpp, MorvekNode2SessionSteps.cpp).
    bool connectDisplayShape();
    void storeSessionMatrices();
    void strikeMaterialIds();
    void dropRbfDelta();
    // Builds the pose driver that the next evaluation would build (one dropped by a level change
    // or a setting and not built again yet), at the level that evaluation would weigh the poses
    // on: a save then writes the node as it shows, whether or not its outputs were pulled since.
    void buildDroppedPoseDriver();
    void refreshHandOff();
    void prepareMaterials();
    void resetDynMaskAtStart();
    void refreshPartsHighlight();
    // The parts highlight shown or taken away as "hiActiveParts" reads, after restored content.
    void partsHighlightFromPlug();
    void beginStencilDrag(const MPoint& start, const MPoint& plus, const MPoint& minus);
    void endStencilDrag();

    // Cleared at session start; when set, the mouse-up watcher restores the tool's brush mode.
    uint8_t m_restoreBrushMode = 0;
    // The delta mesh's current level at the end of the last stroke.
    int m_strokeLevel = 0;

    // ---- getters, small members, material sets, parts highlight
    // The node's getter table, one row per engine setting (MorvekNode2Getters.cpp), and its reader.
    static const MorvekGetterRow* getterRows();
    MorvekGetterReader settings() const;
    // The tool size of the current brush mode (0.3 when it cannot be read), and its writer; index
    // -1 writes the current brush mode's element. Read by the sculpt tool.
    float getToolSize();
    void setToolSize(float value, int index);
    // Makes the active dynamic mask render again for a new sculpt session (MorvekNode2DynMask.cpp).
    void resetActiveDynMask();
    // A new material set for showing and painting the mesh's textures, or null when no shading
    // group yields a texture; the caller keeps or deletes it (MorvekNode2Materials.cpp).
    MKMaterialSet* createMtlSet(bool updateGlMaps, bool offWhenEmpty);
    // Writes the painted textures of the node's set; false when a save failed.
    bool saveTextures();
    // The material ids re-read from the shading and a new set stored as the engine's; without one
    // the ids go back to none.
    void storeNewMtlSet();
    // The pose parts painted into the vertex colours, and taken away (MorvekNode2PartsHighlight.cpp).
    int updatePartsHiglight();
    void hidePartsHighlight();
    // Fills the target's joints from the node's skin joints once no two of them share a name; false
    // when a duplicated name stays (the target's joints are then left as they were).
    bool checkJointNames(DorvantaSDK::KMorphTarget* target);

    // ------------------------------------------------------------ state shared by the node's parts
    // Set by the operations that bake tweaks into the sculpt; cleared when the sculpt session
    // finishes and by the evaluation during a session.
    bool m_refreshPending;
    bool m_initialized;
    bool m_restored;
    // The input changed while content read back waited for its set-up (see inputMovedOnSinceKept).
    bool m_inputChangedSinceReadBack = false;
    // See keepUnreadState.
    MorvekUnreadState m_unreadState;
    bool m_rebuildInput;
    bool m_skipTimeUpdate;
    KQtMouseUpWatcher2* m_mouseUpWatcher;
    // While composed or in a session: the watch for this node's removal from the scene (0 when
    // none).
    unsigned long m_removalWatch = 0;
    // The shape "outputGeom" fed when a session or a composition hid it.
    MObject m_hiddenShape;
    static void onNodeRemoved(MObject& node, void* lead);
    void watchRemoval(bool on);
    // A session whose node left the scene: its surface shape is hidden and emptied and the session
    // ended, its mesh shown again.
    void endSessionOnRemoval();
    // The surface shapes the session draws with.
    MObjectArray m_sessionShapes;
    bool m_mouseDown;
    // The weight last set for mix track i; kNoMixTrackWeight = none set.
    static const int kMixTrackWeights = 200;
    static constexpr float kNoMixTrackWeight = -1000.0f;
    float m_mixTrackWeights[kMixTrackWeights];
    MObject m_inputMesh;
    MObject m_inputMeshPreDef;
    MorvekPadHistory m_padHistory1;
    MorvekPadHistory m_padHistory2;
    MorvekPadHistory m_padHistory3;

private:
    // Plug reads of the getters: the attribute's value, or its default after an error message
    // when the plug cannot be read.
    bool plugBool(MorvekAttr::Id a) const;
    int plugInt(MorvekAttr::Id a) const;
    float plugFloat(MorvekAttr::Id a) const;
    void plugPair(MorvekAttr::Id a, float& x, float& y) const;
    MString plugString(MorvekAttr::Id a) const;
    // The object an import code was given in "param2"; null, with the error, when none was.
    MObject sourceObject() const;
    // The dispatch table of every code; each group of operations enters its own codes.
    static const CodeOp* codeTable();
    // How each code meets a multi-mesh link the node belongs to.
    static const MorvekCodeShareUses& shareUses();

    static MObject s_attrs[MorvekAttr::kAttrCount];
    // Each display setting's value at its last reaction: the tool and the panels write the same
    // values again and again, and a value that did not change leaves the compiled cells as they are.
    std::map<std::string, double> m_displaySettingsSeen;
};
