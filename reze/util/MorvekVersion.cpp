// The plug-in's version text and number.
#include "reze/util/MorvekVersion.h"

const char* GetVersionStr() { return "v 6.5.27"; }

int GetVersionInt() { return 6527; }
