#include "core/Host.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <stdexcept>
#include "core/Commands.h"
#include "core/Messages.h"
#include "core/OutputRoutes.h"
#include "core/Plugins.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/BuiltinNodes.h"
#include "ui/Tools.h"

namespace reze {

static Host* g_current = nullptr;

Host* Host::current() { return g_current; }

Host& Host::get() {
    if (!g_current) throw std::logic_error("no host session");
    return *g_current;
}

Host::Host() {
    if (g_current) throw std::logic_error("a host session already exists");
    g_current = this;
    static uint64_t sessions = 0;
    serial_ = ++sessions;
    graph_ = std::make_unique<Graph>(*this);
    commands_ = std::make_unique<Commands>(*this);
    messages_ = std::make_unique<Messages>(*this);
    plugins_ = std::make_unique<Plugins>(*this);
    mel_ = std::make_unique<Mel>(*this);
    registerBaseTypes(*graph_);
    const char* dir = std::getenv("REZE_APP_DIR");
    if (dir && *dir) userDir = dir;
    // Per user, so that nobody else can plant files in another user's directories.
    else userDir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/reze-" + std::to_string(getuid());
    if (userDir.back() != '/') userDir += '/';
    registerBuiltinNodes(*this);
    installUi(*this);
    graph_->onNodeAdded = [this](const std::shared_ptr<NodeRec>& n) { messages_->fireNode(n, true); };
    graph_->onNodeRemoved = [this](const std::shared_ptr<NodeRec>& n) { messages_->fireNode(n, false); };
}

// Each hook is taken out of the list before it runs, so that one that adds hooks (and so moves the
// list) never runs from storage it freed; the hooks it adds run in their turn.
static void runShutdownHooks(std::vector<std::function<void()>>& shutdownHooks) {
    // A hook that kept adding hooks would never let the session end: past this many rounds the
    // rest are dropped.
    for (int round = 0; round < 16 && !shutdownHooks.empty(); ++round) {
        std::vector<std::function<void()>> hooks;
        hooks.swap(shutdownHooks);
        for (auto& h : hooks) h();
    }
    shutdownHooks.clear();
}

// Hooks run in the order added; one may add hooks (a tool switched off at the end registers its
// own clean-up), which run after the ones before them.
Host::~Host() {
    runShutdownHooks(shutdownHooks);
    // Plug-in code goes last: the undo queue, contexts and nodes hold plug-in objects, and the
    // plug-ins' unload still talks to the registries.
    commands_->flushUndo();
    commands_->contexts.clear();
    selection.clear();
    hilite.clear();
    graph_->clearNodes();
    plugins_->unloadAll();
    // Hooks added while the nodes and plug-ins went: the graph is still there for them.
    runShutdownHooks(shutdownHooks);
    graph_.reset();
    commands_.reset();
    mel_.reset();
    messages_.reset();
    plugins_.reset();
    g_current = nullptr;
}

void Host::display(JournalEntry::Kind kind, const std::string& text) { output(kind, text, true); }

void Host::echoCommand(const std::string& text) { output(JournalEntry::kInfo, text, false); }

void Host::output(JournalEntry::Kind kind, const std::string& text, bool toMessageLine) {
    journal_.push_back({kind, text});
    if (outputHook) outputHook(kind, text);
    const OutputRoutes* routes = findSessionObject<OutputRoutes>(this);
    const bool shown = kind == JournalEntry::kWarning || kind == JournalEntry::kError || kind == JournalEntry::kInfo;
    if (routes && routes->message && toMessageLine && shown) routes->message(kind, text);
    if (!echo || (routes && !routes->echoInfo && kind == JournalEntry::kInfo)) return;
    std::string line = text;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    switch (kind) {
    case JournalEntry::kWarning: std::printf("// Warning: %s\n", line.c_str()); break;
    case JournalEntry::kError: std::printf("// Error: %s\n", line.c_str()); break;
    case JournalEntry::kResult: std::printf("// Result: %s\n", line.c_str()); break;
    default: std::printf("%s\n", line.c_str()); break;
    }
    std::fflush(stdout);
}

void Host::print(const std::string& text) {
    journal_.push_back({JournalEntry::kPrint, text});
    if (outputHook) outputHook(JournalEntry::kPrint, text);
    if (!echo) return;
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void Host::journalMel(const std::string& text) { journal_.push_back({JournalEntry::kMel, text}); }

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace reze
