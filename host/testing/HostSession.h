#pragma once
// An in-process host session for tests and for rezebatch: load plug-ins, run MEL, read what the
// host printed and which MEL ran, and pump the idle work and timers that the host's loop would run.
#include <memory>
#include <string>
#include <vector>
#include <reze/MStatus.h>

namespace reze {
class Host;

namespace testing {

struct Line {
    enum Kind { kMel, kInfo, kWarning, kError, kResult, kPrint };
    Kind kind;
    std::string text;
};

class HostSession {
public:
    struct Options {
        bool echo = false;          // also print the host's output to standard output
        bool interactive = false;   // the host's state query answers interactive
        bool realClock = false;     // timers follow the wall clock instead of advanceClock
    };
    HostSession();
    explicit HostSession(const Options& options);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    MStatus loadPlugin(const std::string& path);
    MStatus unloadPlugin(const std::string& name);

    // Runs MEL as a user would type it (undo recording on). The result is the last statement's.
    MStatus mel(const std::string& text, std::string* result = nullptr);
    MStatus melArray(const std::string& text, std::vector<std::string>& result);
    MStatus source(const std::string& file);

    std::vector<Line> journal() const;
    std::vector<std::string> lines(Line::Kind kind) const;
    // True when some line of that kind contains the text.
    bool saw(Line::Kind kind, const std::string& text) const;
    std::string lastError() const;
    void clearJournal();

    // Runs due timers and queued idle MEL; returns how many ran.
    int pump();
    // Idle MEL that failed so far.
    int idleFailures() const;
    // Moves the session clock forward and pumps.
    int advanceClock(double seconds);
    // Answers for the next confirmDialog calls, in order (in place of their default button).
    void answerDialogs(const std::vector<std::string>& answers);

    Host& host();

private:
    std::unique_ptr<Host> host_;
    std::shared_ptr<double> clock_;
};

}  // namespace testing
}  // namespace reze
