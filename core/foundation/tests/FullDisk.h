#pragma once
// A disk that fills up: while one of these lives, no file of this process grows past `bytes`
// (a write beyond fails with EFBIG instead of the signal that would end the process). The limits
// as they were come back at its end.
#include <csignal>
#include <dirent.h>
#include <string>
#include <vector>
#include <sys/resource.h>

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_was);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit now = m_was;
        now.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &now) == 0;
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_was);
        std::signal(SIGXFSZ, m_signal);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_was {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_ok = false;
};

// The names in a folder that hold `part` (the files a write left beside its target, say).
inline std::vector<std::string> NamesHolding(const std::string& folder, const std::string& part)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(part) != std::string::npos) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}
