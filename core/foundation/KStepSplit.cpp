/*
 * Charges elapsed time and page faults to named steps in one static record. Start sets a baseline;
 * each Mark charges the difference since that baseline to its step and moves the baseline on. Take
 * hands the times to the caller, keeps the fault counts for TakenFaults and sets a new baseline.
 */
#include "core/foundation/KStepSplit.h"

#include <atomic>
#include <chrono>

#include <sys/resource.h>

namespace DorvantaSDK {
namespace KStepSplit {

namespace {

std::atomic<bool> g_on{false};

struct Split {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    long lastFaults = 0;
    std::vector<std::pair<std::string, double>> steps;
    // Runs parallel to steps: faults[i] belongs to steps[i], so both must grow and be emptied
    // together.
    std::vector<long> faults;
    std::vector<long> taken;
};

long MinorFaults()
{
    rusage u;
    return getrusage(RUSAGE_SELF, &u) == 0 ? u.ru_minflt : 0;
}

Split& Current()
{
    static Split split;
    return split;
}

}  // namespace

void Enable(bool on) { g_on.store(on, std::memory_order_relaxed); }

bool IsEnabled() { return g_on.load(std::memory_order_relaxed); }

void Start()
{
    if (!IsEnabled()) return;
    Split& s = Current();
    s.steps.clear();
    s.faults.clear();
    s.lastFaults = MinorFaults();
    s.last = std::chrono::steady_clock::now();
}

void Mark(const char* step)
{
    if (!IsEnabled()) return;
    Split& s = Current();
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - s.last).count();
    // Marks of A, B and A at 5, 7 and 10 ms after Start give A 8 ms and B 2 ms.
    s.last = now;
    const long faults = MinorFaults();
    const long fresh = faults - s.lastFaults;
    s.lastFaults = faults;
    for (size_t i = 0; i < s.steps.size(); ++i)
        if (s.steps[i].first == step) {
            s.steps[i].second += ms;
            s.faults[i] += fresh;
            return;
        }
    s.steps.emplace_back(step, ms);
    s.faults.push_back(fresh);
}

std::vector<std::pair<std::string, double>> Take()
{
    Split& s = Current();
    std::vector<std::pair<std::string, double>> out;
    out.swap(s.steps);
    s.taken.swap(s.faults);
    // The swap left the counts of the split taken before in faults; they must go, or they would be
    // paired with new steps.
    s.faults.clear();
    s.lastFaults = MinorFaults();
    s.last = std::chrono::steady_clock::now();
    return out;
}

const std::vector<long>& TakenFaults() { return Current().taken; }

}  // namespace KStepSplit
}  // namespace DorvantaSDK
