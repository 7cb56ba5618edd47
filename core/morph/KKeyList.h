#pragma once

#include <cstdint>
#include <cstdlib>

#include "core/foundation/KChunkStream.h"

namespace DorvantaSDK {

// Saturating helpers for key-time arithmetic: times come from the host and
// from saved files, and shifted or scaled times must never overflow.
inline int ClampKeyTime(int64_t t)
{
    if (t > INT32_MAX) return INT32_MAX;
    if (t < INT32_MIN) return INT32_MIN;
    return (int)t;
}
// Conversion toward zero of a float product, limited to the int range
// (NaN gives 0).
inline int TruncKeyTime(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return (int)v;
}

// Writes one member chunk holding a nested object's own chunk.
template <class Obj>
int WriteMemberObject(KChunkStream& s, uint16_t tag, const Obj& obj)
{
    int rc;
    if ((rc = s.BeginChunk(tag))) return rc;
    if ((rc = obj.WriteTo(s))) return rc;
    return s.EndChunk();
}

// The doubly linked, time-ordered key list shared by the morph tracks and
// the group tracks. Key is a record with the members time, selected, marked,
// next and prev; Track supplies NotifyChange(), called wherever an edit must
// make the engine re-evaluate its tracks.
//
// The list owns nothing by itself: removed keys belong to the caller, and
// each track decides when its keys are deleted (Clear).
template <class Track, class Key>
class KKeyList {
public:
    KKeyList() : m_first(nullptr), m_last(nullptr), m_cursor(nullptr) {}

    // Deletes every key; no notification.
    void Clear()
    {
        Key* k = m_first;
        while (k) {
            Key* n = k->next;
            delete k;
            k = n;
        }
        m_first = m_last = m_cursor = nullptr;
    }

    int GetCount() const
    {
        int n = 0;
        for (Key* k = m_first; k; k = k->next) ++n;
        return n;
    }
    bool HasKeys() const { return m_first != nullptr; }
    Key* GetFirst() const { return m_first; }
    Key* GetLast() const { return m_last; }

    Key* FirstKey()
    {
        m_cursor = m_first;
        return m_cursor;
    }
    Key* NextKey()
    {
        if (m_cursor && m_cursor->next) {
            m_cursor = m_cursor->next;
            return m_cursor;
        }
        return nullptr;
    }

    Key* GetKey(int i) const
    {
        if (i < 0) return nullptr;
        Key* k = m_first;
        while (k && i > 0) {
            k = k->next;
            --i;
        }
        return k;
    }

    Key* FindKey(int t, int tolerance) const
    {
        for (Key* k = m_first; k; k = k->next) {
            if (k->time == t || std::llabs((int64_t)k->time - t) <= (int64_t)tolerance) return k;
        }
        return nullptr;
    }

    // The last key whose time is at or before t.
    Key* FindKeyAtOrBefore(int t) const
    {
        for (Key* k = m_last; k; k = k->prev) {
            if (k->time <= t) return k;
        }
        return nullptr;
    }

    // Searched from the end: the first key in time order at or after t.
    Key* FindKeyAtOrAfter(int t) const
    {
        Key* found = nullptr;
        for (Key* k = m_last; k && k->time >= t; k = k->prev) found = k;
        return found;
    }

    Key* FindNearestKey(int t) const
    {
        Key* best = nullptr;
        int64_t bestDist = 0;
        for (Key* k = m_first; k; k = k->next) {
            int64_t d = std::llabs((int64_t)k->time - t);
            if (!best || d < bestDist) {
                best = k;
                bestDist = d;
            }
        }
        return best;
    }

    bool HasKeyAt(int t, bool selectedOnly, bool markedOnly) const
    {
        for (Key* k = m_first; k; k = k->next) {
            if (k->time == t && (!selectedOnly || k->selected) && (!markedOnly || k->marked)) return true;
        }
        return false;
    }

    int GetKeyTime(int i) const
    {
        Key* k = GetKey(i);
        return k ? k->time : -1;
    }
    int GetKeyIndex(int t) const
    {
        int i = 0;
        for (Key* k = m_first; k; k = k->next, ++i) {
            if (k->time == t) return i;
        }
        return -1;
    }
    bool IsKeySelected(int i) const
    {
        Key* k = GetKey(i);
        return k && k->selected;
    }
    bool IsKeyMarked(int i) const
    {
        Key* k = GetKey(i);
        return k && k->marked;
    }
    int IndexOfKey(const Key* key) const
    {
        int i = 0;
        for (Key* k = m_first; k; k = k->next, ++i) {
            if (k == key) return i;
        }
        return -1;
    }

    // Unlinks the key and hands it to the caller. A key whose open end does
    // not match this list's end is not held here and is left alone (null):
    // unlinking it would leave this list's ends pointing at a foreign key.
    Key* RemoveKey(Key* key)
    {
        Notify();
        if (!key) return nullptr;
        if ((!key->prev && key != m_first) || (!key->next && key != m_last)) return nullptr;
        if (key->prev)
            key->prev->next = key->next;
        else
            m_first = key->next;
        if (key->next)
            key->next->prev = key->prev;
        else
            m_last = key->prev;
        if (m_cursor == key) m_cursor = nullptr;
        key->next = key->prev = nullptr;
        return key;
    }

    // The bulk removals hand back a chain linked by next from the last
    // removed key to the first removed one.
    Key* RemoveSelectedKeys()
    {
        return RemoveMatching([](const Key* k) { return k->selected != 0; });
    }
    Key* RemoveMarkedKeys()
    {
        return RemoveMatching([](const Key* k) { return k->marked != 0; });
    }
    Key* RemoveKeysInRange(int a, int b)
    {
        return RemoveMatching([a, b](const Key* k) { return a < k->time && k->time < b; });
    }

    Key* RemoveKeyAt(int i)
    {
        Key* k = GetKey(i);
        return k ? RemoveKey(k) : nullptr;
    }
    Key* RemoveKeyAtTime(int t)
    {
        Key* k = FindKey(t, 0);
        return k ? RemoveKey(k) : nullptr;
    }

    // Links the key in time order: before equal times at the head of the
    // list, after equal times everywhere else.
    void InsertKey(Key* key)
    {
        Notify();
        if (!key) return;
        key->next = key->prev = nullptr;
        if (!m_first) {
            m_first = m_last = key;
            return;
        }
        if (m_first->time >= key->time) {
            key->next = m_first;
            m_first->prev = key;
            m_first = key;
            return;
        }
        if (key->time >= m_last->time) {
            key->prev = m_last;
            m_last->next = key;
            m_last = key;
            return;
        }
        for (Key* p = m_last; p; p = p->prev) {
            if (p->prev && p->time >= key->time && key->time >= p->prev->time) {
                key->prev = p->prev;
                key->next = p;
                p->prev->next = key;
                p->prev = key;
                return;
            }
        }
        // Only an unsorted list (negative scaling) gets here: keep the key
        // rather than lose it.
        key->prev = m_last;
        m_last->next = key;
        m_last = key;
    }

    // Removes the keys strictly inside (a, b); with closeGap the later keys
    // move back to close the hole.
    Key* DeleteTimeRange(int a, int b, bool closeGap)
    {
        Key* removed = RemoveKeysInRange(a, b);
        Notify();
        if (closeGap) {
            int64_t gap = (int64_t)b - a - 1;
            if (gap < 0) gap = 0;
            for (Key* k = m_first; k; k = k->next) {
                if (k->time >= b) k->time = ClampKeyTime((int64_t)k->time - gap);
            }
        }
        return removed;
    }

    // Mirrors the keys strictly inside (a, b) and re-inserts them.
    void ReverseTimeRange(int a, int b)
    {
        Notify();
        Key* chain = RemoveKeysInRange(a, b);
        // The chain runs from the last removed key back to the first; walk
        // it from its tail so the keys go back in their old list order.
        Key* tail = chain;
        while (tail && tail->next) tail = tail->next;
        while (tail) {
            Key* before = tail->prev;
            tail->time = ClampKeyTime((int64_t)a + b - tail->time);
            InsertKey(tail);
            tail = before;
        }
    }

    void ScaleTimeRange(int a, int b, float s)
    {
        Notify();
        int64_t shift = (int64_t)a + TruncKeyTime((float)((int64_t)b - a) * s) - b;
        for (Key* k = m_first; k; k = k->next) {
            if (a < k->time && k->time < b)
                k->time = ClampKeyTime((int64_t)a + TruncKeyTime(s * (float)((int64_t)k->time - a)));
            else if (k->time >= b)
                k->time = ClampKeyTime(k->time + shift);
        }
    }

    void ShiftKeys(int a, int d)
    {
        Notify();
        for (Key* k = m_first; k; k = k->next) {
            if (k->time > a) k->time = ClampKeyTime((int64_t)k->time + d);
        }
    }

    void SortKeys()
    {
        Notify();
        Key* k = m_first;
        m_first = m_last = m_cursor = nullptr;
        while (k) {
            Key* n = k->next;
            InsertKey(k);
            k = n;
        }
    }

    int GetFirstKeyTime(bool selectedOnly) const
    {
        for (Key* k = m_first; k; k = k->next) {
            if (!selectedOnly || k->selected) return k->time;
        }
        return 0;
    }
    int GetLastKeyTime(bool selectedOnly) const
    {
        for (Key* k = m_last; k; k = k->prev) {
            if (!selectedOnly || k->selected) return k->time;
        }
        return 0;
    }

    // Every key in list order, each in its own member chunk.
    int WriteKeyMembers(KChunkStream& s, uint16_t tag) const
    {
        for (Key* k = m_first; k; k = k->next) {
            if (int rc = WriteMemberObject(s, tag, *k)) return rc;
        }
        return 0;
    }
    // One key member: a default key reads its chunk and is inserted even
    // when the chunk is cut short; the code still ends the caller's read.
    int ReadKeyMember(KChunkStream& s)
    {
        Key* k = new Key();
        int rc = k->ReadFrom(s);
        InsertKey(k);
        return rc;
    }

protected:
    void Notify() { static_cast<Track*>(this)->NotifyChange(); }

    Key* m_first;
    Key* m_last;
    Key* m_cursor;

private:
    template <class Pred>
    Key* RemoveMatching(Pred match)
    {
        Key* chain = nullptr;
        Key* k = m_first;
        while (k) {
            Key* n = k->next;
            if (match(k)) {
                RemoveKey(k);
                k->next = chain;
                if (chain) chain->prev = k;
                chain = k;
            }
            k = n;
        }
        if (chain) Notify();
        return chain;
    }
};

}  // namespace DorvantaSDK
