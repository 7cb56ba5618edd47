#pragma once

#include "core/foundation/KPoint3.h"

namespace DorvantaSDK {

class IKRandGenerator;

// Spacing and jitter of the brush steps of a stroke that carries a pattern.
// Works on the engine's stroke state, which it reaches through references,
// so the engine's own step decision is a thin call into it.
class KPatternStep {
public:
    // The node settings that drive the spacing, read on the main thread
    // before the step.
    struct Settings {
        bool useChainPatterns = false;
        bool randScale = false;
        float minScale = 1.0f, maxScale = 1.0f;
        bool randRotation = false;
        int maxRotation = 0;  // degrees
        bool randOffset = false;
        float maxOffset = 0.0f;  // brush radii
    };

    // The stroke state read and written by a step.
    struct State {
        KPoint3& previousPoint;
        KPoint3& currentPoint;
        KPoint3& axisU;
        KPoint3& axisV;
        const KPoint3& strokeNormal;    // unit axis of the rotation jitter
        const KPoint3& averagedNormal;  // U is built from it
        float& radius;
        bool& chainStarted;
        KPoint3& chainAnchor;
    };

    // True: take a brush step now with the axes, radius and current point as
    // left by the call. When the scale jitter runs, the radius in force
    // before it is written to *savedRadius (untouched otherwise); the caller
    // restores the radius from it after the step.
    static bool Next(State& state, const Settings& settings, IKRandGenerator& random, float* savedRadius);
};

}  // namespace DorvantaSDK
