#pragma once

#include <string>

namespace DorvantaSDK {

// A file written beside its target and put in the target's place only once it is whole and on the
// disk, so that a failed or cut-off write (a full disk, a killed process) leaves the previous file
// as it was. The file beside is created exclusively, named after the target followed by ".writing.",
// this machine's name, the process and a count, so no other writer of the same target (in this
// process or another) can write into it; a name of that form left in a folder is the remains of a
// write that never ended, and the next write of the same target removes those of this machine's
// processes that have ended. A target reached through symbolic links is the file they name: that
// file is replaced and the links stay.
// Every writer of a file in the plug-in goes through it: the writer fills `Path`, closes it, and
// calls `Commit`. Dropped without a successful `Commit`, the file beside is removed.
class KFileBeside {
public:
    explicit KFileBeside(const char* target);
    ~KFileBeside();
    KFileBeside(const KFileBeside&) = delete;
    KFileBeside& operator=(const KFileBeside&) = delete;

    // The new empty file to write, or null when none could be made (errno tells why).
    const char* Path() const { return m_path.empty() ? nullptr : m_path.c_str(); }
    // Puts the written (and closed) file in the target's place, once its bytes are on the disk
    // unless `onDisk` is false (a file the plug-in makes again whenever it is needed, an icon, is
    // only put in place whole: waiting for the disk would slow every store of a target). False
    // when that fails (errno tells why); the target then is as it was, unless only the folder's
    // record of the rename could not be made sure of.
    bool Commit(bool onDisk = true);

private:
    std::string m_target, m_path;
};

}  // namespace DorvantaSDK
