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

    unsigned int length(MStatus* st = nullptr) const { if (st) *st = MStatus::kSuccess; return (unsigned int)count(); }
    bool asBool(unsigned int index, MStatus* st = nullptr) const;
    int asInt(unsigned int index, MStatus* st = nullptr) const {
        // A plain integer of up to nine digits (most words of a large value) is read here; any
        // other word as a number in general.
        if (index < starts_.size()) {
            const char* p = chars_.data() + starts_[index];
            const size_t n = generalSize(index);
            const size_t sign = n && p[0] == '-' ? 1 : 0;
            if (n > sign && n - sign <= 9) {
                int v = 0;
                size_t k = sign;
                for (; k < n && p[k] >= '0' && p[k] <= '9'; ++k) v = v * 10 + (p[k] - '0');
                if (k == n) {
                    if (st) st->clear();
                    return sign ? -v : v;
                }
            }
        } else if (run_) {
            return runInt(index, st);
        }
        return asIntInGeneral(index, st);
    }
    // Words from index on read as bytes into `to`, as long as each is a plain decimal number of
    // one to three digits up to 255 (what asInt reads as such), `count` of them at most: how many
    // were read (bytes of `to` past them may have been written too). A plug-in's saved bytes
    // (millions of words) are read so a range at a time; the caller reads the word it stopped at
    // as it reads any other.
    unsigned int asBytes(unsigned int index, unsigned int count, unsigned char* to) const;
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
    // A word from its characters, as the host's readers add them.
    MArgList& addWord(const char* chars, size_t count) {
        if (run_) spellOutRun();
        starts_.push_back(chars_.size());
        chars_.append(chars, count);
        return *this;
    }
    // The words of [begin, end), a range of a text that `holder` keeps alive, taken where they lie
    // (a scene file's plug-in value: tens of millions of words on one line). The range is split
    // among a few threads, and the list keeps where every kRunMark-th word starts rather than
    // each word. The range may hold only words and blanks (space, tab, line and page ends): false,
    // with nothing added, for anything else (a '"', '/', ';' or another control character) or a
    // range of 4 GB or more, which the caller then adds word by word.
    bool addWordsIn(std::shared_ptr<const void> holder, const char* begin, const char* end);

    std::vector<std::string> words() const;

    // Every how many words of a range added by addWordsIn the list keeps a start (the words are
    // mostly read in order, each found from the one before).
    static constexpr size_t kRunMark = 32;

private:
    size_t count() const { return starts_.size() + (run_ ? run_->words : 0); }
    // A word added by addWord: its characters, each word followed by its NUL.
    size_t generalSize(size_t i) const {
        return (i + 1 < starts_.size() ? starts_[i + 1] : chars_.size()) - 1 - starts_[i];
    }
    const char* wordAt(size_t i) const;
    size_t wordSize(size_t i) const;
    std::string wordString(size_t i) const { return std::string(wordAt(i), wordSize(i)); }
    bool number(size_t i, double& v) const;
    int asIntInGeneral(unsigned int index, MStatus* st) const;
    int runInt(unsigned int index, MStatus* st) const;
    // Adds the range's words as words of their own (a word added after them keeps the order).
    void spellOutRun();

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
        // Room for at least n more characters.
        void reserve(size_t n);

    private:
        void grow(size_t n);
        char* p_ = nullptr;
        size_t n_ = 0, room_ = 0;
    };

    // The words of a range of a text, after the words of their own. Each part of the range (as
    // the threads read it) keeps its first word's number and where every kRunMark-th of its
    // words starts, counted from the range's start, in a block all parts share. Never changed
    // once made: copies share it.
    struct Run {
        struct Part {
            size_t first = 0;
            const uint32_t* marks = nullptr;
        };
        std::shared_ptr<const void> holder;
        std::shared_ptr<uint32_t> marks;
        const char* text = nullptr;
        size_t size = 0, words = 0;
        uint64_t serial = 0;   // tells the range from every other one of the process
        std::vector<Part> parts;
        // A thread's place in the last range it read a word of: a plug-in reads a large value's
        // words one after another, and the next word is then found from the end of the last.
        struct Cursor {
            uint64_t serial = 0;   // the range's (0: none)
            size_t word = 0, end = 0;
        };
        // This thread's.
        static Cursor& cursor();
        // Where word k starts, from the range's start: from the end of the word before when the
        // cursor is there, else from the nearest start kept (seek).
        size_t start(size_t k, const Cursor& c) const {
            return c.serial == serial && c.word + 1 == k ? afterBlanks(c.end) : seek(k);
        }
        size_t start(size_t k) const { return start(k, cursor()); }
        size_t seek(size_t k) const;
        // This thread has read word k, which ends at `end`.
        void passed(size_t k, size_t end, Cursor& c) const {
            c.serial = serial;
            c.word = k;
            c.end = end;
        }
        void passed(size_t k, size_t end) const { passed(k, end, cursor()); }
        size_t wordEnd(size_t at) const {
            while (at < size && static_cast<unsigned char>(text[at]) > ' ') ++at;
            return at;
        }
        size_t afterBlanks(size_t at) const {
            while (at < size && static_cast<unsigned char>(text[at]) <= ' ') ++at;
            return at;
        }
    };

    // Every word followed by a NUL, in order, and where each starts.
    Chars chars_;
    std::vector<size_t> starts_;
    std::shared_ptr<const Run> run_;
};
