/*
 * Sorts the words of a command into flag values and positional words, and hands finished edits to
 * the undo queue. A reader first calls read, which fills the flag map under long names; the
 * getters then look values up there and fall back to a default when a flag was not given. Commands
 * that work on nodes can take their names from the positional words or, failing those, from the
 * selection. Undo support wraps a pair of functions in a command object that the host keeps.
 */
#include "nodes/MelArgs.h"

#include <cctype>
#include <memory>
#include <reze/MPxCommand.h>
#include "core/Commands.h"
#include "core/Host.h"
#include "dg/Graph.h"
#include "mel/Mel.h"

namespace reze {

namespace {
// A letter must follow the dash, so a negative number passed as the string "-1" counts as a plain
// word, and so does a lone "-".
bool isFlagWord(const MelValue& v) {
    return v.type == MelValue::kString && v.s.size() > 1 && v.s[0] == '-' && std::isalpha((unsigned char)v.s[1]);
}

struct RecordedEdit : MPxCommand {
    std::function<MStatus()> redo, undo;
    MStatus doIt(const MArgList&) override { return redo(); }
    MStatus redoIt() override { return redo(); }
    MStatus undoIt() override { return undo(); }
    bool isUndoable() const override { return true; }
};
}  // namespace

bool MelArgs::read(Mel& mel, const char* cmd, const std::vector<MelValue>& words, std::initializer_list<Flag> flags) {
    // Only a whole short or long name matches; an abbreviated flag gives null and ends up as an
    // invalid flag unless an object is due.
    auto flagOf = [&](const MelValue& word) -> const Flag* {
        if (!isFlagWord(word)) return nullptr;
        const std::string name = word.s.substr(1);
        const Flag* hit = nullptr;
        for (const Flag& f : flags)
            if (name == f.shortName || name == f.longName) hit = &f;
        return hit;
    };
    // After a flag whose object follows, the first word that is no flag of the command is the
    // object, even one that starts with a dash.
    bool objectDue = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const Flag* hit = flagOf(words[i]);
        if (!hit && (objectDue || !isFlagWord(words[i]))) {
            positional.push_back(words[i]);
            objectDue = false;
            continue;
        }
        if (!hit) {
            mel.fail(std::string(cmd) + ": Invalid flag '" + words[i].s + "'");
            return false;
        }
        // Indexing creates the entry even for a flag that takes no values, which is what makes
        // has() true for it. A repeated flag appends: "-x 2 -x 3" with one value each stores {2,
        // 3}, so num gives 2 by default and 3 for i = 1.
        std::vector<MelValue>& out = flags_[hit->longName];
        for (int k = 0; k < hit->values; ++k) {
            if (i + 1 >= words.size()) {
                mel.fail(std::string(cmd) + ": Flag '" + words[i].s + "' must be passed a value.");
                return false;
            }
            // The value is taken whatever it looks like, so a word starting with a dash is not
            // tested as a flag here.
            out.push_back(words[++i]);
        }
        // Stays set across further flags until a positional word uses it up.
        objectDue = objectDue || hit->objectFollows;
    }
    return true;
}

// The shared empty vector lets an absent flag return a reference that stays valid.
const std::vector<MelValue>& MelArgs::values(const std::string& longName) const {
    static const std::vector<MelValue> none;
    auto it = flags_.find(longName);
    return it == flags_.end() ? none : it->second;
}

std::string MelArgs::str(const std::string& longName, const std::string& def) const {
    auto& v = values(longName);
    return v.empty() ? def : v[0].asString();
}

double MelArgs::num(const std::string& longName, double def, size_t i) const {
    auto& v = values(longName);
    return i < v.size() ? v[i].asFloat() : def;
}

// One positional word can add several names, since asStrings returns a list.
std::vector<std::string> MelArgs::positionalStrings() const {
    std::vector<std::string> out;
    for (auto& v : positional)
        for (auto& s : v.asStrings()) out.push_back(s);
    return out;
}

std::vector<std::string> MelArgs::positionalOrSelected(Host& host) const {
    std::vector<std::string> names = positionalStrings();
    if (names.empty())
        for (auto& it : host.selection.items())
            if (NodeRec* n = nodeOf(it.node)) names.push_back(n->name);
    return names;
}

// The edit must already be done, because nothing is run here; while the host is not recording,
// both functions are dropped.
void recordEdit(Host& host, const std::string& text, std::function<MStatus()> redo, std::function<MStatus()> undo) {
    if (!host.commands().recording()) return;
    auto c = std::make_unique<RecordedEdit>();
    c->redo = std::move(redo);
    c->undo = std::move(undo);
    c->setCommandString(text);
    host.commands().recordUndoable(std::move(c));
}

}  // namespace reze
