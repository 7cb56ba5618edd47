#pragma once

namespace reze {
class Graph;
class Mel;
// shadingEngine, lambert, blinn, file, uvChooser, render globals, the texture list and
// nurbsCurve node types; the commands "sets" (face and object assignment) and
// "createAndAssignShader".
void registerShading(Graph& g, Mel& mel);
// The default nodes every scene has (defaultRenderGlobals, defaultTextureList1); made when missing.
void makeDefaultShadingNodes();
}  // namespace reze
