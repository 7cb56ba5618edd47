#pragma once
// MorvekGroupContext: makes the performance-group blending tool and, on edit, chooses its group
// for blending (-groupblend), recording (-groupanim) or auto-key recording (-autoaction); a query
// of -groupIdx answers the current group.
#include <reze/MPxContextCommand.h>

class MorvekGroupCtx;

class MorvekGroupCtxCmd : public MPxContextCommand {
public:
    MorvekGroupCtxCmd();
    ~MorvekGroupCtxCmd() override;

    MStatus doEditFlags() override;
    MStatus doQueryFlags() override;
    MPxContext* makeObj() override;
    MStatus appendSyntax() override;

    static void* creator();

private:
    MorvekGroupCtx* m_context;
};
