#pragma once
// The context command "MorvekToolContext": creates the sculpt tool (one instance,
// "MorvekToolContext1", made by the sculpt command) and edits and queries its settings by flag.
// Its flags are rows of one table (short name, long name, argument kinds, the edit and the query
// it runs). Edits and queries examine the flags in their own orders and run the first one set;
// `iconSize` is the exception, after which the examination goes on.
//
// The command keeps no settings of its own except the name index, which an edit stores and the
// name queries of targets, poses and mix targets read; it lives as long as the command object,
// so it carries over between calls on the same tool.
//
// Arguments the host's syntax accepts but the tool cannot take (a number that is not finite, an
// integer beyond 32 bits, a value outside the setting's range, an empty name or file) are
// refused with an error before anything is changed.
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
    unsigned int nameIndex() const { return m_nameIndex; }

    // The short names in the order edits and queries examine them.
    static const char* const* editOrder(unsigned int& count);
    static const char* const* queryOrder(unsigned int& count);

private:
    MorvekToolContext* m_context = nullptr;
    unsigned int m_nameIndex = 0;
};
