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
// not read. Main thread only.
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
    bool RemovePattern(int index) override;
    DorvantaSDK::KPattern* CreatePattern() override;

    // WriteSwatch on every pattern; true when all succeed (a null entry
    // fails), every pattern is tried.
    bool WriteSwatches();
    // Appends the patterns of a list file found by FindIconDir; false at the
    // first bad header or record (the patterns appended so far stay).
    bool ReadConfig(const char* listFileName, bool report);
    // Writes the list file from the collection; an empty collection writes
    // nothing.
    bool WriteConfig(const char* listFileName);
    // The node's loading on demand: nothing when patterns are held already;
    // else the user's list, and only when that fails the shipped list.
    bool LoadDefaultLists();
    // Appends count patterns "morvek_" + base + NNN + "." + extension.
    bool AddNumberedPatterns(const char* baseName, const char* extension, int count);

    // The last component of a path split at "/" or else at "\".
    static std::string FileNamePart(const std::string& path);
};
