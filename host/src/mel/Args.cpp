// Command arguments: MArgList, MSyntax, MArgParser and MArgDatabase.
#include <reze/MArgList.h>
#include <reze/MSyntax.h>
#include <reze/MArgParser.h>
#include <reze/MArgDatabase.h>
#include <reze/MGlobal.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <algorithm>
#include "foundation/Whole.h"
#include "core/Host.h"
#include "core/Threads.h"

using reze::toWhole;

// ---------------------------------------------------------------- MArgList
// A word as a number. A plain integer of up to nine digits, what most words of a large value are
// (a plug-in's saved bytes), is read digit by digit; anything else as strtod reads it. The word
// ends in a NUL, and strtod must take all of it.
static bool toNumber(const char* p, size_t n, double& v) {
    if (n == 0) return false;
    const size_t sign = p[0] == '-' ? 1 : 0;
    if (n > sign && n - sign <= 9) {
        long x = 0;
        size_t k = sign;
        for (; k < n && p[k] >= '0' && p[k] <= '9'; ++k) x = x * 10 + (p[k] - '0');
        if (k == n) {
            v = sign ? -double(x) : double(x);
            return true;
        }
    }
    char* end = nullptr;
    v = std::strtod(p, &end);
    return end == p + n;
}

static bool toBool(const char* p, size_t n, bool& v) {
    const std::string s(p, n);
    if (s == "true" || s == "on" || s == "yes" || s == "1") { v = true; return true; }
    if (s == "false" || s == "off" || s == "no" || s == "0") { v = false; return true; }
    double d;
    if (toNumber(s.c_str(), s.size(), d)) { v = d != 0.0; return true; }
    return false;
}

static bool toNumber(const std::string& s, double& v) { return toNumber(s.c_str(), s.size(), v); }
static bool toBool(const std::string& s, bool& v) { return toBool(s.c_str(), s.size(), v); }

static bool isFlagWord(const char* p, size_t n) { return n > 1 && p[0] == '-' && std::isalpha((unsigned char)p[1]); }
static bool isFlagWord(const std::string& s) { return isFlagWord(s.data(), s.size()); }

MArgList::Chars& MArgList::Chars::operator=(const Chars& o) {
    if (this == &o) return *this;
    n_ = 0;
    if (o.n_ > room_) reserve(o.n_);
    if (o.n_) std::memcpy(p_, o.p_, o.n_);
    n_ = o.n_;
    return *this;
}
MArgList::Chars& MArgList::Chars::operator=(Chars&& o) noexcept {
    if (this == &o) return *this;
    std::free(p_);
    p_ = o.p_, n_ = o.n_, room_ = o.room_;
    o.p_ = nullptr, o.n_ = o.room_ = 0;
    return *this;
}
MArgList::Chars::~Chars() { std::free(p_); }
void MArgList::Chars::reserve(size_t n) {
    if (room_ - n_ >= n) return;
    char* p = static_cast<char*>(std::realloc(p_, n_ + n));
    if (!p) throw std::bad_alloc();
    p_ = p;
    room_ = n_ + n;
}
void MArgList::Chars::grow(size_t n) { reserve(std::max(n, room_ + room_ / 2 + 64)); }

namespace {

// What a character of a range of words is: blanks end words; anything a plain range cannot hold
// (a quote, a slash that may start a comment, a statement's end, another control character) sends
// the range back to its caller.
enum RunChar : unsigned char { kRunWord, kRunBlank, kRunRefused };
struct RunChars {
    unsigned char k[256];
    constexpr RunChars() : k() {
        for (int c = 0; c < 256; ++c) k[c] = c < ' ' ? kRunRefused : kRunWord;
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) k[c] = kRunBlank;
        for (int c : {'"', '/', ';'}) k[c] = kRunRefused;
    }
};
constexpr RunChars kRunChars;

// Which of 64 characters are word characters (bit i for character i): true when any is refused.
bool runChunk(const unsigned char* c, uint64_t& word) {
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('/'), semicolon = _mm_set1_epi8(';');
    uint64_t notWord = 0, refused = 0;
    for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * q));
        // At most a space: a blank or another control character.
        const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(v, space), space);
        // A tab, line end, vertical tab, page end or carriage return (9 to 13) or a space.
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space),
                                           _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(v, tab), four), four));
        const __m128i bad = _mm_or_si128(_mm_andnot_si128(blank, low),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, quote),
                                                      _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, semicolon))));
        notWord |= uint64_t(uint32_t(_mm_movemask_epi8(low))) << (16 * q);
        refused |= uint64_t(uint32_t(_mm_movemask_epi8(bad))) << (16 * q);
    }
    word = ~notWord;
    return refused != 0;
#else
    uint64_t w = 0;
    bool bad = false;
    for (int i = 0; i < 64; ++i) {
        const unsigned kind = kRunChars.k[c[i]];
        w |= uint64_t(kind == kRunWord) << i;
        bad |= kind == kRunRefused;
    }
    word = w;
    return bad;
#endif
}

// Bytes a thread reads at least of a range of words.
constexpr size_t kRunPartLeast = size_t(1) << 20;

// Every range of words added in the process has a number of its own.
std::atomic<uint64_t> g_runSerials{0};

}  // namespace

bool MArgList::addWordsIn(std::shared_ptr<const void> holder, const char* begin, const char* end) {
    const size_t size = size_t(end - begin);
    if (size >= (size_t(1) << 32)) return false;
    auto run = std::make_shared<Run>();
    run->holder = std::move(holder);
    run->text = begin;
    run->size = size;
    run->serial = ++g_runSerials;
    // Each part takes the words that start in it (a word's start is a character that is no blank
    // after one that is, or the range's start) and keeps every kRunMark-th of them. Parts of a
    // megabyte or more, which a few threads claim one at a time: a thread the system runs late
    // holds up no share of its own.
    const size_t parts = std::max<size_t>(1, size / kRunPartLeast);
    run->parts.resize(parts);
    // Room for each part's marks at most (a word in two characters at most), in one block made
    // present at once: the marks written into fresh pages one by one cost a page fault every
    // thousand of them.
    auto room = [&](size_t p) { return size * p / parts / (2 * kRunMark) + 3 * p; };
    const size_t markRoom = room(parts) * sizeof(uint32_t);
    void* block = nullptr;
    const size_t align = markRoom >= reze::kHugePagesLeast ? reze::kHugePage : 64;
    if (posix_memalign(&block, align, markRoom) != 0) throw std::bad_alloc();
    run->marks.reset(static_cast<uint32_t*>(block), std::free);
    reze::populatePages(block, markRoom);
    std::vector<size_t> counts(parts, 0);
    std::vector<char> refused(parts, 0);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(begin);
    std::atomic<size_t> next{0};
    auto part = [&](size_t p) {
        const size_t b = size * p / parts, e = size * (p + 1) / parts;
        uint32_t* marks = run->marks.get() + room(p);
        run->parts[p].marks = marks;
        // 64 characters at a time: which are word characters (a bit each) and whether any is
        // refused; a word starts at a word character after one that is not. The part's last
        // characters go through blanks added after them.
        uint64_t wordBefore = !(b == 0 || kRunChars.k[t[b - 1]] == kRunBlank);
        bool bad = false;
        size_t words = 0;
        for (size_t from = b; from < e; from += 64) {
            uint64_t word;
            if (from + 64 <= e) {
                bad |= runChunk(t + from, word);
            } else {
                unsigned char last[64];
                std::memset(last, ' ', sizeof last);
                std::memcpy(last, t + from, e - from);
                bad |= runChunk(last, word);
            }
            uint64_t starts = word & ~((word << 1) | wordBefore);
            wordBefore = word >> 63;
            const size_t n = size_t(__builtin_popcountll(starts));
            // The chunk's starts whose number in the part is a multiple of kRunMark are kept.
            for (size_t j = (kRunMark - words % kRunMark) % kRunMark; j < n; j += kRunMark) {
                uint64_t left = starts;
                for (size_t skip = j; skip; --skip) left &= left - 1;
                *marks++ = uint32_t(from + size_t(__builtin_ctzll(left)));
            }
            words += n;
        }
        refused[p] = bad;
        counts[p] = words;
    };
    reze::runParts(reze::partsFor(size, kRunPartLeast), [&](size_t) {
        for (size_t p; (p = next++) < parts;) part(p);
    });
    if (std::find(refused.begin(), refused.end(), 1) != refused.end()) return false;
    for (size_t p = 0; p < parts; ++p) {
        run->parts[p].first = run->words;
        run->words += counts[p];
    }
    if (run_) spellOutRun();
    if (run->words) run_ = std::move(run);
    return true;
}

size_t MArgList::Run::seek(size_t k) const {
    // The last part whose first word is at most k (parts without words share their successor's
    // first word and are passed over).
    size_t lo = 0, hi = parts.size();
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (parts[mid].first <= k) lo = mid;
        else hi = mid;
    }
    const Part& part = parts[lo];
    const size_t local = k - part.first;
    size_t at = part.marks[local / kRunMark];
    for (size_t skip = local % kRunMark; skip; --skip) at = afterBlanks(wordEnd(at));
    return at;
}

MArgList::Run::Cursor& MArgList::Run::cursor() {
    thread_local Cursor c;
    return c;
}

void MArgList::spellOutRun() {
    const std::shared_ptr<const Run> run = std::move(run_);
    run_.reset();
    for (size_t k = 0; k < run->words; ++k) {
        const size_t at = run->start(k), end = run->wordEnd(at);
        run->passed(k, end);
        addWord(run->text + at, end - at);
    }
}

const char* MArgList::wordAt(size_t i) const {
    if (i < starts_.size()) return chars_.data() + starts_[i];
    return run_->text + run_->start(i - starts_.size());
}

size_t MArgList::wordSize(size_t i) const {
    if (i < starts_.size()) return generalSize(i);
    const size_t k = i - starts_.size();
    const size_t at = run_->start(k), end = run_->wordEnd(at);
    run_->passed(k, end);
    return end - at;
}

int MArgList::runInt(unsigned int index, MStatus* st) const {
    const Run& r = *run_;
    const size_t k = index - starts_.size();
    if (k < r.words) {
        Run::Cursor& c = Run::cursor();
        const size_t at = r.start(k, c);
        const char* t = r.text;
        const size_t sign = t[at] == '-' ? 1 : 0;
        // Digits to the word's end (a blank or the range's end), nine at most: the loop stops at
        // the ninth, before a tenth could take the sum past an int, and a word with more digits
        // goes the general way.
        size_t i = at + sign;
        const size_t most = std::min(r.size, i + 9);
        int v = 0;
        for (; i < most && t[i] >= '0' && t[i] <= '9'; ++i) v = v * 10 + (t[i] - '0');
        const size_t digits = i - at - sign;
        if (digits && (i == r.size || static_cast<unsigned char>(t[i]) <= ' ')) {
            r.passed(k, i, c);
            if (st) st->clear();
            return sign ? -v : v;
        }
    }
    return asIntInGeneral(index, st);
}

namespace {

// A word of n characters as a byte when it is one to three decimal digits up to 255.
bool plainByte(const char* p, size_t n, unsigned& v) {
    if (n == 0 || n > 3) return false;
    v = 0;
    for (size_t k = 0; k < n; ++k) {
        const unsigned d = static_cast<unsigned char>(p[k]) - unsigned('0');
        if (d > 9) return false;
        v = v * 10 + d;
    }
    return v <= 255;
}

}  // namespace

unsigned int MArgList::asBytes(unsigned int index, unsigned int count, unsigned char* to) const {
    unsigned int done = 0;
    for (; done < count && size_t(index) + done < starts_.size(); ++done) {
        unsigned v;
        if (!plainByte(chars_.data() + starts_[index + done], generalSize(index + done), v)) return done;
        to[done] = static_cast<unsigned char>(v);
    }
    if (done == count || !run_ || size_t(index) + done < starts_.size()) return done;
    const Run& r = *run_;
    const size_t first = size_t(index) + done - starts_.size();
    if (first >= r.words) return done;
    const size_t last = std::min(r.words, first + (count - done));
    const unsigned char* t = reinterpret_cast<const unsigned char*>(r.text);
    const size_t size = r.size;
    // Where a sweep is: the next word's number and start, the end of the word before, and the end
    // of its words.
    struct Sweep {
        size_t k, at, end, last;
        unsigned char* out;
    };
    // Reads the sweep's next word when it is a plain byte.
    auto step = [&](Sweep& s) __attribute__((always_inline)) -> bool {
        const size_t at = s.at;
        size_t n;
        unsigned v;
        if (at + 4 <= size) {
            // Four characters at once: each one's digit value (0 to 9 for a digit), the first that
            // is no digit found by its top bit, and the digits before it weighed.
            uint32_t x;
            std::memcpy(&x, t + at, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            x = __builtin_bswap32(x);   // the first character in the low byte
#endif
            const uint32_t y = x ^ 0x30303030u;
            const uint32_t other = (((y & 0x7f7f7f7fu) + 0x76767676u) | y) & 0x80808080u;
            if (!other) return false;   // four digits or more
            n = size_t(__builtin_ctz(other)) >> 3;
            // The n digits moved to the top of the low three bytes; what followed them above.
            const uint32_t w = n ? y << (8 * (3 - n)) : 0;
            v = (w & 0xff) * 100 + ((w >> 8) & 0xff) * 10 + ((w >> 16) & 0xff);
            if (n == 0 || v > 255 || t[at + n] > ' ') return false;
        } else {
            // The range's last characters: its word up to the first blank or the range's end.
            for (n = 0; at + n < size && n < 4 && t[at + n] > ' '; ++n) {
            }
            if (!plainByte(reinterpret_cast<const char*>(t) + at, n, v)) return false;
        }
        *s.out++ = static_cast<unsigned char>(v);
        s.end = at + n;
        // The character after the word is a blank (or the range has ended).
        s.at = s.end < size ? r.afterBlanks(s.end + 1) : s.end;
        ++s.k;
        return true;
    };
    // A word's start depends on the word before: a few sweeps over parts of the words, each
    // from the start kept nearest its first word, go on side by side so that the processor
    // overlaps their waits.
    Run::Cursor& c = Run::cursor();
    constexpr size_t kSweeps = 8, kSweepsLeast = 4 * kRunMark;
    const size_t sweeps = last - first >= kSweeps * kSweepsLeast ? kSweeps : 1;
    Sweep sw[kSweeps];
    for (size_t i = 0; i < sweeps; ++i) {
        const size_t k = first + (last - first) * i / sweeps;
        sw[i].k = k;
        sw[i].at = sw[i].end = i == 0 ? r.start(k, c) : r.seek(k);
        sw[i].last = first + (last - first) * (i + 1) / sweeps;
        sw[i].out = to + done + (k - first);
    }
    if (sweeps == kSweeps) {
        size_t together = sw[0].last - sw[0].k;
        for (size_t i = 1; i < kSweeps; ++i) together = std::min(together, sw[i].last - sw[i].k);
        for (; together; --together) {
            bool all = true;
#pragma GCC unroll 8
            for (size_t i = 0; i < kSweeps; ++i) all &= step(sw[i]);
            if (!all) break;
        }
    }
    // Each sweep to its end in turn; the words are read up to the first that is no plain byte.
    size_t k = first, end = sw[0].end;
    for (size_t i = 0; i < sweeps; ++i) {
        Sweep& s = sw[i];
        while (s.k < s.last && step(s)) {
        }
        if (s.k > first) k = s.k, end = s.end;
        if (s.k < s.last) break;
    }
    if (k > first) r.passed(k - 1, end, c);
    return done + static_cast<unsigned int>(k - first);
}

std::vector<std::string> MArgList::words() const {
    std::vector<std::string> out;
    out.reserve(count());
    for (size_t i = 0; i < count(); ++i) out.push_back(wordString(i));
    return out;
}
bool MArgList::number(size_t i, double& v) const {
    if (i >= count()) return false;
    // strtod reads to a NUL: a word that lies in a text goes to it through a copy.
    if (i >= starts_.size()) return toNumber(wordString(i), v);
    return toNumber(wordAt(i), generalSize(i), v);
}

bool MArgList::asBool(unsigned int i, MStatus* st) const {
    bool v = false;
    bool ok = i < count() && toBool(wordAt(i), wordSize(i), v);
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return v;
}
int MArgList::asIntInGeneral(unsigned int i, MStatus* st) const {
    double v = 0;
    int w = 0;
    bool ok = number(i, v) && toWhole(v, w);
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return w;
}
double MArgList::asDouble(unsigned int i, MStatus* st) const {
    double v = 0;
    bool ok = number(i, v);
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return v;
}
MString MArgList::asString(unsigned int i, MStatus* st) const {
    bool ok = i < count();
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return ok ? MString(wordString(i)) : MString();
}
MTime MArgList::asTime(unsigned int i, MStatus* st) const { return MTime(asDouble(i, st), MTime::uiUnit()); }
MVector MArgList::asVector(unsigned int& i, unsigned int n, MStatus* st) const {
    MVector v;
    MStatus s;
    for (unsigned int k = 0; k < n && k < 3; ++k) {
        v[k] = asDouble(i + k, &s);
        if (!s) break;
    }
    if (s) i += n;
    if (st) *st = s;
    return v;
}
MPoint MArgList::asPoint(unsigned int& i, unsigned int n, MStatus* st) const { return MPoint(asVector(i, n, st)); }
MStringArray MArgList::asStringArray(unsigned int& i, MStatus* st) const {
    MStringArray out;
    while (i < count() && !isFlagWord(wordAt(i), wordSize(i))) out.append(MString(wordString(i++)));
    if (st) *st = MStatus::kSuccess;
    return out;
}
MIntArray MArgList::asIntArray(unsigned int& i, MStatus* st) const {
    MIntArray out;
    double v;
    int w = 0;
    bool ok = true;
    while (number(i, v)) {
        if (!(ok = toWhole(v, w))) break;
        out.append(w);
        ++i;
    }
    if (st) *st = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return out;
}
MDoubleArray MArgList::asDoubleArray(unsigned int& i, MStatus* st) const {
    MDoubleArray out;
    double v;
    while (number(i, v)) { out.append(v); ++i; }
    if (st) *st = MStatus::kSuccess;
    return out;
}
unsigned int MArgList::flagIndex(const char* s, const char* l) const {
    for (size_t i = 0; i < count(); ++i) {
        if (!isFlagWord(wordAt(i), wordSize(i))) continue;
        std::string f = wordString(i).substr(1);
        if ((s && f == s) || (l && f == l)) return (unsigned int)i;
    }
    return (unsigned int)count();
}

// ---------------------------------------------------------------- MSyntax
static std::string bare(const char* f) {
    std::string s = f ? f : "";
    return !s.empty() && s[0] == '-' ? s.substr(1) : s;
}

MStatus MSyntax::addFlag(const char* s, const char* l, MArgType a1, MArgType a2, MArgType a3, MArgType a4, MArgType a5,
                         MArgType a6) {
    Flag f;
    f.shortName = bare(s);
    f.longName = bare(l);
    if (f.shortName.empty() || findFlag("-" + f.shortName) || (!f.longName.empty() && findFlag("-" + f.longName)))
        return MStatus::kFailure;
    for (MArgType a : {a1, a2, a3, a4, a5, a6})
        if (a != kNoArg && a != kInvalidArgType) f.args.push_back(a);
    flags.push_back(f);
    return MStatus::kSuccess;
}

const MSyntax::Flag* MSyntax::findFlag(const std::string& name) const {
    std::string n = bare(name.c_str());
    for (auto& f : flags)
        if (f.shortName == n || f.longName == n) return &f;
    return nullptr;
}

MStatus MSyntax::makeFlagMultiUse(const char* flag) {
    for (auto& f : flags)
        if (f.shortName == bare(flag) || f.longName == bare(flag)) { f.multiUse = true; return MStatus::kSuccess; }
    return MStatus::kFailure;
}

MStatus MSyntax::makeFlagQueryWithFullArgs(const char* flag, bool optional) {
    for (auto& f : flags)
        if (f.shortName == bare(flag) || f.longName == bare(flag)) {
            f.queryFullArgs = true;
            f.queryArgsOptional = optional;
            return MStatus::kSuccess;
        }
    return MStatus::kFailure;
}

MStatus MSyntax::addArg(MArgType a) {
    if (a == kNoArg || a == kInvalidArgType) return MStatus::kInvalidParameter;
    commandArgs.push_back(a);
    return MStatus::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat f, unsigned int mn) { objectFormat = f; minObjects = mn; return MStatus::kSuccess; }
MStatus MSyntax::setObjectType(MObjectFormat f, unsigned int mn, unsigned int mx) {
    objectFormat = f;
    minObjects = mn;
    maxObjects = mx;
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- MArgParser
static bool fits(MSyntax::MArgType t, const std::string& w) {
    double d;
    bool b;
    switch (t) {
    // Whole numbers that fit the 32 bits the parser hands out (no NaN or infinity).
    case MSyntax::kLong: return toNumber(w, d) && d >= INT_MIN && d <= INT_MAX && d == std::floor(d);
    case MSyntax::kUnsigned: return toNumber(w, d) && d >= 0 && d <= UINT_MAX && d == std::floor(d);
    case MSyntax::kDouble: case MSyntax::kDistance: case MSyntax::kAngle: case MSyntax::kTime: return toNumber(w, d);
    case MSyntax::kBoolean: return toBool(w, b);
    default: return true;
    }
}

static const char* kindName(MSyntax::MArgType t) {
    switch (t) {
    case MSyntax::kLong: return "an integer";
    case MSyntax::kUnsigned: return "an unsigned integer";
    case MSyntax::kBoolean: return "a boolean";
    case MSyntax::kString: return "a string";
    default: return "a number";
    }
}

MArgParser::MArgParser(const MSyntax& syntax, const MArgList& args, MStatus* st) : syntax_(syntax) {
    auto fail = [&](const std::string& m) {
        if (reze::Host* h = reze::Host::current()) h->display(reze::JournalEntry::kError, m);
        if (st) *st = MStatus(MStatus::kFailure, m);
        uses_.clear();
    };
    const auto& w = args.words();
    for (size_t i = 0; i < w.size(); ++i) {
        if (isFlagWord(w[i])) {
            std::string n = w[i].substr(1);
            if (syntax.query && (n == "q" || n == "query")) { query_ = true; continue; }
            if (syntax.edit && (n == "e" || n == "edit")) { edit_ = true; continue; }
            const MSyntax::Flag* f = syntax_.findFlag(w[i]);
            if (!f) { fail("Invalid flag '" + w[i] + "'"); return; }
            if (!f->multiUse)
                for (auto& u : uses_)
                    if (u.flag == f) { fail("Flag '" + w[i] + "' was used more than once."); return; }
            Use u{f, {}};
            size_t want = (query_ && !f->queryFullArgs) ? 0 : f->args.size();
            for (size_t k = 0; k < want; ++k) {
                // An optional query argument ends at the next flag, at the end, or at a word that is
                // not of its kind (the object the query names).
                if (query_ && f->queryArgsOptional &&
                    (i + 1 >= w.size() || isFlagWord(w[i + 1]) || !fits(f->args[k], w[i + 1])))
                    break;
                if (i + 1 >= w.size()) { fail("Flag '" + w[i] + "' must be passed " + kindName(f->args[k]) + " argument."); return; }
                const std::string& a = w[++i];
                if (!fits(f->args[k], a))
                    { fail("Invalid argument for flag '" + w[i - k - 1] + "': '" + a + "' is not " + kindName(f->args[k]) + "."); return; }
                u.args.push_back(a);
            }
            uses_.push_back(u);
            continue;
        }
        if (commandArgs_.size() < syntax.commandArgs.size()) {
            MSyntax::MArgType t = syntax.commandArgs[commandArgs_.size()];
            if (!fits(t, w[i])) { fail("Invalid argument: '" + w[i] + "' is not " + kindName(t) + "."); return; }
            commandArgs_.push_back(w[i]);
        } else if (syntax.objectFormat == MSyntax::kStringObjects || syntax.objectFormat == MSyntax::kSelectionList) {
            objects_.push_back(w[i]);
        } else {
            { fail("Too many arguments: '" + w[i] + "'."); return; }
        }
    }
    // Command arguments left out at the end stay unread: getCommandArgument fails for them, and the
    // command decides what their absence means.
    if (objects_.size() > syntax.maxObjects) { fail("Too many objects were given."); return; }
    if (objects_.size() < syntax.minObjects && !syntax.selectionDefault) { fail("Not enough objects were given."); return; }
    if (st) *st = MStatus::kSuccess;
}

MArgParser::MArgParser(const MArgParser& o) { *this = o; }

MArgParser& MArgParser::operator=(const MArgParser& o) {
    if (this == &o) return *this;
    syntax_ = o.syntax_;
    commandArgs_ = o.commandArgs_;
    objects_ = o.objects_;
    query_ = o.query_;
    edit_ = o.edit_;
    uses_ = o.uses_;
    for (auto& u : uses_) u.flag = u.flag ? syntax_.findFlag("-" + u.flag->shortName) : nullptr;
    return *this;
}

bool MArgParser::isFlagSet(const char* flag, MStatus* st) const {
    if (st) *st = MStatus::kSuccess;
    return numberOfFlagUses(flag) > 0;
}

unsigned int MArgParser::numberOfFlagUses(const char* flag) const {
    unsigned int n = 0;
    std::string b = bare(flag);
    for (auto& u : uses_)
        if (u.flag->shortName == b || u.flag->longName == b) ++n;
    return n;
}

const std::string* MArgParser::flagArg(const char* flag, unsigned int index, MStatus& st) const {
    std::string b = bare(flag);
    for (auto& u : uses_)
        if ((u.flag->shortName == b || u.flag->longName == b) && index < u.args.size()) {
            st = MStatus::kSuccess;
            return &u.args[index];
        }
    st = MStatus::kFailure;
    return nullptr;
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, bool& v) const {
    MStatus st;
    const std::string* a = flagArg(flag, i, st);
    if (a && !toBool(*a, v)) st = MStatus::kInvalidParameter;
    return st;
}
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, double& v) const {
    MStatus st;
    const std::string* a = flagArg(flag, i, st);
    if (a && !toNumber(*a, v)) st = MStatus::kInvalidParameter;
    return st;
}
// A whole number the type cannot hold (not finite, or out of its range) is an invalid argument.
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, int& v) const {
    double d = 0;
    MStatus st = getFlagArgument(flag, i, d);
    if (st && !toWhole(d, v)) st = MStatus::kInvalidParameter;
    return st;
}
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, unsigned int& v) const {
    double d = 0;
    MStatus st = getFlagArgument(flag, i, d);
    if (st && !toWhole(d, v)) st = MStatus::kInvalidParameter;
    return st;
}
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, float& v) const {
    double d = 0;
    MStatus st = getFlagArgument(flag, i, d);
    if (st) v = (float)d;
    return st;
}
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, MString& v) const {
    MStatus st;
    const std::string* a = flagArg(flag, i, st);
    if (a) v = MString(*a);
    return st;
}
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int i, MTime& v) const {
    double d = 0;
    MStatus st = getFlagArgument(flag, i, d);
    if (st) v = MTime(d, MTime::uiUnit());
    return st;
}

MStatus MArgParser::getFlagArgumentList(const char* flag, unsigned int use, MArgList& out) const {
    std::string b = bare(flag);
    unsigned int n = 0;
    for (auto& u : uses_)
        if (u.flag->shortName == b || u.flag->longName == b) {
            if (n++ != use) continue;
            out = MArgList();
            for (auto& a : u.args) out.addArg(MString(a));
            return MStatus::kSuccess;
        }
    return MStatus::kFailure;
}

MStatus MArgParser::getCommandArgument(unsigned int i, MString& v) const {
    if (i >= commandArgs_.size()) return MStatus::kFailure;
    v = MString(commandArgs_[i]);
    return MStatus::kSuccess;
}
MStatus MArgParser::getCommandArgument(unsigned int i, double& v) const {
    if (i >= commandArgs_.size() || !toNumber(commandArgs_[i], v)) return MStatus::kFailure;
    return MStatus::kSuccess;
}
MStatus MArgParser::getCommandArgument(unsigned int i, int& v) const {
    double d;
    MStatus st = getCommandArgument(i, d);
    if (st && !toWhole(d, v)) st = MStatus::kInvalidParameter;
    return st;
}
MStatus MArgParser::getCommandArgument(unsigned int i, bool& v) const {
    if (i >= commandArgs_.size() || !toBool(commandArgs_[i], v)) return MStatus::kFailure;
    return MStatus::kSuccess;
}

MStatus MArgParser::getObjects(MStringArray& out) const {
    out.clear();
    for (auto& o : objects_) out.append(MString(o));
    return MStatus::kSuccess;
}

// ---------------------------------------------------------------- MArgDatabase
MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int i, MSelectionList& v) const {
    MStatus st;
    const std::string* a = flagArg(flag, i, st);
    if (!a) return st;
    return v.add(MString(*a));
}

MStatus MArgDatabase::getObjects(MSelectionList& out) const {
    out.clear();
    for (auto& o : objects_) {
        MStatus st = out.add(MString(o));
        if (!st) {
            if (reze::Host* h = reze::Host::current())
                h->display(reze::JournalEntry::kError, "No object matches name: " + o);
            return MStatus::kInvalidParameter;
        }
    }
    if (objects_.empty() && syntax_.selectionDefault) return MGlobal::getActiveSelectionList(out);
    return MStatus::kSuccess;
}
