/*
 * Asks stat, which follows symbolic links; a null path or failed stat gives false.
 */
#include "core/foundation/KRegularFile.h"

#include <sys/stat.h>

namespace DorvantaSDK {

bool KIsNotARegularFile(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace DorvantaSDK
