#pragma once

// Pinning every thread of a benchmark process to the first k processors it
// may use, so that one run measures a pass on 1, 2, 4 or all processors.

#include <dirent.h>
#include <sched.h>

#include <cstdlib>
#include <vector>

namespace DorvantaSDK {
namespace bench {

class Processors {
public:
    // Reads the processors the process may use, in order.
    Processors()
    {
        CPU_ZERO(&m_allowed);
        sched_getaffinity(0, sizeof(m_allowed), &m_allowed);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &m_allowed)) m_cpus.push_back(c);
        if (m_cpus.empty()) m_cpus.push_back(0);
    }

    int Count() const { return int(m_cpus.size()); }

    // Pins every thread of the process to the first k allowed processors
    // (k <= 0: all of them). Threads made later inherit the mask of the
    // thread that makes them.
    void Pin(int k) const
    {
        cpu_set_t set;
        if (k <= 0 || k >= Count()) {
            set = m_allowed;
        } else {
            CPU_ZERO(&set);
            for (int i = 0; i < k; ++i) CPU_SET(m_cpus[size_t(i)], &set);
        }
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.') continue;
                const pid_t tid = pid_t(std::atoi(e->d_name));
                sched_setaffinity(tid, sizeof(set), &set);
            }
            closedir(dir);
        }
        sched_setaffinity(0, sizeof(set), &set);
    }

private:
    cpu_set_t m_allowed;
    std::vector<int> m_cpus;
};

}  // namespace bench
}  // namespace DorvantaSDK
