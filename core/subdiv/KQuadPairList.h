#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace DorvantaSDK {

// The two triangles of each quad of a quad level, level-local. A quad step
// always splits quad q into faces 2q and 2q + 1; such a list is held as its
// count alone (the pairs are computed when read), so a fine level's list
// costs neither memory nor a copy when a mesh is cloned. Any other list
// (a stored one out of that order) is held entry by entry. Both read alike.
class KQuadPairList {
public:
    typedef std::pair<int, int> value_type;

    class const_iterator {
    public:
        typedef std::forward_iterator_tag iterator_category;
        typedef std::pair<int, int> value_type;
        typedef std::ptrdiff_t difference_type;
        typedef const value_type* pointer;
        typedef value_type reference;

        const_iterator(const KQuadPairList* list, size_t i) : list(list), i(i) {}
        value_type operator*() const { return (*list)[i]; }
        const_iterator& operator++()
        {
            ++i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++i;
            return before;
        }
        bool operator==(const const_iterator& o) const { return i == o.i; }
        bool operator!=(const const_iterator& o) const { return i != o.i; }

    private:
        const KQuadPairList* list;
        size_t i;
    };

    KQuadPairList() = default;
    KQuadPairList(std::initializer_list<value_type> pairs) : listed(pairs) {}
    explicit KQuadPairList(std::vector<value_type> pairs) : listed(std::move(pairs)) {}

    // Quad q as faces 2q and 2q + 1, for q below count.
    static KQuadPairList Consecutive(size_t count)
    {
        KQuadPairList l;
        l.consecutive = count;
        return l;
    }
    // From n pairs stored flat (first, second, first, ...).
    static KQuadPairList FromFlat(const int32_t* flat, size_t n);

    size_t size() const { return consecutive ? consecutive : listed.size(); }
    bool empty() const { return size() == 0; }
    value_type operator[](size_t i) const
    {
        return consecutive ? value_type(2 * (int)i, 2 * (int)i + 1) : listed[i];
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    // Whether the list is quad q as faces 2q and 2q + 1 throughout (an empty list is not).
    bool IsConsecutive() const { return consecutive != 0; }

    friend bool operator==(const KQuadPairList& a, const KQuadPairList& b)
    {
        if (a.size() != b.size()) return false;
        if (a.consecutive && b.consecutive) return true;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    friend bool operator!=(const KQuadPairList& a, const KQuadPairList& b) { return !(a == b); }

private:
    // Non-zero: the list is that many consecutive pairs and listed is empty.
    size_t consecutive = 0;
    std::vector<value_type> listed;
};

inline KQuadPairList KQuadPairList::FromFlat(const int32_t* flat, size_t n)
{
    bool inOrder = n > 0;
    for (size_t i = 0; i < n && inOrder; ++i) inOrder = flat[2 * i] == 2 * (int)i && flat[2 * i + 1] == 2 * (int)i + 1;
    if (inOrder) return Consecutive(n);
    std::vector<value_type> pairs(n);
    for (size_t i = 0; i < n; ++i) pairs[i] = value_type(flat[2 * i], flat[2 * i + 1]);
    return KQuadPairList(std::move(pairs));
}

}  // namespace DorvantaSDK
