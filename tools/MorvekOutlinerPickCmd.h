#pragma once
// MorvekOutlinerPick: the outliner's side of target import. -importTo keeps the destination
// target between calls (and has its swatch written), -topotest answers whether a named object has
// the node's base-level topology, -import imports a named object into the kept target. Not
// undoable: its modifier is never filled.
#include <reze/MDGModifier.h>
#include <reze/MPxCommand.h>
#include <reze/MSyntax.h>

class MArgDatabase;

class MorvekOutlinerPickCmd : public MPxCommand {
public:
    ~MorvekOutlinerPickCmd() override;
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // Whether the named object has as many vertices and triangles as the node's base level; a
    // differing triangle count is reported.
    static bool topoTest(const MObject& node, const MString& name);

private:
    MStatus importNamed(const MArgDatabase& db, MPlug& param0, MPlug& commnad, MPlug& execute);

    MDGModifier m_modifier;
};
