#pragma once

class MObject;

namespace reze {
class Graph;
class Mel;
// shadingEngine, lambert, blinn, file, uvChooser, render globals, the texture list and
// nurbsCurve node types; the commands "sets" (face and object assignment) and
// "createAndAssignShader".
void registerShading(Graph& g, Mel& mel);
// Where a file node's picture lies on a surface: its placement attributes (repeatUV, offset,
// rotateUV, wrapU, wrapV, defaultColor). The file node is made with these names and every reader
// (the render sampler, the views) takes them through here.
struct TexturePlacement {
    double repeat[2] = {1, 1}, offset[2] = {0, 0};
    double rotate = 0;                      // radians, about the middle of the tile
    bool wrap[2] = {true, true};
    float outside[3] = {0.5f, 0.5f, 0.5f};  // the colour off a tile that does not wrap

    // The placement a file node holds; what it lacks keeps the default.
    static TexturePlacement of(const MObject& file);
    // Moves a surface (u, v) to where it falls in the picture, [0, 1] each way; false off the
    // picture (a direction that does not wrap, or not a number).
    bool place(double& u, double& v) const;
    bool operator==(const TexturePlacement& o) const;
    bool operator!=(const TexturePlacement& o) const { return !(*this == o); }
};

// The default nodes every scene has (defaultRenderGlobals, defaultTextureList1); made when missing.
void makeDefaultShadingNodes();
}  // namespace reze
