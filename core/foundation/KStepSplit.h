#pragma once

#include <string>
#include <utility>
#include <vector>

namespace DorvantaSDK {

// The time of a long operation split by its steps, for the benchmarks that print where it goes.
// Off unless a program switches it on, when each mark costs one test of a flag. Start begins a
// split; each Mark gives the time since the last mark (or the start) to the step it names, steps
// of one name adding up. Marks are made on the thread that started the split.
namespace KStepSplit {

void Enable(bool on);
bool IsEnabled();
void Start();
void Mark(const char* step);
// The steps marked since Start, in the order first marked, with their milliseconds; the split
// is cleared.
std::vector<std::pair<std::string, double>> Take();
// The minor page faults of the whole process (every thread's) in each step of the split last
// taken, in the order Take gave them: a fresh page's first touch, which on some machines costs
// more than the work that fills it.
const std::vector<long>& TakenFaults();

}  // namespace KStepSplit

}  // namespace DorvantaSDK
