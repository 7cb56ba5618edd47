/*
 * Decides whether a stroke event becomes a brush step and prepares the pattern axes for it. A step
 * takes its direction in axisV from the chain anchor or the previous point, and BuildAxisU then
 * derives axisU across it. Without chaining, scale, rotation and offset jitter follow in that
 * order; a chained step returns before them.
 */
#include "core/morph/KPatternStep.h"

#include "core/foundation/IKRandGenerator.h"
#include "core/foundation/KXform.h"

namespace DorvantaSDK {

namespace {
void BuildAxisU(KPatternStep::State& st)
{
    st.axisV.Normalize();
    st.axisU = st.averagedNormal.Cross(st.axisV);
    st.axisU.Normalize();
}
}  // namespace

bool KPatternStep::Next(State& st, const Settings& set, IKRandGenerator& random, float* savedRadius)
{
    if (set.useChainPatterns) {
        // The first event of a chained stroke only anchors the chain; then a
        // step is taken each time the stroke has moved one brush diameter.
        if (!st.chainStarted) {
            st.chainStarted = true;
            st.chainAnchor = st.currentPoint;
            return false;
        }
        float d = (st.currentPoint - st.chainAnchor).Length();
        if (2.0f * st.radius > d) return false;
        // Measured from a point one radius past the anchor along the old axisV, so the previous
        // direction still shapes the new one.
        st.axisV = st.currentPoint - (st.chainAnchor + st.axisV * st.radius);
        st.chainAnchor = st.currentPoint;
        BuildAxisU(st);
        return true;
    }

    st.axisV = st.currentPoint - st.previousPoint;
    if (st.axisV.x == 0.0f && st.axisV.y == 0.0f && st.axisV.z == 0.0f) return false;
    BuildAxisU(st);

    if (set.randScale) {
        float s = random.Random(set.minScale, set.maxScale);
        if (savedRadius) *savedRadius = st.radius;
        st.radius *= s;
    }
    if (set.randRotation) {
        // 90 degrees gives m = 0.5, so a draw of 0.5 turns the axes by about 1.571 radians.
        float m = (float)set.maxRotation / 180.0f;
        float angle = random.Random(-m, m) * 3.1415927f;
        KXform rot;
        rot.SetRotation(st.strokeNormal, angle);
        st.axisU = rot.RotateVector(st.axisU);
        st.axisV = rot.RotateVector(st.axisV);
    }
    if (set.randOffset) {
        float m = set.maxOffset;
        float a = random.Random(-m, m);
        float b = random.Random(-m, m);
        // Uses the radius left by the scale jitter: with maxOffset 0.5 and radius 4, the point
        // moves at most 2 along each axis.
        st.currentPoint += (st.axisU * a + st.axisV * b) * st.radius;
    }
    return true;
}

}  // namespace DorvantaSDK
