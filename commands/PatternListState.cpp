/*
 * Takes a copy of a node's pattern list, puts it back later, and compares two such copies. Capture
 * and restore both reach the live list through listOf, so a node whose list can't be reached there
 * gives an empty capture and a refused restore. The entries share ownership of the patterns, while
 * names and files are copied, because a pattern can be edited in place after the capture.
 */
#include "commands/PatternListState.h"

#include <algorithm>
#include "commands/NodeState.h"
#include "maps/core/KPattern.h"
#include "maps/reze/MKPatternCollection.h"

using DorvantaSDK::KPattern;

namespace {

MKPatternCollection* listOf(const MObject& node) {
    MKNode* engine = NodeState::engineOf(node);
    return engine ? dynamic_cast<MKPatternCollection*>(engine->GetPatternCollection()) : nullptr;
}

}  // namespace

PatternListState PatternListState::capture(const MObject& node) {
    PatternListState s;
    if (!NodeState::engineOf(node)) return s;
    s.m_node = node;
    s.m_valid = true;
    // A sculpt node without such a list still gives a valid state, with no entries and no
    // selection.
    if (MKPatternCollection* list = listOf(node)) {
        for (const auto& p : list->GetList()) {
            Entry e{p, "", std::nullopt};
            if (p) {
                e.name = p->GetName() ? p->GetName() : "";
                if (p->GetFile()) e.file = p->GetFile();
            }
            s.m_entries.push_back(std::move(e));
        }
        s.m_selected = list->GetSelected();
    }
    return s;
}

bool PatternListState::restore() const {
    MKPatternCollection* list = m_valid ? listOf(m_node) : nullptr;
    if (!list) return false;
    // Patterns are matched by address, not by name; a null selection is never held.
    auto holds = [this](const KPattern* p) {
        return p && std::any_of(m_entries.begin(), m_entries.end(),
                                [p](const Entry& e) { return e.pattern.get() == p; });
    };
    KPattern* chosen = list->GetSelected();
    // With A and B captured and A selected then, a present choice of B stays, but a choice of C
    // falls back to A.
    if (!holds(chosen)) chosen = m_selected;
    DorvantaSDK::KPatternCollection::List patterns;
    for (const Entry& e : m_entries) {
        patterns.push_back(e.pattern);
        if (!e.pattern) continue;
        const char* name = e.pattern->GetName();
        if (e.name != (name ? name : "")) e.pattern->SetName(e.name.c_str());
        const char* file = e.pattern->GetFile();
        if (e.file && *e.file != (file ? file : "")) e.pattern->SetFile(e.file->c_str());
    }
    list->PutBack(patterns, chosen);
    return true;
}

std::string PatternListState::difference(const PatternListState& a, const PatternListState& b) {
    if (a.m_valid != b.m_valid) return "one state is not valid";
    // Equal sizes are settled first, so the loop can index both lists with i.
    if (a.m_entries.size() != b.m_entries.size())
        return std::to_string(a.m_entries.size()) + " patterns against " + std::to_string(b.m_entries.size());
    for (size_t i = 0; i < a.m_entries.size(); ++i) {
        const Entry &x = a.m_entries[i], &y = b.m_entries[i];
        const std::string at = "pattern " + std::to_string(i) + ": ";
        // Identity counts here: two separate patterns with the same name and file still differ.
        if (x.pattern != y.pattern) return at + "another pattern";
        if (x.name != y.name) return at + "name " + x.name + " against " + y.name;
        if (x.file != y.file) return at + "file " + x.file.value_or("none") + " against " + y.file.value_or("none");
    }
    if (a.m_selected != b.m_selected) return "another pattern selected";
    return "";
}
