#pragma once

#include <mutex>

namespace DorvantaSDK {

// An unnamed mutex owned by no one at creation. Lock waits without time-out.
class KMutex {
public:
    KMutex() {}
    virtual ~KMutex() {}
    KMutex(const KMutex&) = delete;
    KMutex& operator=(const KMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::mutex m_mutex;
};

}  // namespace DorvantaSDK
