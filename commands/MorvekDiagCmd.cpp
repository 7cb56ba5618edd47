// The diagnostics command: the OpenGL report, the pattern-file report and the hand-over to the
// UI scripts' diagnostics.
#include "commands/MorvekDiagCmd.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <GL/gl.h>
#include <GL/glext.h>
#include <reze/MArgDatabase.h>
#include <reze/MGlobal.h>
#include <reze/MImage.h>
#include "commands/CommandFlags.h"
#include "core/foundation/KTextFile.h"
#include "reze/gl/GLFunctions.h"
#include "reze/util/MorvekFiles.h"

using DorvantaSDK::KTextFile;

namespace {

const CommandFlag kFlags[] = {
    {"-gl", "-OpenGL"},
    {"-pa", "-patterns"},
};

const char* const kNoProcedure =
    "Can not find procedure 'MorvekDiagnostic', \ncheck if the file 'MorvekDiagnostic.mel' is present.";

// The extensions the display needs, each with the line that says it is missing.
const struct {
    const char* name;
    const char* missing;
} kExtensions[] = {
    {"GL_ARB_shading_language_100", "GL_ARB_shading_language_100 - NOT SUPPORTED"},
    {"GL_ARB_shader_objects", "GL_ARB_shader_objects - NOT SUPPORTED"},
    {"GL_ARB_fragment_shader", "GL_ARB_fragment_shader - NOT SUPPORTED"},
    {"GL_ARB_vertex_shader", "GL_ARB_vertex_shader - NOT SUPPORTED"},
    {"GL_EXT_framebuffer_object", "GL_EXT_framebuffer_object - NOT SUPPORTED"},
};

// Whether the context accepts a 6000 x 6000 texture: a proxy texture that it refuses reads back
// an internal format of 0.
bool largeTexturesSupported() {
    glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB, 6000, 6000, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format != 0;
}

// The three heap strings of one pattern record, released whatever the report makes of them.
struct PatternFields {
    char* name = nullptr;
    char* second = nullptr;
    char* file = nullptr;
    ~PatternFields() {
        std::free(name);
        std::free(second);
        std::free(file);
    }
};

}  // namespace

void* MorvekDiagCmd::creator() { return new MorvekDiagCmd; }

MSyntax MorvekDiagCmd::newSyntax() {
    MSyntax syntax;
    AddFlags(syntax, kFlags);
    return syntax;
}

MStatus MorvekDiagCmd::doIt(const MArgList& args) {
    MStatus st;
    MArgDatabase db;
    if (!ParseFlags(syntax(), args, "MorvekDiagCmd: can not parse arguments\n", db, st)) return st;
    if (db.isFlagSet("-gl")) {
        setResult(OpenGLReport());
        return MStatus::kSuccess;
    }
    if (db.isFlagSet("-pa")) {
        setResult(PatternReport());
        return MStatus::kSuccess;
    }
    MString kind;
    MGlobal::executeCommand("whatIs MorvekDiagnostic", kind, false, false);
    if (kind == "Unknown") {
        MGlobal::displayError(kNoProcedure);
        return MStatus::kFailure;
    }
    return MGlobal::executeCommand("MorvekDiagnostic", false, false);
}

MStringArray MorvekDiagCmd::OpenGLReport() {
    MStringArray lines;
    const GLubyte* version = glGetString(GL_VERSION);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    if (!version || !renderer) {
        lines.append("\nOpenGL is not supported.\n");
        return lines;
    }
    lines.append("\nOpenGL metrics:\n");
    lines.append(MString("GL_VERSION   ") + reinterpret_cast<const char*>(version));
    lines.append(MString("GL_RENDERER  ") + reinterpret_cast<const char*>(renderer));
    ReadGLLimits([&lines](const char* label, int value) { lines.append(MString(label) + (double)value); });
    lines.append(largeTexturesSupported() ? "\nLarge textures (of size like 6000x6000) are supported.\n"
                                          : "\nLarge textures (of size like 6000x6000) are NOT supported.\n");
    for (const auto& ext : kExtensions)
        if (!HasGLExtension(ext.name)) lines.append(ext.missing);
    return lines;
}

MStringArray MorvekDiagCmd::PatternReport() {
    MStringArray lines;
    lines.append("\nPattern diagnostics:\n");
    lines.append("Default patterns:");
    ReportListFile("patterns.cfg", lines);
    lines.append("\nUser patterns:");
    if (!ReportListFile("userpatterns.cfg", lines)) lines.append("It may mean that you did not save it.");
    return lines;
}

bool MorvekDiagCmd::ReportListFile(const MString& fileName, MStringArray& lines) {
    const MString dir = FindIconDir(fileName, true);
    lines.append(MString("Pattern preferences file: ") + fileName);
    lines.append(MString("Directory: ") + dir);
    KTextFile in((dir + fileName).asChar(), "r");
    if (in.IsNotOpen()) {
        lines.append("Error: not found!");
        return false;
    }
    lines.append("Found and available for reading.");
    int count = 0;
    if (in.ReadNumPatterns(count) == 1) lines.append(MString("Number of pattersn expected: ") + count);
    else lines.append("Error: can not read the number of patterns tag!");
    for (int i = 1; i <= count; ++i) {
        lines.append(MString("Pattern #") + i);
        PatternFields f;
        if (in.ReadPattern(f.name, f.second, f.file) != 1) {
            lines.append("Error: can not read the pattern tag!");
            // Past the end every further record fails the same way: a count that claims more
            // records than the file holds does not add a line for each.
            if (std::feof(in.GetStream())) break;
            continue;
        }
        if (!f.name) lines.append("Error: can not read the pattern name!");
        if (!f.file) {
            lines.append("Error: can not read the pattern file name!");
            continue;
        }
        lines.append(MString("Name: ") + (f.name ? f.name : ""));
        lines.append(MString("File: ") + f.file);
        lines.append(MString("Directory: ") + dir);
        MImage image;
        unsigned int width = 0, height = 0;
        // The image is read where the pattern list's loader reads it, so that the report tells
        // what the loader will find.
        if (image.readFromFile(dir + f.file, MImage::kByte) && image.getSize(width, height)) {
            lines.append(MString("Image was read. (w:") + (double)width + " h:" + (double)height +
                         " d:" + (double)image.depth() + ")");
        } else {
            lines.append("Error: failed to read an image!");
        }
    }
    return true;
}
