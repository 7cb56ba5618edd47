#pragma once
// Flag reading for the built-in commands of the geometry, animation and scene parts.
#include <functional>
#include <map>
#include <string>
#include <vector>
#include <reze/MStatus.h>
#include "mel/MelValue.h"

namespace reze {

class Mel;
class Host;

class MelArgs {
public:
    struct Flag {
        const char* shortName;
        const char* longName;
        int values;
        // The command's object follows the flag (file -open NAME): the first word after it that is
        // no flag of the command is that object, even one that starts with a dash.
        bool objectFollows = false;
    };
    // Reads the words; an unknown flag or a missing value fails the command with the host's message.
    bool read(Mel& mel, const char* cmd, const std::vector<MelValue>& words, std::initializer_list<Flag> flags);

    bool has(const std::string& longName) const { return flags_.count(longName) != 0; }
    const std::vector<MelValue>& values(const std::string& longName) const;
    std::string str(const std::string& longName, const std::string& def = "") const;
    double num(const std::string& longName, double def = 0.0, size_t i = 0) const;
    std::vector<std::string> positionalStrings() const;
    // The positional words, or the names of the selected nodes when there are none.
    std::vector<std::string> positionalOrSelected(Host& host) const;
    std::vector<MelValue> positional;

private:
    std::map<std::string, std::vector<MelValue>> flags_;
};

// Puts an edit that has been done on the undo queue, with the functions that undo and redo it.
void recordEdit(Host& host, const std::string& text, std::function<MStatus()> redo, std::function<MStatus()> undo);

}  // namespace reze
