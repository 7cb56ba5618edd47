#pragma once

namespace DorvantaSDK {

class KNode;

// The node settings that the texture passes and the pattern selection read.
// They are read once, on the main thread, before a pass starts, so workers
// never call into the node.
struct KNodePaintSettings {
    bool useStencil = false;              // getUseStencil
    bool affectTexStencil = false;        // getAffectTexStencil (true): the attribute and a painted texture
    bool affectTextureAttr = false;       // getAffectTexture (false): the attribute alone
    bool affectTexStencilAttr = false;    // getAffectTexStencil (false): the attribute alone
    bool showProjBackground = false;      // getShowProjBackground
};

// Reads the settings from the node; a null node gives all settings off.
KNodePaintSettings ReadNodePaintSettings(KNode* node);

}  // namespace DorvantaSDK
