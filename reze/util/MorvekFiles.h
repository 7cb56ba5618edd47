#pragma once
// Small host utilities the start-up, the commands and the nodes share: the search for a file among
// the host's icon directories, a file-exists test, the writer of every image file, the report of
// pending OpenGL errors and the switch of the diagnostic log.
#include <string>
#include <reze/MImage.h>
#include <reze/MString.h>

// The directory, ending in "/", that holds the file: first the default icon directory
// (REZE_LOCATION followed by "/icons/"), then each entry of XBMLANGPATH in order. Entries are
// separated by ';' or ':'; a trailing "%B" is dropped; empty entries and entries too long for a
// path are passed over. An empty file name gives the default icon directory (with a warning when
// errors are reported); a file found nowhere gives "" (with an error when errors are reported).
MString FindIconDir(const MString& fileName, bool reportErrors);

// True when the path can be opened for reading.
bool FileExists(const MString& path);

// What an image file is to the user: a file of theirs (a map, a painted texture) is on the disk
// before it takes the old one's place; a picture the plug-in draws again whenever it is needed (an
// icon, a preview) is only put in place whole.
enum class ImageFileKind { kUsers, kRedrawn };

// Writes the image as `format` beside the file at `path` and puts it in place once whole: a write
// that fails (a full disk) keeps the file that was there. False on failure, with the reason in
// `why` when one is given.
bool WriteImageFile(const MImage& image, const MString& path, const MString& format, ImageFileKind kind,
                    std::string* why = nullptr);

// Shows every pending error of the current OpenGL context through the host's error output;
// answers how many were shown.
int PrintGLErrors();

// Opens the diagnostic log when on is not 0 and none is open; closes it when on is 0.
void SetDumpDiags(int on);
