// The icon-directory search that the pattern lists and the start-up share.
#include "maps/reze/FindIconDir.h"

#include <cstdio>

#include <reze/MGlobal.h>
#include <reze/MString.h>
#include <reze/MStringArray.h>

namespace {

std::string MelString(const char* command)
{
    MString result;
    MGlobal::executeCommand(command, result, false, false);
    return result.asChar();
}

}  // namespace

bool FileExists(const std::string& path)
{
    // Opening the file tests that it can be read, not merely that it is listed; the handle is
    // closed at once.
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

std::string FindIconDir(const std::string& fileName, bool report)
{
    if (fileName.empty() && report)
        MGlobal::displayWarning(
            "Dorvanta: can not check file existance, file name is not specified.\nDefault path will be returned.");
    const std::string defaultDir = MelString("getenv \"REZE_LOCATION\";") + "/icons/";
    // Without a name there is nothing to look for, so the directory is returned unchecked, with or
    // without the warning.
    if (fileName.empty()) return defaultDir;
    if (FileExists(defaultDir + fileName)) return defaultDir;

    const std::string langPath = MelString("getenv \"XBMLANGPATH\";");
    MStringArray parts;
    MString(langPath.c_str()).split(';', parts);
    std::vector<std::string> entries;
    for (unsigned i = 0; i < parts.length(); ++i) entries.push_back(parts[i].asChar());
    // When the split yields no parts, the unsplit value is tried as the one entry.
    if (entries.empty()) entries.push_back(langPath);
    // Each entry is a copy because the suffix is cut off in place.
    for (std::string entry : entries) {
        const size_t n = entry.size();
        // "/a/icons/%B" becomes "/a/icons/", which then takes the branch for a trailing slash.
        if (n >= 2 && entry[n - 1] == 'B' && entry[n - 2] == '%') entry.resize(n - 2);
        if (!entry.empty() && entry.back() == '/') {
            if (FileExists(entry + fileName)) return entry;
        } else if (FileExists(entry + "/" + fileName)) {
            // Adds the slash that callers rely on when they append a file name: "/a/icons" is
            // returned as "/a/icons/".
            return entry + "/";
        }
    }
    if (report)
        MGlobal::displayError(("Dorvanta: file " + fileName + " not found in default location:\n//" + defaultDir +
                               "\n//nor in any of paths specified by XBMLANGPATH:\n//\n//" + langPath)
                                  .c_str());
    return std::string();
}
