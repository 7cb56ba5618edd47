#pragma once
// Host side only: the logical indices of a plug, one per array level of its attribute chain from
// the top attribute down (-1 where none is given). Plugs are copied, compared and addressed on
// every read and write; attributes nest a few array levels at most, so the indices are held in
// place for those and a plug copy allocates nothing. Deeper chains fall back to the heap.
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace reze {

class PlugIndices {
public:
    using value_type = int;
    using size_type = size_t;
    using iterator = int*;
    using const_iterator = const int*;

    PlugIndices() = default;
    PlugIndices(size_t n, int value) { assign(n, value); }
    PlugIndices(std::initializer_list<int> values) { assign(values.begin(), values.end()); }
    template <class It, class = std::enable_if_t<!std::is_integral<It>::value>>
    PlugIndices(It first, It last) {
        assign(first, last);
    }
    PlugIndices(const std::vector<int>& values) { assign(values.begin(), values.end()); }

    size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    int* data() { return n_ > kInline ? more_.data() : inline_; }
    const int* data() const { return n_ > kInline ? more_.data() : inline_; }
    int* begin() { return data(); }
    int* end() { return data() + n_; }
    const int* begin() const { return data(); }
    const int* end() const { return data() + n_; }
    int& operator[](size_t i) { return data()[i]; }
    int operator[](size_t i) const { return data()[i]; }
    int& back() { return data()[n_ - 1]; }
    int back() const { return data()[n_ - 1]; }

    void clear() { resize(0); }
    // New places take 'value' (0 by default, as a vector's would).
    void resize(size_t n, int value = 0) {
        if (n > kInline && n_ <= kInline) more_.assign(inline_, inline_ + n_);
        if (n > kInline) {
            more_.resize(n, value);
        } else {
            if (n_ > kInline) {
                for (size_t i = 0; i < n; ++i) inline_[i] = more_[i];
                more_.clear();
            }
            for (size_t i = n_; i < n; ++i) inline_[i] = value;
        }
        n_ = n;
    }
    void assign(size_t n, int value) {
        n_ = 0;
        more_.clear();
        resize(n, value);
    }
    template <class It, class = std::enable_if_t<!std::is_integral<It>::value>>
    void assign(It first, It last) {
        assign((size_t)std::distance(first, last), -1);
        int* out = data();
        for (; first != last; ++first) *out++ = *first;
    }
    void push_back(int value) { resize(n_ + 1, value); }
    std::vector<int> vec() const { return std::vector<int>(begin(), end()); }

    bool operator==(const PlugIndices& o) const {
        if (n_ != o.n_) return false;
        for (size_t i = 0; i < n_; ++i)
            if ((*this)[i] != o[i]) return false;
        return true;
    }
    bool operator!=(const PlugIndices& o) const { return !(*this == o); }

private:
    static constexpr size_t kInline = 6;
    int inline_[kInline] = {};
    std::vector<int> more_;
    size_t n_ = 0;
};

}  // namespace reze
