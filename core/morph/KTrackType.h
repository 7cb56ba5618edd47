#pragma once

namespace DorvantaSDK {

// What a typed track animates.
enum KTrackType {
    eTrackPhonemes = 1,
    eTrackCorrectiveSculpt = 2,
    eTrackPoses = 3,
};

}  // namespace DorvantaSDK
