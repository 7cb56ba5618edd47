/*
 * Links layers into a chain and answers the counts and parent look-ups that both layer kinds
 * share. Totals are found by walking down through prev; the lowest layer adds the base counts from
 * its owner, or zero without one.
 */
#include "core/subdiv/ISubdivLayer.h"

#include <cstdint>
#include <cstdio>

#include "core/subdiv/KSubdivCollection.h"

namespace DorvantaSDK {

ISubdivLayer::ISubdivLayer(KSubdivCollection* owner_, ISubdivLayer* prev_, int level_)
    : level(level_), owner(owner_), prev(prev_), next(nullptr) {
    // Only prev's forward link is set here; the destructor does not undo it.
    if (prev) prev->next = this;
}

ISubdivLayer::~ISubdivLayer() {}

KEntireLayerBase::KEntireLayerBase(KSubdivCollection* owner_, ISubdivLayer* prev_, int level_,
                                   int newVertCount_, int parentFirstFace_, int parentLastFace_,
                                   int parentFirstVert_, int parentLastVert_)
    : ISubdivLayer(owner_, prev_, level_),
      parentFirstFace(parentFirstFace_),
      parentLastFace(parentLastFace_),
      parentFirstVert(parentFirstVert_),
      parentLastVert(parentLastVert_),
      newVertCount(newVertCount_) {}

// With 12 base vertices and levels that add 30 and 120, the upper level answers 162.
int KEntireLayerBase::GetVertCount() const {
    if (prev) return prev->GetVertCount() + newVertCount;
    return newVertCount + (owner ? owner->GetBaseVertCount() : 0);
}

int KEntireLayerBase::GetSubFaceCount() const {
    if (prev) return prev->GetSubFaceCount() + GetFaceCount();
    return GetFaceCount();
}

// Leaves the base out, unlike GetVertCount.
int KEntireLayerBase::GetSubVertCount() const {
    if (prev) return prev->GetSubVertCount() + newVertCount;
    return newVertCount;
}

int KEntireLayerBase::GetTotalFaceCount() const {
    if (prev) return prev->GetTotalFaceCount() + GetFaceCount();
    return GetFaceCount() + (owner ? owner->GetBaseFaceCount() : 0);
}

// Four children per parent face, in parent order; the quotient is taken on
// unsigned values so that a stray index never rounds towards a wrong parent.
int KEntireLayerBase::GetParentFace(int i) const {
    return (int)((uint32_t)i / 4u) + parentFirstFace;
}

// With parents 0 to 19, global face 25 is level face 5 and so a child of parent 1.
int KEntireLayerBase::GetParentOfGlobalFace(int g) const {
    return (int)((uint32_t)(g - parentLastFace - 1) / 4u) + parentFirstFace;
}

int KEntireLayerBase::DescribeAs(char* buffer, const char* kind) const {
    // snprintf bounds the write and a negative result becomes 0.
    int n = snprintf(buffer, kDescribeBufferSize, "%i %s [f%i v%i]", level, kind, GetFaceCount(),
                     GetVertCount());
    return n < 0 ? 0 : n;
}

}  // namespace DorvantaSDK
