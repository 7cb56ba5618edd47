#pragma once
// The legacy deformer node "Morvek": a host deformer that carries the whole sculpt engine. Old
// scenes still hold it; the command layer converts it into the sculpt node. The host sees its
// attributes (MorvekNodeAttr.h) beside the deformer's own; the engine part asks the node for every
// setting through the getters, each answering from one attribute or a constant.
//
// Split over: MorvekNode.cpp (life and the first-evaluation set-up), MorvekNodeAttributes.cpp (the
// attribute table), MorvekNodeCompute.cpp (evaluation), MorvekNodeGetters.cpp (settings getters),
// MorvekNodeHooks.cpp (the engine operations the node supplies).
#include <reze/MObject.h>
#include <reze/MPxDeformerNode.h>
#include <reze/MString.h>
#include <reze/MTypeId.h>
#include "core/engine/KSettingsTable.h"
#include "nodes/legacy/MorvekNodeAttr.h"
#include "reze/binding/MKNode.h"

class KQtMouseUpWatcher;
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
    // codes without an operation.
    using CodeOp = void (MorvekNode::*)();
    static const CodeOp* codeTable();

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
    void runCode();
    // Appends outputGeom and each of its elements, so that the host evaluates the node again.
    void dirtyOutput(MPlugArray& affected);

    static MObject s_attrs[MorvekLegacyAttr::kAttrCount];
};
