/*
 * Forwards each call to one owned Host and turns what it leaves behind into plain values a test
 * can compare. Failed plug-in loads and unloads are written to the host's journal as errors, so
 * lastError and saw find them there. Unless realClock is set, the host's message clock reads a
 * number that starts at zero and moves with advanceClock, which then pumps so that timers now due
 * can run before it returns.
 */
#include "testing/HostSession.h"

#include "core/Host.h"
#include "core/Messages.h"
#include "core/Plugins.h"
#include "mel/Mel.h"

namespace reze {
namespace testing {

HostSession::HostSession() : HostSession(Options()) {}

HostSession::HostSession(const Options& o) : host_(std::make_unique<Host>()), clock_(std::make_shared<double>(0.0)) {
    host_->echo = o.echo;
    host_->interactive = o.interactive;
    if (!o.realClock) {
        // The lambda holds its own reference because clock_ is declared after host_ and so
        // released first, while the host may still keep the function.
        auto c = clock_;
        host_->messages().clock = [c] { return *c; };
    }
}

// Defined here, where Host is a complete type, as the unique_ptr needs that to delete it.
HostSession::~HostSession() = default;

Host& HostSession::host() { return *host_; }

MStatus HostSession::loadPlugin(const std::string& path) {
    std::string err;
    MStatus st = host_->plugins().load(path, &err);
    if (!st) host_->display(JournalEntry::kError, err);
    return st;
}

MStatus HostSession::unloadPlugin(const std::string& name) {
    std::string err;
    MStatus st = host_->plugins().unload(name, &err);
    if (!st) host_->display(JournalEntry::kError, err);
    return st;
}

MStatus HostSession::mel(const std::string& text, std::string* result) {
    MelValue r;
    MStatus st = host_->mel().execute(text, r, true);
    // An array gives its first element, an empty one an empty string; result is written even when
    // the line failed.
    if (result) *result = r.isArray() ? (r.size() ? r.asStrings()[0] : std::string()) : r.asString();
    return st;
}

MStatus HostSession::melArray(const std::string& text, std::vector<std::string>& result) {
    MelValue r;
    MStatus st = host_->mel().execute(text, r, true);
    result = r.asStrings();
    return st;
}

MStatus HostSession::source(const std::string& file) {
    MelValue r;
    return host_->mel().executeFile(file, r);
}

std::vector<Line> HostSession::journal() const {
    std::vector<Line> out;
    // The cast needs Line::Kind to keep the same order as the journal entry's kinds.
    for (auto& e : host_->journal()) out.push_back({(Line::Kind)e.kind, e.text});
    return out;
}

std::vector<std::string> HostSession::lines(Line::Kind kind) const {
    std::vector<std::string> out;
    for (auto& e : host_->journal())
        if ((Line::Kind)e.kind == kind) out.push_back(e.text);
    return out;
}

bool HostSession::saw(Line::Kind kind, const std::string& text) const {
    for (auto& e : host_->journal())
        if ((Line::Kind)e.kind == kind && e.text.find(text) != std::string::npos) return true;
    return false;
}

std::string HostSession::lastError() const {
    auto errs = lines(Line::kError);
    return errs.empty() ? std::string() : errs.back();
}

void HostSession::clearJournal() { host_->clearJournal(); }

int HostSession::pump() { return host_->messages().pump(); }

int HostSession::idleFailures() const { return host_->messages().idleFailures; }

int HostSession::advanceClock(double seconds) {
    *clock_ += seconds;
    return pump();
}

void HostSession::answerDialogs(const std::vector<std::string>& answers) {
    // Appended, so answers still waiting from an earlier call are used first.
    auto& q = host_->mel().scriptedDialogAnswers;
    q.insert(q.end(), answers.begin(), answers.end());
}

}  // namespace testing
}  // namespace reze
