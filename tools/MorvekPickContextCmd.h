#pragma once
// MorvekPickContext: makes the pick tool; on edit sets the import destination (-importTo, with
// 1000 for the neutral; no flag means the neutral), imports into a pose instead of a target
// (-importDest) or picks a source by name (-namePick); a query of -importTo answers the index.
#include <reze/MPxContextCommand.h>

class MorvekPickContext;

class MorvekPickContextCmd : public MPxContextCommand {
public:
    MorvekPickContextCmd();
    ~MorvekPickContextCmd() override;

    MStatus doEditFlags() override;
    MStatus doQueryFlags() override;
    MPxContext* makeObj() override;
    MStatus appendSyntax() override;

    static void* creator();

private:
    MorvekPickContext* m_context;
};
