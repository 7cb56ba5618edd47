// MEL "file": new, open, save, import (scenes and OBJ), rename, export and the scene name.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>
#include <reze/MAnimControl.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MPlug.h>
#include <reze/MSceneMessage.h>
#include <reze/MTime.h>
#include "anim/Anim.h"
#include "core/Commands.h"
#include "core/Host.h"
#include "core/Messages.h"
#include "core/Threads.h"
#include "dag/Dag.h"
#include "dg/Graph.h"
#include "mel/Mel.h"
#include "nodes/MelArgs.h"
#include "nodes/ShadingNodes.h"
#include "core/Plugins.h"
#include "nodes/MeshNode.h"
#include "scene/FileCommand.h"
#include "scene/ObjImport.h"
#include "scene/SceneDoc.h"
#include "foundation/RegularFile.h"
#include "ui/ProgressWindow.h"

namespace reze {

namespace {

struct SceneState {
    uint64_t owner = 0;   // the serial of the session the name is of
    std::string name;
};
SceneState g_scene;

std::string& sceneName() {
    const uint64_t session = Host::current() ? Host::current()->serial() : 0;
    if (g_scene.owner != session) {
        g_scene.owner = session;
        g_scene.name.clear();
    }
    return g_scene.name;
}

enum class Format { kUnknown, kAscii, kBinary, kObj };

Format formatNamed(const std::string& t) {
    if (t == "rezeAscii") return Format::kAscii;
    if (t == "rezeBinary") return Format::kBinary;
    if (t == "OBJ" || t == "OBJexport") return Format::kObj;
    return Format::kUnknown;
}

Format formatOfPath(const std::string& p) {
    std::string ext = p.size() > 4 ? p.substr(p.size() - 4) : "";
    for (char& c : ext) c = (char)std::tolower((unsigned char)c);
    if (ext == ".rza") return Format::kAscii;
    if (ext == ".rzb") return Format::kBinary;
    if (ext == ".obj") return Format::kObj;
    return Format::kUnknown;
}

// A file read or written around the system's page cache (O_DIRECT) where the file system allows
// it: the bytes go between the disk and an aligned buffer of the program's, and a large scene does
// not fill the page cache with a second copy of itself (on a machine short of memory, filling
// fresh page-cache pages was found to take many times as long as the disk itself). Elsewhere, and
// for a last piece that is no whole block, the same bytes go through the page cache as usual.
class DirectFile {
public:
    static const size_t kAlign = 4096;

    DirectFile() = default;
    DirectFile(const DirectFile&) = delete;
    DirectFile& operator=(const DirectFile&) = delete;
    ~DirectFile() { close(); }

    // Opened first as an ordinary file and only then switched to direct transfers: an open that
    // creates the file exclusively must not be tried twice.
    bool open(const std::string& path, int flags) {
        fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        if (fd_ < 0) return false;
#ifdef O_DIRECT
        const int now = ::fcntl(fd_, F_GETFL);
        direct_ = now >= 0 && ::fcntl(fd_, F_SETFL, now | O_DIRECT) == 0;
#endif
        return true;
    }
    bool direct() const { return direct_; }
    // The bytes written are on the disk.
    bool sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }
    bool close() {
        const bool ok = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }
    // Leaves the page cache out no more.
    bool buffered() {
#ifdef O_DIRECT
        if (!direct_) return true;
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0) return false;
        direct_ = false;
#endif
        return true;
    }
    // Up to n bytes (an aligned buffer and count while direct): the count read, 0 at the end,
    // -1 on a failure.
    ssize_t read(char* p, size_t n) {
        for (;;) {
            const bool wasDirect = direct_;
            const ssize_t r = ::read(fd_, p, n);
            if (r >= 0 || !retry(r, wasDirect)) return r;
        }
    }
    // All n bytes at a place in the file (aligned while direct); threads may write at once.
    bool writeAt(const char* p, size_t n, size_t at) {
        while (n > 0) {
            const bool wasDirect = direct_;
            const ssize_t w = ::pwrite(fd_, p, n, off_t(at));
            if (w <= 0 && !retry(w, wasDirect)) return false;
            if (w <= 0) continue;
            p += w;
            at += size_t(w);
            n -= size_t(w);
        }
        return true;
    }
    // The same from a place in the file (an aligned one while direct); threads may read at once.
    ssize_t readAt(char* p, size_t n, size_t at) {
        for (;;) {
            const bool wasDirect = direct_;
            const ssize_t r = ::pread(fd_, p, n, off_t(at));
            if (r >= 0 || !retry(r, wasDirect)) return r;
        }
    }

private:
    // A call worth making again: interrupted, or refused as a direct one (the file system takes no
    // direct transfer of this kind after all; another thread may have left direct transfers
    // already).
    bool retry(ssize_t r, bool wasDirect) {
        if (r == 0) return false;
        if (errno == EINTR) return true;
        if (errno != EINVAL || !wasDirect) return false;
        std::lock_guard<std::mutex> l(m_);
        return buffered();
    }

    int fd_ = -1;
    std::atomic<bool> direct_{false};
    std::mutex m_;
};

// A buffer aligned for direct transfers.
struct AlignedBuffer {
    explicit AlignedBuffer(size_t n) {
        if (posix_memalign(reinterpret_cast<void**>(&p), DirectFile::kAlign, n) != 0) p = nullptr;
    }
    ~AlignedBuffer() { std::free(p); }
    char* p = nullptr;
};

// Read into a string of the file's size: a large scene is held once, not grown and copied.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::error_code ec;
    const uintmax_t size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (ec || size == 0 || size > out.max_size()) {
        // No size known ahead (a file the system does not size): read it as it comes.
        std::ostringstream s;
        s << in.rdbuf();
        out = s.str();
        return true;
    }
    // Room for the whole file, filled as the pieces come (not zeroed first: a large file's pages
    // are touched once).
    try {
        out.clear();
        out.reserve(size_t(size));
    } catch (const std::exception&) {
        return false;
    }
    populatePages(&out[0], out.capacity());
    in.close();
    DirectFile file;
    const size_t kPiece = size_t(4) << 20;
    AlignedBuffer piece(kPiece);
    if (!piece.p || !file.open(path, O_RDONLY)) return false;
    // A file that shrank while it was read holds what was read; bytes of one that grew are left
    // out.
    while (out.size() < size) {
        const ssize_t n = file.read(piece.p, kPiece);
        if (n < 0) return false;
        if (n == 0) break;
        out.append(piece.p, std::min(size_t(n), size_t(size) - out.size()));
    }
    return true;
}

// A binary scene file's bytes, read by several threads at once straight into the page-aligned
// room (around the page cache where the file system allows it): at hundreds of megabytes the
// reading and the first touch of the fresh pages were a single thread's for half a second. Pieces
// are handed out in order, and `arrived` hears of the bytes there from the front, in order, on
// one thread at a time. A file that shrank while it was read holds what was read up to its first
// short piece; bytes of one that grew are left out. False when the file cannot be read.
bool readSceneBytes(const std::string& path, size_t size, SceneBytes& into,
                    const std::function<void(size_t)>& arrived) {
    SceneBytes* bytes = &into;
    DirectFile file;
    if (!bytes->ok() || !file.open(path, O_RDONLY)) return false;
    const size_t kPiece = size_t(4) << 20;
    const size_t pieces = (size + kPiece - 1) / kPiece;
    std::vector<ssize_t> got(pieces, -2);   // -2: not read yet
    std::atomic<size_t> next{0};
    std::mutex m;
    size_t front = 0;        // pieces read from the front
    bool failed = false;
    auto work = [&] {
        for (size_t i; (i = next++) < pieces;) {
            const size_t at = i * kPiece;
            const size_t n = std::min(kPiece, bytes->room() - at);
            const ssize_t r = file.readAt(bytes->data() + at, n, at);
            std::lock_guard<std::mutex> l(m);
            got[i] = r;
            if (r < 0) failed = true;
            const size_t before = front;
            while (front < pieces && got[front] == ssize_t(std::min(kPiece, bytes->room() - front * kPiece))) ++front;
            if (arrived && front > before) arrived(std::min(size, front * kPiece));
        }
    };
    const size_t wanted = std::min<size_t>(hardwareThreads() / 2, 4);
    runParts(std::max<size_t>(1, std::min(wanted, pieces)), [&](size_t) { work(); });
    if (failed) return false;
    size_t read = 0;
    for (size_t i = 0; i < pieces; ++i) {
        read += size_t(got[i]);
        if (size_t(got[i]) < std::min(kPiece, bytes->room() - i * kPiece)) break;
    }
    bytes->setSize(std::min(read, size));
    return true;
}

// The bytes of a file written in pieces of a megabyte (as found fastest) from aligned buffers,
// around the page cache where the file system allows it. Full pieces go to the file on a few
// threads of their own, each at its place, while the next ones fill: one write at a time kept the
// disk waiting between them (a large scene's save was half writes).
class FileSink : public std::streambuf {
public:
    FileSink() {
        for (int i = 0; i < kSlots; ++i) {
            slots_.emplace_back(new AlignedBuffer(kBuffer));
            if (!slots_.back()->p) slots_.clear();
            if (slots_.empty()) break;
            free_.push_back(i);
        }
    }
    ~FileSink() override { stop(); }

    // Creates the file, which must not exist yet (errno EEXIST when it does).
    bool open(const std::string& path) {
        if (slots_.empty()) {
            errno = ENOMEM;
            return false;
        }
        if (!file_.open(path, O_WRONLY | O_CREAT | O_EXCL)) return false;
        for (int t = 0; t < kWriters; ++t) {
            try {
                writers_.emplace_back([this] { writeQueued(); });
            } catch (const std::system_error&) {
                break;   // fewer writers (none: each piece is written as it fills)
            }
        }
        take();
        return true;
    }

    // Writes what is left, waits until it is on the disk and closes the file; false when any
    // write failed (errno tells why).
    bool finish() {
        const size_t left = size_t(pptr() - pbase());
        const size_t whole = file_.direct() ? left / DirectFile::kAlign * DirectFile::kAlign : left;
        if (whole) send(current_, whole);
        stop();
        bool ok = !failed_;
        if (!ok) errno = failedErrno_;
        if (ok && whole < left)
            ok = file_.buffered() && file_.writeAt(slots_[current_]->p + whole, left - whole, at_);
        ok = ok && file_.sync();
        const int why = errno;
        const bool closed = file_.close();
        if (!ok) errno = why;
        return closed && ok;
    }

protected:
    int_type overflow(int_type c) override {
        if (!flushFull()) return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* p, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            if (pptr() == epptr() && !flushFull()) break;
            const std::streamsize k = std::min<std::streamsize>(n - done, epptr() - pptr());
            std::memcpy(pptr(), p + done, size_t(k));
            pbump(int(k));
            done += k;
        }
        return done;
    }

private:
    static const size_t kBuffer = size_t(1) << 20;
    static const int kSlots = 8, kWriters = 3;
    struct Piece {
        int slot;
        size_t at, size;
    };

    bool flushFull() {
        if (failed_) return false;
        send(current_, size_t(pptr() - pbase()));
        take();
        return !failed_;
    }
    // Hands the slot's first n bytes to the writers (or writes them now without any).
    void send(int slot, size_t n) {
        const Piece piece{slot, at_, n};
        at_ += n;
        if (writers_.empty()) {
            if (!file_.writeAt(slots_[slot]->p, n, piece.at)) fail();
            std::lock_guard<std::mutex> l(m_);
            free_.push_back(slot);
            return;
        }
        std::lock_guard<std::mutex> l(m_);
        queue_.push_back(piece);
        cv_.notify_all();
    }
    // The next free slot to fill.
    void take() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return !free_.empty(); });
        current_ = free_.back();
        free_.pop_back();
        setp(slots_[current_]->p, slots_[current_]->p + kBuffer);
    }
    void writeQueued() {
        std::unique_lock<std::mutex> l(m_);
        for (;;) {
            cv_.wait(l, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            const Piece piece = queue_.front();
            queue_.pop_front();
            l.unlock();
            const bool ok = failed_ || file_.writeAt(slots_[piece.slot]->p, piece.size, piece.at);
            l.lock();
            if (!ok && !failed_) fail();
            free_.push_back(piece.slot);
            cv_.notify_all();
        }
    }
    void fail() {
        failedErrno_ = errno ? errno : EIO;
        failed_ = true;
    }
    // Waits for every piece handed out and ends the writers.
    void stop() {
        {
            std::lock_guard<std::mutex> l(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        for (auto& w : writers_) w.join();
        writers_.clear();
    }

    DirectFile file_;
    std::vector<std::unique_ptr<AlignedBuffer>> slots_;
    int current_ = 0;
    size_t at_ = 0;   // where the slot being filled goes in the file
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Piece> queue_;
    std::vector<int> free_;
    std::vector<std::thread> writers_;
    bool stopping_ = false;
    std::atomic<bool> failed_{false};
    std::atomic<int> failedErrno_{0};
};

// The file a path names through symbolic links (a loop of links is left as it is).
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> to(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || size_t(n) >= to.size()) return path;
        const std::string named(to.data(), size_t(n));
        const size_t slash = path.rfind('/');
        path = named[0] == '/' || slash == std::string::npos ? named : path.substr(0, slash + 1) + named;
    }
    return path;
}

// A file written beside its target and renamed once whole, so that a failed write never leaves
// half a file behind: a file dropped without finish() is removed. The file beside is created
// exclusively under a name no other save holds (the target's name, ".writing.", this machine's name,
// the process and a count), so that two saves of one name, in one process or in two, never write
// into or rename each other's file: the last rename puts a whole file in place. A save killed on
// the way leaves its file beside; the next save of the same name removes those of processes of this
// machine that no longer run.
class SceneFileOut {
public:
    // A scene saved through a symbolic link replaces the file the link names; the link stays.
    explicit SceneFileOut(const std::string& path) : path_(followLinks(path)), out_(&sink_) {}
    ~SceneFileOut() {
        if (open_) {
            sink_.finish();
            std::remove(tmp_.c_str());
        }
    }
    bool open() {
        removeLeftovers();
        static std::atomic<unsigned> count{0};
        const std::string mine = prefix() + machine() + "." + std::to_string(::getpid()) + ".";
        for (int tries = 0; tries < 100; ++tries) {
            tmp_ = mine + std::to_string(count++);
            if (sink_.open(tmp_)) return open_ = true;
            if (errno != EEXIST) break;
        }
        why_ = std::strerror(errno);
        return false;
    }
    std::ostream& stream() { return out_; }
    // Writes what is left and puts the file in its place; false (and no file) when any write failed.
    bool finish(bool wrote) {
        if (!open_) return false;
        open_ = false;
        const bool flushed = bool(out_.flush());
        const bool finished = sink_.finish();
        if (!finished) why_ = std::strerror(errno);
        const bool renamed = wrote && flushed && finished && std::rename(tmp_.c_str(), path_.c_str()) == 0;
        if (wrote && flushed && finished && !renamed) why_ = std::strerror(errno);
        if (!renamed) {
            std::remove(tmp_.c_str());
            return false;
        }
        // The rename itself is on the disk once the folder is.
        const int dir = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = dir >= 0 && (::fsync(dir) == 0 || errno == EINVAL);
        if (!synced) why_ = std::strerror(errno);
        if (dir >= 0) ::close(dir);
        return synced;
    }
    // Why the file could not be written ("" when no system call said).
    const std::string& why() const { return why_; }

private:
    std::string folder() const {
        const size_t slash = path_.rfind('/');
        return slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
    }
    // The name beside stays one file name (at most 255 bytes) however long the scene's is: a long
    // one is cut short there, leaving room for the 63 bytes at most that follow it.
    std::string prefix() const {
        const size_t slash = path_.rfind('/');
        const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
        return path_.substr(0, nameAt + std::min<size_t>(path_.size() - nameAt, 192)) + ".writing.";
    }
    static const std::string& machine() {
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
    // Files beside of earlier saves of this name by processes of this machine that have ended.
    void removeLeftovers() const {
        const size_t slash = path_.rfind('/');
        const std::string start = prefix().substr(slash == std::string::npos ? 0 : slash + 1);
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, start.size(), start) != 0) continue;
            // machine.pid.count
            const std::string rest = name.substr(start.size());
            const size_t last = rest.rfind('.');
            const size_t before = last == std::string::npos || last == 0 ? std::string::npos : rest.rfind('.', last - 1);
            if (before == std::string::npos || rest.substr(0, before) != machine()) continue;
            const std::string pidText = rest.substr(before + 1, last - before - 1);
            if (pidText.empty() || pidText.size() > 9 || pidText.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const pid_t pid = pid_t(std::stol(pidText));
            if (pid <= 0 || pid == ::getpid()) continue;
            if (::kill(pid, 0) != 0 && errno == ESRCH) std::remove(it->path().c_str());
        }
    }

    std::string path_, tmp_, why_;
    FileSink sink_;
    std::ostream out_;
    bool open_ = false;
};

bool writeFile(const std::string& path, const std::function<bool(std::ostream&)>& write, std::string& why) {
    SceneFileOut file(path);
    const bool ok = file.open() && file.finish(write(file.stream()));
    if (!ok) why = file.why();
    return ok;
}

// A binary save whose first part (the nodes before the first with plug-in data: a mesh's records)
// is written on a thread of its own while the plug-ins write their states (before-save messages),
// from the scene as it was before them; the rest follows from the scene captured after them. The
// file is written whole again should the scene no longer start as the first part did.
class EarlyBinarySave {
public:
    explicit EarlyBinarySave(const std::string& path) : file_(path) {}
    ~EarlyBinarySave() { join(); }
    // Starts the first part; false when it could not be started (the file then is written later).
    bool start() {
        if (!file_.open()) return false;
        captureScene(before_, kPluginBinaryForm | kPluginLeftOut);
        writer_.reset(new BinarySceneWriter(file_.stream()));
        try {
            thread_ = std::thread([this] {
                try {
                    written_ = writer_->writeStart(before_);
                } catch (...) {
                    failed_ = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // The rest from `doc`: 1 written, 0 failed, -1 the scene no longer starts as written (nothing
    // is left of the early file then).
    int finish(const SceneDoc& doc) {
        join();
        if (failed_) std::rethrow_exception(failed_);
        if (!BinarySceneWriter::startsAlike(before_, doc, written_)) {
            file_.finish(false);
            return -1;
        }
        return file_.finish(writer_->writeRest(doc, written_)) ? 1 : 0;
    }
    const std::string& why() const { return file_.why(); }

private:
    void join() {
        if (thread_.joinable()) thread_.join();
    }

    SceneFileOut file_;
    SceneDoc before_;
    std::unique_ptr<BinarySceneWriter> writer_;
    std::thread thread_;
    size_t written_ = 0;
    std::exception_ptr failed_;
};

// The size of a plain file, 0 for anything else or an empty file.
size_t plainFileSize(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return 0;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    return ec || size > SIZE_MAX / 2 ? 0 : size_t(size);
}

// The size of a plain file whose first bytes are a binary scene's; 0 for anything else.
size_t binarySceneSize(const std::string& path) {
    const size_t size = plainFileSize(path);
    if (size < 8) return 0;
    char magic[8];
    std::ifstream in(path, std::ios::binary);
    return in.read(magic, 8) && std::memcmp(magic, "REZESCN1", 8) == 0 ? size_t(size) : 0;
}

// Reads a scene file of either form (told by its first bytes) and checks it whole. A binary
// file's checksum is taken beside the reading, the parse and the check.
// `progress` hears of the reading (to 60%) and the check (to 80%); the build is the rest.
bool loadDoc(const std::string& path, bool import, SceneDoc& doc, std::string& err, HostProgress& progress) {
    std::shared_ptr<SceneBytes> bytes;
    std::shared_ptr<const void> text;   // a text file's characters
    std::unique_ptr<BinaryChecksumFollower> sum;
    bool parsed = false, ok = true;
    if (const size_t size = binarySceneSize(path)) {
        bytes = std::make_shared<SceneBytes>(size);
        if (bytes->ok()) sum.reset(new BinaryChecksumFollower(bytes->data(), bytes->room()));
        if (!sum) {
            err = "cannot open " + path;
            return false;
        }
        // The records are parsed on a thread of their own as the bytes come: at a million
        // vertices the mesh's arrays (the first hundred megabytes) are taken apart while the rest
        // of the file is read.
        SceneArrival arrival;
        std::string parseErr;
        std::exception_ptr parseThrew;   // raised again here, as the parse on this thread would
        // Ends the parser's waits and joins it on every way out (an exception in the reading too).
        struct Parser {
            SceneArrival& arrival;
            std::thread thread;
            ~Parser() { join(0); }
            bool join(size_t size) {
                if (!thread.joinable()) return false;
                arrival.ended(size);
                thread.join();
                return true;
            }
        } parser{arrival, {}};
        try {
            parser.thread = std::thread([&] {
                try {
                    ok = readBinaryFollowing(bytes, size, arrival, doc, parseErr);
                } catch (...) {
                    parseThrew = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread: the parse follows the reading.
        }
        const bool read = readSceneBytes(path, size, *bytes, [&](size_t n) {
            sum->arrived(n);
            arrival.arrived(n);
        });
        if (parser.join(read ? bytes->size() : 0)) {
            if (parseThrew) std::rethrow_exception(parseThrew);
            parsed = true;
            err = parseErr;
        }
        if (!read) {
            err = "cannot open " + path;
            return false;
        }
    } else {
        // A text file of a known size is read like a binary one, by several threads straight into
        // room of its own, where its words then stay (a large value's words are read where they
        // lie); one of no known size as it comes.
        const char* chars = nullptr;
        size_t count = 0;
        if (const size_t size = plainFileSize(path)) {
            auto read = std::make_shared<SceneBytes>(size);
            // The reading's share of the progress, told on the opening thread only (which reads
            // pieces too): the window is its.
            const std::thread::id opener = std::this_thread::get_id();
            progress.report(5);
            if (!readSceneBytes(path, size, *read, [&](size_t n) {
                    if (std::this_thread::get_id() == opener) progress.report(5 + int(25.0 * double(n) / double(size)));
                })) {
                err = "cannot open " + path;
                return false;
            }
            chars = read->data(), count = read->size();
            text = std::move(read);
        } else {
            auto read = std::make_shared<std::string>();
            if (!readFile(path, *read)) {
                err = "cannot open " + path;
                return false;
            }
            chars = read->data(), count = read->size();
            text = std::move(read);
        }
        if (count < 8 || std::memcmp(chars, "REZESCN1", 8) != 0) {
            const double size = double(count);
            progress.report(30);
            if (!readAscii(chars, count, text, doc, err,
                           [&](size_t read) { progress.report(30 + int(30.0 * double(read) / size)); }))
                return false;
        } else {
            // A binary scene whose size was not known ahead.
            bytes = std::make_shared<SceneBytes>(count);
            if (!bytes->ok()) {
                err = "cannot open " + path;
                return false;
            }
            std::memcpy(bytes->data(), chars, count);
            bytes->setSize(count);
            text.reset();
            sum.reset(new BinaryChecksumFollower(bytes->data(), bytes->room()));
            sum->arrived(bytes->size());
        }
    }
    if (bytes) {
        if (!parsed) ok = readBinaryInPlace(bytes, doc, err);
        // Damage anywhere in a binary file is told as such, whatever the parse found, and before
        // the check hands any plug-in value to its plug-in: no plug-in reads bytes of a damaged
        // file.
        if (bytes->size() >= 8 + 5) {
            std::string damaged;
            if (!sum->check(bytes->size(), damaged)) {
                err = damaged;
                ok = false;
            }
        }
    }
    if (ok) progress.report(60, "checking");
    ok = ok && checkScene(doc, import, err);
    if (!ok) return false;
    progress.report(80, "building");
    // The check read each plug-in value into the data the build takes: its payload is not
    // needed again, and a large one would stay held twice while the scene is built.
    for (auto& n : doc.nodes)
        for (auto& v : n.values)
            if (v.checked) {
                std::string().swap(v.bytes);
                std::vector<std::string>().swap(v.strings);
                v.words = MArgList();
                v.file.reset();
            }
    // The file's bytes (the size of the file) are given back while the scene is built.
    releaseAside(std::move(bytes));
    releaseAside(std::move(text));
    return true;
}

// The progress window's title while a scene file is read: "Opening" and the file's name.
std::string openingTitle(const std::string& path) {
    const size_t slash = path.rfind('/');
    return "Opening " + (slash == std::string::npos ? path : path.substr(slash + 1));
}

void fire(MSceneMessage::Message m) { Host::get().messages().fireScene(m); }

// The time the scene's time node holds (what a scene file gave it).
MTime savedTime() {
    MTime t;
    MFnDependencyNode(timeNode()).findPlug("outTime").getValue(t);
    return t;
}

// An imported or referenced file brings its nodes, not its time: the scene stays at its own.
bool buildKeepingTime(const SceneDoc& doc, std::string& err) {
    const MTime now = MAnimControl::currentTime();
    const bool ok = buildScene(doc, err);
    if (savedTime() != now) MFnDependencyNode(timeNode()).findPlug("outTime").setValue(now);
    return ok;
}

}  // namespace

void clearScene() {
    Host& h = Host::get();
    Graph& g = h.graph();
    h.commands().flushUndo();
    h.selection.clear();
    h.hilite.clear();
    std::vector<std::shared_ptr<NodeRec>> all(g.nodes().rbegin(), g.nodes().rend());
    for (auto& n : all) {
        if (isDefaultNodeName(n->name)) continue;
        Dag::get().forget(n.get());
        g.removeNode(n, nullptr);
    }
    Dag::get().clear();
    timeNode();
    makeDefaultShadingNodes();
}

namespace {

MStatus fileCmd(Mel& m, const std::vector<MelValue>& w, MelValue& r) {
    MelArgs a;
    if (!a.read(m, "file", w,
                {{"new", "new", 0}, {"o", "open", 0, true}, {"s", "save", 0}, {"i", "import", 0, true},
                 {"r", "reference", 0, true}, {"ns", "namespace", 1}, {"rn", "rename", 1},
                 {"typ", "type", 1}, {"f", "force", 0}, {"q", "query", 0}, {"sn", "sceneName", 0},
                 {"ea", "exportAll", 0}, {"op", "options", 1}, {"pr", "prompt", 1}, {"iv", "ignoreVersion", 0},
                 {"shortName", "shortName", 0}}))
        return MStatus::kFailure;
    std::vector<std::string> pos = a.positionalStrings();
    std::string path = pos.empty() ? "" : pos[0];
    if (a.has("query")) {
        if (a.has("sceneName")) {
            r = MelValue::ofString(sceneName());
            return MStatus::kSuccess;
        }
        return m.fail("file: Nothing to query.");
    }
    if (a.has("rename")) {
        sceneName() = a.str("rename");
        r = MelValue::ofString(sceneName());
        if (!a.has("save")) return MStatus::kSuccess;
    }
    if (a.has("open") || a.has("import") || a.has("reference")) {
        if (!path.empty() && notARegularFile(path)) return m.fail("file: " + notARegularFileText(path));
    }
    if (a.has("new")) {
        fire(MSceneMessage::kBeforeNew);
        clearScene();
        sceneName().clear();
        fire(MSceneMessage::kAfterNew);
        r = MelValue::ofString("");
        return MStatus::kSuccess;
    }
    if (a.has("open")) {
        if (path.empty()) return m.fail("file: No file name given.");
        SceneDoc doc;
        std::string err;
        // The whole file is read and checked first: a damaged file leaves the scene as it was.
        HostProgress progress(openingTitle(path), "reading");
        if (!loadDoc(path, false, doc, err, progress)) return m.fail("file: " + path + " cannot be opened: " + err);
        fire(MSceneMessage::kBeforeOpen);
        // The check makes a failed build unexpected; should one fail all the same, the scene that
        // was open comes back rather than half of the file.
        SceneDoc previous;
        captureScene(previous, kPluginBinaryForm);
        std::string previousName = sceneName();
        clearScene();
        sceneName() = path;
        // The scene opens at the time it was saved at (time1 keeps it; a scene saved at 0 writes
        // none, so the time starts from 0 first).
        MFnDependencyNode(timeNode()).findPlug("outTime").setValue(MTime());
        bool ok = buildScene(doc, err);
        if (!ok) {
            clearScene();
            std::string ignored;
            buildScene(previous, ignored);
            sceneName() = previousName;
        }
        // The time node already drives the scene at that time.
        Host::get().currentTime = savedTime();
        fire(MSceneMessage::kAfterOpen);
        if (!ok) return m.fail("file: " + path + ": " + err);
        r = MelValue::ofString(path);
        return MStatus::kSuccess;
    }
    if (a.has("reference")) {
        // A reference brings the file's nodes in like an import, under the reference messages.
        if (path.empty()) return m.fail("file: No file name given.");
        SceneDoc doc;
        std::string err;
        HostProgress progress(openingTitle(path), "reading");
        if (!loadDoc(path, true, doc, err, progress)) return m.fail("file: " + path + " cannot be referenced: " + err);
        fire(MSceneMessage::kBeforeReference);
        bool ok = buildKeepingTime(doc, err);
        fire(MSceneMessage::kAfterReference);
        if (!ok) return m.fail("file: " + path + ": " + err);
        r = MelValue::ofString(path);
        return MStatus::kSuccess;
    }
    if (a.has("import")) {
        if (path.empty()) return m.fail("file: No file name given.");
        Format f = a.has("type") ? formatNamed(a.str("type")) : formatOfPath(path);
        if (a.has("type") && f == Format::kUnknown) return m.fail("file: Unknown file type: " + a.str("type"));
        std::string err;
        if (f == Format::kObj) {
            fire(MSceneMessage::kBeforeImport);
            std::string made;
            bool ok = importObj(path, err, &made);
            fire(MSceneMessage::kAfterImport);
            if (!ok) return m.fail("file: " + err);
            r = MelValue::ofString(path);
            return MStatus::kSuccess;
        }
        SceneDoc doc;
        HostProgress progress(openingTitle(path), "reading");
        if (!loadDoc(path, true, doc, err, progress)) return m.fail("file: " + path + " cannot be imported: " + err);
        fire(MSceneMessage::kBeforeImport);
        bool ok = buildKeepingTime(doc, err);
        fire(MSceneMessage::kAfterImport);
        if (!ok) return m.fail("file: " + path + ": " + err);
        r = MelValue::ofString(path);
        return MStatus::kSuccess;
    }
    if (a.has("save") || a.has("exportAll")) {
        bool save = a.has("save");
        std::string target = save ? (path.empty() ? sceneName() : path) : path;
        if (target.empty()) return m.fail("file: The scene has no name; use -rename first.");
        Format f = a.has("type") ? formatNamed(a.str("type")) : formatOfPath(target);
        if (a.has("type") && f == Format::kUnknown) return m.fail("file: Unknown file type: " + a.str("type"));
        if (f == Format::kUnknown) f = Format::kAscii;
        if (f == Format::kObj) return m.fail("file: Scenes are saved as rezeAscii or rezeBinary.");
        // The plug-ins write their saved states now, each whole, on top of what the process holds:
        // the memory its allocator keeps free from earlier work goes back to the system first.
        releaseFreeMemory();
        std::unique_ptr<EarlyBinarySave> early;
        if (f == Format::kBinary) {
            early.reset(new EarlyBinarySave(target));
            if (!early->start()) early.reset();
        }
        fire(save ? MSceneMessage::kBeforeSave : MSceneMessage::kBeforeExport);
        SceneDoc doc;
        // Written before anything changes: the document refers to the scene's large values.
        captureScene(doc, (f == Format::kBinary ? kPluginBinaryForm : kPluginAsciiForm) | kPluginWrittenLive);
        const int earlyDone = early ? early->finish(doc) : -1;
        std::string why = early ? early->why() : std::string();
        early.reset();
        bool ok = earlyDone >= 0 ? earlyDone == 1 : writeFile(target, [&](std::ostream& out) {
            return f == Format::kBinary ? writeBinary(doc, out) : writeAscii(doc, out);
        }, why);
        if (ok && save) sceneName() = target;
        fire(save ? MSceneMessage::kAfterSave : MSceneMessage::kAfterExport);
        // The document may hold the last reference to a plug-in's saved state (hundreds of
        // megabytes at a million vertices): given back on a thread of its own once the file is
        // closed.
        releaseAside(std::make_shared<SceneDoc>(std::move(doc)));
        if (!ok) return m.fail("file: cannot write " + target + (why.empty() ? "" : ": " + why));
        r = MelValue::ofString(target);
        return MStatus::kSuccess;
    }
    return m.fail("file: No action given (-new, -open, -save, -import, -exportAll or -rename).");
}

}  // namespace

// The statements of an ASCII scene that are not MEL commands elsewhere, so that the file can
// also be sourced as MEL.
static MStatus meshGeometryCmd(Mel& m, const std::vector<MelValue>& w, MelValue&) {
    if (w.empty()) return m.fail("meshGeometry: A mesh is expected.");
    auto n = m.host().graph().findNode(w[0].asString());
    auto* mesh = n ? dynamic_cast<MeshNode*>(n->px) : nullptr;
    if (!mesh) return m.fail("meshGeometry: No mesh named " + w[0].asString());
    std::vector<std::string> words;
    for (size_t i = 1; i < w.size(); ++i) {
        if (w[i].type == MelValue::kFloat) {
            char b[40];
            std::snprintf(b, sizeof b, "%.17g", w[i].f);
            words.push_back(b);
        } else {
            words.push_back(w[i].asString());
        }
    }
    MeshGeom g;
    std::string err;
    if (!meshGeometryFromWords(words, g, err)) return m.fail("meshGeometry: " + err);
    mesh->own->setGeom(std::move(g));
    meshGeomChanged(MObject(n));
    return MStatus::kSuccess;
}

static MStatus requiresCmd(Mel& m, const std::vector<MelValue>& w, MelValue&) {
    if (w.empty()) return m.fail("requires: A plug-in name is expected.");
    std::string name = w[0].asString();
    if (name == "reze" || m.host().plugins().find(name)) return MStatus::kSuccess;
    return m.fail("requires: The plug-in " + name + " is not loaded.");
}

void registerFileCommand(Mel& mel) {
    mel.addBuiltin("file", fileCmd);
    mel.addBuiltin("meshGeometry", meshGeometryCmd);
    mel.addBuiltin("requires", requiresCmd);
}


}  // namespace reze
