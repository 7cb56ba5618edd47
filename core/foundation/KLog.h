#pragma once

#include "core/foundation/KTextFile.h"

namespace DorvantaSDK {

// The optional diagnostic log "morvek_reze.log" in the host's user
// temporary directory, and the timing lines written into it. Process-wide
// and unlocked: lines are written from the host's main thread only.
//
//   if (KTextFile* log = GetLogFile()) TimeLogStep("KNode::SubdivideAll()\n", log);
//
// Opening asks the host for the directory through KHostHook (MEL
// "internalVar -userTmpDir") and reports through its information output.

// Opens the log (a new file each time); the log file or null.
KTextFile* OpenLogFile();
// Deletes the log file object when one exists.
void CloseLogFile();
// The log file or null; callers skip logging when it is null.
KTextFile* GetLogFile();
// The logging switch: opens the log when switched on and none exists,
// closes it when switched off and one exists.
void SetLoggingOn(bool on);
bool IsLoggingOn();

// Timing lines. The first field is the local time "%i:%i:%i"; with a null
// file the line goes to standard output (with the console spacing) and is
// flushed. Caller texts carry their own line end and may be of any length.
bool TimeLogInit(KTextFile* file);
bool TimeLogStep(const char* text, KTextFile* file);
bool TimeLogFinish(KTextFile* file);

// One timed step line while the log is open; nothing otherwise.
inline void LogStepIfOpen(const char* text)
{
    if (KTextFile* log = GetLogFile()) TimeLogStep(text, log);
}

}  // namespace DorvantaSDK
