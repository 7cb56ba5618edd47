#pragma once
// MorvekBlendShape: the blend-shape import box's command. Tells whether a sculpt node is at hand,
// lists the scene's blend shapes, tests whether a mesh is a usable blend-shape source for the node
// (it carries a blend shape, has no sculpt node in its history and has the node's mesh topology),
// and has the node import a blend shape's targets as mix targets. Not undoable.
#include <reze/MObject.h>
#include <reze/MPxCommand.h>
#include <reze/MSyntax.h>

class MorvekBlendShapeCmd : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // Equal vertex, polygon and triangle counts (the triangles summed over every polygon); a
    // query that fails makes them differ.
    static bool SameTopology(const MObject& mesh, const MObject& other);
};
