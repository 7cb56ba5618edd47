/*
 * Holds the patterns of a node in order, keeps the selection exclusive, reports the selected
 * pattern to an optional listener, and stores the list as nested chunks. The selection is not kept
 * here: each pattern carries its own flag, and the getters search for the first one set. Entries
 * may be null, so the loops test each before use. A subclass supplies CreatePattern, which Read
 * needs for every stored entry.
 */
#include "maps/core/KPatternCollection.h"

#include "core/foundation/KChunkStream.h"
#include "maps/core/KNodePaintSettings.h"
#include "maps/core/KPattern.h"

namespace DorvantaSDK {

namespace {
enum : unsigned short {
    kTagCollection = 1168,
    kTagStoredFlag = 1169,
    kTagEntry = 1170,
};
}  // namespace

KPatternCollection::KPatternCollection(KNode* o) : owner(o) {}

KPatternCollection::~KPatternCollection() = default;

KPattern* KPatternCollection::GetPattern(unsigned index) const
{
    // The index is unsigned, so a caller's -1 arrives as a huge value and yields null.
    return index < patterns.size() ? patterns[index].get() : nullptr;
}

KPattern* KPatternCollection::GetSelected() const
{
    for (const auto& p : patterns)
        if (p && p->IsSelected()) return p.get();
    return nullptr;
}

int KPatternCollection::GetSelectedIndex() const
{
    for (size_t i = 0; i < patterns.size(); ++i)
        if (patterns[i] && patterns[i]->IsSelected()) return static_cast<int>(i);
    return -1;
}

bool KPatternCollection::Select(int index)
{
    if (index == -1) {
        for (const auto& p : patterns)
            if (p) p->Select(false);
        // Deselecting does not notify the listener.
        return true;
    }
    // Other negative indices select nothing, like an index past the end.
    if (index < 0 || index >= GetCount() || !patterns[index]) return false;
    // The new pattern is tried first; only when it accepts are the others deselected, so a refusal
    // leaves the old selection standing.
    if (!patterns[index]->Select(true)) return false;
    for (int i = 0; i < GetCount(); ++i)
        if (i != index && patterns[i]) patterns[i]->Select(false);
    // Comes after the others were deselected, because NotifySelected passes on the first selected
    // pattern it finds. Its answer does not change the result of Select.
    if (owner && ReadNodePaintSettings(owner).showProjBackground) NotifySelected();
    return true;
}

bool KPatternCollection::ReloadAll()
{
    bool ok = true;
    // A failed pattern does not stop the loop; the rest are still reloaded and the answer is
    // false.
    for (const auto& p : patterns)
        if (p && !p->Reload()) ok = false;
    return ok;
}

bool KPatternCollection::NotifySelected()
{
    if (!listener) return false;
    KPattern* p = GetSelected();
    return p ? listener->PatternSelected(p) : false;
}

bool KPatternCollection::NotifyListenerA() { return listener ? listener->ListenerA() : false; }

bool KPatternCollection::NotifyListenerB() { return listener ? listener->ListenerB() : false; }

void KPatternCollection::Append(KPattern* pattern) { patterns.emplace_back(pattern); }

// There is no range check: index must name an existing entry.
void KPatternCollection::ReplaceAt(int index, std::shared_ptr<KPattern> pattern) { patterns[index] = std::move(pattern); }

// Selection flags travel with the patterns, so the incoming list should hold at most one selected
// pattern.
void KPatternCollection::PutList(List list) { patterns = std::move(list); }

bool KPatternCollection::EraseAt(int index)
{
    if (index < 0 || index >= GetCount() || !patterns[index]) return false;
    patterns.erase(patterns.begin() + index);
    return true;
}

int KPatternCollection::Write(KChunkStream& s)
{
    int rc;
    if ((rc = s.BeginChunk(kTagCollection))) return rc;
    if ((rc = s.WriteMemberInt(kTagStoredFlag, storedFlag ? 1 : 0))) return rc;
    for (const auto& p : patterns) {
        // Null entries are not stored, so indices can shift: a list of A, null, B comes back as A,
        // B.
        if (!p) continue;
        if ((rc = s.BeginChunk(kTagEntry)) || (rc = p->Write(s)) || (rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

// Entries are appended to those already present, so start from an empty list to get exactly the
// stored one. After an error the entries read before it remain.
int KPatternCollection::Read(KChunkStream& s)
{
    return s.ReadObject(kTagCollection, [&](uint16_t tag) -> int {
        switch (tag) {
        case kTagStoredFlag: {
            int32_t value = 0;
            int r = s.ReadInt(value);
            if (r) return r;
            storedFlag = value != 0;
            return 0;
        }
        case kTagEntry: {
            KPattern* p = CreatePattern();
            if (!p) return KChunkStream::kErrNoMemory;
            int r = p->Read(s);
            if (r) {
                // The pattern is not yet in the list, so nothing else would delete it.
                delete p;
                return r;
            }
            patterns.emplace_back(p);
            return 0;
        }
        default:
            return KChunkStream::kUnknownMember;
        }
    });
}

}  // namespace DorvantaSDK
