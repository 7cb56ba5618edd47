// The node's whole state as one chunk (tag 257): the writer, the reader of
// every tag older builds wrote, and the repairs made after reading.

#include <algorithm>
#include <cstdio>
#include <optional>

#include <reze/MGlobal.h>

#include "core/engine/KMeshObject.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMesh.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KGroupControl.h"
#include "core/morph/KMixTarget.h"
#include "core/morph/KMixTargetSet.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KMusterMorphControl.h"
#include "core/morph/KTrackType.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KTopoCaches.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MKFlexorTarget.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMeshObject.h"
#include "reze/binding/MKMixTargetSet.h"
#include "reze/binding/MKMorphGroup.h"
#include "reze/binding/MKMorphTarget.h"
#include "reze/binding/MKNode.h"
#include "display/core/KRefImageCollection.h"
#include "reze/binding/MKControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "reze/binding/MKPosePartsCollection.h"
#include "reze/binding/MKPoseTarget.h"
#include "reze/binding/MKProgressStep.h"

using namespace DorvantaSDK;

namespace {

enum NodeTag : uint16_t {
    kTagNode = 257,
    kTagTarget = 258,
    kTagExtraTarget = 259,
    kTagLegacyTrack = 260,
    kTagGroup = 261,
    kTagGroupControl = 262,
    kTagDelta = 263,
    kTagObsolete264 = 264,
    kTagObsolete265 = 265,
    kTagObject = 266,
    kTagPatterns = 267,
    kTagColors = 268,
    kTagPose = 269,
    kTagLegacyTrack2 = 270,
    kTagRefImages = 271,
    kTagNeutralBackup = 272,
    kTagFlexor = 273,
    kTagTracks = 274,
    kTagNeutral = 275,
    kTagPoseParts = 276,
    kTagMixTargets = 277,
    kTagRbfDelta = 278,
    kTagNeutralLimit = 279,
    kTagNeutralLimit0 = 280,
    kTagCachedPose = 281,
    kTagNeutralC = 282,
    // The weights remembered for mix tracks without keys: pairs of a track's index and its
    // weight. Written only where one differs from the weight such a track plays without one.
    kTagMixWeights = 283,
};

// A stored value that does not fit the node (the code of a value cut off).
const int kUnfit = 8;

struct Messages {
    const char* begin;
    const char* write;
    const char* end;
};

const Messages kObjectMsgs = {"MKNode: can not start to write eKObjectDataChunk chunk\n",
                              "MKNode: can not write eKObjectDataChunk data \n",
                              "MKNode: can not finish to write eKObjectDataChunk chunk\n"};
const Messages kNeutralMsgs = {"MKNode: can not begin to write neutral targt chunk.",
                               "MKNode: can not write neutral targt chunk.",
                               "MKNode: can not finish to write neutral targt chunk."};
const Messages kNeutralCMsgs = {"MKNode: can not begin to write neutralC targt chunk.",
                                "MKNode: can not write neutralC targt chunk.",
                                "MKNode: can not finish to write neutralC targt chunk."};
const Messages kLimitMsgs = {"MKNode: can not begin to write neutralLimit chunk.",
                             "MKNode: can not write neutralLimit chunk.",
                             "MKNode: can not finish to write neutralLimit chunk."};
const Messages kLimit0Msgs = {"MKNode: can not begin to write neutralLimit0 chunk.",
                              "MKNode: can not write neutralLimit0 chunk.",
                              "MKNode: can not finish to write neutralLimit0 chunk."};
const Messages kPartsMsgs = {"MKNode: can not begin to write pose parts chunk.",
                             "MKNode: can not write pose parts chunk.",
                             "MKNode: can not finish to write pose parts chunk."};
const Messages kTargetMsgs = {"MKNode: can not begin to write standard targt chunk\n",
                              "MKNode: can not write standard targt chunk\n",
                              "MKNode: can not finish to write standard targt chunk\n"};
const Messages kExtraMsgs = {"MKNode: can not begin to write extra target chunk\n",
                             "MKNode: can not write extra target chunk\n",
                             "MKNode: can not finish to write extra target chunk\n"};
const Messages kTracksMsgs = {"MKNode: can not begin to write anim contrller collectin chunk.",
                              "MKNode: can not write anim contrller collection chunk.",
                              "MKNode: can not finish to write anim contrller collection chunk."};
const Messages kGroupMsgs = {"MKNode: can not start to write morph groupchunk\n",
                             "MKNode: can not write morph groupchunk\n",
                             "MKNode: can not finish to write morph groupchunk\n"};
const Messages kGroupCtrlMsgs = {"MKNode: can not start to write group ctrl chunk\n",
                                 "MKNode: can not write group ctrl chunk\n",
                                 "MKNode: can not finish to write group ctrl chunk\n"};
const Messages kDeltaMsgs = {"MKNode: can not start to write delta chunk\n", "MKNode: can not write delta \n",
                             "MKNode: can not finish to write delta chunk\n"};
const Messages kPoseMsgs = {"MKNode: can not begin to write pose chunk.", "MKNode: can not write pose chunk\n",
                            "MKNode: can not finish to write pose chunk\n"};
const Messages kCachedPoseMsgs = {"MKNode: can not begin to write pose (c) chunk.",
                                  "MKNode: can not write pose (c) chunk.",
                                  "MKNode: can not finish to write pose (c) chunk."};
const Messages kFlexorMsgs = {"MKNode: can not begin to write flexor chunk.", "MKNode: can not write flexor chunk.",
                              "MKNode: can not finish to write flexor chunk."};
const Messages kBackupMsgs = {"MKNode: can not start to write neutral backup chunk.",
                              "MKNode: can not write neutral backup.",
                              "MKNode: can not finish to write neutral backup chunk."};
const Messages kMixMsgs = {"MKNode: can not start to write mixtargets set chunk.",
                           "MKNode: can not write mixtargets set chunk.",
                           "MKNode: can not finish to write mixtargets set chunk."};
const Messages kRefImagesMsgs = {"MKNode: can not start to write ref images collection chunk.",
                                 "MKNode: can not write ref images collection.",
                                 "MKNode: can not finish to write ref images collection chunk."};
const Messages kMixWeightsMsgs = {"MKNode: can not start to write mix weights chunk.",
                                  "MKNode: can not write mix weights chunk.",
                                  "MKNode: can not finish to write mix weights chunk."};
const Messages kRbfMsgs = {"MKNode: can not start to write rbf delta chunk.", "MKNode: can not write write rbf chunk.",
                           "MKNode: can not finish to write write rbf chunk."};

// The share of a node's save done once the member of this tag is written, from the order
// MKNode::WriteTo writes them in.
float WrittenShare(uint16_t tag)
{
    static const uint16_t order[] = {kTagObject, kTagNeutral,   kTagNeutralC,      kTagNeutralLimit, kTagNeutralLimit0,
                                     kTagPoseParts, kTagTarget, kTagExtraTarget, kTagTracks,  kTagGroup,
                                     kTagGroupControl, kTagDelta, kTagColors,    kTagRefImages,    kTagPose,
                                     kTagCachedPose, kTagFlexor, kTagNeutralBackup, kTagMixTargets, kTagRbfDelta,
                                     kTagMixWeights};
    const size_t count = sizeof order / sizeof order[0];
    for (size_t k = 0; k < count; ++k)
        if (order[k] == tag) return float(k + 1) / float(count);
    return 0.0f;
}

// Begin the member's chunk, run its writer, end it; the first failure shows
// its message and returns the code.
template <class F>
int WriteMember(KChunkStream& s, uint16_t tag, const Messages& m, F body)
{
    int rc = s.BeginChunk(tag);
    if (rc) {
        MGlobal::displayError(m.begin);
        return rc;
    }
    rc = body();
    if (rc) {
        MGlobal::displayError(m.write);
        return rc;
    }
    rc = s.EndChunk();
    if (rc) MGlobal::displayError(m.end);
    return rc;
}

void Log(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

template <class T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* p : list) delete p;
    list.clear();
}

}  // namespace

// ------------------------------------------------------------------ writing

int MKNode::WriteTo(KChunkStream& s, bool asSave)
{
    // Members go out in a fixed order: how far down the list a save is tells how far it got.
    // A copy kept in memory (an undo's) shows no progress of a save.
    std::optional<MKProgressStep> progress;
    if (asSave) progress.emplace("Saving the sculpt state");
    int rc = s.BeginChunk(kTagNode);
    if (rc) {
        MGlobal::displayError("MKNode: can not begin write node chunk\n");
        return rc;
    }
#define MEMBER(tag, msgs, body)                        \
    do {                                               \
        rc = WriteMember(s, tag, msgs, [&] { body; }); \
        if (rc) return rc;                             \
        if (progress) progress->Report(WrittenShare(tag)); \
    } while (0)

    if (auto* object = dynamic_cast<MKMeshObject*>(meshObject)) MEMBER(kTagObject, kObjectMsgs, return object->WriteTo(s));
    if (auto* n = dynamic_cast<MKFlexorTarget*>(neutral)) MEMBER(kTagNeutral, kNeutralMsgs, return n->WriteTo(s));
    if (auto* n = dynamic_cast<MKFlexorTarget*>(neutralC)) MEMBER(kTagNeutralC, kNeutralCMsgs, return n->WriteTo(s));
    if (neutralBases) MEMBER(kTagNeutralLimit, kLimitMsgs, return neutralBases->Write(s));
    if (neutralBases0) MEMBER(kTagNeutralLimit0, kLimit0Msgs, return neutralBases0->Write(s));
    if (poseParts && poseParts->GetCount() > 0) MEMBER(kTagPoseParts, kPartsMsgs, return poseParts->Write(s));
    for (KMorphTarget* t : targets)
        if (auto* m = dynamic_cast<MKMorphTarget*>(t)) MEMBER(kTagTarget, kTargetMsgs, return m->WriteTo(s));
    for (KMorphTarget* t : extraTargets)
        if (auto* m = dynamic_cast<MKMorphTarget*>(t)) MEMBER(kTagExtraTarget, kExtraMsgs, return m->WriteTo(s));
    if (controlCollection) MEMBER(kTagTracks, kTracksMsgs, return controlCollection->WriteTo(s));
    for (int k = 0; k < groupCount && k < kGroupRows; ++k)
        if (auto* g = dynamic_cast<MKMorphGroup*>(groups[k])) MEMBER(kTagGroup, kGroupMsgs, return g->WriteTo(s));
    for (int k = 0; k < groupCount && k < kGroupRows; ++k)
        if (KGroupControl* c = groupControls[k]) MEMBER(kTagGroupControl, kGroupCtrlMsgs, return c->WriteTo(s));
    if (morphDelta) MEMBER(kTagDelta, kDeltaMsgs, return morphDelta->Write(s));
    // A highlight shown over the painted colours is no part of the content.
    if (colorDelta) {
        const KColorDelta* painted = paintUnderHighlight ? paintUnderHighlight.get() : colorDelta;
        MEMBER(kTagColors, kDeltaMsgs, return painted->WriteTo(s));
    }
    // The pattern list lives beside the chunk; its outcome is its own.
    if (asSave) WriteUserPatterns();
    if (refImages) MEMBER(kTagRefImages, kRefImagesMsgs, return refImages->Write(s));
    for (KPoseTarget* p : poses)
        if (auto* m = dynamic_cast<MKPoseTarget*>(p)) MEMBER(kTagPose, kPoseMsgs, return m->WriteTo(s));
    for (size_t k = 0; k < poses.size() && k < posesC.size(); ++k)
        if (auto* m = dynamic_cast<MKPoseTarget*>(posesC[k])) MEMBER(kTagCachedPose, kCachedPoseMsgs, return m->WriteTo(s));
    for (KFlexorTarget* f : flexors)
        if (auto* m = dynamic_cast<MKFlexorTarget*>(f)) MEMBER(kTagFlexor, kFlexorMsgs, return m->WriteTo(s));
    if (neutralBackup) MEMBER(kTagNeutralBackup, kBackupMsgs, return neutralBackup->Write(s));
    if (mixTargets) MEMBER(kTagMixTargets, kMixMsgs, return mixTargets->Write(s));
    if (auto* r = dynamic_cast<MKJointRBFdelta*>(rbfDelta)) MEMBER(kTagRbfDelta, kRbfMsgs, return r->WriteTo(s));
    if (HoldsMixWeightsToWrite()) MEMBER(kTagMixWeights, kMixWeightsMsgs, return WriteMixWeights(s));
#undef MEMBER

    rc = s.EndChunk();
    if (rc) MGlobal::displayError("MKNode: can not finish to write class chunk\n");
    else if (progress) progress->Report(1.0f);
    return rc;
}

// The remembered weights go with the content only where one of them plays otherwise than a track
// without keys and without one (at 1.0): content that holds none reads the same in older builds,
// which can not step over a member they do not know.
bool MKNode::HoldsMixWeightsToWrite() const
{
    const RememberedMixWeights& held = rememberedMixWeights;
    for (int i = 0; held.weights && i < held.count; ++i)
        if (held.weights[i] != held.unset && held.weights[i] != 1.0f) return true;
    return false;
}

int MKNode::WriteMixWeights(KChunkStream& s)
{
    const RememberedMixWeights& held = rememberedMixWeights;
    int rc = 0;
    for (int i = 0; held.weights && i < held.count && !rc; ++i)
        if (held.weights[i] != held.unset && !(rc = s.WriteInt(i))) rc = s.WriteFloat(held.weights[i]);
    return rc;
}

void MKNode::ForgetMixWeights()
{
    const RememberedMixWeights& held = rememberedMixWeights;
    if (held.weights) std::fill(held.weights, held.weights + held.count, held.unset);
}

int MKNode::ReadMixWeights(KChunkStream& s)
{
    const RememberedMixWeights& held = rememberedMixWeights;
    while (!s.IsChunkEnd()) {
        int32_t index = 0;
        float weight = 0.0f;
        int rc = s.ReadInt(index);
        if (!rc) rc = s.ReadFloat(weight);
        if (rc) return rc;
        // A track this node remembers no weight for keeps none.
        if (held.weights && index >= 0 && index < held.count) held.weights[index] = weight;
    }
    return 0;
}

// ------------------------------------------------------------------ reading

void MKNode::EmptyContentLists()
{
    DeleteAll(extraTargets);
    DeleteAll(targets);
    DeleteAll(poses);
    DeleteAll(posesC);
    DeleteAll(flexors);
    // The group objects stay in their rows and are read into again.
    groupCount = 0;
}

namespace {

// Reads a new object of a list; it joins the list only when its read
// succeeded.
template <class T, class L>
int ReadInto(L& list, T* object, int (T::*read)(KChunkStream&), KChunkStream& s)
{
    const int rc = (object->*read)(s);
    if (rc) {
        delete object;
        return rc;
    }
    list.push_back(object);
    return 0;
}

}  // namespace

int MKNode::ReadMember(KChunkStream& s, uint16_t tag, int& groupControlsRead, bool& sawTracks)
{
    const int n = GetBaseVertCount();
    switch (tag) {
    case kTagTarget:
    case kTagExtraTarget: {
        Log(tag == kTagTarget ? "reading target A\n" : "reading target B\n");
        MKMorphTarget* t = new MKMorphTarget(this, GetTargetName(GetTargetCount()).asChar(), n);
        (tag == kTagTarget ? targets : extraTargets).push_back(t);
        return t->ReadFrom(s);
    }
    case kTagLegacyTrack:
    case kTagLegacyTrack2: {
        if (tag == kTagLegacyTrack) Log("reading anim tracks\n");
        KMusterMorphControl* track = tag == kTagLegacyTrack ? legacyTrackControl1 : legacyTrackControl2;
        return track ? track->ReadFrom(s) : 0;
    }
    case kTagGroup: {
        Log("reading group\n");
        if (groupCount >= kGroupRows) return kUnfit;
        const int k = groupCount++;
        if (!groups[k]) groups[k] = new MKMorphGroup(this, n);
        auto* g = dynamic_cast<MKMorphGroup*>(groups[k]);
        return g ? g->ReadFrom(s) : groups[k]->Read(s);
    }
    case kTagGroupControl: {
        Log("reading group anim\n");
        if (groupControlsRead >= kGroupRows) return kUnfit;
        KGroupControl*& c = groupControls[groupControlsRead++];
        // A control read into again (content read back over the node's own) holds the keys read
        // alone: they would otherwise join the keys it held, an undo reading each key in twice.
        if (c) c->Clear();
        else c = createGroupControl();
        return c ? c->ReadFrom(s) : kUnfit;
    }
    case kTagDelta:
        Log("reading delta\n");
        // The host's delta over the sculpt object read before it, which the node's evaluation
        // deforms with; a core delta only when no sculpt object came first.
        if (!morphDelta && !CreateMorphDelta()) morphDelta = new KMorphDelta(this);
        return morphDelta->Read(s);
    case kTagObject: {
        Log("reading object\n");
        if (meshObject) retired.emplace_back(meshObject);
        MKMeshObject* object = new MKMeshObject(this);
        meshObject = object;
        return object->ReadFrom(s);
    }
    case kTagPatterns: {
        Log("reading patterns (obsolete)\n");
        return ReadObsoletePatterns(s);
    }
    case kTagColors: {
        Log("reading vert color\n");
        if (colorDelta) retired.emplace_back(colorDelta);
        // The colours read are the painted ones: a highlight shown over the ones before goes.
        paintUnderHighlight.reset();
        colorDelta = new MKColorDelta(this);
        return colorDelta->ReadFrom(s);
    }
    case kTagPose:
    case kTagCachedPose:
        Log(tag == kTagPose ? "reading PSD target\n" : "reading PSD cached target\n");
        return ReadInto<MKPoseTarget>(tag == kTagPose ? poses : posesC, new MKPoseTarget(this, n),
                                      &MKPoseTarget::ReadFrom, s);
    case kTagNeutralBackup:
        Log("reading neutral backup\n");
        delete neutralBackup;
        neutralBackup = new KMesh();
        return neutralBackup->Read(s);
    case kTagFlexor:
        Log("reading CS target\n");
        return ReadInto<MKFlexorTarget>(flexors, new MKFlexorTarget(this, n, 0), &MKFlexorTarget::ReadFrom, s);
    case kTagTracks:
        sawTracks = true;
        if (!controlCollection) controlCollection = NewControlCollection();
        controlCollection->Clear();
        return controlCollection->ReadFrom(s);
    case kTagNeutral:
    case kTagNeutralC: {
        Log("reading neutral\n");
        KMorphTarget*& slot = tag == kTagNeutral ? neutral : neutralC;
        delete slot;
        MKFlexorTarget* target = new MKFlexorTarget(this, n, 0);
        slot = target;
        return target->ReadFrom(s);
    }
    case kTagPoseParts: {
        Log("reading pose parts\n");
        MKPosePartsCollection* parts = new MKPosePartsCollection();
        const int rc = parts->Read(s);
        if (rc) {
            delete parts;
            return rc;
        }
        delete poseParts;
        poseParts = parts;
        return 0;
    }
    case kTagMixTargets:
        Log("reading BS target\n");
        delete mixTargets;
        mixTargets = new MKMixTargetSet(this);
        return mixTargets->Read(s);
    case kTagMixWeights:
        return ReadMixWeights(s);
    case kTagRbfDelta: {
        Log("reading RBF delta\n");
        delete rbfDelta;
        rbfDelta = nullptr;
        MKJointRBFdelta* r = new MKJointRBFdelta(this);
        const int rc = r->ReadFrom(s);
        if (rc) {
            delete r;
            return rc;
        }
        rbfDelta = r;
        return 0;
    }
    case kTagNeutralLimit:
    case kTagNeutralLimit0: {
        // The bases hang on the sculpt object's UV set, which written data
        // always gives first.
        auto* object = dynamic_cast<MKMeshObject*>(meshObject);
        if (!object) return kUnfit;
        KMeshBasesUV2*& slot = tag == kTagNeutralLimit ? neutralBases : neutralBases0;
        ForgetPairBuilds();
        delete slot;
        slot = new KMeshBasesUV2(object->UVChannelAt(getUVchannel()));
        return slot->Read(s);
    }
    case kTagRefImages: {
        Log("reading ref images\n");
        // A collection that fails to read leaves the one the node had.
        KRefImageCollection* images = NewRefImageCollection(false);
        const int rc = images->Read(s);
        if (rc) {
            delete images;
            return rc;
        }
        // No tool is up over content read back, and a picture is shown only while one is: it
        // opens as it would had it been saved with the tool put down, which hides the picture.
        images->ShowImage(-1);
        delete refImages;
        refImages = images;
        return 0;
    }
    default:
        // Nothing to interpret: the chunk must be empty.
        return 0;
    }
}

int MKNode::ReadFrom(KChunkStream& s)
{
    Log("MKNode::ReadFrom\n");
    MKProgressStep progress("Reading the sculpt state");
    EmptyContentLists();
    ForgetMixWeights();
    // Content read from a file sets the node up from the input it has then.
    readBackInput = MObject();
    const int start = s.GetDepth();
    int groupControlsRead = 0;
    bool sawTracks = false;
    int rc = 0;
    for (bool first = true;; first = false) {
        if (!first && s.GetDepth() == start) break;
        if (s.IsStreamEnd()) break;
        if (s.IsChunkEnd()) {
            rc = s.ReadChunkEnd();
            if (rc) break;
            continue;
        }
        uint16_t tag = 0;
        rc = s.ReadChunkBegin(tag);
        if (rc) {
            MGlobal::displayInfo("MKNode: can not open chunk\n");
            break;
        }
        if (tag == kTagNode) continue;
        rc = ReadMember(s, tag, groupControlsRead, sawTracks);
        if (rc) {
            MGlobal::displayError("MKNode: can not read chunk data\n");
            break;
        }
        if (s.GetSize() > 0) progress.Report(float(double(s.GetPosition()) / double(s.GetSize())));
        rc = s.ReadChunkEnd();
        if (rc) {
            MGlobal::displayError("MKNode: can not finish to read chunk\n");
            break;
        }
    }
    if (rc) {
        // Nothing half read stays in the lists: the node is left empty and
        // usable.
        EmptyContentLists();
        return rc;
    }
    RepairAfterRead(s.GetVersion(), sawTracks);
    progress.Report(1.0f);
    Log("MKNode::ReadFrom\n");
    return 0;
}

// ------------------------------------------------------------------ repairs

void MKNode::RepairAfterRead(int version, bool sawTracks)
{
    const int n = GetBaseVertCount();

    // Older data kept no cached poses: one not yet computed per pose.
    if (posesC.size() < poses.size()) {
        DeleteAll(posesC);
        for (size_t k = 0; k < poses.size(); ++k)
            posesC.push_back(new MKPoseTarget(this, PoseName((int)k).asChar(), n, getPsdSpace()));
    }

    // Index maps reach every vertex of the sculpt delta's levels.
    KSubdivMesh* deltaMesh = morphDelta ? morphDelta->GetDeltaMesh() : nullptr;
    if (deltaMesh) {
        const int F = deltaMesh->GetLevelVertCount(deltaMesh->GetLevelCount() - 1);
        const int V = deltaMesh->GetLevelVertCount(0);
        auto extend = [&](KMorphTarget* t) {
            if (t) t->ExtendIndexMaps(F, V);
        };
        extend(neutral);
        for (KMorphTarget* t : targets) extend(t);
        for (KMorphTarget* t : extraTargets) extend(t);
        for (KFlexorTarget* t : flexors) extend(t);
        for (KPoseTarget* t : poses) extend(t);
        for (KPoseTarget* t : posesC) extend(t);
        if (mixTargets)
            for (int i = 0; i < mixTargets->GetCount(); ++i) extend(mixTargets->GetTarget(i));
    }

    // Data without reference pictures gets the three empty entries a new node has.
    if (!refImages) {
        refImages = NewRefImageCollection(true);
    }

    KSubdivMesh* objectMesh = GetSubdivMesh();
    // Version 1 kept wrong faces in the delta mesh.
    if (version == 1 && KChunkStream::GetCurrentVersion() > 1) {
        Log("backward fix #1\n");
        if (objectMesh && deltaMesh && objectMesh->GetLevelFaceCount(0) == deltaMesh->GetLevelFaceCount(0)) {
            // Written in place: the delta's own faces, not ones it shares with a copy.
            // Level 0's faces are the base faces: the only ones written here.
            const bool own = deltaMesh->OwnFaces();
            for (int f = 0; own && f < objectMesh->GetLevelFaceCount(0); ++f)
                if (KMeshFace* to = deltaMesh->GetLevelFace(f, 0)) *to = *objectMesh->GetLevelFace(f, 0);
        }
    }

    if (poses.empty()) {
        DeleteAll(posesC);
        for (int k = 0; k < 6; ++k) {
            poses.push_back(new MKPoseTarget(this, PoseName(k).asChar(), n, getPsdSpace()));
            posesC.push_back(new MKPoseTarget(this, PoseName(k).asChar(), n, getPsdSpace()));
        }
    }

    KMeshBasesUV2* bases = meshObject ? meshObject->GetBases() : nullptr;
    auto convert = [&](KPoseTarget* p, int space, const char* log, const char* info) {
        if (!p || readKeepsSpaces) return;
        if (!p->HasDeltas()) {
            p->SetSpace(space);
        } else if (p->GetSpace() != space) {
            Log(log);
            MGlobal::displayInfo(info);
            p->ConvertSpace(space, bases);
        }
    };
    for (KPoseTarget* p : poses)
        convert(p, getPsdSpace(), "converting PSD\n", "Converting PSD target to appropriate space.");
    for (KFlexorTarget* f : flexors)
        convert(f, getCsSpace(), "converting CS\n", "Converting CS target to appropriate space.");

    if (deltaMesh && objectMesh) {
        const int c = deltaMesh->GetLevelCount();
        KTopoCaches* caches = meshObject->GetTopoCaches();
        if (!caches || caches->GetCount() != c - 1) {
            Log("backward fix #2\n");
            MGlobal::displayWarning("Morvek: obsolete scene is loaded -- upating Topology Caches");
            meshObject->RebuildTopoCaches(c);
        }
    }

    if (!sawTracks) {
        delete legacyTrackControl1;
        legacyTrackControl1 = nullptr;
        delete legacyTrackControl2;
        legacyTrackControl2 = nullptr;
    }

    // Before version 7 phoneme tracks were keyed one tick late.
    if (version < 7 && controlCollection) {
        for (int i = 0; i < controlCollection->GetCount(); ++i) {
            KMorphControl2* track = controlCollection->GetControl(i);
            if (!track || track->GetType() != eTrackPhonemes) continue;
            if (KMorphKey* key = track->GetFirst()) key->SetTime(key->GetTime() - 1);
        }
    }
}
