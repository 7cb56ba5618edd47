#pragma once

#include <cstdint>

#include "core/foundation/IKRandGenerator.h"

namespace DorvantaSDK {

// Multiply-with-carry generator of order four ("mother of all" kind). A fixed
// seeding procedure makes the sequence depend only on the seed and on the
// number of values drawn, so strokes can be replayed.
class KRandomMother : public IKRandGenerator {
public:
    KRandomMother();
    ~KRandomMother() override;

    void Seed(int seed) override;
    float Random(float a, float b) override;
    int IRandom(int a, int b) override;

    // The next raw 32-bit output.
    uint32_t NextValue();

    // State words for inspection: x0 (newest output) .. x3, then the carry.
    uint32_t GetWord(int i) const { return i >= 0 && i < 5 ? m_x[i] : 0u; }

private:
    uint32_t m_x[5];  // x0, x1, x2, x3, carry
};

// Shared by the generators: a float in [a, b) from a double sample u in
// [0, 1). Rounding the double to float can land exactly on b; that value is
// outside the promised range, so it is pulled back to the largest float
// below b.
float RandomFloatInRange(double u, float a, float b);

// Shared integer rule: trunc(unit * (b - a + 1)) + a, limited to b.
int RandomIntFromUnit(double unit, int a, int b);

}  // namespace DorvantaSDK
