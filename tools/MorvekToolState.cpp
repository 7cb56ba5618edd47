/*
 * Gives the switch its one definition, false until code sets it.
 */
#include "tools/MorvekToolState.h"

bool selCmdRunning = false;
