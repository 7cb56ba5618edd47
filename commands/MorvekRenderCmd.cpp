/*
 * Turns the flags of one command call into direct calls of the render hooks, and runs none of them
 * when the arguments can't be parsed.
 */
#include "commands/MorvekRenderCmd.h"

#include <new>
#include <reze/MArgDatabase.h>
#include <reze/MGlobal.h>
#include "commands/MorvekRenderHooks.h"

void* MorvekRenderCmd::creator() { return new (std::nothrow) MorvekRenderCmd; }

MSyntax MorvekRenderCmd::newSyntax() {
    MSyntax syntax;
    syntax.addFlag("-prr", "-preRender");
    syntax.addFlag("-prf", "-preRenderFrame");
    syntax.addFlag("-por", "-postRender");
    return syntax;
}

MStatus MorvekRenderCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db(syntax(), args, &st);
    if (!st) {
        MGlobal::displayError("MorvekRenderCmd: can not parse arguments\n");
        return st;
    }
    // The hooks share their signature with message callbacks; they ignore the client data, so null
    // will do.
    if (db.isFlagSet("-prr")) MorvekPreRender(nullptr);
    if (db.isFlagSet("-prf")) MorvekPreRenderFrame(nullptr);
    if (db.isFlagSet("-por")) MorvekPostRender(nullptr);
    return MStatus::kSuccess;
}
