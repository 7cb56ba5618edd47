#pragma once
// A job split over a few threads of its own, for the host's large copies, reads and buffer fills.
#include <algorithm>
#include <cstddef>
#include <memory>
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

// The parts a job of n items is split into by runParts: one per processor at most, each of at
// least `least` items; 1 for fewer.
inline size_t partsFor(size_t n, size_t least) {
    return std::max<size_t>(1, std::min(hardwareThreads(), n / std::max<size_t>(least, 1)));
}

// Drops a reference to a large block on a thread of its own, so that the caller goes on at once:
// giving hundreds of megabytes back to the system takes it tens of milliseconds. On the caller's
// thread where no thread can be started. Everything handed over is dropped in the order given,
// and all of it before the program ends.
void releaseAside(std::shared_ptr<const void> block);
// Returns once everything handed to releaseAside so far is dropped.
void waitReleased();

// Blocks smaller than this are left to the thread that fills them.
constexpr size_t kFreshPagesLeast = size_t(2) << 20;

// Has the system give every whole page of [p, p + bytes) its memory now, on a few threads at
// once, without changing a byte of what the block holds. A large array the system hands out fresh
// otherwise costs a page fault every 4 KB on the thread that first writes it (a million-vertex
// mesh's copies: tens of megabytes each). Nothing for a block below kFreshPagesLeast, or where
// the system cannot: the pages then come with the first writes. A block of kHugePagesLeast or
// more is asked to be backed by large pages where they fit whole: on some machines the first
// touch of every small page costs several microseconds even once populated (its mapping is made
// then, one touch at a time across threads: 600 MB of a file's bytes took a second on the thread
// that first read them), and a large page pays it once.
void populatePages(void* p, size_t bytes);

// Blocks at least this large are asked to be backed by large pages of kHugePage.
constexpr size_t kHugePagesLeast = size_t(8) << 20;
constexpr size_t kHugePage = size_t(2) << 20;

// v.resize(n), the room for a large growth reserved and populated first.
template <class T>
void resizeFresh(std::vector<T>& v, size_t n) {
    if (n > v.capacity() && (n - v.size()) * sizeof(T) >= kFreshPagesLeast) {
        v.reserve(n);
        populatePages(v.data() + v.size(), (n - v.size()) * sizeof(T));
    }
    v.resize(n);
}

// to = from, the room of a large copy populated first.
template <class T>
void copyFresh(std::vector<T>& to, const std::vector<T>& from) {
    if (from.size() > to.capacity() && from.size() * sizeof(T) >= kFreshPagesLeast) {
        to.clear();
        to.reserve(from.size());
        populatePages(to.data(), from.size() * sizeof(T));
    }
    to = from;
}

}  // namespace reze
