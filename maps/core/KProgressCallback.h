#pragma once

namespace DorvantaSDK {

// A progress display for long engine operations. The host fills it; the
// engine calls Begin, passes fractions in [0, 1] and calls End, then deletes
// the object. Begin, SetProgress and End answer whether the display took
// the call; the engine goes on either way.
class KProgressCallback {
public:
    virtual ~KProgressCallback() {}
    virtual bool Begin() = 0;
    virtual bool SetProgress(float fraction) = 0;
    // The fraction last shown.
    virtual float GetProgress() = 0;
    virtual bool End() = 0;
};

}  // namespace DorvantaSDK
