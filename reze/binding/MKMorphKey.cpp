// Morph keys made from host times.
#include "reze/binding/MKMorphKey.h"

#include "reze/binding/MKKeyTime.h"

using namespace DorvantaSDK;

MKMorphKey::MKMorphKey(const MTime& time) : KMorphKey(MKKeyTime::Ceiling(time)) {}

MKMorphKey::MKMorphKey(const MTime& time, int value_) : KMorphKey(MKKeyTime::Ceiling(time), value_) {}

MKMorphKey::MKMorphKey(const MTime& time, int value_, float in, float out)
    : KMorphKey(MKKeyTime::Ceiling(time), value_, in, out)
{
}

// Hands over the four values instead of copying the whole key, so the source's next and prev links
// are not passed on.
MKMorphKey::MKMorphKey(const KMorphKey& key) : KMorphKey(key.time, key.value, key.weightIn, key.weightOut) {}

// Rounds as the constructors do, so a key moved to a time lands on the same tick as one created
// there.
void MKMorphKey::SetTime(const MTime& t) { KMorphKey::SetTime(MKKeyTime::Ceiling(t)); }
