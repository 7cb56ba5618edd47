#pragma once
// MorvekSelectContext: makes the face selection tool; no flags of its own.
#include <reze/MPxContextCommand.h>

class MorvekSelCtx;

class MorvekSelCtxCmd : public MPxContextCommand {
public:
    // Forgets the tool made before: the next makeObj records the new one.
    MorvekSelCtxCmd();
    ~MorvekSelCtxCmd() override;

    MPxContext* makeObj() override;

    static void* creator();
};

// The selection tool made last, or null. Main thread only.
MorvekSelCtx* GetCurrentSelContext();
// A selection tool is being deleted: when it is the one recorded, the record is cleared.
void ForgetSelContext(const MorvekSelCtx* ctx);
