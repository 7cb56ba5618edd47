#pragma once

#include <cstdint>

namespace DorvantaSDK {

// MT19937 generator with a longer warm-up than the textbook seeding. Kept
// beside the multiply-with-carry generator for uses that need its very long
// period; the engine itself draws from KRandomMother.
class KRandomMersenne {
public:
    enum { kStateSize = 624 };

    explicit KRandomMersenne(int seed = 5489);

    // Standard initialisation from one word, then 37 discarded draws.
    void Seed(int seed);
    // Standard initialisation from a key array, then 625 discarded draws.
    void SeedByArray(const uint32_t* seeds, int length);

    // The tempered 32-bit output.
    uint32_t BRandom();
    // A double in [0, 1): the output placed in the top of the mantissa.
    double Random();
    // An int in [a, b]; a when a == b; INT_MIN when b < a.
    int IRandom(int a, int b);
    // Exactly uniform int in [a, b] by rejection; same special answers.
    int IRandomX(int a, int b);

private:
    void InitState(uint32_t seed);
    void Generate();

    uint32_t m_state[kStateSize];
    int m_index;
    uint32_t m_lastInterval;  // n the rejection limit was made for
    uint32_t m_rejectLimit;
};

}  // namespace DorvantaSDK
