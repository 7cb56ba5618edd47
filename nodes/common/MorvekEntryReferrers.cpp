// What refers to an entry of a node's lists, carried along when the list changes.
#include "nodes/common/MorvekEntryReferrers.h"

#include <algorithm>
#include <vector>
#include <reze/MDGModifier.h>
#include <reze/MFnAnimCurve.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MGlobal.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MTime.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KPoseTarget.h"
#include "core/morph/KTrackNotify.h"
#include "core/morph/KTrackType.h"
#include "nodes/common/MorphTrackEdits.h"
#include "nodes/common/MorvekPoseSteps.h"
#include "nodes/common/MorvekStrokeKeying.h"
#include "nodes/common/MorvekTargetDataSteps.h"
#include "reze/binding/MKJointRBFdelta.h"
#include "reze/binding/MKMorphKey.h"
#include "reze/binding/MKNode.h"
#include "reze/util/GraphWalks.h"

using namespace DorvantaSDK;

namespace {

// Where the graph edits go while a command keeps them; null: made for good.
std::vector<std::unique_ptr<MDGModifier>>* g_graphEdits = nullptr;

MPlug nodePlug(MKNode& node, const char* name) {
    MObject self;
    node.getNodeObject(self);
    return self.isNull() ? MPlug() : MFnDependencyNode(self).findPlug(name);
}

// Runs graph edits at once, kept for the command when one keeps them.
void runGraphEdits(std::unique_ptr<MDGModifier> edits) {
    edits->doIt();
    if (g_graphEdits) g_graphEdits->push_back(std::move(edits));
}

// The value a target key holds after target `index` left the list: -2 for a key that goes.
int valueAfterDelete(int value, int index) {
    if (value == index) return -2;
    return value > index ? value - 1 : value;
}

// The same on the curve of `element`, last key first so that a removal moves no key still to
// come.
void carryCurve(const MPlug& element, int index) {
    if (element.isNull() || !element.isConnected()) return;
    MStatus st;
    MFnAnimCurve curve(element, &st);
    if (!st) return;
    for (unsigned int k = curve.numKeys(); k > 0; --k) {
        // Read as the track's list reads a key; a value no int holds names no target and stays.
        const double value = curve.value(k - 1);
        if (!IsTargetIdValue(value)) continue;
        const int was = static_cast<int>(value);
        const int now = valueAfterDelete(was, index);
        if (now == -2)
            curve.remove(k - 1);
        else if (now != was)
            curve.setValue(k - 1, static_cast<double>(now));
    }
}

// Entry `index` of `count` has left a list whose entry i the element of logical index i of the
// array `arrayName` belongs to: the curve that drove the entry's element goes, and each later
// element's curve (or, without one, its value) moves down one element with its entry.
void elementsDown(MKNode& node, const char* arrayName, int index, int count) {
    MPlug array = nodePlug(node, arrayName);
    if (array.isNull() || index < 0 || index >= count) return;
    auto edits = std::make_unique<MDGModifier>();
    auto element = [&array](int i) { return array.elementByLogicalIndex(static_cast<unsigned int>(i)); };
    const MPlug gone = element(index);
    const MPlug goneSource = gone.source();
    if (!goneSource.isNull()) {
        if (goneSource.node().hasFn(MFn::kAnimCurve))
            edits->deleteNode(goneSource.node());
        else
            edits->disconnect(goneSource, gone);
    }
    for (int j = index; j + 1 < count; ++j) {
        const MPlug lower = element(j), upper = element(j + 1);
        const MPlug source = upper.source();
        if (source.isNull()) {
            edits->newPlugValueDouble(lower, upper.asDouble());
        } else {
            edits->disconnect(source, upper);
            edits->connect(source, lower);
        }
    }
    runGraphEdits(std::move(edits));
}

}  // namespace

MorvekEntryReferrers::MorvekEntryReferrers(MKNode& node) : m_node(node) {}

void MorvekEntryReferrers::targetDeleted(int index) {
    KControlCollection* tracks = m_node.GetControlCollection();
    if (!tracks || index < 0) return;
    // The keys first: the curve edits below reach a track whose key-edit callback is attached, and
    // it finds its keys already as the edits leave them.
    for (int i = 0; i < tracks->GetCount(); ++i) {
        KMorphControl2* track = tracks->GetControl(i);
        if (!track || track->GetType() != eTrackPhonemes) continue;
        for (KMorphKey* key = track->GetFirst(); key;) {
            KMorphKey* next = key->GetNext();
            const int now = valueAfterDelete(key->GetValue(), index);
            if (now == -2)
                delete track->RemoveKey(key);
            else
                key->SetValue(now);
            key = next;
        }
    }
    playAnew();
    // Element i of the array is track i's, whatever curves the host holds on the others.
    const MPlug subTracks = nodePlug(m_node, "subTracks");
    for (unsigned int k = 0; !subTracks.isNull() && k < subTracks.numElements(); ++k) {
        const MPlug element = subTracks.elementByPhysicalIndex(k);
        if (element.isNull()) continue;
        const KMorphControl2* track = tracks->GetControl(static_cast<int>(element.logicalIndex()));
        if (track && track->GetType() == eTrackPhonemes) carryCurve(element, index);
    }
}

void MorvekEntryReferrers::mixTargetDeleted(int index, int count) {
    elementsDown(m_node, "mixTracks", index, count);
    // The weights remembered for tracks without keys move down with their targets as the curves
    // do; the place the last target leaves holds none.
    const MKNode::RememberedMixWeights& remembered = m_node.GetRememberedMixWeights();
    const int end = std::min(count, remembered.count);
    if (!remembered.weights || index < 0 || index >= end) return;
    std::copy(remembered.weights + index + 1, remembered.weights + end, remembered.weights + index);
    remembered.weights[end - 1] = remembered.unset;
}

void MorvekEntryReferrers::groupDeleted(int index, int count) {
    elementsDown(m_node, "groupTracks", index, count);
    playAnew();
}

void MorvekEntryReferrers::groupMembersCleared() { playAnew(); }

void MorvekEntryReferrers::neutralChanged() {
    neutralRebuiltFromInput();
    playAnew();
}

void MorvekEntryReferrers::neutralRebuiltFromInput() {
    if (KMeshObject* shaped = m_node.GetMeshObject()) shaped->RebuildNeutralData();
    if (MorvekStrokeKeying* keying = MorvekStrokeKeying::Noting()) keying->neutralRebuilt(m_node);
}

void MorvekEntryReferrers::targetReplaced() { playAnew(); }

void MorvekEntryReferrers::playAnew() {
    NotifyTracksChanged(&m_node);
    // As after an edit of the keys: the frame shown is evaluated again where the work area holds
    // what the tracks or an operation left (the code's write then dirties the geometry output);
    // strokes no target holds stay until a time change that warns and keeps them.
    if (!m_node.IsSculpting()) m_node.TellWorkArea(KWorkArea::Event::KeysEdited);
}

bool MorvekEntryReferrers::poseDeleting(int index) {
    const std::vector<KPoseTarget*>& poses = m_node.GetPoses();
    if (index < 0 || index >= static_cast<int>(poses.size())) return false;
    KPoseTarget* pose = poses[index];
    if (m_node.getPoseAnimOn() && pose && pose->HasDeltas() && m_node.TellWorkArea(KWorkArea::Event::KeysEdited))
        m_node.EvaluateOnceMore();
    return MorvekRemovePoseFromDriver(m_node, pose);
}

void MorvekEntryReferrers::flexorAdded(KFlexorTarget& flexor) {
    MorvekGiveUniqueFlexorId(m_node, &flexor, [this](int id) { return m_node.HasFlexorSetAside(id); });
    if (MorvekStrokeKeying* keying = MorvekStrokeKeying::Noting()) keying->flexorAdded(m_node, flexor);
}

bool MorvekEntryReferrers::flexorIdFree(int id) const {
    return !m_node.FindFlexor(id) && !m_node.HasFlexorSetAside(id);
}

void MorvekEntryReferrers::correctiveRekeyed(KMorphControl2& track, KMorphKey& key, int id) {
    if (key.GetValue() == id) return;
    // The stroke's entry keeps the sculpt the key named, for its undo.
    if (MorvekStrokeKeying* keying = MorvekStrokeKeying::Noting()) return keying->rekeyed(m_node, track, key, id);
    m_node.DeleteFlexor(key.GetValue());
    key.SetValue(id);
}

void MorvekEntryReferrers::correctiveKeyAdded(KMorphControl2& track, int ticks, int id) {
    auto* key = new MKMorphKey(KMorphKey(ticks, id));
    track.InsertKey(key);
    if (MorvekStrokeKeying* keying = MorvekStrokeKeying::Noting()) keying->keyAdded(m_node, track, *key);
}

void MorvekEntryReferrers::correctiveTrackAdded(int index) {
    if (MorvekStrokeKeying* keying = MorvekStrokeKeying::Noting()) keying->trackAdded(m_node, index);
}

void MorvekEntryReferrers::contentRead() {
    auto* rbf = dynamic_cast<MKJointRBFdelta*>(m_node.GetRbfDelta());
    if (!rbf) return;
    MObject self, skin;
    m_node.getNodeObject(self);
    if (!self.isNull() && FindSkinCluster(self, skin)) rbf->Relink(skin);
    rbf->CollectPoses();
}

MorvekEntryReferrers::EditsKept::EditsKept(std::vector<std::unique_ptr<MDGModifier>>& graph) : m_graph(g_graphEdits) {
    g_graphEdits = &graph;
}

MorvekEntryReferrers::EditsKept::~EditsKept() { g_graphEdits = m_graph; }
