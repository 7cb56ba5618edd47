#include "core/foundation/KThread.h"

#include <cstdio>
#include <system_error>

namespace DorvantaSDK {

KThread::KThread(KThreadProc proc, void* arg, size_t stackSize, unsigned flags, bool inherit)
    : m_hasThread(false),
      m_go(nullptr),
      m_done(nullptr),
      m_stackSize(stackSize),
      m_flags(flags),
      m_inherit(inherit),
      m_state(kCreated),
      m_stop(false)
{
    m_job.proc = proc;
    m_job.arg = arg;
}

KThread::~KThread()
{
    if (m_hasThread) {
        // The flag is raised before go is set, so the worker sees it either
        // when it wakes or, had it been busy, before it waits again.
        m_stop.store(true);
        m_go->Set();
        m_thread.join();
        m_hasThread = false;
    }
    delete m_go;
    delete m_done;
}

bool KThread::Start()
{
    if (m_hasThread) return true;
    if (!m_go) m_go = new KEvent(false);
    if (!m_done) m_done = new KEvent(true);
    try {
        m_thread = std::thread(&KThread::Loop, this);
        m_hasThread = true;
    } catch (const std::system_error&) {
        std::printf("CreateThread failed.\n");
        std::fflush(stdout);
        return false;
    }
    return true;
}

void KThread::Execute(const Job& j)
{
    if (j.proc)
        j.proc(j.arg);
    else if (j.job)
        j.job(j.arg);
}

void KThread::Loop()
{
    // A job handed out before the stop (done is reset while one is pending) still runs, even one
    // handed out before this thread first looked: the worker stops only with nothing left to do.
    for (;;) {
        if (m_stop.load() && m_done->IsSet()) break;
        m_go->Wait();
        if (m_stop.load() && m_done->IsSet()) break;
        Job j;
        {
            std::lock_guard<std::mutex> lock(m_jobMutex);
            j = m_job;
        }
        if (j.proc || j.job) {
            m_state.store(kRunning);
            Execute(j);
            m_state.store(kIdle);
        }
        m_go->Reset();
        m_done->Set();
    }
}

bool KThread::Hand(const Job& update)
{
    Job j;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (update.proc || update.job) {
            m_job.proc = update.proc;
            m_job.job = update.job;
        }
        if (update.arg) m_job.arg = update.arg;
        j = m_job;
    }
    if (!m_hasThread) {
        // No worker to wake: the job runs here, and done stays set.
        if (j.proc || j.job) {
            m_state.store(kRunning);
            Execute(j);
            m_state.store(kIdle);
        }
        return true;
    }
    m_done->Reset();
    m_go->Set();
    return true;
}

bool KThread::Run(KThreadProc proc, void* arg)
{
    Job j;
    j.proc = proc;
    j.arg = arg;
    return Hand(j);
}

bool KThread::Run(KThreadJob job, void* arg)
{
    Job j;
    j.job = job;
    j.arg = arg;
    return Hand(j);
}

void KThread::Wait()
{
    if (m_hasThread && m_thread.joinable()) m_thread.join();
}

}  // namespace DorvantaSDK
