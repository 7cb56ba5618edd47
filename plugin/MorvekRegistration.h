#pragma once
// The registration table: every data type, node, shape, locator, context command and command the
// module gives the host, in registration order with its name, type id and failure text, and the
// deregistration order with its own texts. The table is data: a layer that builds one of the
// classes fills in its row's functions, and nothing else changes.
#include <cstddef>
#include <reze/MPxCommand.h>
#include <reze/MPxNode.h>
#include <reze/MStatus.h>

class MFnPlugin;

enum class MorvekRowKind { kData, kDeformerNode, kDependNode, kLocatorNode, kShape, kContextCommand, kCommand };

struct MorvekRegistrationRow {
    MorvekRowKind kind;
    const char* name;
    unsigned int typeId;               // data and node types; 0 for commands
    MCreatorFunction creator;          // null: the row's class is not part of the module yet
    MInitializeFunction initialize;    // nodes and the shape
    MCreatorFunction uiCreator;        // the shape's UI
    MCreateSyntaxFunction syntax;      // commands; null registers the command without a syntax
    const char* failure;               // printed with the host status when registration fails
};

struct MorvekDeregistrationStep {
    int row;                           // the registration row (1-based) this step removes
    const char* failure;
};

// The 42 rows in registration order; count receives their number.
const MorvekRegistrationRow* MorvekRegistrationTable(size_t& count);
// The deregistration steps in their own order (nodes before data types, the sculpt node first).
const MorvekDeregistrationStep* MorvekDeregistrationSteps(size_t& count);

// Registers every built row in table order. At the first failure prints the status with the
// row's text and returns it; what was registered before stays registered.
MStatus MorvekRegisterAll(MFnPlugin& plugin);
// Deregisters every built row in deregistration order. At the first failure prints the status with
// the step's text, registers again the rows the steps before it took away, and returns the status.
MStatus MorvekDeregisterAll(MFnPlugin& plugin);
