#pragma once

namespace DorvantaSDK {

// Abstract source of pseudo-random numbers. The engine hands one out for the
// jitter of brush patterns; callers only ever see this interface.
class IKRandGenerator {
public:
    virtual ~IKRandGenerator() {}
    virtual void Seed(int seed) = 0;
    // A float in [a, b).
    virtual float Random(float a, float b) = 0;
    // An int in [a, b]; a when a == b; 0x80000000 (INT_MIN) when b < a.
    virtual int IRandom(int a, int b) = 0;
};

}  // namespace DorvantaSDK
