/*
 * Writes one line per traced event to a file. The running count of pointer events goes into draw
 * lines and the draw number into paint lines, so a reader can follow an event to the screen.
 */
#include "ui/ViewTrace.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace reze {
namespace viewtrace {

namespace {
unsigned long g_inputs = 0;

// The initializer runs once, on the first call; an unset or empty name, or a failed open, leaves
// tracing off for the whole process.
std::FILE* file() {
    static std::FILE* f = [] {
        const char* name = std::getenv("REZE_VIEW_TRACE");
        return name && *name ? std::fopen(name, "w") : nullptr;
    }();
    return f;
}

template <class... A>
void line(const char* format, A... args) {
    std::FILE* f = file();
    if (!f) return;
    std::fprintf(f, format, args...);
    // The reader follows the file while the window runs.
    std::fflush(f);
}
}  // namespace

bool on() { return file() != nullptr; }

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts before writing, so a draw after three traced events ends in 3.
void input(char kind, int globalX, int globalY) {
    if (!on()) return;
    ++g_inputs;
    line("input %lld %c %d %d %lu\n", now(), kind, globalX, globalY, g_inputs);
}

void draw(int view, unsigned long number) { line("draw %lld %d %lu %lu\n", now(), view, number, g_inputs); }

void paint(int view, unsigned long shownDraw, int globalX, int globalY, int width, int height) {
    line("paint %lld %d %lu %d %d %d %d\n", now(), view, shownDraw, globalX, globalY, width, height);
}

void typed(int characters) { line("typed %lld %d\n", now(), characters); }

// The text goes last, so its spaces can't shift the other fields.
void command(long long start, long long end, const char* text) { line("command %lld %lld %s\n", start, end, text); }

}  // namespace viewtrace
}  // namespace reze
