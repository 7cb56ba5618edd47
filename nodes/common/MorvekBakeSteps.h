#pragma once
// Baking a node's sculpt into normal, displacement and vertex-colour images: the steps both nodes
// share. Each node reads its bake attributes into MorvekBakeSettings and states where its rules
// differ in MorvekBakeRules. Main thread only.
#include <reze/MPlug.h>
#include <reze/MString.h>

class MKNode;

struct MorvekBakeSettings {
    unsigned width = 0, height = 0;  // bakeTexSize (0 by 0 when the plug is no such compound)
    int uvChannel = 0;               // bakeTexUVChannel
    int normalSpace = 0;             // bakeNormalSpace: 0 tangent space over a level, 1 object space
    int normalLevel = 0;             // bakeNormalLevel
    MString normalFile;              // bakeNormalFile
    bool strength = false;           // bakeDispDoStren
    bool directions = false;         // bakeDispDoDirs
    int strengthRange = 0;           // bakeDispStrenRange
    MString strengthFile;            // bakeDispStrenFile
    MString directionsFile;          // bakeDispDirsFile
    MString vertColorFile;           // bakeVertColorFile

    // Width then height of a compound of two integers; 0 by 0 for any other plug.
    void readSize(const MPlug& size);
};

struct MorvekBakeRules {
    // Begins the composite refusal ("MorvekNode: " or "MorvekNode2: ").
    const char* prefix;
    // A normal-map level the object does not have ends the bake (else it bakes without the level).
    bool missingLevelEndsBake;
    // A vertex-colour bake without a colour delta is skipped.
    bool needsColorDelta;
};

namespace morvekbake {

void bakeNormalMap(MKNode& node, const MorvekBakeSettings& s, const MorvekBakeRules& rules);
void bakeDisplacementMap(MKNode& node, const MorvekBakeSettings& s, const MorvekBakeRules& rules);
void bakeVertColorMap(MKNode& node, const MorvekBakeSettings& s, const MorvekBakeRules& rules);

}  // namespace morvekbake
