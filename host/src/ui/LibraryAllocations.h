#pragma once
// Calls into a system library that keeps some of what it allocates for the life of the process and
// never frees it, even when its objects are destroyed: the offscreen GL library's context internals
// and the font configuration Qt reads once. In the sanitized build the leak checker would find
// those blocks at every exit, and to tell them from a leak of ours it starts a symbolizer in every
// process (a fifth of a second or more each time). What this thread allocates inside such a
// scope is not counted as a leak, so nothing is left to match; the host's own objects are made
// outside these scopes and stay checked. Elsewhere the scope does nothing.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define REZE_LEAK_CHECKER 1
#endif
#endif
#if !defined(REZE_LEAK_CHECKER) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_LEAK__))
#define REZE_LEAK_CHECKER 1
#endif

#ifdef REZE_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace reze {

struct LibraryAllocations {
#ifdef REZE_LEAK_CHECKER
    LibraryAllocations() { __lsan_disable(); }
    ~LibraryAllocations() { __lsan_enable(); }
#else
    LibraryAllocations() {}
#endif
    LibraryAllocations(const LibraryAllocations&) = delete;
    LibraryAllocations& operator=(const LibraryAllocations&) = delete;
};

}  // namespace reze
