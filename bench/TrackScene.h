#pragma once
// The animated content of the track benchmarks: dense targets on every vertex and phoneme tracks of
// keys one second apart cycling through them, given to any engine node over its sculpt delta.

#include <memory>
#include <vector>

#include "core/engine/KNode.h"
#include "core/morph/KControlCollection.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/KMorphDelta.h"
#include "core/morph/KMorphKey.h"
#include "core/morph/tests/TestTarget.h"
#include "core/subdiv/KSubdivMesh.h"

namespace DorvantaSDK {
namespace bench {

struct BenchTracks : KControlCollection {
    using KControlCollection::KControlCollection;
    KMorphControl2* CreateControl() override { return new KMorphControl2(this); }
};

// Owns the targets and tracks it gives the node; Release takes them off the node again, so that
// the node deletes only what it made itself.
class TrackContent {
public:
    TrackContent(KNode& node, int targetCount, int trackCount) : node(node)
    {
        savedTargets.swap(node.TargetsRef());
        savedControls = *node.ControlsRef();
        const int nv = node.GetDeltaMesh()->GetVertCount();
        KSubdivMesh offsets(*node.GetDeltaMesh(), false);
        for (int t = 0; t < targetCount; ++t) {
            for (int i = 0; i < nv; ++i) offsets.SetVert(i, KPoint3(0.001f * t, 0.0f, 0.0001f * (i % 7)));
            targets.emplace_back(new testing::TestTarget(&node, nv));
            targets.back()->SetFromSubdivMesh(&offsets);
            node.TargetsRef().push_back(targets.back().get());
            dense.emplace_back(offsets.GetVert(0), offsets.GetVert(0) + nv);
        }
        controls.reset(new BenchTracks(&node));
        for (int k = 0; k < trackCount; ++k) {
            KMorphControl2* track = new KMorphControl2(controls.get());
            track->SetType(1);
            for (int key = 0; key < 5; ++key) track->NewKey(key * 4000)->SetValue((k * 5 + key) % targetCount);
            controls->AddControl(track);
        }
        *node.ControlsRef() = controls.get();
    }
    ~TrackContent() { Release(); }
    void Release()
    {
        if (released) return;
        released = true;
        node.TargetsRef().swap(savedTargets);
        *node.ControlsRef() = savedControls;
    }

    std::vector<std::unique_ptr<testing::TestTarget>> targets;
    std::vector<std::vector<KPoint3>> dense;
    std::unique_ptr<BenchTracks> controls;

private:
    KNode& node;
    std::vector<KMorphTarget*> savedTargets;
    KControlCollection* savedControls = nullptr;
    bool released = false;
};

}  // namespace bench
}  // namespace DorvantaSDK
