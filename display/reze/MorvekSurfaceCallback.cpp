// The surface hand-off value: construction, copying between values and its host identity.
#include "display/reze/MorvekSurfaceCallback.h"

#include "reze/util/MorvekTypeIds.h"

// Fills and copies a value that carries borrowed pointers to an engine node, its display cache and
// a proxy mesh; a copy is shallow, so both values then name the same objects.
const MTypeId MorvekSurfaceCallback::id(MorvekTypeIds::kSurfaceCallback);
const MString MorvekSurfaceCallback::typeName("MorvekSurfaceCallback");

MorvekSurfaceCallback::MorvekSurfaceCallback(DorvantaSDK::KNode* node, MKDisplayCache* displayCache)
    : m_displayCache(displayCache), m_node(node) {}

void MorvekSurfaceCallback::copy(const MPxData& other) {
    // The id test is what makes the static_cast below valid.
    if (other.typeId() != id) return;
    const auto& o = static_cast<const MorvekSurfaceCallback&>(other);
    m_node = o.m_node;
    m_displayCache = o.m_displayCache;
    m_proxyMesh = o.m_proxyMesh;
}

MTypeId MorvekSurfaceCallback::typeId() const { return id; }
MString MorvekSurfaceCallback::name() const { return typeName; }
void* MorvekSurfaceCallback::creator() { return new MorvekSurfaceCallback; }
