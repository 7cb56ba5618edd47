// MEL's reach into the file system and the process: filetest, sysFile, fopen and its friends,
// putenv, timerX, and the script editor's history file (so a script can read back what was printed).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include "core/Host.h"
#include "mel/Mel.h"

namespace reze {

namespace {

// The files a session has open through fopen, by the number MEL holds; closed with the session.
struct OpenFiles {
    std::map<long long, std::FILE*> files;
    // Starts at 1 because fopen answers 0 for a file it could not open.
    long long next = 1;
    // Closes only what scripts left open; fclose takes its entry out of the map first.
    ~OpenFiles() {
        for (auto& f : files) std::fclose(f.second);
    }
    // Sets the error on m itself when the number is unknown, so a caller that gets null only has
    // to return failure. The number goes through asInt, so the string "3" finds file 3.
    std::FILE* find(Mel& m, const char* cmd, const MelValue& id) {
        auto it = files.find(id.asInt());
        if (it == files.end()) m.fail(std::string(cmd) + ": " + id.asString() + " is not an open file.");
        return it == files.end() ? nullptr : it->second;
    }
};

// The history file: every line of output goes to it while writing is on.
struct History {
    std::string path;
    std::FILE* file = nullptr;
    ~History() { stop(); }
    // Can be called repeatedly: clearing the pointer keeps the destructor from closing the same
    // stream again.
    void stop() {
        if (file) std::fclose(file);
        file = nullptr;
    }
};

// Printed text passes through untouched, as a script may print part of a line. The other kinds
// lose one trailing newline and get one back, so "5" and "5\n" both become "// Result: 5\n".
std::string historyLine(JournalEntry::Kind kind, const std::string& text) {
    if (kind == JournalEntry::kPrint) return text;
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    switch (kind) {
    case JournalEntry::kWarning: return "// Warning: " + line + "\n";
    case JournalEntry::kError: return "// Error: " + line + "\n";
    case JournalEntry::kResult: return "// Result: " + line + "\n";
    default: return line + "\n";
    }
}

// Only strings qualify: the number -5 is not a flag, and neither is a lone "-".
bool isFlag(const MelValue& v) { return v.type == MelValue::kString && v.s.size() > 1 && v.s[0] == '-'; }

// The longest line fgetline returns in one piece.
constexpr size_t kMaxLine = size_t(1) << 24;

}  // namespace

// Each builtin checks its arguments, puts its answer in r and returns a status. State that must
// last between calls lives in shared pointers captured by the lambdas, so it exists as long as a
// builtin that uses it.
void registerSystemBuiltins(Mel& mel) {
    mel.addBuiltin("filetest", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2 || !isFlag(a[0])) return m.fail("filetest: A flag (-f, -d, -r, -w, -e or -s) and a path are expected.");
        std::string f = a[0].s, path = a[1].asString();
        struct stat st;
        // st is filled only when stat succeeds, so each test below checks exists before reading
        // it. stat follows symbolic links, so a link is judged by its target.
        bool exists = ::stat(path.c_str(), &st) == 0;
        bool answer;
        if (f == "-f") answer = exists && S_ISREG(st.st_mode);
        else if (f == "-d") answer = exists && S_ISDIR(st.st_mode);
        else if (f == "-e") answer = exists;
        else if (f == "-s") answer = exists && st.st_size > 0;
        else if (f == "-r") answer = exists && ::access(path.c_str(), R_OK) == 0;
        else if (f == "-w") answer = exists && ::access(path.c_str(), W_OK) == 0;
        else return m.fail("filetest: Invalid flag '" + f + "'");
        r = MelValue::ofInt(answer);
        return MStatus(MStatus::kSuccess);
    });
    mel.addBuiltin("sysFile", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        // sysFile -delete PATH | -makeDir PATH | -rename NEW OLD | -copy NEW OLD: 1 when it worked.
        if (a.empty() || !isFlag(a[0])) return m.fail("sysFile: A flag is expected.");
        std::string f = a[0].s;
        // Counts include the flag itself: 3 for the commands with two paths, 2 for the rest. An
        // unknown flag with one argument passes this check and is refused at the end of the chain.
        bool two = f == "-rename" || f == "-ren" || f == "-copy" || f == "-cp";
        if (a.size() != (two ? 3u : 2u)) return m.fail("sysFile: Wrong number of arguments for " + f + ".");
        std::string first = a[1].asString();
        bool ok;
        if (f == "-delete" || f == "-del") {
            ok = std::remove(first.c_str()) == 0;
        } else if (f == "-makeDir" || f == "-md") {
            struct stat st;
            // Creates the missing parents too, by calling mkdir at each slash after the first
            // character and at the end. For "/a/b" the calls are "/a/" and "/a/b".
            std::string cur;
            for (size_t i = 0; i < first.size(); ++i) {
                cur += first[i];
                if ((first[i] == '/' && i > 0) || i + 1 == first.size()) ::mkdir(cur.c_str(), 0755);
            }
            // The mkdir results are ignored, as parents often exist already. What counts is
            // whether a directory is there now, so asking for an existing one gives 1.
            ok = ::stat(first.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        } else if (f == "-rename" || f == "-ren") {
            // The new name comes first in MEL and second in rename, hence the swapped order; -copy
            // reads its arguments the same way.
            ok = std::rename(a[2].asString().c_str(), first.c_str()) == 0;
        } else if (f == "-copy" || f == "-cp") {
            std::FILE* in = std::fopen(a[2].asString().c_str(), "rb");
            // The target is opened only once the source is open, because "wb" empties an existing
            // file and a missing source must not cost the target its contents.
            std::FILE* out = in ? std::fopen(first.c_str(), "wb") : nullptr;
            ok = in && out;
            char buf[65536];
            size_t n;
            while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
            if (in) std::fclose(in);
            // fclose writes out what is still buffered, so a full disk may show up only here and
            // must turn the answer to 0.
            if (out && std::fclose(out) != 0) ok = false;
        } else {
            return m.fail("sysFile: Invalid flag '" + f + "'");
        }
        // A failed file operation is an answer of 0, not a script error; only wrong usage fails
        // the command.
        r = MelValue::ofInt(ok);
        return MStatus(MStatus::kSuccess);
    });

    auto files = std::make_shared<OpenFiles>();
    mel.addBuiltin("fopen", [files](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.empty() || a.size() > 2) return m.fail("fopen: A file name and a mode are expected.");
        // Without a mode the file is opened for writing, which empties an existing one.
        std::string mode = a.size() == 2 ? a[1].asString() : "w";
        if (mode != "r" && mode != "w" && mode != "a" && mode != "r+" && mode != "w+" && mode != "a+")
            return m.fail("fopen: Invalid mode \"" + mode + "\".");
        std::FILE* f = std::fopen(a[0].asString().c_str(), mode.c_str());
        // 0 when the file cannot be opened, as scripts test for.
        long long id = 0;
        // Numbers are not reused after fclose, so a stale one is reported as not open instead of
        // reaching a different file.
        if (f) files->files[id = files->next++] = f;
        r = MelValue::ofInt(id);
        return MStatus(MStatus::kSuccess);
    });
    // The commands that take an open file first, then 'extra' more arguments.
    using FileFn = std::function<MStatus(Mel&, std::FILE*, const std::vector<MelValue>&, MelValue&)>;
    // Wraps fn with the argument count check and the file lookup, so fn runs only with an open
    // file. mel is captured by reference for use during registration only; the inner lambda
    // outlives this function and therefore copies what it needs.
    auto onFile = [&mel, files](const std::string& name, size_t extra, FileFn fn) {
        mel.addBuiltin(name, [files, name, extra, fn](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
            // The file number is the extra one: fprint with extra 1 takes two arguments.
            if (a.size() != 1 + extra) return m.fail(name + ": Wrong number of arguments.");
            std::FILE* f = files->find(m, name.c_str(), a[0]);
            return f ? fn(m, f, a, r) : MStatus(MStatus::kFailure);
        });
    };
    onFile("fprint", 1, [](Mel& m, std::FILE* f, const std::vector<MelValue>& a, MelValue& r) {
        // printText puts each array element on its own line; other values are written without an
        // added newline.
        std::string s = a[1].printText();
        if (std::fwrite(s.data(), 1, s.size(), f) != s.size()) return m.fail("fprint: The file could not be written.");
        r = MelValue::ofInt(0);
        return MStatus(MStatus::kSuccess);
    });
    onFile("fgetline", 0, [](Mel&, std::FILE* f, const std::vector<MelValue>&, MelValue& r) {
        // The line with its end; "" at the end of the file.
        std::string line;
        // An int, so that EOF stays distinct from the byte 0xFF.
        int c;
        // The length is tested before the read, so no byte is lost at the limit of 16777216: the
        // rest of a longer line comes with the next call.
        while (line.size() < kMaxLine && (c = std::fgetc(f)) != EOF) {
            line += (char)c;
            if (c == '\n') break;
        }
        r = MelValue::ofString(line);
        return MStatus(MStatus::kSuccess);
    });
    onFile("feof", 0, [](Mel&, std::FILE* f, const std::vector<MelValue>&, MelValue& r) {
        // Looks one byte ahead and puts it back, so the answer is 1 as soon as the last byte has
        // been read. C's own feof turns true only after a read has failed, which would give a
        // script's loop one empty line too many.
        int c = std::fgetc(f);
        if (c != EOF) std::ungetc(c, f);
        r = MelValue::ofInt(c == EOF);
        return MStatus(MStatus::kSuccess);
    });
    onFile("fclose", 0, [files](Mel& m, std::FILE* f, const std::vector<MelValue>& a, MelValue& r) {
        // The entry goes before the close and whatever its result: the stream is unusable even
        // after a failed fclose, and the OpenFiles destructor would otherwise close it again.
        files->files.erase(a[0].asInt());
        if (std::fclose(f) != 0) return m.fail("fclose: The file could not be written.");
        r = MelValue::ofInt(0);
        return MStatus(MStatus::kSuccess);
    });
    // "timerX" gives a start mark in seconds; "timerX -startTime t" the seconds since mark t.
    mel.addBuiltin("timerX", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        using Clock = std::chrono::steady_clock;
        // Set at the first timerX call and shared by the whole process, so marks are small numbers
        // and stay comparable. The steady clock does not jump when the system time is changed.
        static const Clock::time_point origin = Clock::now();
        const double now = std::chrono::duration<double>(Clock::now() - origin).count();
        if (a.empty()) {
            r = MelValue::ofFloat(now);
            return MStatus(MStatus::kSuccess);
        }
        if (a.size() == 2 && isFlag(a[0]) && (a[0].s == "-startTime" || a[0].s == "-st")) {
            const std::string text = a[1].asString();
            char* end = nullptr;
            const double start = std::strtod(text.c_str(), &end);
            // The whole text must be a number: "1.5" is taken, "1.5s" is refused. Empty text needs
            // its own test because strtod then leaves end at the terminator.
            if (!text.empty() && end && *end == '\0') {
                r = MelValue::ofFloat(now - start);
                return MStatus(MStatus::kSuccess);
            }
        }
        return m.fail("timerX: Use no argument, or -startTime and a number.");
    });
    mel.addBuiltin("putenv", [](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        if (a.size() != 2) return m.fail("putenv: A name and a value are expected.");
        std::string name = a[0].asString();
        if (name.empty() || name.find('=') != std::string::npos) return m.fail("putenv: Invalid variable name \"" + name + "\".");
        // The last argument replaces an existing value. The change holds for the whole process and
        // for children started later.
        r = MelValue::ofInt(::setenv(name.c_str(), a[1].asString().c_str(), 1) == 0);
        return MStatus(MStatus::kSuccess);
    });

    auto history = std::make_shared<History>();
    mel.addBuiltin("scriptEditorInfo", [history](Mel& m, const std::vector<MelValue>& a, MelValue& r) {
        bool query = false;
        // Looked for before the flags are parsed, since -q may come last: in "-hfn -q" the name
        // flag must not take "-q" as its value.
        for (auto& v : a) query = query || (v.type == MelValue::kString && (v.s == "-q" || v.s == "-query"));
        std::string hfn;
        // -1 means the flag was not given, which the file name change below tells apart from an
        // explicit 0.
        int write = -1;
        bool askName = false, askWrite = false;
        for (size_t i = 0; i < a.size(); ++i) {
            std::string f = a[i].type == MelValue::kString ? a[i].s : std::string();
            if (f == "-q" || f == "-query" || f == "-e" || f == "-edit") continue;
            bool name = f == "-hfn" || f == "-historyFilename", wh = f == "-wh" || f == "-writeHistory";
            if (!name && !wh) return m.fail("scriptEditorInfo: Invalid flag '" + a[i].asString() + "'");
            if (query) {
                (name ? askName : askWrite) = true;
                continue;
            }
            if (i + 1 >= a.size()) return m.fail("scriptEditorInfo: Flag '" + f + "' must be passed a value.");
            // Moves i past the value so that it is not parsed as a flag. For -writeHistory the
            // words "false" and "off" are tested by hand, as truth takes any non-empty string as
            // true.
            if (name) hfn = a[++i].asString();
            else write = a[++i].truth() && a[i].asString() != "false" && a[i].asString() != "off";
        }
        if (query) {
            if (askName) r = MelValue::ofString(history->path);
            else if (askWrite) r = MelValue::ofInt(history->file != nullptr);
            else return m.fail("scriptEditorInfo: Nothing to query.");
            return MStatus(MStatus::kSuccess);
        }
        // A new name while writing is on closes the old file and asks for a reopen below, unless
        // -writeHistory was given too and decides. Repeating the current name changes nothing.
        if (!hfn.empty() && hfn != history->path) {
            bool was = history->file != nullptr;
            history->stop();
            history->path = hfn;
            if (was && write < 0) write = 1;
        }
        if (write == 0) {
            history->stop();
            m.host().outputHook = nullptr;
        } else if (write == 1 && !history->file) {
            if (history->path.empty()) return m.fail("scriptEditorInfo: Set -historyFilename before writing the history.");
            // Appends, so turning the history off and on again keeps the earlier lines.
            history->file = std::fopen(history->path.c_str(), "a");
            if (!history->file) return m.fail("scriptEditorInfo: Cannot write " + history->path);
            // The hook is stored in the host, so it holds only a weak reference: it neither keeps
            // History alive nor uses it once it is gone.
            std::weak_ptr<History> weak = history;
            m.host().outputHook = [weak](JournalEntry::Kind kind, const std::string& text) {
                auto h = weak.lock();
                if (!h || !h->file) return;
                std::string line = historyLine(kind, text);
                std::fwrite(line.data(), 1, line.size(), h->file);
                // Flushed on each output so that a script can open the history and read what was
                // just printed.
                std::fflush(h->file);
            };
        }
        r = MelValue::ofString("");
        return MStatus(MStatus::kSuccess);
    });
}

}  // namespace reze
