#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/engine/KMeshExtents.h"
#include "core/engine/KPatternMode.h"
#include "core/engine/KPushPullMode.h"
#include "core/engine/KSculptMode.h"
#include "core/engine/KStrokeThreadData.h"
#include "core/engine/KSymmetry.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"
#include "core/morph/KTargetSpace.h"

// The host's mesh handle. The engine only passes it through to the node that
// made it; no host header is needed here.
class MObject;

namespace DorvantaSDK {

class KAdjFaceList;
class KAdjFaceList2;
class KAdjVertList;
class KColorDelta;
class KColorSmoother;
class KControlCollection;
class KDisplayCache;
class KDynMask;
struct KDynMaskBuffer;
class KFalloffCache;
class KFlexorTarget;
class KGroupControl;
class KJointRBFdelta;
class KMaterialSet;
class KMesh;
class KMeshBasesUV2;
class KMeshObject;
class KMeshSmoother;
class KMixTarget;
class KMixTargetSet;
class KMorphDelta;
class KMorphGroup;
class KMorphTarget;
class KMusterMorphControl;
class KOctTree;
class KPatternCollection;
class KPoseTarget;
class KPosePartsCollection;
class KProgressCallback;
class KRandomMother;
class KRefImageCollection;
class KScalarSmoother;
class KStencilProjection;
class KSubdivCollection;
class KSubdivMesh;
class KSubdivMeshI;
class KSubdivMeshComp;
class KTexture;
class KThreadGroup;
class KXform;
class KBrushVolume;
struct KStrokeSettings;
struct KViewVolume;

// The sculpt and morph engine. One engine lives inside every sculpt node: the
// host-side base class derives from it, and both node classes derive from
// that, so a node object is at once a host node and an engine.
//
// The engine knows its host only through the virtual operations below. Their
// order is a contract shared by every class of the chain (engine, host base,
// node classes): the engine's own operations come first, then the view and
// display hooks, then one getter per node setting, then the multi-mesh hooks.
// The host base appends its own operations after the last one here. Never
// insert, remove or reorder a virtual operation of this class.
//
// Settings are read through the getters at every use: the node answers each
// from its attribute, so a value may change between two calls. Worker passes
// must read what they need on the main thread before they start.
class KNode {
public:
    KNode();
    KNode(const KNode&) = delete;
    KNode& operator=(const KNode&) = delete;

    // ---------------------------------------------------------------- engine
    virtual ~KNode();

    // Binds the sculpt object: eBound, eUnusableObject, or eBindRefused
    // because a sculpt delta exists and the new object's face or vertex
    // count matches.
    enum BindResult { eBound = 0, eUnusableObject = 1, eBindRefused = 2 };
    virtual int SetMeshObject(KMeshObject* object);
    // Deletes the bound object, then calls onReleaseMeshObject.
    virtual void ReleaseMeshObject();
    // Makes the sculpt delta over the bound object's mesh.
    virtual bool CreateMorphDelta();
    // Never called by the engine; the nodes answer false.
    virtual bool queryOption1(int option) = 0;
    virtual bool queryOption2(int option) = 0;
    virtual bool queryOption3(int option) = 0;
    // Opens a sculpt phase; false when the engine is not ready.
    virtual bool InitSculpt();
    // Sets the mark flag; always true.
    virtual bool SetMark();
    // Builds the face adjacency of the base level.
    virtual bool UpdateAdjFaceList();
    // Starts a brush stroke. startPoint is the brush centre in object space,
    // cursorNormal the tool cursor's normal axis, axisU the negated second
    // in-plane cursor axis, surfaceNormal the surface normal at the hit,
    // screenPoint the cursor in view pixels, radius the object-space brush
    // radius, mode the sculpt mode at the press (without modifier keys);
    // the host nodes always pass true as the last argument.
    virtual bool InitTransform(const KPoint3& startPoint, const KPoint3& cursorNormal, const KPoint3& axisU,
                               const KPoint3& surfaceNormal, const KPoint2& screenPoint, float radius, int mode,
                               bool fullSetup);
    // One brush step at a stroke sample.
    virtual bool Transform(const KPoint3& position, const KPoint2& screenPosition, const KPoint3& normal);
    // Ends the stroke; the host nodes pass true.
    virtual void FinishTransform(bool clearWeights);
    // Closes the sculpt phase.
    virtual void FinishSculpt(bool apply);
    // Clears the mark flag.
    virtual void ClearMark();
    // The node makes its host-side colour delta over the given host mesh and
    // stores it in colorDelta. The second argument is not read.
    virtual bool CreateColorDelta(MObject& hostMesh, int unused) = 0;
    // Level operations; quiet skips the octree, display-cache and sculpt-cache
    // work.
    virtual bool SubdivideAll(bool quiet);
    virtual bool SetActiveLevel(int level);
    virtual bool PropagateLevelEdits();
    virtual bool DeleteTopLevel(bool quiet);
    virtual bool DeleteTopLevelXfn(bool quiet);
    // Makes `level` current again with the stores as a record of an earlier
    // level change holds them (its undo or redo): the sculpt object is given
    // `objectLevels` levels again (an evaluation at a coarser level leaves it
    // fewer, a level change subdivides it up to the sculpt delta's), the level
    // is made current on it, the sculpt delta and the colour delta without
    // carrying any detail across levels, `putBack` then writes what the record
    // holds, and the sculpt cache (and in a sculpt session the level's octree,
    // built anew, and display cache) is made over that. False, changing
    // nothing, without the stores or for levels they do not hold.
    bool PutBackLevel(int level, int objectLevels, const std::function<void()>& putBack);
    // An evaluation at a coarser output level leaves the sculpt object with
    // fewer levels than the node's stores hold; the object's own mesh is
    // subdivided again up to the sculpt delta's level count (a multi-mesh
    // composite is left alone). The level operations start from it.
    void BringObjectToDeltaLevels();
    // After the sculpt object and delta were built again over a new input mesh: what is held per
    // vertex of the old mesh goes, to be derived again over the new one (the pose driver, with its
    // joints' skin weights, at the next evaluation; each part's mask when the poses are applied).
    // A part's mask that fits the new sculpt delta level by level, painted perhaps, is kept.
    void DropDataOfReplacedMesh();
    virtual KMaterialSet* GetMtlSet();
    // Kept for the slot order; nothing calls them.
    virtual int GetReservedInt1(int value);
    virtual int GetReservedInt2(int value);

    // ----------------------------------------------------- view and display
    // Active-view pixel coordinates of a point; false when the view rejects it.
    virtual bool objectToView(const KPoint3& objectPoint, float& viewX, float& viewY) = 0;
    virtual bool worldToView(const KPoint3& worldPoint, float& viewX, float& viewY) = 0;
    virtual void objectToWorld(const KPoint3& objectPoint, KPoint3& worldPoint) = 0;
    // Camera directions in world space: (0, 0, 1) and (1, 0, 0) without a camera.
    virtual KPoint3 getViewDirection() = 0;
    virtual KPoint3 getUpDirection() = 0;
    virtual KPoint3 getObjViewDirection() = 0;
    virtual KPoint3 getObjUpDirection() = 0;
    virtual KPoint3 getObjEyePoint() = 0;
    virtual void updateBrushTexture() = 0;
    // A display cache computed whole over the active level; with makeCurrent
    // it also becomes the current cache and joins the per-level list.
    virtual KDisplayCache* createDisplayCache(bool makeCurrent) = 0;
    virtual void updateLowerLevelsDisplayCaches() = 0;
    // A new progress reporter; the caller deletes it.
    virtual KProgressCallback* createProgressCallback() = 0;
    virtual void reservedHook() = 0;
    // Called at the end of ReleaseMeshObject.
    virtual void onReleaseMeshObject() = 0;
    // Builds the pose-skin mesh of the given item and hands it to the engine.
    virtual bool updatePoseSkin(int item) = 0;

    // ------------------------------------------------------------- settings
    // With withModifiers the Control key mapping applies; the Shift mapping
    // applies whenever Shift is held.
    virtual int getSculptMode(bool withModifiers) = 0;
    virtual int getPushPullMode() = 0;
    virtual float getPaintPressMult(bool withPressure) = 0;
    virtual bool getAccumulate() = 0;
    // A KSymmetry value: eSymmetryX, eSymmetryY, eSymmetryZ mirror in the
    // x, y, z plane; eSymmetryOff is off.
    virtual int getSymmetry() = 0;
    virtual bool getDoSymmetrySnapping() = 0;
    virtual float getSymmetrySnapRadius() = 0;
    virtual bool getFullRecEval() = 0;
    virtual bool getUseFalloff() = 0;
    virtual bool getUseFalloff2() = 0;
    virtual bool getUseFalloffCurve() = 0;
    virtual float getFalloffRimValue() = 0;
    virtual float getFalloffCenterValue() = 0;
    virtual float getFalloffExtra1() = 0;
    virtual float getFalloffExtra2() = 0;
    virtual bool getUseFalloff2Curve() = 0;
    virtual float getFalloff2RimValue() = 0;
    virtual float getFalloff2CenterValue() = 0;
    virtual float getFalloff2Extra1() = 0;
    virtual float getFalloff2Extra2() = 0;
    virtual bool getQuickFlatten() = 0;
    virtual int getNumSmoothIterations() = 0;
    virtual int getNumSharpenIterations() = 0;
    virtual int getNumSmoothIterations2() = 0;
    virtual int getNumSharpenIterations2() = 0;
    virtual bool getAlignToMotion() = 0;
    virtual bool isProjectivePattern() = 0;
    virtual bool getColorAsAlpha() = 0;
    virtual int getPatternMode() = 0;
    virtual void getProjectiveTiling(int& tilesX, int& tilesY) = 0;
    virtual bool getProjectiveTilingFit() = 0;
    virtual bool getAffectGeometry() = 0;
    virtual bool getAffectVertColor() = 0;
    virtual bool getAffectStencil() = 0;
    virtual bool getAffectTexture(bool requirePainted) = 0;
    virtual bool getAffectTexStencil(bool requirePainted) = 0;
    virtual float getVertColorStrength(bool withPressure) = 0;
    virtual KPoint3 getVertexPaintColor() = 0;
    virtual void setVertexPaintColor(const KPoint3& color) = 0;
    virtual float getTextureStrength(bool withPressure) = 0;
    virtual bool getShowProjBackground() = 0;
    virtual bool getScreenOffset(float& offsetX, float& offsetY) = 0;
    virtual bool getRandPatternRotation() = 0;
    virtual bool getRandPatternOffset() = 0;
    virtual bool getRandPatternScale() = 0;
    virtual int getMaxPatternRotation() = 0;
    virtual float getMaxPatternOffset() = 0;
    virtual float getMinPatternScale() = 0;
    virtual float getMaxPatternScale() = 0;
    virtual void getProjectiveSize(float& sizeX, float& sizeY) = 0;
    virtual int getProjectiveRot() = 0;
    virtual float getProjectiveOpac() = 0;
    virtual bool getProjectiveTilingFit2() = 0;
    virtual int getPatternUVchannel() = 0;
    virtual float getUvsetpatternOpac() = 0;
    virtual int getRefimageRot() = 0;
    virtual float getRefimageOpac() = 0;
    virtual void getRefimageSize(float& sizeX, float& sizeY) = 0;
    virtual bool getUseColorAsStencil() = 0;
    virtual bool getUseStencil() = 0;
    virtual bool getInvertStencil() = 0;
    virtual bool getUseChainPatterns() = 0;
    virtual bool getDoSmoothGeomSubdivs() = 0;
    virtual bool getDoSmoothColorSubdivs() = 0;
    virtual bool getDoSmoothUVSubdivs() = 0;
    // A switch despite its name: the slot answers bool.
    virtual bool getNumViewSubdivLvls() = 0;
    virtual int getNumRenderSubdivLvls() = 0;
    virtual bool getForceRenderTopLevel() = 0;
    virtual bool getDoKeepSmGroups() = 0;
    virtual bool getDoSmoothProtectOpenEdges() = 0;
    virtual bool getReservedFlag() = 0;
    virtual bool getUnderNorm() = 0;
    virtual bool getUnderTangs() = 0;
    virtual bool getUnderSkin() = 0;
    virtual bool getUnderSkinSolid() = 0;
    virtual bool getUnderVect() = 0;
    virtual int getDisplayMode() = 0;
    virtual float getObjectOpacity() = 0;
    virtual bool getUseShaders() = 0;
    virtual bool getUseShadow() = 0;
    virtual int getShadowFilter() = 0;
    virtual int getShadowAzm() = 0;
    virtual int getShadowAlt() = 0;
    virtual bool getUseSpecular() = 0;
    virtual float getSpecularStren() = 0;
    virtual bool getUseDiffuse() = 0;
    virtual bool getCullBackface() = 0;
    virtual bool getUseSSAO() = 0;
    virtual float getSSAOradius() = 0;
    virtual int getSSAOsamples() = 0;
    virtual bool getShowTextures() = 0;
    virtual float getTextureOpac() = 0;
    virtual int getPoseAnimOn() = 0;
    virtual bool getPoseUseCache() = 0;
    virtual int getLiveRbfUpdate() = 0;
    virtual float getRbfExponent() = 0;
    virtual float getRbfScale() = 0;
    // Spaces of standard, flexor, pose and mix targets (KTargetSpace):
    // eSpaceObject or eSpaceTangent.
    virtual int getBlendSpace() = 0;
    virtual int getCsSpace() = 0;
    virtual int getPsdSpace() = 0;
    virtual int getMixTargSpace() = 0;
    virtual bool getNeutralize() = 0;
    virtual bool getHiActiveParts() = 0;
    virtual int getGroupAnimOn() = 0;
    virtual int getMixTracksOn() = 0;
    virtual bool getPorjEditMush() = 0;
    virtual bool getDynMasksOn() = 0;
    virtual int getDynMaskActive() = 0;
    virtual float getDynMaksGamma() = 0;
    virtual float getDynMaksCeiling() = 0;
    virtual int getDynMaskAlt() = 0;
    virtual int getDynMaskAzm() = 0;
    virtual bool getWrapUVs() = 0;
    virtual int getUVchannel() = 0;
    virtual int getObjSmIt() = 0;
    virtual int getTexChannel() = 0;
    virtual float getMixTracks(int index) = 0;
    virtual bool getGroupsJointsOn() = 0;
    virtual bool getMixJointsOn() = 0;

    // ------------------------------------------------------------ multi-mesh
    virtual bool doMultiSculpt() = 0;
    virtual bool initMultiSculpt() = 0;
    virtual bool finishMultiSculpt() = 0;

    // ------------------------------------------------------------ accessors
    // A reference accessor returns the member's address so that the host
    // side (or the code that builds the object) can set it.
    KMeshObject* GetMeshObject() const { return meshObject; }
    KMorphDelta* GetMorphDelta() const { return morphDelta; }
    KMorphDelta** MorphDeltaRef() { return &morphDelta; }
    bool HasMorphDelta() const { return morphDelta != nullptr; }
    // The sculpt delta's subdivided mesh; null without a delta.
    KSubdivMesh* GetDeltaMesh() const;
    // The mesh the engine sculpts on while neutralisation is on: the sculpt
    // object's neutral-shape mesh; null when there is none.
    KSubdivMesh* GetNeutralSubdivMesh() const;
    KColorDelta* GetColorDelta() const { return colorDelta; }
    KColorDelta** ColorDeltaRef() { return &colorDelta; }
    KMorphTarget* GetNeutralTarget() const { return neutral; }
    KMorphTarget** NeutralTargetRef() { return &neutral; }
    KMorphTarget* GetNeutralCTarget() const { return neutralC; }
    KMorphTarget** NeutralCTargetRef() { return &neutralC; }
    // The tangent bases of the neutral's skin: every level, and the base
    // level alone (for cage deltas). Filled by BuildBases; owned.
    KMeshBasesUV2* GetBases() const { return neutralBases; }
    KMeshBasesUV2* GetCageBases() const { return neutralBases0; }
    KMeshBasesUV2* GetNeutralCBases() const { return neutralCBases; }
    KMeshBasesUV2* GetNeutralCBases0() const { return neutralCBases0; }
    KPatternCollection* GetPatternCollection() const { return patterns; }
    KPatternCollection** PatternCollectionRef() { return &patterns; }
    KRefImageCollection* GetRefImages() const { return refImages; }
    KMaterialSet** MtlSetRef() { return &mtlSet; }
    KRandomMother* GetRandom() const { return random; }
    std::vector<KDynMask*>& GetDynMasks() { return dynMasks; }
    int GetDynMaskCount() const { return static_cast<int>(dynMasks.size()); }
    KDynMask* GetDynMask(int i) const;
    // The active dynamic mask's value at an object-space point (1 when no
    // mask is active or masks are off). Main thread only: it may ask the host.
    float ActiveDynMaskValue(const KPoint3& p);
    // Marks vertex v for re-projection into the stencil (nothing without a
    // stencil projection). Main thread only.
    void MarkProjectedVertex(int v);
    // Fills the record's dynamic-mask values for the listed vertices from
    // the active mask at their sculpted positions (see CaptureDynMask of
    // KStrokeSettings). Main thread.
    void CaptureStrokeDynMask(KStrokeSettings& settings, const std::vector<int>& verts);
    // The stencil projection registered by a stencil display, or null; not
    // owned.
    KStencilProjection* GetStencilProjection() const { return stencilProjection; }
    void SetStencilProjection(KStencilProjection* projection) { stencilProjection = projection; }
    // Re-projects the whole mesh when the stroke reads the projected pattern
    // and the projection is not current (stroke set-up).
    void RefreshStencilProjection();
    // Re-projects the vertices a step marked while the stroke reads the
    // projected pattern (end of a step that changed the mesh).
    void UpdateStencilProjection();
    // Re-projects every vertex after the level or the mesh changed.
    void ReprojectStencil();
    std::vector<KFlexorTarget*>& GetFlexors() { return flexors; }
    int GetNumFlexors() const { return static_cast<int>(flexors.size()); }
    KFlexorTarget* GetFlexor(int i) const;
    std::vector<KPoseTarget*>& GetPoses() { return poses; }
    std::vector<KPoseTarget*>& GetPosesC() { return posesC; }
    KJointRBFdelta* GetRbfDelta() const { return rbfDelta; }
    KJointRBFdelta** RbfDeltaRef() { return &rbfDelta; }
    KPosePartsCollection* GetPoseParts() const { return poseParts; }
    KPosePartsCollection** PosePartsRef() { return &poseParts; }
    KMixTargetSet* GetMixTargets() const { return mixTargets; }
    KMixTargetSet** MixTargetsRef() { return &mixTargets; }
    bool IsSculpting() const { return sculpting; }
    KDisplayCache* GetDisplayCache() const { return displayCache; }
    KDisplayCache** DisplayCacheRef() { return &displayCache; }
    std::vector<KDisplayCache*>& DisplayCachesRef() { return displayCaches; }
    KDisplayCache* GetDisplayCacheAt(int i) const;
    bool GetChainStarted() const { return chainStarted; }
    KPoint3& ChainAnchorRef() { return chainAnchor; }
    KControlCollection* GetControls() const { return controlCollection; }
    KControlCollection** ControlsRef() { return &controlCollection; }
    KThreadGroup* GetThreads() const { return threads; }
    // Runs body(begin, end) over [0, count) on the engine's worker pool:
    // contiguous ranges of count / T + 1 (T workers; the last range ends at
    // count), and returns when every range is done. The bodies must write
    // disjoint data and must not call the host. Small counts run inline.
    void RunPass(int count, const std::function<void(int begin, int end)>& body);
    KAdjFaceList2* GetAdjFaceList() const { return adjFaces; }
    std::vector<KNode*>& FollowersRef() { return followers; }
    int GetFollowerCount() const { return static_cast<int>(followers.size()); }
    // Follower i's engine, or null.
    KNode* GetFollower(int i) const;
    bool GetOutputChanged() const { return outputChanged; }
    void SetOutputChanged(bool value) { outputChanged = value; }
    // Set by every operation that changes what the surface shape draws; the shape's next draw
    // consumes it.
    void SetDisplayChanged(bool value) { displayChanged = value; }
    bool& DisplayChangedRef() { return displayChanged; }
    bool GetUseSelection() const { return useSelection; }
    void SetUseSelection(bool value) { useSelection = value; }
    int GetCurrentTime() const { return currentTime; }
    void SetCurrentTime(int ticks) { currentTime = ticks; }
    // Deletes the current pose skin and keeps the given mesh.
    void SetPoseSkin(KMesh* mesh);
    KMesh* GetPoseSkin() const { return poseSkin; }

    // ---------------------------------------------------------- target lists
    // The standard list first, then the extra list: one index space.
    int GetStandardTargetCount() const { return static_cast<int>(targets.size()); }
    int GetExtraTargetCount() const { return static_cast<int>(extraTargets.size()); }
    int GetTargetCount() const { return GetStandardTargetCount() + GetExtraTargetCount(); }
    // Null for an index outside both lists.
    KMorphTarget* GetTarget(int i) const;
    std::vector<KMorphTarget*>& TargetsRef() { return targets; }
    std::vector<KMorphTarget*>& ExtraTargetsRef() { return extraTargets; }

    // ----------------------------------------------------------- group table
    enum { kGroupRows = 40 };
    int GetMorphGroupCount() const { return groupCount; }
    // Row i while it is in use, else null.
    KMorphGroup* GetMorphGroup(int i) const;
    // Appends in row groupCount, deleting a group a read left in that row
    // (another than `group`); refused once 39 rows are used.
    bool AddMorphGroup(KMorphGroup* group);
    // Moves the rows above i down by one and drops the count; the group is
    // not deleted.
    bool RemoveMorphGroup(int i);
    // Row i of the control table (null outside 0 .. 39).
    KGroupControl* GetGroupControl(int i) const;
    // Row references for the node reader and the command switch, which fill
    // both tables row by row; the count is theirs to keep in step.
    KMorphGroup*& GroupRowRef(int i) { return groups[i]; }
    KGroupControl*& GroupControlRowRef(int i) { return groupControls[i]; }
    int& GroupCountRef() { return groupCount; }
    // The same shift on the control table; the shared count is left alone,
    // so callers remove the control first and then the group.
    bool RemoveGroupControl(int i);
    int GetActiveGroup() const { return activeGroup; }
    // Stores the group shown and its pad point, and marks the output as
    // changed and the sculpt delta as holding a blend, so that a session
    // started next keeps (and re-blends) it instead of the kept copy.
    void SetActiveGroup(int group, const KPoint2& padPoint);
    // Between these two the user drags a group's pad point: every drag
    // blends the group into the sculpt delta, and time-driven evaluation
    // leaves that blend alone instead of overwriting it with the tracks.
    void BeginGroupBlend();
    void EndGroupBlend();
    bool IsGroupBlending() const { return groupBlending; }
    const KPoint2& GetActiveGroupPoint() const { return activeGroupPoint; }
    // Empties the sculpt delta's valid frame range so that the next track
    // evaluation recomputes it; the key tracks call it on every change.
    void ResetChangedRange();

    // ------------------------------------------------------- sculpt phase
    // True when the control collection or a group control holds keys.
    bool HasAnimatedTracks() const;
    // True when an evaluation has something of its own to put into the
    // sculpt delta: keyed tracks or groups, mix targets switched on, or pose
    // deltas with pose animation on. Otherwise the delta is the artist's work
    // area and nothing may replace it.
    bool AnimationDrivesDelta();
    // Whether the keyed tracks may evaluate over the work area now, outside a time change the
    // undo queue keeps (the work area's state answers; strokes no shape holds stay).
    bool TracksMayEvaluate();
    // (Re)builds sculptCache for the active level: base plus delta.
    void fillSculptCache();
    // Rewrites the positions of an existing sculptCache.
    void refreshSculptCache();
    // Evaluates the animated deltas at a time (key ticks) for a level
    // number (-1: every level of the sculpt delta).
    void EvaluateAtLevel(int time, int level);
    // The next EvaluateAtLevel evaluates the tracks even when no animation
    // drives the delta any more, so that what the last evaluation laid into
    // the work area (the correction of a pose just deleted) goes with it.
    void EvaluateOnceMore() { evaluateOnceMore = true; }
    // While a render evaluates, EvaluateAtLevel only runs with full
    // recursive evaluation on.
    void BeginRenderEvaluation();
    void EndRenderEvaluation();
    bool IsRenderEvaluation() const { return renderEvaluation; }
    // The subdivision collection of the sculpt object's mesh, or null.
    KSubdivCollection* GetSubdivCollection() const;

    // -------------------------------------------------- target transfers
    // Every transfer answers false for missing arguments (the target is left
    // as it was) and true without a sculpt delta (nothing changes), unless
    // said otherwise. Spaces: 1 object, 2 tangent.
    //
    // A target from an imported mesh with one position per base vertex (the
    // imported shape minus the rest shape, subdivided like the sculpt
    // delta); false, with the target emptied, for another vertex count. The
    // standard form goes through tangent frames and takes the neutral out;
    // the pose form goes through frames when the pose space is 2, the
    // flexor form when the flexor's own space is 2.
    bool SetTargetFromMesh(KMesh* mesh, KMorphTarget* target);
    bool SetPoseFromMesh(KMesh* mesh, KPoseTarget* target);
    bool SetFlexorFromMesh(KMesh* mesh, KFlexorTarget* target);
    // A target from coordinate arrays holding one value per vertex of the
    // sculpt object's active level: the differences from that level, those
    // with a squared length below 1e-9 left out. False when an array has
    // another length (the target is then left empty).
    bool SetTargetFromPositions(const std::vector<float>& x, const std::vector<float>& y,
                                const std::vector<float>& z, KMorphTarget* target);
    // The neutral (the second neutral, on the given base positions) from the
    // sculpt delta, turned into tangent space by bases when given.
    bool SetNeutralFromDelta(KMeshBasesUV2* bases);
    bool SetNeutralCFromDelta(KMeshBasesUV2* bases, const KPoint3* positions);
    // A target from the sculpt delta minus the neutral (turned into object
    // space by bases), in tangent space relative to the neutral's shape for
    // the standard form and, for the others, when the node's space for the
    // kind is 2. Positions (rest count) replace the rest positions as base
    // positions; the pose companion is measured from the second neutral; the
    // flexor form also takes `minus` out. False without target or bases.
    bool CopyFromDeltaXfn(KMorphTarget* target, KMeshBasesUV2* bases);
    bool CopyPoseFromDelta(KPoseTarget* target, KMeshBasesUV2* bases, const KPoint3* positions = nullptr);
    bool CopyPoseCFromDelta(KPoseTarget* target, KMeshBasesUV2* bases, const KPoint3* positions);
    bool CopyFlexorFromDelta(KFlexorTarget* target, KMeshBasesUV2* bases, KSubdivMesh* minus = nullptr);
    bool CopyMixFromDelta(KMixTarget* target, KMeshBasesUV2* bases);
    // Fills a target from the sculpt delta through the given tangent bases.
    bool CopyDeltaToTarget(KMorphTarget* target, KMeshBasesUV2* bases);
    // The same for pose and flexor targets (and the neutral), in the node's
    // space for the kind, and for mix targets, in the target's own space.
    bool CopyDeltaToPose(KMorphTarget* target, KMeshBasesUV2* bases);
    bool CopyDeltaToMix(KMorphTarget* target, KMeshBasesUV2* bases);
    // CopyDeltaToMix with its three settings given: the frames are those of
    // the sculpt object's UV channel uvChannel (-1: the sculpt object's own
    // bases; false for a channel it does not have), a space of 1 or 2 is
    // stored in a mix target first (any other value keeps its own), and
    // every stored offset is scaled by weight.
    bool CopyDeltaToMixEx(KMorphTarget* target, int uvChannel, int space, float weight);
    // Adds the changes made since the last accumulation (or since the sculpt
    // phase opened), divided by the weight (0 counts as 0.001), to a mix
    // target; the plain form in the node's mix-target space, the Ex form in
    // the target's own space.
    bool AddDeltaToMix(KMixTarget* target, KMeshBasesUV2* bases, float weight);
    bool AddDeltaToMixEx(KMixTarget* target, KMeshBasesUV2* bases, float weight);
    // Loads a target into the sculpt delta over the neutral, directly or
    // through tangent frames on the target's own base shape.
    bool LoadTargetToDelta(KMorphTarget* target);
    bool LoadTargetToDeltaXfn(KMorphTarget* target, KMeshBasesUV2* bases);
    bool LoadTargetToDeltaXfnEx(KMorphTarget* target, KMeshBasesUV2* bases);

    // -------------------------------------------- target spaces (object or
    // tangent), in KNodeTangentSpace.cpp. Lines go to standard output as
    // each item is reached.
    void ConvertObj2Tang(int uvChannel, int oldSmoothing, int newSmoothing);
    void ConvertObj2TangXfn(int uvChannel, int oldSmoothing, int newSmoothing);
    void ConvertTang2Obj(int uvChannel, int smoothing);
    void ConvertTang2ObjXfn(int uvChannel, int smoothing);
    // The neutral alone, on the sculpt object's own UV set.
    void ConvertNeutralObj2Tang(int oldSmoothing, int newSmoothing);
    void ConvertNeutralTang2Obj(int smoothing);
    // Derives the target's cage deltas again from its finest-level deltas,
    // in tangent space (through the bases pair) or in object space.
    void ConvertTarget(KMorphTarget* target, bool tangent);
    void RebuildTargets();
    // Replaces the bases pair (BuildBasesC: the second pair) with the frames
    // of the neutral's skin: subdivided as given, or as the sculpt object's
    // levels when skinMesh is null.
    void BuildBases(KSubdivMesh* skinMesh);
    // The NEUTRAL's pair built over the sculpt object's levels when there is none or when it holds
    // fewer levels than the sculpt delta (built while the object stood at a coarser level, its
    // finest frames were a coarser level's, and the cages derived through them came out turned).
    void BuildNeutralPairIfShort();
    void BuildBasesC(KSubdivMesh* skinMesh);
    // The target's skin smoothed `smoothing` times and subdivided to
    // `levels` levels like the sculpt delta; the caller deletes it. Null
    // without a sculpt delta.
    KSubdivMesh* BuildSkinShape(KMorphTarget* target, int smoothing, int levels);
    // Re-expresses an object-space target for a new smoothing count so that
    // skin shape plus delta stays where it was.
    void RebaseTargetSmoothing(KMorphTarget* target, int oldSmoothing, int newSmoothing);
    // A new delta mesh holding the skin shape for the new count minus the
    // one for the old count; the caller deletes it.
    KSubdivMesh* CalcSkinSmoothingDelta(KMorphTarget* target, int oldSmoothing, int newSmoothing);
    // A change of the base cage's smoothing count: the neutral (and the
    // poses and flexors) keep their shapes; the sculpt delta is emptied.
    void ChangeObjectSmoothing(int oldSmoothing, int newSmoothing);
    // Per base vertex, what the base level shows past the finest-level values its base vertices
    // share with the finer levels, at a smoothing count: the neutral's base-cage offset less its
    // finest-level offset there, both in object space. A change of the count keeps the shape the
    // base level showed in the neutral's cage (SetBaseLevelShift); with a count never changed the
    // cage is derived from the finest deltas and the two agree. Empty at the count 0 (whose skin
    // is the bare cage: the counts changed away from it come back to no shift) and without a
    // neutral that holds deltas.
    std::vector<KPoint3> BaseLevelShift(int smoothing);
    // Derives the neutral's cage again so that BaseLevelShift gives `shift` (object space, per
    // base vertex; missing entries count as zero).
    void SetBaseLevelShift(const std::vector<KPoint3>& shift);
    // True when a pose of the pose list holds geometry or colour deltas.
    bool HasPoseDeltas() const;
    // The first flexor with that id, or null.
    KFlexorTarget* FindFlexor(int id) const;
    bool HasFlexorDeltas() const;
    // Per face of mesh, the transform from the rest frame (the sculpt
    // object's base when rest is null) to mesh's frame, through target 0's
    // posed frame when it has deltas; a new block the caller frees, or null.
    KXform* CalcFaceTransforms(KMesh* mesh, KMesh* rest);
    // Inverse rest frame times mesh frame per face, each inverted on request.
    KXform* CalcFaceTransforms(KMesh* mesh, KMesh* rest, bool invert);
    // CalcFaceTransforms (mesh, rest) followed by mesh's face frame as
    // target 0 poses it (mesh's own frame when target 0 has no deltas), and
    // the inverse of that; new blocks the caller frees, or null.
    KXform* CalcPosedFaceTransforms(KMesh* mesh, KMesh* rest);
    KXform* CalcInversePosedFaceTransforms(KMesh* mesh, KMesh* rest);

    // ---------------------------------------------------- brush geometry
    // The closest surface point to p within the symmetry snap radius, from
    // the active level's octree, through a one-entry cache. Main thread only.
    bool SnapToSurface(const KPoint3& p, KPoint3& out);
    // Forgets the cached snap (hit and remembered point); the stroke set-up
    // calls it, so that a new stroke searches again.
    void ForgetSnap();
    bool HitCacheValid() const { return hitCacheValid; }
    const KPoint3& LastSnapQuery() const { return lastSnapQuery; }
    const KPoint3& LastSnapResult() const { return lastSnapResult; }

    // Gatherings from the active level's octree, with the mirrored region
    // when symmetry is on; they append to the given lists (each element at
    // most once) and are false without an octree. Main thread only.
    bool GatherVerts(const KPoint3& centre, float radius, std::vector<int>& verts);
    bool GatherFaces(const KPoint3& centre, float radius, std::vector<KMeshFace*>& faces);
    bool GatherFacesAndVerts(const KPoint3& centre, float radius, std::vector<KMeshFace*>& faces,
                             std::vector<int>& verts);
    bool GatherSegment(const KPoint3& centre, float enclosingRadius, const KPoint3& p1, const KPoint3& p2,
                       float brushRadius, std::vector<KMeshFace*>& faces, std::vector<int>& verts);
    bool GatherSegmentWeighted(const KPoint3& centre, float enclosingRadius, const KPoint3& p1, const KPoint3& p2,
                               float brushRadius, const KPoint3& p3, bool continuation, const KFalloffCache* curve,
                               float secondRadius, std::vector<KMeshFace*>& faces, std::vector<int>& verts,
                               std::vector<float>& weights);
    bool GatherFacesInVolume(const KBrushVolume& volume, std::vector<KMeshFace*>& faces);
    bool GatherFacesInViewVolume(const KViewVolume& volume, std::vector<KMeshFace*>& faces);

    // Reads every setting and the stroke state that a brush step's kernels
    // and workers use into the record, on the main thread. The stencil
    // coordinates and the dynamic-mask values are captured by the caller,
    // which owns those objects (see KStrokeSettings).
    void ReadStrokeSettings(KStrokeSettings& settings);
    // Snaps the mirrored form of each centre to the surface (when symmetry
    // snapping is on) and keeps the answers in the record, so that the
    // kernels never search from a worker. Main thread.
    void PrepareMirrors(KStrokeSettings& settings, const KPoint3* centres, int count);

    // Stroke-start weights (first falloff). Main thread.
    float GetStartWeight(const KStrokeSettings& s, int vertex, const KPoint3& p, const KPoint3& centre) const;
    float GetStartWeightUV(const KStrokeSettings& s, const KPoint3& p, const KPoint3& centre, int uvIndex) const;

    // Influence kernels of the steps (second falloff). Read-only: called
    // from every worker at once.
    float GetGeomWeight(const KStrokeSettings& s, int vertex, const KPoint3& p, const KPoint3& centre) const;
    float GetGeomWeightUV(const KStrokeSettings& s, const KPoint3& p, const KPoint3& centre, int uvIndex) const;
    float GetColorWeight(const KStrokeSettings& s, const KPoint3& p, const KPoint3& centre) const;
    float GetColorWeightUV(const KStrokeSettings& s, const KPoint3& p, const KPoint3& centre, int uvIndex) const;
    KPoint4 GetPatternColorProjected(const KStrokeSettings& s, int vertex, const KPoint3& p,
                                     const KPoint3& centre) const;
    KPoint4 GetPatternColor(const KStrokeSettings& s, const KPoint3& p, const KPoint3& centre) const;

    // ------------------------------------------------------ stroke state
    KPoint3& GetStrokePoint(int i) { return strokePoints[i]; }
    const KPoint3& GetStrokePoint(int i) const { return strokePoints[i]; }
    KPoint3& BrushAxisURef() { return brushAxisU; }
    KPoint3& BrushAxisVRef() { return brushAxisV; }
    KPoint3& AveragedNormalRef() { return averagedNormal; }
    KPoint3& CursorNormalRef() { return cursorNormal; }
    KPoint3 GetBrushAxisU() const { return brushAxisU; }
    KPoint3 GetBrushAxisV() const { return brushAxisV; }
    float GetBrushRadius() const { return brushRadius; }
    float& BrushRadiusRef() { return brushRadius; }
    KFalloffCache*& FalloffRef() { return falloff; }
    KFalloffCache*& Falloff2Ref() { return falloff2; }
    KMesh*& SculptCacheRef() { return sculptCache; }
    KMesh* GetSculptCache() const { return sculptCache; }
    KSubdivMeshI*& EntryCacheRef() { return entryCache; }
    KSubdivMeshI* GetEntryCache() const { return entryCache; }
    KMeshSmoother*& GeometrySmootherRef() { return geometrySmoother; }
    KColorSmoother*& ColorSmootherRef() { return colorSmoother; }
    KScalarSmoother*& StencilSmootherRef() { return stencilSmoother; }
    KMaterialSet* GetMaterialSet() const { return mtlSet; }
    int*& VertexUVMapRef() { return vertexUVMap; }
    int& VertexUVMapCountRef() { return vertexUVMapCount; }
    int GetVertexUVMap(int i) const { return vertexUVMap && i >= 0 && i < vertexUVMapCount ? vertexUVMap[i] : -1; }
    bool& FirstStepRef() { return firstStep; }
    bool& StrokeActiveRef() { return strokeActive; }
    KScalarSmoother* GetStencilSmoother() const { return stencilSmoother; }
    KColorDelta* GetTargetColors() const { return targetColors; }
    int GetStrokeMode() const { return strokeMode; }
    const KPoint3& GetNormalHistory(int i) const { return normalHistory[i]; }
    const KPoint3& GetAveragedNormal() const { return averagedNormal; }
    const KPoint3& GetAverageNormal() const { return averageNormal; }
    const KPoint2& GetScreenPoint(int i) const { return screenPoints[i]; }
    const KPoint3& GetBrushCentre(int i) const { return brushCentres[i]; }
    const KPoint3& GetPushDirection(int i) const { return pushDirections[i]; }
    // The face and barycentric point of the stroke-start hit [0] and of the
    // latest hit [1], written by the host's hit test; face -1 = no hit.
    int& HitFaceRef(int i) { return hitFace[i]; }
    KPoint3& HitBaryRef(int i) { return hitBary[i]; }
    bool IsStrokeActive() const { return strokeActive; }
    bool IsFirstStep() const { return firstStep; }

    // ------------------------------------------------- member references
    // One-line access for the node reader, the command switch and the host
    // layer: the writable stroke-state entries, the phase flags and the
    // owned helpers. No logic beyond the member access.
    KPoint2& ScreenPointRef(int i) { return screenPoints[i]; }
    KPoint3& BrushCentreRef(int i) { return brushCentres[i]; }
    KPoint3& PushDirectionRef(int i) { return pushDirections[i]; }
    KPoint3& NormalHistoryRef(int i) { return normalHistory[i]; }
    KPoint3& AverageNormalRef() { return averageNormal; }
    int& StrokeModeRef() { return strokeMode; }
    KPoint3& LastSnapQueryRef() { return lastSnapQuery; }
    KPoint3& LastSnapResultRef() { return lastSnapResult; }
    bool& SculptingRef() { return sculpting; }
    bool& MarkRef() { return mark; }
    bool IsMarked() const { return mark; }
    // Whoever takes a pair this way may replace or reshape it: the pair is then built again by the
    // next BuildBases / BuildBasesC, whatever its inputs.
    KMeshBasesUV2*& NeutralBasesRef()
    {
        neutralPairBuild.valid = false;
        return neutralBases;
    }
    KMeshBasesUV2*& NeutralBases0Ref()
    {
        neutralPairBuild.valid = false;
        return neutralBases0;
    }
    KMeshBasesUV2*& NeutralCBasesRef()
    {
        neutralCPairBuild.valid = false;
        return neutralCBases;
    }
    KMeshBasesUV2*& NeutralCBases0Ref()
    {
        neutralCPairBuild.valid = false;
        return neutralCBases0;
    }
    // Both pairs built again by their next BuildBases / BuildBasesC (a pair read from a file, or
    // replaced in any other way than through BuildBasesPair).
    void ForgetPairBuilds()
    {
        neutralPairBuild.valid = false;
        neutralCPairBuild.valid = false;
    }
    // Off: every BuildBases / BuildBasesC builds its pair, even from the inputs of the pair it has
    // (for the checks that the kept pair is the built one).
    static void SetKeepUnchangedPairs(bool on);
    KRandomMother*& RandomRef() { return random; }
    KRefImageCollection*& RefImagesRef() { return refImages; }
    KMesh*& NeutralBackupRef() { return neutralBackup; }
    KMesh* GetNeutralBackup() const { return neutralBackup; }
    KThreadGroup*& ThreadsRef() { return threads; }
    KMeshSmoother* GetGeometrySmoother() const { return geometrySmoother; }
    KColorSmoother* GetColorSmoother() const { return colorSmoother; }
    KColorSmoother* GetColorSharpener() const { return colorSharpener; }
    // The sculpt delta of vertex i of the current level; zero without a
    // sculpt object or a delta, or when i is not below the sculpt object's
    // vertex count.
    KPoint3 GetDeltaVertex(int i) const;

    // ------------------------------------------------ shared member names
    // The names the node classes, the binding and the display share for the
    // members above. Each forwards to the member that holds the value, or
    // reads the field directly; element accessors do not check the index.
    bool GetSculptFlag() const { return IsSculpting(); }
    KDisplayCache** DisplayCacheAt(int i) { return &displayCaches[i]; }
    KOctTree* GetOctTreeAt(int i) const { return octTrees[i]; }
    KStencilProjection* GetStencilObj() const { return GetStencilProjection(); }
    KStencilProjection** StencilObjRef() { return &stencilProjection; }
    KMorphTarget* GetNeutral() const { return GetNeutralTarget(); }
    KSubdivMesh* GetNeutralizedMesh() const { return GetNeutralSubdivMesh(); }
    // The composite mesh of a multi-mesh sculpt (the sculpt object's), or null.
    KSubdivMeshComp* GetCompMesh() const;
    KPatternCollection* GetPatterns() const { return GetPatternCollection(); }
    KControlCollection* GetControlCollection() const { return GetControls(); }
    KFalloffCache* GetFalloffCache() const { return falloff; }
    KFalloffCache*& FalloffCacheRef() { return FalloffRef(); }
    KFalloffCache* GetFalloff2Cache() const { return falloff2; }
    KFalloffCache*& Falloff2CacheRef() { return Falloff2Ref(); }
    KDynMask* DynMaskAt(int i) const { return dynMasks[i]; }
    std::vector<KMorphTarget*>& TargetsARef() { return TargetsRef(); }
    std::vector<KMorphTarget*>& TargetsBRef() { return ExtraTargetsRef(); }
    int GetNumTargetsA() const { return GetStandardTargetCount(); }
    int GetNumTargetsB() const { return GetExtraTargetCount(); }
    int GetNumTargets() const { return GetNumTargetsA() + GetNumTargetsB(); }
    std::vector<KPoseTarget*>& PosesRef() { return GetPoses(); }
    int GetNumPoses() const { return static_cast<int>(poses.size()); }
    KPoseTarget* GetPose(int i) const { return poses[i]; }
    KPoseTarget** PoseSlotAt(int i) { return &poses[i]; }
    KFlexorTarget** FlexorSlotAt(int i) { return &flexors[i]; }
    int GetNumMorphGroups() const { return GetMorphGroupCount(); }
    // Rows of the fixed group table (kGroupRows); the count is the caller's.
    void SetMorphGroupAt(int i, KMorphGroup* group) { GroupRowRef(i) = group; }
    KMorphGroup** MorphGroupSlotAt(int i) { return &GroupRowRef(i); }
    // Set by the sculpt node when components were taken for the stroke; the
    // stroke engine then works on the selection only.
    bool& ComponentSelectionRef() { return useSelection; }
    // Raised whenever new display data was handed on or must be.
    bool& DisplayUpdateRef() { return DisplayChangedRef(); }
    void SetDisplayUpdate(bool value) { SetDisplayChanged(value); }
    // Set by the sculpt node when its input geometry changes; cleared when a
    // sculpt session opens.
    uint8_t& InputChangedRef() { return m_inputChanged; }

    // Non-virtual forms of the setting getters.
    bool AffectsGeometry() { return getAffectGeometry(); }
    bool AffectsVertColor() { return getAffectVertColor(); }
    bool AffectsStencil() { return getAffectStencil(); }
    bool AffectsTexture(bool requirePainted) { return getAffectTexture(requirePainted); }
    bool AffectsTexStencil(bool requirePainted) { return getAffectTexStencil(requirePainted); }
    KPoint3& GetVertexPaintColorInto(KPoint3& color)
    {
        color = getVertexPaintColor();
        return color;
    }
    int PoseAnimOn() { return getPoseAnimOn(); }
    int UVChannel() { return getUVchannel(); }

    // ------------------------------------------------------ stroke steps
    // Pattern spacing and jitter of one stamp from the stroke state; false
    // when no stamp is due. When the scale jitter ran, the radius before it
    // is written to *savedRadius, for the caller to restore after the step.
    bool PrepareStamp(float* savedRadius);

    // ------------------------------------------------------ worker passes
    // One record per processor (made on first use); records keep their
    // scratch buffers from one step to the next.
    std::vector<KStrokeThreadData>& ThreadDataRef() { return threadData; }
    void PrepareThreadData();
    // Splits n vertex (or face) entries over the records: vertStart and
    // vertCount (faceStart and faceCount) per worker.
    void SplitVerts(uint32_t n);
    void SplitFaces(uint32_t n);
    // Runs the entry once per record on the worker pool and waits for all.
    void RunStrokePass(int (*entry)(void*));
    // Runs range(record, begin, end) over the list positions [0, count) on
    // the shared pool, in small ranges its free threads claim one at a
    // time (a worker woken late holds nothing up), all with the first
    // record: for kernels whose vertices each depend only on themselves and
    // whose records differ only in their ranges. Leaves telling the delta
    // that it changed to the caller.
    void RunVertexRangesOnPool(void (*range)(const KStrokeThreadData&, uint32_t, uint32_t), uint32_t count);
    // A smoothing pass: every worker computes its range into its scratch,
    // then, after all have finished, every worker writes its range back.
    void RunSmoothingPass(int (*compute)(void*));

    // ------------------------------------ octrees and display caches per level
    KOctTree* GetOctTree() const { return octTree; }
    KOctTree** OctTreeRef() { return &octTree; }
    std::vector<KOctTree*>& OctTreesRef() { return octTrees; }
    bool UpdateOctTree();
    bool UpdateOctTreeRefit();
    bool UpdateOctTreeRebuild();
    bool SelectOctTree();
    bool RebuildOctTrees();
    // The same, with beside() run on the calling thread while the trees are built on another
    // (work that touches none of the node's data, such as the display's GL programs). Main thread.
    bool RebuildOctTrees(const std::function<void()>& beside);
    bool DropTopOctTree();
    bool ClearOctTrees();
    void DropTopDisplayCache(bool recompute);
    void SelectDisplayCache();
    bool ClearDisplayCaches();
    // The octree after a stroke: each step notes in the current octree the
    // vertices it moved (as the display cache recorded them); at the
    // stroke's end UpdateOctTreeOfStroke refits that tree for those alone
    // (without a current tree: UpdateOctTree).
    void NoteOctTreeMoves();
    bool UpdateOctTreeOfStroke();

protected:
    // The stored targets that follow a level change, with their kind.
    enum { kLevelTargetStandard, kLevelTargetFlexor, kLevelTargetGroup, kLevelTargetMix };
    void ForEachLevelTarget(const std::function<void(KMorphTarget*, int kind)>& visit) const;
    // The body of DeleteTopLevel (object space) and DeleteTopLevelXfn.
    bool DropTopLevel(bool quiet, bool tangentSpace);
    bool StoresCanDropLevel() const;
    // Stroke set-up helpers.
    void SizeStrokeRecords(bool setVertCount);
    void ReleaseStrokeScratch();
    void BuildVertexUVMap(int channel);
    // Weights of the stroke-start brushes within factor x radius of the
    // stroke start; false without an octree or a display cache.
    // smoothIterations > 0 smooths the gathered region first (kinds 5, 6).
    bool StartWeights(int kind, float factor, const KStrokeSettings& s, int smoothIterations = 0);
    void SetUpFlatten(const KPoint3& surfaceNormal);
    // The geometry smoother on the sculpt cache, rebound when the vertex
    // count still fits, else made anew.
    void PrepareGeometrySmoother();
    void ReplaceStencilSmoother();
    void SetUpSmoothing(int kind, const KStrokeSettings& s);
    void SetUpSharpening(const KStrokeSettings& s);
    void SetUpErase(const KStrokeSettings& s);
    // Push and pull (kinds 8, 9): the stroke-start normals, or a fresh
    // texture stroke for texture-stencil painting.
    void SetUpPushPull(const KStrokeSettings& s, bool affectTexStencil);
    // The texture start pass of kinds 0 to 3: stroke reset, start point and
    // start image of every texture, then the start weights of the texels
    // under the brush on the workers.
    void TextureStartPass(int kind, KStrokeSettings& s);
    // The paint-texture form of the stroke-start modes 0 to 3; it never
    // changes the sculpt delta.
    void StepStartTexture(int mode);
    // True when the step's moved vertices are to be marked for the stencil
    // projection (a projected pattern with a stencil projection).
    bool MarksProjection();
    // One step of a stroke-start or a gathering brush; true when the sculpt
    // delta changed.
    bool StepStartMode(int mode);
    bool StepScreenDragMode(int mode);
    bool StepInflate();
    // Main thread: makes the inflate brush's compact copy (inflate) of the
    // weighted vertices' region, the first n vertices of the level; with
    // shared set its loops run on the workers in stretches of `stretch`.
    void MakeInflateRegion(const std::vector<int>& weighted, int n, bool shared, int stretch);
    bool StepGatheringMode(int mode);
    // The gathering brushes whose per-vertex work runs on the stroke workers
    // (push 8, pull 9, smooth 12, relax 17, clone 18, restore 19).
    bool StepPushPull(int mode);
    bool StepSmooth(int mode);
    // Readies smoothValues' slots for a step listing listSize vertices of
    // the geometry smoother's buffer (every slot given up when they may
    // not hold its values); false when there is no buffer for the sculpt
    // level.
    bool ReadySmoothSlots(size_t listSize);
    bool StepClone();
    bool StepRestore();
    // The clone brush's set-up: picks the source point or the destination
    // (and with it the clone offset) on every paint texture.
    void SetUpClone(const KStrokeSettings& s);
    // The stroke-start point of texture t in its UV channel, from the start
    // hit; false without a hit face or a usable channel.
    bool TextureStartUV(KTexture* t, KPoint2& uv);
    // Shared parts of the worker-driven gathering brushes.
    void MarkGathered(const std::vector<KMeshFace*>& faces, const std::vector<int>& verts, bool markFaces,
                      bool projectMoves);
    void RecordGatheredUndo(const std::vector<int>& verts, const KStrokeSettings& s);
    const KUVSubdivChannel* StepPatternChannel(KStrokeSettings& s);
    bool StepTexturePass(int mode, KStrokeSettings& s, const KUVSubdivChannel* patternChannel, float strength,
                         float colorStrength);
    bool SmoothingReady(const KStrokeSettings& s, int mode);
    // The gathering brushes done in the step itself (attract 10, repel 11,
    // sharpen 13, erase 14, drag 15, flatten 16).
    bool StepAttractRepel(int mode);
    bool StepSharpen();
    bool StepErase();
    bool StepDrag();
    bool StepFlatten();
    // What every in-step brush reads and gathers for one step.
    struct InStepFrame;
    bool StepDragTexture(InStepFrame& f);
    bool SharpenOnWorkers(InStepFrame& f, int iterations, const std::vector<float>& amounts, bool marked,
                          bool& changed);

    // What a bases pair was last built from by BuildBasesPair (with no skin mesh). A pair is a
    // function of the skin, the sculpt object's base level (positions past the skin's, faces), the
    // kinds of the sculpt delta's levels and the object's quad topology caches; its UV set is only
    // a pointer it reads frames through. While the pair is as that build left it (nothing took it
    // through a reference accessor or read it from a file) and every one of these inputs is
    // unchanged, a rebuild would make the same pair.
    struct PairBuild {
        bool valid = false;
        const KMeshBasesUV2* first = nullptr;
        const KMeshBasesUV2* cage = nullptr;
        const void* caches = nullptr;
        int cacheCount = 0;
        std::vector<unsigned char> triangleLevels;
    };
    struct PairInputs;
    void BuildBasesPair(KMorphTarget* skinTarget, KSubdivMesh* skinMesh, KMeshBasesUV2*& first,
                        KMeshBasesUV2*& cage, PairBuild& build);
    static void RecordPairBuild(PairBuild& build, const PairInputs& inputs, const KMeshBasesUV2* first,
                                const KMeshBasesUV2* cage);
    // True when the pair that `build` recorded is the one a build from today's inputs makes.
    static bool PairStillBuilt(const PairBuild& build, const PairInputs& inputs, const KMeshBasesUV2* first,
                        const KMeshBasesUV2* cage);

    // Members in the order the engine lays them out. Pointers are null until
    // the object is made; every operation tests them before use.
    void* lock;  // kept for the layout; no path takes it
    std::vector<KNode*> followers;
    bool outputChanged;
    bool displayChanged = false;
    KMusterMorphControl* legacyTrackControl1;
    KMusterMorphControl* legacyTrackControl2;
    KControlCollection* controlCollection;
    KGroupControl* groupControls[kGroupRows];
    int currentTime;
    KMeshObject* meshObject;
    std::vector<KMorphTarget*> targets;
    std::vector<KMorphTarget*> extraTargets;
    KMorphGroup* groups[kGroupRows];
    int groupCount;
    std::vector<KPoseTarget*> poses;
    std::vector<KPoseTarget*> posesC;
    std::vector<KFlexorTarget*> flexors;
    KMorphTarget* neutral;
    KMeshBasesUV2* neutralBases;
    KMeshBasesUV2* neutralBases0;
    KMorphTarget* neutralC;
    KMeshBasesUV2* neutralCBases;
    KMeshBasesUV2* neutralCBases0;
    KMorphDelta* morphDelta;
    KColorDelta* colorDelta;

    // stroke record, first part
    KPoint3 strokePoints[4];
    KPoint2 screenPoints[3];
    KPoint3 cursorNormal;
    KPoint3 brushCentres[2];
    KPoint3 pushDirections[2];
    KPoint3 brushAxisU;
    KPoint3 brushAxisV;
    KPoint3 averagedNormal;
    KPoint3 normalHistory[5];
    float brushRadius;

    bool sculpting;
    bool mark;
    bool strokeActive;
    bool renderEvaluation;

    // stroke record, second part
    int strokeMode;
    bool useSelection;
    KMeshSmoother* geometrySmoother;
    std::vector<KStrokeThreadData> threadData;
    KStrokeThreadData::SmoothValues smoothValues;
    // The lists a worker-pass step gathers into: emptied by every step but
    // kept, so that a step does not grow them again from nothing.
    std::vector<KMeshFace*> stepFaces;
    std::vector<int> stepVerts;
    std::vector<float> stepWeights;
    // The inflate brush's scratch, kept from step to step (each engine has
    // its own): a compact copy of the brushed region for its smoothing
    // passes, made for the stroke's weighted vertices and kept while they
    // stay the same.
    struct InflateScratch {
        bool made = false;            // cleared by every press
        std::vector<int> region;      // the weighted vertices it was made for, in index order
        std::vector<int> sources;     // each value's vertex: the region, then one per unweighted neighbour
        std::vector<KPoint4> values;  // the normals by place (x, y, z; w unused)
        std::vector<int> offsets;     // each place's first entry; one more at the end
        std::vector<int> entries;     // each place's neighbours as places in values
        std::vector<float> scales;    // 1 / (neighbour count + 1)
        std::vector<int> places;      // every vertex's place while the copy is made, else -1
        std::vector<std::vector<int>> stretchEntries, stretchOutside;  // as made, per stretch of places
        std::vector<int> stretchStarts, outsideStarts;
    };
    InflateScratch inflate;

    KMesh* sculptCache;
    KMesh* poseSkin;
    KSubdivMeshI* entryCache;
    KOctTree* octTree;
    std::vector<KOctTree*> octTrees;
    KPatternCollection* patterns;
    KDisplayCache* displayCache;
    std::vector<KDisplayCache*> displayCaches;

    // stroke record, third part
    KStencilProjection* stencilProjection;
    KColorSmoother* colorSmoother;
    KColorSmoother* colorSharpener;
    KScalarSmoother* stencilSmoother;
    KColorDelta* targetColors;
    bool chainStarted;
    KPoint3 chainAnchor;

    KAdjFaceList2* adjFaces;
    // symmetry snap cache
    KPoint3 lastSnapQuery;
    KPoint3 lastSnapResult;
    bool hitCacheValid;
    KFalloffCache* falloff;
    KFalloffCache* falloff2;
    bool firstStep;
    KRandomMother* random;
    int* vertexUVMap;
    int vertexUVMapCount;
    KRefImageCollection* refImages;
    KJointRBFdelta* rbfDelta;
    KPosePartsCollection* poseParts;
    KMesh* neutralBackup;
    KPoint3 averageNormal;
    KThreadGroup* threads;
    KMaterialSet* mtlSet;
    int hitFace[2];
    KPoint3 hitBary[2];
    std::vector<KDynMask*> dynMasks;
    // The stroke records' dynamic-mask capture buffer, kept between steps.
    std::shared_ptr<KDynMaskBuffer> dynMaskBuffer;
    KMixTargetSet* mixTargets;
    KAdjVertList* vertNeighbours;
    KAdjFaceList* vertFaces;
    bool skipLevelRebuild;
    int activeGroup;
    KPoint2 activeGroupPoint;
    bool groupBlending = false;
    bool evaluateOnceMore = false;

    // The squared brush radius of the current step, taken before a pattern
    // stamp may scale the radius for that one step.
    float stepRadiusSquared;
    // The sizes of the brushed meshes (each of a multi-mesh sculpt on its
    // own), taken once a stroke for the brushes that scale by them: attract,
    // repel, sharpen, erase and restore's snap.
    KMeshExtents strokePieces;
    bool strokePiecesTaken = false;
    const KMeshExtents& StrokePieces();

public:
    // While either flag is set, refreshing the sculpt object from the host
    // opens no progress window (the node sets them around evaluations that
    // must stay quiet).
    uint8_t quietProgress1;
    uint8_t quietProgress2;
    bool IsProgressQuiet() const { return quietProgress1 != 0 || quietProgress2 != 0; }

    // Evaluation flags that the node's evaluation, its plug reactions and its
    // mouse watcher share (main thread only): take the pre-deformation input
    // at the next evaluation; the time slider is being dragged with a button
    // down; the time changed during such a drag; refresh the next evaluation
    // in full; keep the current level at the next evaluation.
    uint8_t m_takePreDefInput;
    uint8_t m_scrubbing;
    uint8_t m_timeScrubbed;
    uint8_t m_forceUpdate;
    uint8_t m_keepLevel;
    // See InputChangedRef.
    uint8_t m_inputChanged = 0;

private:
    PairBuild neutralPairBuild;
    PairBuild neutralCPairBuild;
};

// True for the stroke-start brushes (eSculptMove to eSculptScreenRestore),
// respectively the gathering brushes (eSculptPush to eSculptRestore).
bool IsSculptMode1(int mode);
bool IsSculptMode2(int mode);

// The clone brush's two-click anchor, shared by the sculpt tool and the
// stroke set-up (main thread only): the tool requests an anchor with a
// Control press in the clone mode; the next clone stroke takes its start as
// the source (first anchor), the stroke after that as the destination,
// which makes the clone offset valid (second anchor).
extern bool anchorRequested;
extern bool firstAnchorSet;
extern bool secondAnchorSet;

} // namespace DorvantaSDK
