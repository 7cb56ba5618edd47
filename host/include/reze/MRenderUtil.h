#pragma once
// Render-time services: whether the host is rendering, and sampling a shading network.
#include <reze/MFloatArray.h>
#include <reze/MFloatMatrix.h>
#include <reze/MFloatPointArray.h>
#include <reze/MFloatVectorArray.h>
#include <reze/MStatus.h>
#include <reze/MString.h>

class MRenderUtil {
public:
    enum MRenderState { kNotRendering = 0, kBatchRender, kInteractiveRender, kIprRender, kHardwareRender };

    // What the host renders right now.
    static MRenderState rezeRenderState();

    // Colours and transparencies of "node.attribute" at numSamples (u, v) points. Constant
    // colours, colours connected from other nodes and file textures (with their placement) are
    // sampled; the other geometric inputs are accepted and not needed. The result arrays take
    // numSamples entries.
    static MStatus sampleShadingNetwork(const MString& attrName, int numSamples, bool useShadowMaps, bool reuseMaps,
                                        MFloatMatrix& cameraMatrix, MFloatPointArray* points, MFloatArray* uCoords,
                                        MFloatArray* vCoords, MFloatVectorArray* normals, MFloatPointArray* refPoints,
                                        MFloatVectorArray* tangentUs, MFloatVectorArray* tangentVs,
                                        MFloatArray* filterSizes, MFloatVectorArray& resultColors,
                                        MFloatVectorArray& resultTransparencies);

    // Host side only: the state the render command sets while it runs.
    static void setRenderState(MRenderState s);
};
