#include "display/core/KDisplaySources.h"

#include <utility>

#include "core/engine/KNode.h"
#include "core/subdiv/KSubdivMesh.h"

// The colour delta is built separately; until its header is part of the
// tree the display reads neutral colours.
#if __has_include("core/morph/KColorDelta.h")
#include "core/morph/KColorDelta.h"
#define DORVANTA_DISPLAY_HAVE_COLORS 1
#endif

namespace DorvantaSDK {

namespace {

// The node's neutralize mesh, once the node class offers one.
template <class N>
auto NeutralizeMesh(N* node, int) -> decltype(static_cast<KSubdivMeshI*>(node->GetNeutralizeMesh()))
{
    return node->GetNeutralizeMesh();
}
template <class N>
KSubdivMeshI* NeutralizeMesh(N*, long)
{
    return nullptr;
}

}  // namespace

KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node)
{
    if (node && node->getNeutralize()) return NeutralizeMesh(node, 0);
    return nullptr;
}

// The colour delta's answers, for the forms it offers; neutral otherwise.
namespace {

template <class C>
auto Blended(C* c, int i, int level, int) -> decltype(KPoint3(c->GetBlendedColor(i)), KPoint3(c->GetBlendedColorAt(i, level)))
{
    return level < 0 ? KPoint3(c->GetBlendedColor(i)) : KPoint3(c->GetBlendedColorAt(i, level));
}
template <class C>
KPoint3 Blended(C*, int, int, long)
{
    return KPoint3();
}

template <class C>
auto Stencil(C* c, int i, int level, int) -> decltype(float(c->GetStencil(i)), float(c->GetStencilAt(i, level)))
{
    return level < 0 ? float(c->GetStencil(i)) : float(c->GetStencilAt(i, level));
}
template <class C>
float Stencil(C*, int, int, long)
{
    return 0.0f;
}

template <class C>
auto Base(C* c, int i, int) -> decltype(KPoint3(c->GetBaseColor(i)))
{
    return KPoint3(c->GetBaseColor(i));
}
template <class C>
KPoint3 Base(C*, int, long)
{
    return KPoint3();
}

}  // namespace

KPoint3 GetDisplayBlendedColor(KColorDelta* colors, int i, int level)
{
#ifdef DORVANTA_DISPLAY_HAVE_COLORS
    if (colors) return Blended(colors, i, level, 0);
#else
    (void)colors;
    (void)i;
    (void)level;
#endif
    return KPoint3();
}

float GetDisplayStencil(KColorDelta* colors, int i, int level)
{
#ifdef DORVANTA_DISPLAY_HAVE_COLORS
    if (colors) return Stencil(colors, i, level, 0);
#else
    (void)colors;
    (void)i;
    (void)level;
#endif
    return 0.0f;
}

KPoint3 GetDisplayBaseColor(KColorDelta* colors, int i)
{
#ifdef DORVANTA_DISPLAY_HAVE_COLORS
    if (colors) return Base(colors, i, 0);
#else
    (void)colors;
    (void)i;
#endif
    return KPoint3();
}

}  // namespace DorvantaSDK
