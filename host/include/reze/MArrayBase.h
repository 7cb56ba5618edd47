/*
 * Wraps a std::vector in calls that report an MStatus, and lets REZE_ARRAY_CLASS stamp out a named
 * class for each element type. Edits by index check their range and return kFailure with the array
 * unchanged, while operator[] and get() check nothing. Callers can also reach the vector through
 * vec() or loop with begin() and end().
 */
#pragma once
// Shared body of the host's value arrays (MIntArray, MStringArray, ...).
#include <vector>
#include <algorithm>
#include <reze/MStatus.h>

template <class T>
class MArrayBase {
public:
    MArrayBase() = default;
    MArrayBase(unsigned int n, const T& init = T()) : v_(n, init) {}
    MArrayBase(const T* src, unsigned int n) : v_(src, src + n) {}

    unsigned int length() const { return (unsigned int)v_.size(); }
    // New elements are value-initialised (0 for int). Growing may move the storage, so references
    // taken through operator[] must not be kept across it.
    MStatus setLength(unsigned int n) { v_.resize(n); return MStatus::kSuccess; }
    MStatus setSizeIncrement(unsigned int) { return MStatus::kSuccess; }
    MStatus append(const T& x) { v_.push_back(x); return MStatus::kSuccess; }
    MStatus insert(const T& x, unsigned int index) {
        // An index equal to the length is valid here and appends: with 3 elements, 3 succeeds and
        // 4 fails. remove() and set() stop at 2.
        if (index > v_.size()) return MStatus::kFailure;
        v_.insert(v_.begin() + index, x);
        return MStatus::kSuccess;
    }
    MStatus remove(unsigned int index) {
        if (index >= v_.size()) return MStatus::kFailure;
        v_.erase(v_.begin() + index);
        return MStatus::kSuccess;
    }
    MStatus set(const T& x, unsigned int index) {
        if (index >= v_.size()) return MStatus::kFailure;
        v_[index] = x;
        return MStatus::kSuccess;
    }
    MStatus clear() { v_.clear(); return MStatus::kSuccess; }
    MStatus copy(const MArrayBase& o) { v_ = o.v_; return MStatus::kSuccess; }
    // The caller provides room for length() elements.
    MStatus get(T* out) const { std::copy(v_.begin(), v_.end(), out); return MStatus::kSuccess; }
    T& operator[](unsigned int i) { return v_[i]; }
    const T& operator[](unsigned int i) const { return v_[i]; }

    std::vector<T>& vec() { return v_; }
    const std::vector<T>& vec() const { return v_; }
    typename std::vector<T>::iterator begin() { return v_.begin(); }
    typename std::vector<T>::iterator end() { return v_.end(); }
    typename std::vector<T>::const_iterator begin() const { return v_.begin(); }
    typename std::vector<T>::const_iterator end() const { return v_.end(); }

protected:
    std::vector<T> v_;
};

// Each use makes a distinct class, even for the same T. T must not contain a bare comma, which the
// preprocessor would take as a further argument.
#define REZE_ARRAY_CLASS(Name, T)                                  \
    class Name : public MArrayBase<T> {                            \
    public:                                                        \
        using MArrayBase<T>::MArrayBase;                           \
        Name() = default;                                          \
    };
