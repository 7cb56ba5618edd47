#pragma once
// A job split over a few threads of its own, for the host's large copies, reads and buffer fills.
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace reze {

// The processors to split over: at least one.
inline size_t hardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Runs part(t) for every t in [0, parts): parts 1 and up on threads of their own, part 0 on this
// thread, and on this thread too every part whose thread could not be started (a failed start
// after others began must not leave started threads unjoined). Returns when all are done.
template <class Part>
void runParts(size_t parts, const Part& part) {
    std::vector<std::thread> helpers;
    helpers.reserve(parts);   // before any start: a growing vector cannot throw with threads running
    size_t made = 1;
    try {
        for (; made < parts; ++made) helpers.emplace_back([&part, made] { part(made); });
    } catch (const std::system_error&) {
        for (size_t t = made; t < parts; ++t) part(t);
    }
    if (parts) part(0);
    for (auto& h : helpers) h.join();
}

}  // namespace reze
