/*
 * Records the face selection tool made last in one file-level pointer, so that the selection
 * command can reach it; building a new command object or deleting the recorded tool clears it.
 */
#include "tools/MorvekSelCtxCmd.h"

#include "tools/MorvekSelCtx.h"

namespace {
MorvekSelCtx* g_currentSelContext = nullptr;
}  // namespace

MorvekSelCtx* GetCurrentSelContext() { return g_currentSelContext; }

MorvekSelCtxCmd::MorvekSelCtxCmd() { g_currentSelContext = nullptr; }

MorvekSelCtxCmd::~MorvekSelCtxCmd() {}

void* MorvekSelCtxCmd::creator() { return new MorvekSelCtxCmd; }

MPxContext* MorvekSelCtxCmd::makeObj() {
    g_currentSelContext = new MorvekSelCtx;
    return g_currentSelContext;
}

void ForgetSelContext(const MorvekSelCtx* ctx) {
    // The comparison protects a newer tool's record when an older tool is deleted after it was
    // made.
    if (g_currentSelContext == ctx) g_currentSelContext = nullptr;
}
