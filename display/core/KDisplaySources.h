#pragma once
// What the display objects read of the engine's node. The node lives above the display, so
// these reads are declared here and defined with the engine (core/engine/KDisplaySources.cpp);
// each answers a default for a null node.

namespace DorvantaSDK {

class KFalloffCache;
class KNode;
class KSubdivMeshI;

// The mesh whose positions the display shows instead of the sculpt object's
// while the node's neutralize setting is on (the sculpt object's
// neutral-shape mesh); null otherwise or when there is none.
KSubdivMeshI* GetNeutralizeDisplayMesh(KNode* node);

// The sculpt object's current level and the sculpt delta's mesh (null where missing).
void GetSculptLevelMeshes(KNode* node, KSubdivMeshI*& mesh, KSubdivMeshI*& delta);

// The stencil frame's rotation in degrees (0 without a node) and tiling (1 x 1 without one).
int GetStencilRotation(KNode* node);
void GetStencilTiling(KNode* node, int& tilesX, int& tilesY);

// The reference picture's rotation in degrees and half sizes; false (values unchanged) without a node.
bool GetRefImageFrame(KNode* node, float& degrees, float& halfX, float& halfY);

// The node's falloff cache (null without a node) and its sculpt mode with modifiers (-1 without one).
const KFalloffCache* GetNodeFalloff(KNode* node);
int GetNodeSculptMode(KNode* node);

}  // namespace DorvantaSDK
