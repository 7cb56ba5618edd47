#include "core/foundation/KFileBeside.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// The file a target names through symbolic links: a write through a link replaces the file it
// names and keeps the link. A link that goes round in a loop is left as it is.
std::string FollowLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<size_t>(n) >= to.size()) return path;
        const std::string named(to.data(), static_cast<size_t>(n));
        path = named[0] == '/' ? named : FolderOf(path) + "/" + named;
    }
    return path;
}

// This machine's name as it goes into a file name: two machines sharing a folder tell their
// writes apart, and only this machine's processes can be asked whether they still run.
const std::string& Machine()
{
    static const std::string name = [] {
        char b[256] = {};
        if (::gethostname(b, sizeof b - 1) != 0 || !b[0]) return std::string("localhost");
        std::string n(b, std::min<size_t>(std::strlen(b), 32));
        for (char& c : n)
            if (c == '/') c = '_';
        return n;
    }();
    return name;
}

// Removes the files beside `prefix` (folder and start of the name) left by writes of processes of
// this machine that have ended.
void RemoveLeftovers(const std::string& folder, const std::string& start)
{
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    const std::string mine = start + Machine() + ".";
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, mine.size(), mine) != 0) continue;
        // pid.count
        const std::string rest = name.substr(mine.size());
        const size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string::npos || dot > 9) continue;
        const std::string pidText = rest.substr(0, dot), countText = rest.substr(dot + 1);
        if (pidText.find_first_not_of("0123456789") != std::string::npos || countText.empty() ||
            countText.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(pidText));
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) std::remove((folder + "/" + name).c_str());
    }
    ::closedir(d);
}

}  // namespace

KFileBeside::KFileBeside(const char* target) : m_target(target ? FollowLinks(target) : "")
{
    if (m_target.empty()) {
        errno = ENOENT;
        return;
    }
    static std::atomic<unsigned> count{0};
    // The name beside stays one file name (at most 255 bytes) however long the target's is: a long
    // one is cut short there, leaving room for the 63 bytes at most that follow it.
    const size_t slash = m_target.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const std::string start =
        m_target.substr(nameAt, std::min<size_t>(m_target.size() - nameAt, 192)) + ".writing.";
    RemoveLeftovers(FolderOf(m_target), start);
    const std::string mine = m_target.substr(0, nameAt) + start + Machine() + "." + std::to_string(::getpid()) + ".";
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
