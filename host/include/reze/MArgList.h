#pragma once
// The words a command was called with, flags included, in order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <reze/MString.h>
#include <reze/MStatus.h>
#include <reze/MIntArray.h>
#include <reze/MDoubleArray.h>
#include <reze/MStringArray.h>
#include <reze/MVector.h>
#include <reze/MPoint.h>
#include <reze/MTime.h>

class MArgList {
public:
    MArgList() = default;

    unsigned int length(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return (unsigned int)starts_.size(); }
    bool asBool(unsigned int index, MStatus* st = nullptr) const;
    int asInt(unsigned int index, MStatus* st = nullptr) const {
        // A plain integer of up to nine digits (most words of a large value) is read here; any
        // other word as a number in general.
        if (index < starts_.size()) {
            const char* p = wordAt(index);
            const size_t n = wordSize(index);
            const size_t sign = n && p[0] == '-' ? 1 : 0;
            if (n > sign && n - sign <= 9) {
                int v = 0;
                size_t k = sign;
                for (; k < n && p[k] >= '0' && p[k] <= '9'; ++k) v = v * 10 + (p[k] - '0');
                if (k == n) {
                    if (st) *st = MStatus::kSuccess;
                    return sign ? -v : v;
                }
            }
        }
        return asIntInGeneral(index, st);
    }
    double asDouble(unsigned int index, MStatus* st = nullptr) const;
    MString asString(unsigned int index, MStatus* st = nullptr) const;
    MTime asTime(unsigned int index, MStatus* st = nullptr) const;
    double asDistance(unsigned int index, MStatus* st = nullptr) const { return asDouble(index, st); }
    double asAngle(unsigned int index, MStatus* st = nullptr) const { return asDouble(index, st); }
    // Three consecutive numbers starting at index, which is advanced past them.
    MVector asVector(unsigned int& index, unsigned int numElements = 3, MStatus* st = nullptr) const;
    MPoint asPoint(unsigned int& index, unsigned int numElements = 3, MStatus* st = nullptr) const;
    MStringArray asStringArray(unsigned int& index, MStatus* st = nullptr) const;
    MIntArray asIntArray(unsigned int& index, MStatus* st = nullptr) const;
    MDoubleArray asDoubleArray(unsigned int& index, MStatus* st = nullptr) const;
    // Position of a flag ("-f" or "-flag"), or length() when absent.
    unsigned int flagIndex(const char* shortFlag, const char* longFlag = nullptr) const;

    MArgList& addArg(const MString& s) { return addWord(s.str().data(), s.str().size()); }
    MArgList& addArg(int v) { return addArg(MString(std::to_string(v))); }
    MArgList& addArg(double v) { return addArg(MString::formatNumber(v)); }
    MArgList& addArg(bool v) { return addWord(v ? "1" : "0", 1); }
    // A word from its characters, as the host's readers add them (a scene's plug-in value can be
    // millions of words: they are packed one after another, never one string each).
    MArgList& addWord(const char* chars, size_t count) {
        starts_.push_back(chars_.size());
        chars_.append(chars, count);
        return *this;
    }
    // A word that lies in `text` at `at`, taken where it lies, without a copy of its characters
    // (a scene file's plug-in value: tens of megabytes of words). It runs to the first blank,
    // ';' or '"', or to the text's end. Every such word of the list lies in one text, which the
    // list holds.
    MArgList& addWordIn(const std::shared_ptr<const std::string>& text, size_t at) {
        if (text_ != text) text_ = text;
        starts_.push_back(at | kInText);
        return *this;
    }
    // Room for this many more words of this many characters in all.
    void reserve(size_t words, size_t chars);

    std::vector<std::string> words() const;

private:
    static constexpr size_t kInText = size_t(1) << (sizeof(size_t) * 8 - 1);
    const char* wordAt(size_t i) const {
        const size_t s = starts_[i];
        return s & kInText ? text_->data() + (s & ~kInText) : chars_.data() + s;
    }
    size_t wordSize(size_t i) const {
        // Without words in a text the words lie one after another, each followed by its NUL.
        if (!text_) return (i + 1 < starts_.size() ? starts_[i + 1] : chars_.size()) - 1 - starts_[i];
        const char* p = wordAt(i);
        if (!(starts_[i] & kInText)) return std::strlen(p);
        const char* e = text_->data() + text_->size();
        const char* q = p;
        while (q < e && !endsWordInText(static_cast<unsigned char>(*q))) ++q;
        return size_t(q - p);
    }
    static bool endsWordInText(unsigned char c) {
        return c == ' ' || c == ';' || c == '"' || (c >= '\t' && c <= '\r');
    }
    std::string wordString(size_t i) const { return std::string(wordAt(i), wordSize(i)); }
    bool number(size_t i, double& v) const;
    int asIntInGeneral(unsigned int index, MStatus* st) const;

    // Characters in a block of their own, each word followed by a NUL: a word is appended
    // without a call when the room is there.
    class Chars {
    public:
        Chars() = default;
        Chars(const Chars& o) { *this = o; }
        Chars(Chars&& o) noexcept : p_(o.p_), n_(o.n_), room_(o.room_) { o.p_ = nullptr, o.n_ = o.room_ = 0; }
        Chars& operator=(const Chars& o);
        Chars& operator=(Chars&& o) noexcept;
        ~Chars();
        const char* data() const { return p_ ? p_ : ""; }
        size_t size() const { return n_; }
        // The word and its NUL.
        void append(const char* s, size_t n) {
            if (n_ + n + 1 > room_) grow(n + 1);
            std::memcpy(p_ + n_, s, n);
            p_[n_ + n] = '\0';
            n_ += n + 1;
        }
        // Room for at least n more characters; the new room where it can be written at once.
        void reserve(size_t n);
        char* room() { return p_ + n_; }
        size_t roomLeft() const { return room_ - n_; }

    private:
        void grow(size_t n);
        char* p_ = nullptr;
        size_t n_ = 0, room_ = 0;
    };

    // Every word followed by a NUL, in order, and where each starts.
    Chars chars_;
    std::vector<size_t> starts_;
    // The text the words added by addWordIn lie in.
    std::shared_ptr<const std::string> text_;
};
