#include "core/foundation/KStepSplit.h"

#include <atomic>
#include <chrono>

namespace DorvantaSDK {
namespace KStepSplit {

namespace {

std::atomic<bool> g_on{false};

struct Split {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, double>> steps;
};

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
    s.last = std::chrono::steady_clock::now();
}

void Mark(const char* step)
{
    if (!IsEnabled()) return;
    Split& s = Current();
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - s.last).count();
    s.last = now;
    for (auto& entry : s.steps)
        if (entry.first == step) {
            entry.second += ms;
            return;
        }
    s.steps.emplace_back(step, ms);
}

std::vector<std::pair<std::string, double>> Take()
{
    Split& s = Current();
    std::vector<std::pair<std::string, double>> out;
    out.swap(s.steps);
    s.last = std::chrono::steady_clock::now();
    return out;
}

}  // namespace KStepSplit
}  // namespace DorvantaSDK
