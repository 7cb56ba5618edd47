#pragma once
// "MorvekNew": attaches a sculpt node to a polygon mesh. By default it creates a "MorvekND" node
// and splices it into the mesh's history by hand (the old source of "inMesh" into "inputGeom",
// "outputGeom" into "inMesh", and a skin cluster's output or the mesh upstream into
// "inputGeomPreDef"), after rebuilding the mesh's tweak node when -maketweak asks for it; with
// -isdeformer it asks the host's deformer command for the legacy deformer instead. The result is
// the new node's name.
//
// Undo takes the splice back first, then the tweak rebuild (the tweak nodes it deleted, the
// helper deformer, the offsets), so the scene is as it was before the command; the legacy
// deformer goes in as a step of the command, which undo takes out.
#include <reze/MObject.h>
#include <reze/MSyntax.h>
#include "commands/MorvekModifierCmd.h"

class MorvekNewCmd : public MorvekModifierCmd {
public:
    MStatus doIt(const MArgList& args) override;
    MStatus undoIt() override;
    MStatus redoIt() override;

    static void* creator();
    static MSyntax newSyntax();

private:
    MStatus createLegacyNode(const MString& geometry);
    MStatus createSculptNode(const MString& geometry, bool makeTweak);
    // Gives the mesh one new tweak node that holds the offsets of all its old ones.
    void rebuildTweak(const MObject& mesh);
    void deleteHelperNode();
    // Records the splice in the modifier; the new node when every step could be recorded.
    MStatus recordSplice(const MObject& mesh, MObject& node);
    // The per-mode array defaults, written straight into the new node's plugs.
    static void writeModeDefaults(const MObject& node);
    // Gives the falloff ramps that have no entries the tool's default curve, so that a node works
    // before (or without) the tool's panel ever syncing its curves.
    static void writeFalloffDefaults(const MObject& node);

    // The tweak rebuild, kept apart from the splice that m_modifier records.
    MDGModifier m_prepare;
};
