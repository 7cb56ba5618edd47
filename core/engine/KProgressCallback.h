#pragma once

namespace DorvantaSDK {

// A progress display for long engine operations. The host fills it; the
// engine calls Begin, passes fractions in [0, 1] and calls End, then deletes
// the object.
class KProgressCallback {
public:
    virtual ~KProgressCallback() {}
    virtual void Begin() = 0;
    virtual void SetProgress(float fraction) = 0;
    virtual void End() = 0;
};

}  // namespace DorvantaSDK
