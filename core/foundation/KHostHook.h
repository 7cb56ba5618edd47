#pragma once

#include <string>

namespace DorvantaSDK {

// The few host services the core needs, without any host header: the
// binding layer installs an implementation at load (and removes it at
// unload); tests install their own. Without one the core behaves as if the
// host answered nothing.
class KHostHook {
public:
    virtual ~KHostHook() {}
    // Runs a MEL command and returns its string result ("" when it fails).
    virtual std::string RunMelString(const char* command) = 0;
    // Shows a text through the host's information output.
    virtual void ShowInformation(const char* text) = 0;

    // The installed hook (not owned), or null.
    static KHostHook* Get();
    static void Install(KHostHook* hook);
};

}  // namespace DorvantaSDK
