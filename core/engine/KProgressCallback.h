#pragma once

namespace DorvantaSDK {

// A progress display for long engine operations. The host fills it; the
// engine calls Begin, passes fractions in [0, 1] and calls End, then deletes
// the object. Every operation answers whether the display took it.
class KProgressCallback {
public:
    virtual ~KProgressCallback() {}
    virtual bool Begin() = 0;
    virtual bool SetProgress(float fraction) = 0;
    virtual float GetProgress() = 0;
    virtual bool End() = 0;
};

}  // namespace DorvantaSDK
