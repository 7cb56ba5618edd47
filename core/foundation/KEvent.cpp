#include "core/foundation/KEvent.h"

#include <chrono>
#include <thread>

namespace DorvantaSDK {

namespace {

// How long a waiter watches the flag before it sleeps: two milliseconds,
// longer than the gap between one pass of a brush step and the next, so the
// pool's workers woken for a step are still watching when its next pass is
// handed out and need no second wake-up.
const auto kSpinTime = std::chrono::microseconds(2000);

}  // namespace

KEvent::KEvent(bool initiallySet) : m_set(initiallySet) {}

KEvent::~KEvent() {}

void KEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set.store(true, std::memory_order_release);
    }
    m_cond.notify_all();
}

void KEvent::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set.store(false, std::memory_order_release);
}

bool KEvent::Spin() const
{
    if (m_set.load(std::memory_order_acquire)) return true;
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    do {
        // Yielding keeps a waiter from holding a processor that the thread
        // it waits for needs (more threads than processors).
        std::this_thread::yield();
        if (m_set.load(std::memory_order_acquire)) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void KEvent::Wait()
{
    if (Spin()) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cond.wait(lock, [this] { return m_set.load(std::memory_order_relaxed); });
}

bool KEvent::Wait(int timeoutMs)
{
    if (timeoutMs < 0) {
        Wait();
        return true;
    }
    if (m_set.load(std::memory_order_acquire)) return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_set.load(std::memory_order_relaxed); });
}

bool KEvent::IsSet() const { return m_set.load(std::memory_order_acquire); }

}  // namespace DorvantaSDK
