#pragma once
// Keeps the component selection of every sculpting node in line with the host's selection: while
// a node sculpts, the host's "SelectionChanged" event runs MorvekSelChangedCbk, which hands the
// new selection to each sculpt node found behind the selected mesh components.
#include <reze/MMessage.h>

// Its client data is not read; the sculpt command also calls it directly with none.
void MorvekSelChangedCbk(void* clientData);

namespace MorvekSelMessage {
// Registers the handler and keeps its callback id (only the last one is kept).
void RegisterCallbacks();
// Removes the handler whose id is kept, if any.
void RemoveCallbacks();
}  // namespace MorvekSelMessage

inline void MorvekAddSelChangedCbk() { MorvekSelMessage::RegisterCallbacks(); }
inline void MorvekRemoveSelChangedCbk() { MorvekSelMessage::RemoveCallbacks(); }
