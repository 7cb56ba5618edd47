// What refers to an entry of a node's lists, carried along when the list changes.
#include "nodes/common/MorvekEntryReferrers.h"

#include <cmath>
#include <reze/MAnimCurveChange.h>
#include <reze/MFnAnimCurve.h>
#include "core/engine/KMeshObject.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/KTrackType.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

namespace {

MAnimCurveChange* g_curveEdits = nullptr;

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
        const double value = curve.value(k - 1);
        const int was = static_cast<int>(std::lround(value));
        const int now = valueAfterDelete(was, index);
        if (now == -2)
            curve.remove(k - 1, g_curveEdits);
        else if (now != was)
            curve.setValue(k - 1, static_cast<double>(now), g_curveEdits);
    }
}

}  // namespace

MorvekEntryReferrers::MorvekEntryReferrers(MKNode& node, const MPlug& subTracks) : m_node(node), m_subTracks(subTracks) {}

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
        track->NotifyChange();
    }
    // Element i of the array is track i's, whatever curves the host holds on the others.
    for (unsigned int k = 0; !m_subTracks.isNull() && k < m_subTracks.numElements(); ++k) {
        const MPlug element = m_subTracks.elementByPhysicalIndex(k);
        if (element.isNull()) continue;
        const KMorphControl2* track = tracks->GetControl(static_cast<int>(element.logicalIndex()));
        if (track && track->GetType() == eTrackPhonemes) carryCurve(element, index);
    }
}

void MorvekEntryReferrers::neutralChanged() {
    if (KMeshObject* shaped = m_node.GetMeshObject()) shaped->RebuildNeutralData();
}

MorvekEntryReferrers::CurveEditsTo::CurveEditsTo(MAnimCurveChange& change) : m_was(g_curveEdits) {
    g_curveEdits = &change;
}

MorvekEntryReferrers::CurveEditsTo::~CurveEditsTo() { g_curveEdits = m_was; }
