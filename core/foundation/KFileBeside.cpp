#include "core/foundation/KFileBeside.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace DorvantaSDK {

namespace {

// Waits until the file's bytes are on the disk; a file system that cannot say (EINVAL) is taken
// at its word.
bool Sync(const char* path, int flags)
{
    const int fd = ::open(path, flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int why = errno;
    ::close(fd);
    errno = why;
    return ok;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

KFileBeside::KFileBeside(const char* target) : m_target(target ? target : "")
{
    if (m_target.empty()) {
        errno = ENOENT;
        return;
    }
    static std::atomic<unsigned> count{0};
    // The name beside stays one file name (at most 255 bytes) however long the target's is: a long
    // one is cut short there, leaving room for the 30 bytes at most that follow it.
    const size_t slash = m_target.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string start = m_target.substr(0, nameAt + std::min<size_t>(m_target.size() - nameAt, 225));
    const std::string mine = start + ".writing." + std::to_string(::getpid()) + ".";
    for (int tries = 0; tries < 100; ++tries) {
        const std::string path = mine + std::to_string(count++);
        // An ordinary file: the process's file-creation mask applies as for any other.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_path = path;
            return;
        }
        if (errno != EEXIST) return;
    }
}

KFileBeside::~KFileBeside()
{
    if (!m_path.empty()) std::remove(m_path.c_str());
}

bool KFileBeside::Commit(bool onDisk)
{
    if (m_path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (onDisk && !Sync(m_path.c_str(), O_WRONLY)) return false;
    if (std::rename(m_path.c_str(), m_target.c_str()) != 0) return false;
    m_path.clear();
    // The rename itself is on the disk once the folder is.
    return !onDisk || Sync(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY);
}

}  // namespace DorvantaSDK
