/*
 * Finds a face common to two vertices by one merge pass over their increasing face lists.
 */
#include "core/foundation/KFlatVertAdjacency.h"

namespace DorvantaSDK {

int KFlatVertAdjacency::CommonFace(int a, int b, int self) const {
    const int* pa = faceList.data() + faceStart[a];
    const int* pb = faceList.data() + faceStart[b];
    int na = faceN[a], nb = faceN[b], i = 0, k = 0;
    while (i < na && k < nb) {
        if (pa[i] < pb[k]) {
            ++i;
        } else if (pb[k] < pa[i]) {
            ++k;
        } else {
            // A match equal to self is passed over and both lists move on.
            if (pa[i] != self) return pa[i];
            ++i;
            ++k;
        }
    }
    return -1;
}

}  // namespace DorvantaSDK
