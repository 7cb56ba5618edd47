#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

#include "core/foundation/KEvent.h"

namespace DorvantaSDK {

// Job functions: one pointer argument; the result of the int form is not used.
typedef void (*KThreadProc)(void* arg);
typedef int (*KThreadJob)(void* arg);

// One persistent worker with a single job slot, driven by two manual-reset
// events: go (set by the caller to start a job, reset by the worker after
// it) and done (reset by the caller when it hands out a job, set by the
// worker when the job has returned). A worker that never ran counts as done.
//
// Scheduling: the workers keep the system's default priority and are not
// tied to a processor. Raising the priority needs privileges that a host
// process does not have here, and the scheduler already spreads one busy
// thread per processor; neither changes what a pass computes.
class KThread {
public:
    enum State { kIdle = 0, kCreated = 1, kRunning = 2 };

    KThread(KThreadProc proc = nullptr, void* arg = nullptr, size_t stackSize = 0, unsigned flags = 0,
            bool inherit = false);
    // Stops the worker cooperatively (it is waiting for its go event between
    // jobs) and joins it.
    virtual ~KThread();
    KThread(const KThread&) = delete;
    KThread& operator=(const KThread&) = delete;

    // Creates the events and the thread, once; prints "CreateThread
    // failed.\n" when the thread cannot be made. False then.
    virtual bool Start();
    // Hands out a job: a non-null function or argument replaces the stored
    // one (null keeps the previous). When the worker has no thread the job
    // runs at once on the calling thread, so a pass still covers every
    // range and waiting never blocks on a worker that cannot answer.
    virtual bool Run(KThreadProc proc, void* arg);
    virtual bool Run(KThreadJob job, void* arg);
    bool Run(std::nullptr_t, void* arg) { return Run(static_cast<KThreadProc>(nullptr), arg); }
    // Waits for the thread to end (it ends only when the worker is stopped).
    virtual void Wait();

    bool HasThread() const { return m_hasThread; }
    int GetState() const { return m_state.load(); }
    KEvent* GetDoneEvent() const { return m_done; }
    KEvent* GetGoEvent() const { return m_go; }

private:
    struct Job {
        KThreadProc proc = nullptr;
        KThreadJob job = nullptr;
        void* arg = nullptr;
    };
    bool Hand(const Job& update);
    void Loop();
    static void Execute(const Job& j);

    std::thread m_thread;
    bool m_hasThread;
    KEvent* m_go;
    KEvent* m_done;
    std::mutex m_jobMutex;  // the job slot; never held while a job runs
    Job m_job;
    size_t m_stackSize;
    unsigned m_flags;
    bool m_inherit;
    std::atomic<int> m_state;
    std::atomic<bool> m_stop;
};

}  // namespace DorvantaSDK
