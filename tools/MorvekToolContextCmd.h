#pragma once
// The context command "MorvekToolContext": creates the sculpt tool (one instance,
// "MorvekToolContext1", made by the sculpt command) and edits and queries its settings by flag.
// Its flags are rows of one table (short name, long name, argument kind, the edit and the query it
// runs); an edit runs the first row whose flag is set, a query likewise.
#include <reze/MPxContextCommand.h>

class MorvekToolContext;

class MorvekToolContextCmd : public MPxContextCommand {
public:
    MorvekToolContextCmd() = default;
    ~MorvekToolContextCmd() override = default;

    static void* creator();
    MPxContext* makeObj() override;
    MStatus appendSyntax() override;
    MStatus doEditFlags() override;
    MStatus doQueryFlags() override;

    // The tool this command made (the host owns it); null before makeObj.
    MorvekToolContext* context() const { return m_context; }

private:
    MorvekToolContext* m_context = nullptr;
};
