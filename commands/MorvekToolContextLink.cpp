/*
 * Keeps one unowned context pointer and one flag as file-local state behind plain accessors, and
 * runs the selection-changed callback directly with a null argument.
 */
#include "commands/MorvekToolContextLink.h"

#include "nodes/common/MorvekSelMessage.h"

namespace {
MorvekToolContextLink* g_currentContext = nullptr;
bool g_toolSwitching = false;
}  // namespace

MorvekToolContextLink* GetCurrentToolContext() { return g_currentContext; }
void SetCurrentToolContext(MorvekToolContextLink* context) { g_currentContext = context; }

bool IsToolSwitching() { return g_toolSwitching; }
void SetToolSwitching(bool on) { g_toolSwitching = on; }

void MorvekSelChangedRefresh() { MorvekSelChangedCbk(nullptr); }
