#pragma once

#include <GL/gl.h>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MPoint.h>
#include <reze/MStatus.h>
#include <reze/MString.h>
#include <reze/MTime.h>
#include <reze/MVector.h>

#include "core/engine/KNode.h"
#include "core/morph/KWorkArea.h"

namespace DorvantaSDK {
class KChunkStream;
class KFalloffCache;
class KGroupControl;
class KPattern;
class KSubdivMesh;
}  // namespace DorvantaSDK
class MKControlCollection;
class MKMesh;

// The host-side engine node: the core engine completed with what only the
// host can answer (views and cameras, the brush texture, preferences, the
// display caches and GLSL at sculpt start, meshes made from the sculpt). Both
// node classes derive from it, after their host node class, so every engine
// operation a node runs goes through one MKNode. It owns the node's whole
// content and deletes it in its destructor.
//
// The virtual operations keep the engine's slot order; MKNode appends its
// seven after the engine's last one. The settings getters stay abstract and
// the node classes answer them from their attributes. Main thread only.
//
// Split over: MKNode.cpp (life, preferences, sculpt start, stroke entry, hit
// test, evaluation, patterns), MKNodeView.cpp (view, camera and brush
// texture), MKNodeMeshes.cpp (meshes from the sculpt, the brush preview).
class MKNode : public DorvantaSDK::KNode {
public:
    MKNode();
    ~MKNode() override;

    // ------------------------------------------------------ engine slots
    bool CreateMorphDelta() override;
    bool InitSculpt() override;

    // ------------------------------------ view and camera (MKNodeView.cpp)
    bool objectToView(const DorvantaSDK::KPoint3& objectPoint, float& viewX, float& viewY) override;
    bool worldToView(const DorvantaSDK::KPoint3& worldPoint, float& viewX, float& viewY) override;
    void objectToWorld(const DorvantaSDK::KPoint3& objectPoint, DorvantaSDK::KPoint3& worldPoint) override;
    DorvantaSDK::KPoint3 getViewDirection() override;
    DorvantaSDK::KPoint3 getUpDirection() override;
    DorvantaSDK::KPoint3 getObjViewDirection() override;
    DorvantaSDK::KPoint3 getObjUpDirection() override;
    DorvantaSDK::KPoint3 getObjEyePoint() override;
    // Draws the brush falloff in the paint colour into the brush texture.
    void updateBrushTexture() override;
    void onReleaseMeshObject() override {}

    // The falloff constants: the curve is always used between rim 0 and
    // centre 1.
    bool getUseFalloffCurve() override { return true; }
    float getFalloffRimValue() override { return 0.0f; }
    float getFalloffCenterValue() override { return 1.0f; }
    float getFalloffExtra1() override { return 1.0f; }
    float getFalloffExtra2() override { return 1.0f; }
    bool getUseFalloff2Curve() override { return true; }
    float getFalloff2RimValue() override { return 0.0f; }
    float getFalloff2CenterValue() override { return 1.0f; }
    float getFalloff2Extra1() override { return 1.0f; }
    float getFalloff2Extra2() override { return 1.0f; }

    // ------------------------------------ MKNode's own slots, in this order
    virtual void getWorldToObjMatrix(MMatrix& out) { out = worldToObjMatrix; }
    virtual void getObjToWorldMatrix(MMatrix& out) { out = objToWorldMatrix; }
    virtual int updateNeutralFromInput() = 0;
    virtual int updateNeutralFromInputPreDef() = 0;
    virtual void getNodeObject(MObject& out) = 0;
    // The mesh entering the skin cluster upstream of the node, as a new
    // triangle mesh the caller owns; null without one.
    virtual MKMesh* getSkinInputMesh() = 0;
    virtual DorvantaSDK::KGroupControl* createGroupControl() = 0;

    // ------------------------------------------------------- preferences
    // Runs the twelve preference procedures in order; the first failure is
    // shown as a warning and its status returned, the later preferences keep
    // their values.
    static MStatus ReadPrefs();

    // ------------------------------------------------------- sculpt start
    // One display cache per level of the sculpt delta; with a progress
    // object the caller's (to 0.7), else one of its own. True.
    bool BuildDisplayCaches(DorvantaSDK::KProgressCallback* progress);

    // ---------------------------------------------------- stroke and hit test
    // c is negated on the way in (the tool hands the cursor's second axis).
    bool InitTransform(const MVector& a, const MVector& b, const MVector& c, const MVector& d, float screenX,
                       float screenY, float radius, int mode, bool fullSetup);
    bool Transform(const MVector& p, float screenX, float screenY, const MVector& q);
    // Nearest (or first-leaf) hit of the ray on the current octree; stores
    // hit record 1 (face -1 on a miss). The displayed point is the hit on
    // the current display cache's positions.
    bool HitTest(const MVector& origin, const MVector& direction, float& distance, MVector& point,
                 MVector& barycentric, MVector& displayed, bool firstHit);
    bool HitTest(const MVector& origin, const MVector& direction, float& distance, MVector& point,
                 MVector& barycentric, bool firstHit);

    // Evaluates the animated deltas at seconds x 4000 ticks, truncated.
    void EvaluateAtTime(float seconds, int level);
    // The key ticks of a time in seconds: 4000 x t truncated toward zero.
    static int SecondsToTicks(float seconds);
    // Adds the sculpt delta of base vertex i to v (nothing out of range).
    void AddDeltaToVector(int i, MVector& v) const;

    DorvantaSDK::KMeshObject* GetMeshObject() const { return meshObject; }
    // The sculpt object's subdivided mesh, or null.
    DorvantaSDK::KSubdivMesh* GetSubdivMesh() const;

    void setWorldToObjMatrix(const MMatrix& m) { worldToObjMatrix = m; }
    void setObjToWorldMatrix(const MMatrix& m) { objToWorldMatrix = m; }

    // Refreshes the display map of texture 0 of every material, then the
    // active view.
    void UpdateDisplayMaps();

    // Loads the pattern lists on demand; true.
    bool LoadPatterns();
    bool HasPatterns() const;

    // ---------------------------------------------- brush texture (MKNodeView.cpp)
    void bindBrushTexture(int unit);
    // Writes the brush preview, then builds the brush texture or the
    // selected pattern's texture for a paint stroke; false when no texture
    // painting is on.
    bool PrepareBrushTexture();
    // At a paint stroke's start: builds the brush texture (or the selected pattern's texture) again
    // when a setting it is made from (the paint colour, the texture strength, the second falloff,
    // the pattern) changed since it was made, however it was changed: the tool's fields, setAttr,
    // an undo. The stroke then lays what the settings in force say.
    void KeepBrushTextureCurrent();
    GLuint GetBrushTexture() const { return brushTexture; }
    // Side of the brush texture in texels; its centre and radius are
    // kBrushTextureRadius.
    static const int kBrushTextureSize = 1479;
    static const int kBrushTextureRadius = 740;

    // ---------------------------------------------- meshes (MKNodeMeshes.cpp)
    // A new host mesh (under a new transform, with a new lambert) from the
    // sculpt at a level, limited to the mesh's finest.
    void CreateMeshFromSculpt(int level);
    // The quads flag of a mesh made from the sculpt: true without levels,
    // else when the levels are quad levels.
    static bool SculptMeshQuads(const DorvantaSDK::KSubdivMesh& mesh);
    // Writes the 90 x 90 brush preview "morvekPreview.png" into the user's
    // bitmap directory.
    void WriteBrushPreview();
    static const int kPreviewSize = 90;
    // Fills a 90 x 90 RGBA preview (rows from the top) for the brush; the
    // pattern may be null.
    void FillBrushPreview(unsigned char* rgba);

    // ------------------------------------------- pose skin (MKNodePoseSkin.cpp)
    // The item runs over the targets, then the poses, then the mix targets
    // of the mix-target set; the type is the blend space, 1 (the skin on the
    // item's own rest shape) or 2 (the item over the sculpted surface). A
    // new mesh of the current level that the caller owns; null without a
    // sculpt object or for another type. An item past the mix targets, or a
    // missing item, mesh or bases, gives the current level with every vertex
    // zero.
    DorvantaSDK::KMesh* MakePoseSkin(int item, int type);
    // Whether a skin of the type can be made at all (a sculpt object, type 1 or 2).
    bool CanMakePoseSkin(int type) const { return meshObject && (type == 1 || type == 2); }
    // The same part of a multi-mesh skin for a follower node, its vertices
    // taken into the leader's object space.
    DorvantaSDK::KMesh* MakeFollowerPoseSkin(int item, int type, const MMatrix& leaderWorldToObj);

    // ----------------------------------------- content (MKNodeContent.cpp)
    // Binds the node to its host mesh (sculpt object, deltas, rest
    // positions) and, with the flag, fills it with the default content:
    // two neutrals, the 17 phoneme targets, one group with its control and
    // six pose pairs. Every call gives the node a new, empty pattern list.
    void InitFromMesh(const MObject& hostMesh, bool createDefaultContent);
    // Before a new input mesh replaces the node's: deletes the sculpt object, the sculpt delta and
    // the colours of the old mesh, and first what is built over them (display caches, octrees,
    // the sculpt cache) and the painted colours a highlight covered, which were the old mesh's.
    void ReleaseReplacedMesh();
    // The name of target i: the phoneme names for 0 to 16, then "EXT_" and
    // i - 17.
    static MString GetTargetName(int index);
    // The base vertex count of the sculpt object's mesh; 0 without one.
    int GetBaseVertCount() const;
    DorvantaSDK::KMorphTarget* AddExtraTarget();
    // Index over the standard list, then the extra list; false outside them.
    bool DeleteTarget(int index);
    // A pose and its cached twin, named by the first free "Pose 0%i" /
    // "Pose %i".
    void AddPose(DorvantaSDK::KPoseTarget*& pose, DorvantaSDK::KPoseTarget*& cached);
    bool DeletePose(int index);
    DorvantaSDK::KFlexorTarget* AddFlexor();
    // The first flexor of that number; false when none has it.
    bool DeleteFlexor(int flexorNumber);
    // A flexor whose key an edit of its curve took away (a cut) leaves the list but is kept, so
    // that the key put back (the cut's undo) names it again: false when no flexor has the number.
    bool SetFlexorAside(int flexorNumber);
    // The flexor of that number set aside goes back into the list; false when none is aside.
    bool RestoreFlexorSetAside(int flexorNumber);
    // True when a flexor set aside has that number.
    bool HasFlexorSetAside(int flexorNumber) const;
    DorvantaSDK::KMusterMorphControl* GetLegacyTrack() const { return legacyTrackControl1; }
    DorvantaSDK::KMusterMorphControl* GetLegacyTrack2() const { return legacyTrackControl2; }
    // A shape from a host mesh; false for an object that is not a mesh or a
    // mesh the engine refuses.
    bool SetTargetFromMesh(const MObject& hostMesh, DorvantaSDK::KMorphTarget* target);
    bool SetPoseFromMesh(const MObject& hostMesh, DorvantaSDK::KPoseTarget* pose);
    bool SetMixTargetFromMesh(const MObject& hostMesh, DorvantaSDK::KMixTarget* target);
    // The pose name "Pose 0%i" below 10, "Pose %i" from 10 on.
    static MString PoseName(int k);

    // ------------------------------------- persistence (MKNodePersistence.cpp)
    // Writes the node's whole state as one chunk; 0 or the code of the first
    // failed step, shown as a host error. A save (`asSave`) writes the pattern
    // list file beside it and shows its progress; a copy kept in memory (an
    // undo's) does neither.
    int WriteTo(DorvantaSDK::KChunkStream& stream, bool asSave = true);
    // Reads a node chunk written by any build, then repairs older data; 0 or
    // the first failing code. A failed read leaves the content lists empty.
    int ReadFrom(DorvantaSDK::KChunkStream& stream);
    // ReadFrom that changes nothing unless the whole stream reads: on a failed step the content
    // held before is put back (the members a failed read made go again) and the step's code is
    // returned: -1 begin, -2 node chunk, -3 end, -4 a whole read that `accept` turned down; 0 on
    // success (MKNodeRestore.cpp).
    int ReadFromKeeping(DorvantaSDK::KChunkStream& stream, const std::function<bool()>& accept = nullptr);
    // Which of the optional members the node holds. A read adds the members its stream holds and
    // takes none away, so a content read back over a node that has gained members since keeps
    // them unless they are dropped.
    struct Members {
        bool object, neutral, neutralC, bases, bases0, parts, mix, rbf, backup, colors, tracks, delta, refImages;
    };
    Members HeldMembers() const;
    // Drops each optional member that `had` lacks (MKNodeRestore.cpp).
    void DropMembersNotIn(const Members& had);
    // The colours a highlight shows over the painted ones (see PaintUnderHighlightRef), as a
    // stream; null while none shows. The content holds the painted colours alone: what keeps
    // the content to put it back keeps these beside it (MKNodeRestore.cpp).
    std::unique_ptr<DorvantaSDK::KChunkStream> ShownHighlight() const;
    // After content is read back: the highlight `shown` (a stream of ShownHighlight) shows again
    // over the painted colours read, which it covers; null: the colours read show.
    void ShowHighlightAgain(DorvantaSDK::KChunkStream* shown);
    // The input mesh the node last took (the host's data, which follows the input as it
    // changes); null before the first evaluation.
    virtual MObject LastInputMesh() const { return MObject(); }
    // The input as the node's sculpt object was built from it: a copy of the last input mesh with
    // the positions the object was set up from. An evaluation reads the input again only when
    // something asks for it (in an interactive session a time change does not), so the object may
    // hold an older input than the one now. The last input mesh itself where the object holds no
    // positions of its own (none yet, or content read and not yet set up) or another vertex count.
    MObject InputSetUpFrom() const;
    // Content an undo or redo read back as it was kept: the node sets itself up again at its next
    // evaluation, from `setUpFrom` (the input it had set itself up from when the content was kept,
    // so that the sculpt object is the one kept, not one built from the input now; null: the
    // input now), keeping the content, which shows as it was when kept, evaluated at
    // `evaluatedAt`, instead of having the tracks evaluated anew as a file's content.
    virtual void TakeUpContentReadBack(const MTime& evaluatedAt, const MObject& setUpFrom) {
        readBackAt = evaluatedAt, readBackAtTime = true;
        readBackInput = setUpFrom;
    }
    // The input the set-up of content read back starts from: the one kept with the content, else
    // `now`. Taken once.
    MObject TakeSetUpInput(const MObject& now) {
        MObject kept = std::exchange(readBackInput, MObject());
        return kept.isNull() ? now : kept;
    }
    // A node of a lead's multi-mesh session, whose brush works on the lead's composites, takes its
    // share of them, so that its own content is the session's work as it stands; a node no session
    // holds is left as it is. A virtual, so that the sessions asked are those of the module that
    // made the node.
    virtual void HandBackOwnShare() {}
    // The tracks and groups of content read back take the key edits of the curves on their plugs
    // again, as an opened scene's do.
    virtual void AttachKeyEditsAgain() {}
    // The undo or redo of a level change: the engine's PutBackLevel, with the node's own steps
    // after a level change around it (the display handed on again, the pose skin, the outputs).
    virtual bool PutBackActiveLevel(int level, int objectLevels, const std::function<void()>& putBack) {
        return PutBackLevel(level, objectLevels, putBack);
    }
    // At the set-up that takes up read content: the time it was evaluated at when an undo or redo
    // read it back, else (a file's) the keyed tracks are evaluated anew at the next evaluation.
    void SettleReadContentTime();

    // ---------------------------------------------------------- state
    // Flexors set aside by key edits, for the life of the node, each with the place it had in the
    // list: put back there, the list is as it was (a save writes the flexors in its order).
    struct FlexorSetAside {
        std::unique_ptr<DorvantaSDK::KFlexorTarget> flexor;
        size_t place = 0;
    };
    std::vector<FlexorSetAside> flexorsSetAside;
    MTime sculptStartTime;
    MTime changeStamp;
    // See TakeUpContentReadBack.
    MTime readBackAt;
    bool readBackAtTime = false;
    MObject readBackInput;
    // While set, content read keeps its poses and corrective sculpts in the spaces they were kept
    // in instead of carrying them into the spaces the settings name: an undo's state is read back
    // as it was kept, a space setting written after it (its own undo entry) notwithstanding.
    bool readKeepsSpaces = false;
    // The scene's time a load's work in the work area shows at: the time the load ran at, or for
    // content read, the time of the read (a scene's content was saved at the time the scene opens
    // at) or, for content an undo or redo puts back, the time it was kept at, or the time a sculpt
    // session that held it ended at. At another time the tracks replace it (SettleReadContentTime,
    // MorvekTimeChanged).
    MTime readBackShownAt;
    bool surfaceChanged = false;
    bool displayCachesStale = false;
    int displayLevel = 0;
    // The undo copies of the paint textures that a dropped material set held (a sculpt session's
    // end, a setting that rebuilds the set), by picture file, oldest first: the strokes they
    // take back were written to the file. A later set that loads the same file takes them up
    // again; a stroke's undo while there is no set writes the newest back to the file.
    // Each copy has the number of its stroke's undo entry in `tags`; `written` is a checksum of
    // the file as the strokes left it, so that an undo never writes over a picture put there
    // since.
    struct KeptTextureUndo {
        int width = 0, height = 0;
        std::vector<std::vector<unsigned char>> before;
        std::vector<long long> tags;
        unsigned long long written = 0;
    };
    std::map<std::string, KeptTextureUndo>& KeptTextureUndoRef() { return keptTextureUndo; }
    // The number of the undo entry of the stroke that begins, which its texture copies carry
    // (taken by the stroke's start), and of the entry being undone with whether it was a texture
    // stroke's (0: whatever the newest copy takes back, as a script's undo code asks).
    // The user's painted colours while a highlight (pose parts, joints) shows over them in the
    // colour store: the node's content stores these, and the highlight's end puts them back.
    std::unique_ptr<DorvantaSDK::KColorDelta>& PaintUnderHighlightRef() { return paintUnderHighlight; }
    void BeginStrokeEntry(long long entry) { strokeEntry = entry; }
    // The entry made for the whole edit of a painted channel that follows (0 when none was made),
    // taken once.
    long long TakeStrokeEntry() { return std::exchange(strokeEntry, 0); }
    void UndoStrokeEntry(long long entry, bool texture) { undoingEntry = entry, undoingTexture = texture; }
    long long UndoingEntry() const { return undoingEntry; }
    bool UndoingTextureEntry() const { return undoingTexture; }
    // The output level of the last evaluation; kept apart from displayLevel, which every
    // display-cache build rewrites: sharing them made a session's cache build look like an
    // output level change and re-evaluate the animated deltas over unsaved strokes.
    int evalLevel = 0;
    // The host time at which the current sculpt session opened (InitSculpt writes it), and the
    // time stamp of the last sculpt end and of later changes, which the evaluation compares
    // with the current time while no session is open.
    MTime& SculptStartTimeRef() { return sculptStartTime; }
    MTime& LastSculptTimeRef() { return changeStamp; }
    // A session's end for this node's work: its own session closing, or a lead's multi-mesh
    // session handing its share back. The work stands at the current time: the next evaluation
    // shows it, and only a later time change evaluates the tracks again over it (a track changed
    // during the session, a new mix target's among them, does not). So does a load's work the
    // session held: a time change that ended the session left it shown at the new time, and the
    // time set back to the load's own frame is a change from there.
    void StampSessionEnd();
    // Tells the owner of the work area's relation to the keyed tracks `event`, and does what it
    // answers where the answer is for the node: that the tracks evaluate anew has the next
    // evaluation evaluate them at its time, whatever time it is. Without a work area the tracks
    // have nothing to keep, and evaluate anew. True when they do.
    bool TellWorkArea(DorvantaSDK::KWorkArea::Event event);
    // True while the next evaluation is to evaluate the tracks anew (as TellWorkArea asked): an
    // operation run by a code that asked it has the write that ran the code dirty the geometry
    // output, so that the frame shown is evaluated again however the code was sent.
    bool EvaluatesAnewNext() const;
    // Content that came from a file (a scene's saved state, a node file) was evaluated at no time
    // of this scene: its work area holds whatever frame was shown last before the save. The owner
    // hears it (Reopen) and has the next evaluation evaluate the keyed tracks at its time.
    void ForgetEvaluatedTime() { TellWorkArea(DorvantaSDK::KWorkArea::Event::Reopen); }
    // The node's time input was set to `time`, another time than the one its content stands at,
    // outside a sculpt session. Its next evaluation evaluates the tracks at whatever time it comes:
    // the time set, or the one the content stood at when the time comes back to it before
    // anything pulled the output. What a frame shows does not depend on whether something
    // evaluated the node at the frames in between. Content read back and not yet taken up
    // (TakeUpContentReadBack) stood at the time it was kept at: where the scene has left that
    // time, it is taken up as due for the tracks too (a load's work giving way to them).
    void HeardTimeChange(const MTime& time);
    // The subdivision level that the evaluation last wrote to the output.
    int GetOutputLevel() const { return evalLevel; }
    int& OutputLevelRef() { return evalLevel; }
    // The weights the node remembers for its mix tracks that hold no key (entry i for mix target
    // i, `unset` where none was set). Each node class keeps them in an array of its own and names
    // it here once, so that what carries a mix target's referrers reaches it. They are part of the
    // content a save writes and a read (a scene opened, a command's undo) puts back.
    struct RememberedMixWeights {
        float* weights = nullptr;
        int count = 0;
        float unset = 0.0f;
    };
    const RememberedMixWeights& GetRememberedMixWeights() const { return rememberedMixWeights; }
    void SetRememberedMixWeights(const RememberedMixWeights& held) { rememberedMixWeights = held; }

private:
    RememberedMixWeights rememberedMixWeights;
    bool HoldsMixWeightsToWrite() const;
    int WriteMixWeights(DorvantaSDK::KChunkStream& stream);
    // Every remembered weight unset, as content that holds none reads.
    void ForgetMixWeights();
    int ReadMixWeights(DorvantaSDK::KChunkStream& stream);

protected:
    // Parts of the node that the layers above the binding supply (their definitions live with
    // the classes they make: display/reze, maps/reze, nodes/common).
    // The three dynamic masks, in the order the node's dynMaskActive picks them.
    void MakeDynMasks();
    // Compiles the GLSL programs the display draws with (unless done, or forced); whether they
    // exist after the call (not with no GL context current, nor without GL's entry points).
    static bool InitDisplayPrograms(bool force);
    // An empty reference-picture list of this node, with the entries a new node has when asked.
    DorvantaSDK::KRefImageCollection* NewRefImageCollection(bool withDefaultEntries);
    // An empty brush-pattern list of this node.
    DorvantaSDK::KPatternCollection* NewPatternCollection();
    // Writes the user pattern list file beside the saved state.
    void WriteUserPatterns();
    // Reads and drops the pattern chunk older saved states carry.
    int ReadObsoletePatterns(DorvantaSDK::KChunkStream& stream);
    // The plug-in's track collection of this node.
    MKControlCollection* NewControlCollection();
    // The host display cache (with its display cells) of a level over the
    // sculpt object's and the sculpt delta's meshes, unfilled.
    virtual DorvantaSDK::KDisplayCache* MakeDisplayCache(int level, DorvantaSDK::KSubdivMeshI* source,
                                                         DorvantaSDK::KSubdivMeshI* delta);
    // The falloff of texture painting: the node's falloff cache when the
    // second falloff is on, else none.
    DorvantaSDK::KFalloffCache* PaintFalloff();
    // The colour texture painting uses: red for the texture stencil, else
    // the vertex paint colour.
    DorvantaSDK::KPoint3 PaintColor();

    // The pose skin's steps (MKNodePoseSkin.cpp).
    struct SkinItem;
    SkinItem ResolveSkinItem(int item, bool follower);
    DorvantaSDK::KMesh* MakeSkin(int item, int type, bool follower, int& added);
    DorvantaSDK::KMesh* MixSkin(int mixIndex, int& added);
    DorvantaSDK::KMesh* TangentSkin(const SkinItem& item, int& added);
    DorvantaSDK::KMesh* RestShapeSkin(const SkinItem& item, bool follower, int& added);

    // Persistence steps (MKNodePersistence.cpp).
    int ReadMember(DorvantaSDK::KChunkStream& stream, uint16_t tag, int& groupControlsRead, bool& sawTracks);
    void EmptyContentLists();
    void RepairAfterRead(int version, bool sawTracks);
    // Objects a read replaced (sculpt object, colour delta); the display
    // caches may still refer to them, so they go with the node.
    std::vector<std::shared_ptr<void>> retired;

    std::map<std::string, KeptTextureUndo> keptTextureUndo;
    std::unique_ptr<DorvantaSDK::KColorDelta> paintUnderHighlight;
    long long strokeEntry = 0, undoingEntry = 0;
    bool undoingTexture = false;
    MMatrix worldToObjMatrix;
    MMatrix objToWorldMatrix;
    GLuint brushTexture = 0;

    // The settings a brush texture is made from, as they were when it was last made.
    struct BrushTextureKey {
        DorvantaSDK::KPoint3 colour;
        float strength = 0.0f;
        std::vector<float> falloff;
        bool withFalloff = false;
        const DorvantaSDK::KPattern* pattern = nullptr;
        bool operator==(const BrushTextureKey& o) const
        {
            return colour.x == o.colour.x && colour.y == o.colour.y && colour.z == o.colour.z &&
                   strength == o.strength && withFalloff == o.withFalloff && falloff == o.falloff &&
                   pattern == o.pattern;
        }
    };
    BrushTextureKey ReadBrushTextureKey();
    // The brush texture, or the selected pattern's in pattern mode 0, made from the settings in
    // force; false when no texture painting is on.
    bool MakeBrushTexture();
    BrushTextureKey brushTextureKey;
    bool brushTextureMade = false;
    // The settings the brush texture's texels were last filled from (no pattern).
    BrushTextureKey brushImageKey;
    bool brushImageFilled = false;
};
