#pragma once

// Helpers shared by the track and colour-evaluation tests.

#include <vector>

#include "core/foundation/KPoint4.h"
#include "core/morph/tests/TestTarget.h"

namespace DorvantaSDK {
namespace testing {

// Deletes a chain of removed keys (linked by next).
template <class Key>
void DeleteChain(Key* k)
{
    while (k) {
        Key* n = k->next;
        delete k;
        k = n;
    }
}

// A target whose colour store a test fills directly.
class ColorTarget : public TestTarget {
public:
    ColorTarget() : TestTarget(nullptr, 4) {}
    void SetColorDelta(int v, const KPoint4& c)
    {
        if ((int)colorMap.size() <= v) colorMap.resize(v + 1, -1);
        colorMap[v] = (int)colorDeltas.size();
        colorDeltas.push_back(c);
    }
    // The same colour on each of the first n vertices.
    void Fill(int n, const KPoint4& c)
    {
        for (int v = 0; v < n; ++v) SetColorDelta(v, c);
    }
};

}  // namespace testing
}  // namespace DorvantaSDK
