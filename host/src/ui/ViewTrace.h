#pragma once
// A trace of what the work window does with pointer and key input, for measuring how long an event
// takes to show: with REZE_VIEW_TRACE set to a file name, each pointer event that reaches a view,
// each draw of a view, each painting of a view's picture or of the command line on the screen and
// each command-line run is a line of that file, stamped with the monotonic clock in nanoseconds.
// Without it nothing is kept.
namespace reze {
namespace viewtrace {

bool on();
// A pointer event reached the view (after the application's filters saw it): kind is 'p' press,
// 'm' move, 'r' release; the position is global (screen) pixels.
void input(char kind, int globalX, int globalY);
// A view starts a draw: the number of the draw and how many pointer events it shows.
void draw(int view, unsigned long number);
// A view's picture was painted on the screen: the draw it shows, and where the view is.
void paint(int view, unsigned long shownDraw, int globalX, int globalY, int width, int height);
// A line of the command line ran from start to end (nanoseconds).
void command(long long start, long long end, const char* text);
// The command line was painted on the screen holding that many characters.
void typed(int characters);
long long now();

}  // namespace viewtrace
}  // namespace reze
