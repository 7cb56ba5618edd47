// The node's display parts: its dynamic masks, its display caches with their cells, the GLSL
// programs and its reference-picture list. The binding declares them; they are made here, beside
// the classes they make, so that the binding does not reach up into the display.
#include "display/reze/GLSLResources.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKRefImageCollection.h"
#include "display/reze/NormalDotMask.h"
#include "display/reze/SSAOMask.h"
#include "reze/binding/MKNode.h"

using namespace DorvantaSDK;

void MKNode::MakeDynMasks()
{
    dynMasks.push_back(new NormalDotMask);
    dynMasks.push_back(new NormalDotMaskInverted);
    dynMasks.push_back(new SSAOMask);
}

bool MKNode::InitDisplayPrograms(bool force)
{
    InitGLSL(force);
    return IsGLSLBuilt();
}

KDisplayCache* MKNode::MakeDisplayCache(int level, KSubdivMeshI* source, KSubdivMeshI* delta)
{
    return new MKDisplayCache(level, this, source, delta, colorDelta);
}

KRefImageCollection* MKNode::NewRefImageCollection(bool withDefaultEntries)
{
    auto* images = new MKRefImageCollection(this);
    if (withDefaultEntries)
        for (int k = 0; k < MKRefImageCollection::kDefaultCount; ++k) images->AddImage();
    return images;
}
