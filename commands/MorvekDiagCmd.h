#pragma once
// "MorvekDiag": support information. With -gl (-OpenGL) the OpenGL capabilities of the context
// current when it runs; with -pa (-patterns) a check of the two brush-pattern list files and of
// every pattern image they name; without a flag it hands over to the UI scripts' procedure
// "MorvekDiagnostic". The reports come back as the result, one line per element; the command
// prints nothing but its own errors, changes nothing and has no undo.
#include <reze/MPxCommand.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>
#include <reze/MSyntax.h>

class MorvekDiagCmd : public MPxCommand {
public:
    MStatus doIt(const MArgList& args) override;

    static void* creator();
    static MSyntax newSyntax();

    // The version, renderer, limits, large-texture support and missing extensions of the current
    // OpenGL context; one line saying so when no context answers.
    static MStringArray OpenGLReport();
    // The default list "patterns.cfg", then the user's "userpatterns.cfg".
    static MStringArray PatternReport();
    // Appends the report of one list file, found through the icon search; false when it cannot be
    // opened.
    static bool ReportListFile(const MString& fileName, MStringArray& lines);
};
