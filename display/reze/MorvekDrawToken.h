#pragma once
// The draw tokens of the surface's requests. The low 16 bits pick one draw entry of the display
// cache; the high 16 bits are 1 on the one request per display mode whose dirty draw may restore
// the saved screen.
namespace MorvekDrawToken {

enum Entry {
    kNothing = 0,
    kWireframe = 1,
    kWireframeDirty = 2,
    kIsoLines = 3,
    kIsoLinesDirty = 4,
    kShaded = 5,
    kShadedDirty = 6,
    kNothing7 = 7,
    kNothing8 = 8,
    kLightPass = 9,
    kEndLightPass = 10,
    kSSAOPass = 11,
    kUnbindTexture = 12,
    kNormals = 13,
    kTangent = 14,
    kSkin = 15,
    kVectors = 16,
    kLastEntry = 16
};

inline int EntryOf(int token) { return token & 0xffff; }
inline bool MayRestoreScreen(int token) { return ((token >> 16) & 0xffff) == 1; }
inline int WithRestore(int entry) { return entry | (1 << 16); }

}  // namespace MorvekDrawToken
