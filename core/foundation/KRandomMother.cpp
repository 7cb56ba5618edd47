#include "core/foundation/KRandomMother.h"

#include <climits>
#include <cmath>

namespace DorvantaSDK {

float RandomFloatInRange(double u, float a, float b)
{
    // For a = 0, b = 1 this is u itself: both products are exact.
    float f = (float)(u * ((double)b - (double)a) + (double)a);
    if (b > a && f >= b)
        f = std::nextafter(b, a);
    return f;
}

int RandomIntFromUnit(double unit, int a, int b)
{
    // The interval is formed in 64 bits: b - a + 1 overflows an int for wide ranges.
    double span = (double)((int64_t)b - (int64_t)a + 1);
    int64_t r = (int64_t)(unit * span) + (int64_t)a;
    if (r > b)
        r = b;
    return (int)r;
}

KRandomMother::KRandomMother()
{
    Seed(1);
}

KRandomMother::~KRandomMother() {}

void KRandomMother::Seed(int seed)
{
    uint32_t s = (uint32_t)seed;
    for (int i = 0; i < 5; ++i) {
        s = s * 29943829u - 1u;
        m_x[i] = s;
    }
    // Let the state settle before the first value is handed out.
    for (int i = 0; i < 19; ++i)
        NextValue();
}

uint32_t KRandomMother::NextValue()
{
    uint64_t sum = (uint64_t)2111111111u * m_x[3] + (uint64_t)1492u * m_x[2] +
                   (uint64_t)1776u * m_x[1] + (uint64_t)5115u * m_x[0] + (uint64_t)m_x[4];
    m_x[3] = m_x[2];
    m_x[2] = m_x[1];
    m_x[1] = m_x[0];
    m_x[4] = (uint32_t)(sum >> 32);
    m_x[0] = (uint32_t)sum;
    return m_x[0];
}

float KRandomMother::Random(float a, float b)
{
    const double scale = 1.0 / 4294967296.0;  // 2^-32
    return RandomFloatInRange((double)NextValue() * scale, a, b);
}

int KRandomMother::IRandom(int a, int b)
{
    if (b < a)
        return INT_MIN;
    if (a == b)
        return a;
    return RandomIntFromUnit((double)Random(0.0f, 1.0f), a, b);
}

}  // namespace DorvantaSDK
