#pragma once

#include <string>

#include "maps/core/KPatternCollection.h"

class MKPattern;

// The host side of a node's brush patterns: texture hand-over on selection,
// host pattern creation, and the two pattern list files ("patterns.cfg",
// shipped; "userpatterns.cfg", the user's, rewritten at every node save).
//
// List file: white-space separated tokens, line breaks meaningless:
//   [num_patterns] n [/num_patterns]
//   n times: [pattern] name ### file [/pattern]
// "###" is an absent field; name and file must be present; the file is
// relative to the list file's directory; tokens after the n-th record are
// not read. A name or file that is not one bare token is written in double
// quotes ("my dots.png"); see KTextFile::WritePattern. Main thread only.
class MKPatternCollection : public DorvantaSDK::KPatternCollection {
public:
    explicit MKPatternCollection(DorvantaSDK::KNode* owner);
    ~MKPatternCollection() override;

    // Releases the texture of the pattern that loses the selection and
    // uploads the one that gains it; selecting the selected one again
    // touches no texture.
    bool Select(int index) override;
    DorvantaSDK::KPattern* AddPattern() override;
    // The caller keeps the index inside the list; false for a null entry.
    // The pattern taken out lets go of its texture.
    bool RemovePattern(int index) override;
    // Loads the picture `file` into pattern `index` (the caller keeps the
    // index inside the list): a new pattern takes the old one's place, with
    // its name, its selection and, when the picture loads, the file; one that
    // fails to load is left empty with the old file, as a failed load leaves
    // a pattern. The old pattern is left whole to whoever shares it (an undo).
    // False when the picture did not load (the load has said so).
    bool LoadInto(int index, const char* file);
    // Puts `list` back as the collection's list with `selected` selected
    // (null: none) and every other pattern of it not: the textures follow.
    void PutBack(const List& list, DorvantaSDK::KPattern* selected);
    DorvantaSDK::KPattern* CreatePattern() override;

    // WriteSwatch on every pattern; true when all succeed (a null entry
    // fails), every pattern is tried.
    bool WriteSwatches();
    // Appends the patterns of a list file found by FindIconDir; false at the
    // first bad header or record (the patterns appended so far stay). A
    // record's picture is taken beside the list, an absolute path as it is;
    // a picture not found there is looked for on the icon path.
    bool ReadConfig(const char* listFileName, bool report);
    // Writes the list file from the collection (beside it, put in place
    // whole); an empty collection writes nothing. A record names its picture
    // by file name when the picture lies beside the list, else by its full
    // path, so the list reads back wherever it was written.
    bool WriteConfig(const char* listFileName);
    // The node's loading on demand: nothing when patterns are held already;
    // else the user's list, and only when that fails the shipped list.
    bool LoadDefaultLists();
    // Appends count patterns "morvek_" + base + NNN + "." + extension.
    bool AddNumberedPatterns(const char* baseName, const char* extension, int count);

    // The last component of a path split at "/" or else at "\".
    static std::string FileNamePart(const std::string& path);
    // What a list records for a pattern's name: the name, cut (with a
    // warning) to what a record holds, so that the list reads back whole.
    static std::string RecordedName(const char* name);
    // What a list in listDir records for a picture: its file name when it
    // lies beside the list (or is found nowhere), else its full path.
    static std::string RecordedPath(const std::string& listDir, const std::string& picture);
    // The picture a record of a list in listDir names: an absolute path as it
    // is, a name beside the list, else found on the icon path.
    static std::string PicturePath(const std::string& listDir, const std::string& recorded);

    // True when a pattern of the collection shows this picture (the same
    // path, or the same file by another path).
    bool Lists(const std::string& picture) const;

private:
    // ReadConfig, leaving out a record whose picture the collection lists
    // already when `skipListed`.
    bool readList(const char* listFileName, bool report, bool skipListed);
};
