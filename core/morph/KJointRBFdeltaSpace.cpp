#include "core/morph/KJointRBFdelta.h"

#include <cstdio>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"

namespace DorvantaSDK {

// Without tangent frames on the sculpt object there is nothing to turn the
// sum through; it stays in object space.
void KJointRBFdelta::ToTangentSpace(int level, bool /*useCache*/)
{
    std::printf("level %i\n", level);
    if (KTextFile* log = GetLogFile()) TimeLogStep("gonna do xfroms\n", log);
}

} // namespace DorvantaSDK
