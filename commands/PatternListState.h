#pragma once
// The brush-pattern list of a sculpt node of either kind, as an edit of it (a pattern added,
// deleted, renamed, or given a picture) finds or leaves it: the patterns themselves in order,
// shared with the list (a pattern deleted or given another picture is kept whole, not read again
// from its file), each one's name and file, and the one selected.
//
// It is kept apart from the node's state (NodeState): the list is not part of the content a save
// writes (it goes to the user's pattern list file at a save), and the sculpt tool's pattern panel
// edits it during a sculpt session, where the content can not be kept.
//
// The selection is the sculpt tool's choice of pattern, which no entry records: what is put back
// keeps a pattern chosen since when the list put back holds it, and otherwise selects the pattern
// selected then. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <reze/MObject.h>

namespace DorvantaSDK { class KPattern; }

class PatternListState {
public:
    // The node's list now; not valid for a node that is no sculpt node of either kind.
    static PatternListState capture(const MObject& node);
    bool valid() const { return m_valid; }
    const MObject& node() const { return m_node; }

    // Puts the list back (see above); false, changing nothing, when it is not valid or the node
    // has no pattern collection any more.
    bool restore() const;

    // Where two states of one node first differ, in words ("" when they are equal).
    static std::string difference(const PatternListState& a, const PatternListState& b);

private:
    struct Entry {
        std::shared_ptr<DorvantaSDK::KPattern> pattern;
        std::string name;
        std::optional<std::string> file;
    };
    MObject m_node;
    bool m_valid = false;
    std::vector<Entry> m_entries;
    DorvantaSDK::KPattern* m_selected = nullptr;
};
