/*
 * Formats into the caller's buffer; snprintf cuts a longer name to size - 1 characters and
 * terminates it.
 */
#include "core/morph/KTrackName.h"

#include <cstdio>

namespace DorvantaSDK {

void FormatTrackName(char* out, size_t size, const char* prefix, int pos)
{
    if (!prefix)
        snprintf(out, size, "Undefined");
    else
        snprintf(out, size, "%s%s%i", prefix, pos + 1 < 10 ? "0" : "", pos + 1);
}

}  // namespace DorvantaSDK
