// The core's host hook served through the host's global functions.
#include "reze/binding/MKHostHook.h"

#include <reze/MGlobal.h>
#include <reze/MString.h>

#include "core/foundation/KHostHook.h"

namespace {

class HostServices : public DorvantaSDK::KHostHook {
public:
    std::string RunMelString(const char* command) override {
        MString answer;
        if (!command || !MGlobal::executeCommand(MString(command), answer, false, false)) return std::string();
        return std::string(answer.asChar());
    }
    void ShowInformation(const char* text) override { MGlobal::displayInfo(MString(text ? text : "")); }
};

HostServices g_services;

}  // namespace

namespace MKHostHook {

void Install() { DorvantaSDK::KHostHook::Install(&g_services); }

void Remove() {
    // Only our own: a hook someone else installed since stays theirs.
    if (DorvantaSDK::KHostHook::Get() == &g_services) DorvantaSDK::KHostHook::Install(nullptr);
}

}  // namespace MKHostHook
