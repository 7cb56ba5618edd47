/*
 * Pairs a required factory, makeObj, with optional edit, query and syntax hooks that report
 * success and do nothing unless overridden. The syntax and the parser live in the object and are
 * handed out by reference, so what a hook changes there is still present afterwards. Results go
 * through MPxCommand's static setters and are not kept in the object.
 */
#pragma once
// Base of context commands: creates, edits and queries tool contexts by name.
#include <reze/MPxCommand.h>
#include <reze/MArgParser.h>

class MPxContext;

class MPxContextCommand {
public:
    MPxContextCommand() = default;
    virtual ~MPxContextCommand() = default;

    virtual MPxContext* makeObj() = 0;
    virtual MStatus doEditFlags() { return MStatus::kSuccess; }
    virtual MStatus doQueryFlags() { return MStatus::kSuccess; }
    virtual MStatus appendSyntax() { return MStatus::kSuccess; }

    MSyntax& syntax() { return syntax_; }
    MArgParser& parser() { return parser_; }

    static void setResult(bool v) { MPxCommand::setResult(v); }
    static void setResult(int v) { MPxCommand::setResult(v); }
    static void setResult(double v) { MPxCommand::setResult(v); }
    static void setResult(const MString& v) { MPxCommand::setResult(v); }

    // Host side only.
    MSyntax syntax_;
    MArgParser parser_;
};
