/*
 * Compiles regular expressions into a small program for a thread-based matcher, and matches
 * wildcard patterns by direct backtracking. The parser is a recursive descent in which
 * alternatives hold sequences, sequences hold repeats and repeats hold atoms, each appending
 * instructions to the code of the MelRegex it fills. A pattern must be compiled before a search,
 * which runs that code over the text without changing it. The wildcard matcher shares nothing with
 * this: it reads its pattern afresh on each call and must match the whole text, while a regular
 * expression may match any part of it.
 */
#include "mel/MelPattern.h"

namespace reze {

// ====================================================================== regular expressions

// Reads the pattern and writes the program as it goes. Jumps are relative, so that a repeat can
// put its split in front of the code just written without moving any target inside it.
struct MelRegex::Parser {
    MelRegex& re;
    const std::string& p;
    size_t i = 0;
    int depth = 0;
    std::string err;

    // Keeps the first message, and returns false so that callers can pass the failure straight up.
    bool fail(const std::string& m) {
        if (err.empty()) err = m;
        return false;
    }
    size_t here() const { return re.code_.size(); }
    void emit(Inst::Op op, int x = 0, int y = 0, unsigned char c = 0) {
        Inst in;
        in.op = op;
        in.x = x;
        in.y = y;
        in.c = c;
        re.code_.push_back(in);
    }
    void insertSplit(size_t at, int x, int y) {
        Inst in;
        in.op = Inst::kSplit;
        in.x = x;
        in.y = y;
        re.code_.insert(re.code_.begin() + (long)at, in);
    }

    bool alternatives() {
        size_t start = here();
        if (!sequence()) return false;
        while (i < p.size() && p[i] == '|') {
            ++i;
            // split(first, second); first; jump(end); second
            size_t firstLen = here() - start;
            // For "a|b" the code becomes split(1, 3), a, jump(2), b: the split at 0 leads to 1 or
            // 3, and the jump at 2 leads to 4, just past b. A further '|' wraps all of this as its
            // first branch.
            insertSplit(start, 1, (int)firstLen + 2);
            size_t jump = here();
            emit(Inst::kJump);
            size_t second = here();
            if (!sequence()) return false;
            // The length of the second branch is known only now. The saved index still holds,
            // because whatever that branch inserted went in after the jump.
            re.code_[jump].x = (int)(here() - second) + 1;
        }
        return true;
    }

    // An empty sequence is accepted, so "a|" also matches nothing at all. A ')' is left unread for
    // the caller: a group consumes it, and compile rejects it at the top level.
    bool sequence() {
        while (i < p.size() && p[i] != '|' && p[i] != ')')
            if (!repeat()) return false;
        return true;
    }

    bool repeat() {
        size_t start = here();
        if (!atom()) return false;
        while (i < p.size() && (p[i] == '*' || p[i] == '+' || p[i] == '?')) {
            char r = p[i++];
            int len = (int)(here() - start);
            // An empty group "()" writes no code, so there is nothing for a split to loop over.
            if (len == 0) return fail("a repeat follows nothing");
            if (r == '*') {
                // "a*" becomes split(1, 3), a, jump(-2): the jump at 2 returns to the split at 0,
                // whose other way out is 3.
                insertSplit(start, 1, len + 2);
                emit(Inst::kJump, -(len + 1));
            } else if (r == '+') {
                // The body comes first and so runs at least once; "a+" is a, split(-1, 1).
                emit(Inst::kSplit, -len, 1);
            } else {
                insertSplit(start, 1, len + 1);
            }
        }
        return true;
    }

    // Needs i to be inside the pattern, which the loop in sequence ensures.
    bool atom() {
        char c = p[i];
        if (c == '*' || c == '+' || c == '?') return fail("a repeat follows nothing");
        if (c == '(') {
            // Bounds the recursion through alternatives; 100 open groups pass and the next one
            // fails.
            if (++depth > 100) return fail("groups nest too deep");
            ++i;
            if (!alternatives()) return false;
            if (i >= p.size() || p[i] != ')') return fail("a group is not closed");
            ++i;
            --depth;
            return true;
        }
        if (c == '.') {
            ++i;
            emit(Inst::kAny);
            return true;
        }
        // An anchor only as the very first character of the pattern; elsewhere, as in "a|^b", '^'
        // is an ordinary character. '$' is likewise special only as the last one.
        if (c == '^' && i == 0) {
            ++i;
            emit(Inst::kBegin);
            return true;
        }
        if (c == '$' && i + 1 == p.size()) {
            ++i;
            emit(Inst::kEnd);
            return true;
        }
        if (c == '[') return charClass();
        if (c == '\\') {
            if (i + 1 >= p.size()) return fail("the pattern ends in '\\'");
            c = p[i + 1];
            i += 2;
            emit(Inst::kChar, 0, 0, (unsigned char)c);
            return true;
        }
        ++i;
        emit(Inst::kChar, 0, 0, (unsigned char)c);
        return true;
    }

    bool charClass() {
        ++i;
        // One flag for each byte value, so a search tests membership with a single lookup.
        std::string set(256, '\0');
        bool negate = i < p.size() && p[i] == '^';
        if (negate) ++i;
        bool first = true;
        for (;;) {
            if (i >= p.size()) return fail("a class is not closed");
            unsigned char c = (unsigned char)p[i];
            // A ']' in first place is a member of the class, so "[]a]" holds ']' and 'a'.
            if (c == ']' && !first) break;
            first = false;
            if (c == '\\' && i + 1 < p.size()) c = (unsigned char)p[++i];
            ++i;
            unsigned char last = c;
            // A '-' just before the closing ']' is no range and is read as a member on the next
            // round.
            if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
                last = (unsigned char)p[i + 1];
                if (last == '\\' && i + 2 < p.size()) last = (unsigned char)p[++i + 1];
                i += 2;
                if (last < c) return fail("a class range is reversed");
            }
            // The counter is wider than a byte, so a range that ends at 255 still terminates.
            for (unsigned k = c; k <= last; ++k) set[k] = 1;
        }
        ++i;
        if (negate)
            for (char& f : set) f = !f;
        re.classes_.push_back(set);
        emit(Inst::kClass, (int)re.classes_.size() - 1);
        return true;
    }
};

// On failure err is set and the code is left empty, which makes find return false. An empty
// pattern compiles to a lone match instruction and matches the empty string at position 0.
bool MelRegex::compile(const std::string& pattern, std::string& err) {
    code_.clear();
    classes_.clear();
    Parser ps{*this, pattern, 0, 0, std::string()};
    bool ok = ps.alternatives();
    if (ok && ps.i < pattern.size()) ok = ps.fail("unbalanced ')'");
    if (!ok) {
        err = ps.err;
        code_.clear();
        return false;
    }
    Inst m;
    m.op = Inst::kMatch;
    code_.push_back(m);
    return true;
}

// Runs all threads of the program in step over the text. Threads are kept in order of their start,
// so the first to reach a state keeps it; the earliest start wins and, at that start, the longest.
bool MelRegex::find(const std::string& text, size_t& begin, size_t& end) const {
    if (code_.empty()) return false;
    struct Thread {
        int pc;
        size_t start;
    };
    const size_t n = text.size();
    std::vector<Thread> now, next, stack;
    // Holds the last position at which each instruction was visited, so nothing needs clearing
    // between characters. The initial value equals no position reached.
    std::vector<size_t> seen(code_.size(), (size_t)-1);
    bool found = false;
    size_t bestStart = 0, bestEnd = 0;

    // Follows splits, jumps and anchors from pc at position pos; adds the threads that read.
    auto add = [&](std::vector<Thread>& list, int pc0, size_t start, size_t pos) {
        stack.clear();
        stack.push_back({pc0, start});
        while (!stack.empty()) {
            Thread t = stack.back();
            stack.pop_back();
            // Besides keeping the earliest start, this ends loops that read no character, such as
            // a repeat over a branch that can be empty.
            if (seen[(size_t)t.pc] == pos) continue;
            seen[(size_t)t.pc] = pos;
            const Inst& in = code_[(size_t)t.pc];
            switch (in.op) {
            case Inst::kJump: stack.push_back({t.pc + in.x, start}); break;
            case Inst::kSplit:
                stack.push_back({t.pc + in.y, start});
                stack.push_back({t.pc + in.x, start});
                break;
            case Inst::kBegin:
                if (pos == 0) stack.push_back({t.pc + 1, start});
                break;
            case Inst::kEnd:
                if (pos == n) stack.push_back({t.pc + 1, start});
                break;
            case Inst::kMatch:
                // With "a|ab" on "abc", the first branch records 0 to 1, then the second reaches
                // the match one character later and extends it to 0 to 2. A later start may also
                // be recorded first and then give way to an earlier one that is still running.
                if (!found || start < bestStart || (start == bestStart && pos > bestEnd)) {
                    found = true;
                    bestStart = start;
                    bestEnd = pos;
                }
                break;
            default: list.push_back(t); break;
            }
        }
    };

    for (size_t pos = 0;; ++pos) {
        // A new start is added after the threads carried over, which keeps the list ordered by
        // start. Once a match is found, any new start would be later and could not win.
        if (!found) add(now, 0, pos, pos);
        // Tested after the add, so '$' and empty matches are also tried at the end of the text.
        if (pos == n || (now.empty() && found)) break;
        next.clear();
        unsigned char c = (unsigned char)text[pos];
        for (const Thread& t : now) {
            // Threads that started after the match found can no longer win.
            if (found && t.start > bestStart) break;
            const Inst& in = code_[(size_t)t.pc];
            bool ok = in.op == Inst::kAny || (in.op == Inst::kChar && in.c == c) ||
                      (in.op == Inst::kClass && classes_[(size_t)in.x][c]);
            if (ok) add(next, t.pc + 1, t.start, pos + 1);
        }
        now.swap(next);
    }
    // The outputs are left untouched when nothing matches.
    if (found) {
        begin = bestStart;
        end = bestEnd;
    }
    return found;
}

// ====================================================================== wildcards

namespace {

// Matches one class "[...]" at p[i] against c; moves i past it. False when the class is not closed
// (the '[' is then an ordinary character).
bool classMatch(const std::string& p, size_t& i, unsigned char c, bool& hit) {
    // Works on a copy of the index, so i stays put when the class is not closed. A backslash has
    // no special meaning in here, and a reversed range matches nothing instead of failing.
    size_t k = i + 1;
    bool negate = k < p.size() && (p[k] == '!' || p[k] == '^');
    if (negate) ++k;
    bool first = true;
    hit = false;
    for (; k < p.size() && (p[k] != ']' || first); first = false) {
        unsigned char lo = (unsigned char)p[k++], hi = lo;
        if (k + 1 < p.size() && p[k] == '-' && p[k + 1] != ']') {
            hi = (unsigned char)p[k + 1];
            k += 2;
        }
        if (c >= lo && c <= hi) hit = true;
    }
    if (k >= p.size()) return false;
    if (negate) hit = !hit;
    i = k + 1;
    return true;
}

}  // namespace

// Matches the whole text. With "a*bc" on "abbc", the star first takes nothing, 'c' then fails
// against the second 'b', and the retry lets the star take one 'b', after which "bc" fits.
bool melGlobMatch(const std::string& p, const std::string& t) {
    // On a mismatch, go back to the last '*' and let it take one more character.
    size_t pi = 0, ti = 0, starP = std::string::npos, starT = 0;
    while (ti < t.size()) {
        bool step = false;
        if (pi < p.size()) {
            char c = p[pi];
            if (c == '*') {
                starP = ++pi;
                starT = ti;
                continue;
            }
            size_t next = pi + 1;
            if (c == '?') {
                step = true;
            } else if (c == '[') {
                bool hit;
                size_t k = pi;
                if (classMatch(p, k, (unsigned char)t[ti], hit)) {
                    step = hit;
                    next = k;
                } else {
                    step = t[ti] == '[';
                }
            } else if (c == '\\' && pi + 1 < p.size()) {
                step = t[ti] == p[pi + 1];
                next = pi + 2;
            } else {
                step = t[ti] == c;
            }
            if (step) {
                pi = next;
                ++ti;
                continue;
            }
        }
        // Also reached when the pattern runs out before the text. Going back to the last star is
        // enough, since it can take up whatever an earlier star might have taken instead.
        if (starP == std::string::npos) return false;
        pi = starP;
        ti = ++starT;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Trailing stars may stand for nothing, so "*" matches an empty text; anything else left in
    // the pattern means no match.
    return pi == p.size();
}

}  // namespace reze
