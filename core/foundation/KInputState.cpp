/*
 * Plain global storage for the key state and the mode read with it, beside two stateless mappings
 * that take a mode as argument and never look at that storage.
 */
#include "core/foundation/KInputState.h"

namespace DorvantaSDK {

namespace {
bool g_ctrlPressed = false;
bool g_shiftPressed = false;
int g_keySculptMode = 0;
}  // namespace

void SetCtrlPressed(bool pressed) { g_ctrlPressed = pressed; }
bool IsCtrlPressed() { return g_ctrlPressed; }
void SetShiftPressed(bool pressed) { g_shiftPressed = pressed; }
bool IsShiftPressed() { return g_shiftPressed; }
void SetKeySculptMode(int mode) { g_keySculptMode = mode; }
int GetKeySculptMode() { return g_keySculptMode; }

int GetShiftSculptMode(int mode)
{
    if (mode >= 0 && mode <= 7) return 6;
    if (mode >= 8 && mode <= 19) return 12;
    return mode;
}

// Not a pure swap: 2 and 3 exchange, but 0 also goes to 2, so applying the mapping twice to 0
// gives 3.
int GetCtrlSculptMode(int mode)
{
    switch (mode) {
    case 0: return 2;
    case 2: return 3;
    case 3: return 2;
    case 5: return 6;
    case 6: return 5;
    case 8: return 9;
    case 9: return 8;
    case 12: return 13;
    case 13: return 12;
    default: return mode;
    }
}

}  // namespace DorvantaSDK
