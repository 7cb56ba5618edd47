/*
 * Keeps one process-wide hook pointer, which Install overwrites without deleting the previous one.
 */
#include "core/foundation/KHostHook.h"

namespace DorvantaSDK {

namespace {
KHostHook* g_hook = nullptr;
}

KHostHook* KHostHook::Get()
{
    return g_hook;
}

void KHostHook::Install(KHostHook* hook)
{
    g_hook = hook;
}

}  // namespace DorvantaSDK
