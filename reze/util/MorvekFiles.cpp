// Icon and file search, the OpenGL error report and the diagnostic-log switch.
#include "reze/util/MorvekFiles.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <reze/MGlobal.h>
#include "core/foundation/KFileBeside.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KRegularFile.h"

namespace {

// Looks up and writes files for the rest of the plug-in, reports OpenGL errors and switches the
// log. The icon search reads its two environment variables through script commands, splits the
// second into entries and tests candidates with the file-exists check until one opens. Image
// writing goes through a neighbouring file that is committed only after the image writer succeeds.
// No function here keeps state of its own; the log switch acts on the library's current log file.
std::string melString(const char* command) {
    MString result;
    if (!MGlobal::executeCommand(command, result, false, false)) return std::string();
    return result.asChar();
}

// XBMLANGPATH entries: split at ';' (the host's own separator) and at ':' (the separator of
// search paths on this platform).
std::vector<std::string> splitEntries(const std::string& value) {
    std::vector<std::string> entries;
    std::string cur;
    for (char c : value) {
        if (c == ';' || c == ':') {
            entries.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so it is added here. An empty value therefore
    // yields one empty entry, which the search passes over.
    entries.push_back(cur);
    return entries;
}

}  // namespace

bool FileExists(const MString& path) {
    // This test comes before the opens because on some platforms fopen in read mode succeeds on a
    // directory.
    if (DorvantaSDK::KIsNotARegularFile(path.asChar())) return false;
    FILE* f = std::fopen(path.asChar(), "r");
    if (!f) f = std::fopen(path.asChar(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

MString FindIconDir(const MString& fileName, bool reportErrors) {
    std::string file = fileName.asChar();
    if (file.empty() && reportErrors)
        MGlobal::displayWarning(
            "Dorvanta: can not check file existance, file name is not specified.\nDefault path will be returned.");
    std::string defaultDir = melString("getenv \"REZE_LOCATION\";") + "/icons/";
    if (file.empty()) return defaultDir.c_str();
    if (FileExists((defaultDir + file).c_str())) return defaultDir.c_str();

    std::string value = melString("getenv \"XBMLANGPATH\";");
    for (std::string entry : splitEntries(value)) {
        size_t n = entry.size();
        // For example "/a/icons/%B" has 11 characters and is cut to the 9 of "/a/icons/", which
        // then takes the branch for entries that already end in a slash.
        if (n >= 2 && entry[n - 1] == 'B' && entry[n - 2] == '%') entry.resize(n - 2);
        // An empty entry would search the file system's root; an overlong one names no file.
        if (entry.empty() || entry.size() + 1 + file.size() >= PATH_MAX) continue;
        if (entry.back() == '/') {
            if (FileExists((entry + file).c_str())) return entry.c_str();
        } else if (FileExists((entry + "/" + file).c_str())) {
            return (entry + "/").c_str();
        }
    }
    if (reportErrors)
        MGlobal::displayError(("Dorvanta: file " + file + " not found in default location:\n//" + defaultDir +
                               "\n//nor in any of paths specified by XBMLANGPATH:\n//\n//" + value)
                                  .c_str());
    return MString();
}

static const int kMaxGLErrors = 64;

int PrintGLErrors() {
    GLenum code = glGetError();
    // The heading is shown once, before the first error, and is not counted in the result.
    if (code != GL_NO_ERROR) MGlobal::displayError("OpenGL errors: \n");
    int count = 0;
    // Bounded: without a current context some drivers report the same error on every call.
    while (code != GL_NO_ERROR && count < kMaxGLErrors) {
        ++count;
        char line[256];
        const GLubyte* text = gluErrorString(code);
        std::snprintf(line, sizeof line, "# %i: %s\n", count, text ? reinterpret_cast<const char*>(text) : "");
        MGlobal::displayError(line);
        code = glGetError();
    }
    return count;
}

void SetDumpDiags(int on) {
    if (on && !DorvantaSDK::GetLogFile()) DorvantaSDK::OpenLogFile();
    else if (!on && DorvantaSDK::GetLogFile()) DorvantaSDK::CloseLogFile();
}

bool WriteImageFile(const MImage& image, const MString& path, const MString& format, ImageFileKind kind,
                    std::string* why) {
    DorvantaSDK::KFileBeside beside(path.asChar());
    if (!beside.Path()) {
        // errno is read at once, before another library call can change it.
        if (why) *why = std::strerror(errno);
        return false;
    }
    const MStatus st = image.writeToFile(MString(beside.Path()), format);
    if (st != MStatus::kSuccess) {
        if (why) *why = st.errorString().asChar();
        return false;
    }
    // The commit's argument is true only for the user's own files and false for pictures that can
    // be redrawn.
    if (beside.Commit(kind == ImageFileKind::kUsers)) return true;
    if (why) *why = std::strerror(errno);
    return false;
}
