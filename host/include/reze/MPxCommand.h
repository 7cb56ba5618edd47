/*
 * Defines the interface a command implements and the helpers it uses to return results and print
 * messages. A subclass must supply doIt, which receives the arguments; undoing and repeating are
 * optional overrides. The result functions are static, so a result is not stored in the command
 * object.
 */
#pragma once
// Base of MEL commands: one object per invocation; undoable ones go on the undo queue.
#include <reze/MStatus.h>
#include <reze/MString.h>
#include <reze/MArgList.h>
#include <reze/MSyntax.h>
#include <reze/MIntArray.h>
#include <reze/MDoubleArray.h>
#include <reze/MStringArray.h>

class MPxCommand {
public:
    MPxCommand() = default;
    virtual ~MPxCommand() = default;

    virtual MStatus doIt(const MArgList& args) = 0;
    virtual MStatus undoIt() { return MStatus::kSuccess; }
    virtual MStatus redoIt() { return MStatus::kSuccess; }
    // A command that returns true here should override undoIt and redoIt as well, since the
    // defaults change nothing yet report success.
    virtual bool isUndoable() const { return false; }
    virtual bool hasSyntax() const { return true; }

    MSyntax syntax() const;
    MString commandString() const { return commandString_; }
    void setCommandString(const MString& s) { commandString_ = s; }

    static void clearResult();
    static void setResult(bool v);
    static void setResult(int v);
    static void setResult(unsigned int v) { setResult((int)v); }
    static void setResult(double v);
    static void setResult(const MString& v);
    // Without this overload a string literal would convert to bool and select setResult(bool).
    static void setResult(const char* v) { setResult(MString(v)); }
    static void setResult(const MIntArray& v);
    static void setResult(const MDoubleArray& v);
    static void setResult(const MStringArray& v);
    static void appendToResult(int v);
    static void appendToResult(double v);
    static void appendToResult(const MString& v);
    static void appendToResult(const char* v) { appendToResult(MString(v)); }
    static void appendToResult(const MStringArray& v);
    static bool isCurrentResultArray();
    static int currentIntResult(MStatus* st = nullptr);
    static double currentDoubleResult(MStatus* st = nullptr);
    static MString currentStringResult(MStatus* st = nullptr);

    static void displayInfo(const MString& s);
    static void displayWarning(const MString& s);
    static void displayError(const MString& s);

    // Host side only: the syntax the command was registered with.
    const MSyntax* registeredSyntax = nullptr;

private:
    MString commandString_;
};

typedef MSyntax (*MCreateSyntaxFunction)();
