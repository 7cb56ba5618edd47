#pragma once

#include "core/foundation/KPoint2.h"
#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

// Maps an object-space point to stencil coordinates. Supplied by the side
// that owns the stencil projection, with everything it needs (camera, frame)
// captured beforehand: Project is called from every worker at once and must
// neither call the host nor write shared state. False when the point has no
// stencil coordinates.
class KStencilPointMap {
public:
    virtual ~KStencilPointMap() {}
    virtual bool Project(const KPoint3& p, KPoint2& uv) const = 0;
};

}  // namespace DorvantaSDK
