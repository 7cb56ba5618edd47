#include "core/foundation/KChunkStream.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cassert>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/foundation/KFileBeside.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KRegularFile.h"
#include "core/foundation/KParallelFor.h"

namespace DorvantaSDK {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the stream stores numbers little-endian by copying them as they are in memory");

namespace {
const unsigned char kHeaderEnd = '<';
const unsigned char kChunkBegin = '!';
const unsigned char kChunkEnd = '*';
const unsigned char kInt = '@';
const unsigned char kFloat = '#';
const unsigned char kFloat3 = '+';
const unsigned char kFloat4 = '~';
const unsigned char kData = '$';
const unsigned char kString = '%';
const unsigned char kStreamEnd = '>';
const uint64_t kMaxCapacity = 0xFFFFFFFFull;

// A stream that grows past this is moved once into a range that can hold the largest stream
// (address room only: pages are had as the bytes are written). Grown by the allocator in steps,
// a state of 500 MB was moved to new addresses about thirty times, and every page of it moved
// costs a fault again at its next touch, on some machines several microseconds a page.
const uint64_t kMapLeast = uint64_t(64) << 20;
const size_t kLargePage = size_t(2) << 20;
const size_t kMapRange = static_cast<size_t>(kMaxCapacity) + 1;

size_t RoundToPages(size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096);
    return (bytes + page - 1) / page * page;
}

void Say(const char* fmt, const char* path)
{
    std::printf(fmt, path);
    std::fflush(stdout);
}

// Prints a failure about the file and closes it.
bool SayAndClose(FILE* f, const char* fmt, const char* path)
{
    Say(fmt, path);
    std::fclose(f);
    return false;
}

// Prints a write failure with its byte count and closes the file.
bool WriteFailed(FILE* f, const char* fmt, uint64_t bytes)
{
    std::printf(fmt, static_cast<int>(bytes));
    std::fflush(stdout);
    std::fclose(f);
    return false;
}
}  // namespace

KChunkStream::KChunkStream()
    : m_capacity(0), m_data(nullptr), m_size(0), m_pos(0), m_depth(0), m_version(-1), m_writeFailed(false)
{
}

KChunkStream::~KChunkStream()
{
    FreeData();
}

namespace {
// One mapped block given back by a stream (below kMapLeast), kept for the next write: its pages are
// in memory already, so that a write after a freed one (a state kept and dropped, a save) touches
// no fresh page, as an allocator that hands a freed block out again gives it.
std::mutex gSpareLock;
unsigned char* gSpare = nullptr;
size_t gSpareLength = 0;

// Keeps the block as the spare when there is none; false when the caller is to unmap it.
bool KeepSpare(unsigned char* p, size_t length)
{
    if (length >= kMapLeast) return false;
    std::lock_guard<std::mutex> hold(gSpareLock);
    if (gSpare) return false;
    gSpare = p;
    gSpareLength = length;
    return true;
}

// The spare block, if any, with its length.
unsigned char* TakeSpare(size_t& length)
{
    std::lock_guard<std::mutex> hold(gSpareLock);
    unsigned char* p = gSpare;
    length = gSpareLength;
    gSpare = nullptr;
    gSpareLength = 0;
    return p;
}
}  // namespace

void KChunkStream::FreeData()
{
    if (m_mapped) {
        if (!KeepSpare(m_data, m_mapped)) munmap(m_data, m_mapped);
    } else {
        std::free(m_data);
    }
    m_mapped = 0;
}

bool KChunkStream::MapFirst(size_t bytes)
{
#if defined(MAP_NORESERVE)
    size_t length = 0;
    void* r = TakeSpare(length);
    if (r && length < bytes) {
        munmap(r, length);
        r = nullptr;
    }
    if (!r) {
        length = RoundToPages(bytes);
        r = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    if (r == MAP_FAILED) return false;
    FreeData();
    m_data = static_cast<unsigned char*>(r);
    m_mapped = length;
    m_capacity = static_cast<uint32_t>(bytes);
    return true;
#else
    (void)bytes;
    return false;
#endif
}

bool KChunkStream::GrowMapped(uint64_t capacity)
{
#if defined(MREMAP_MAYMOVE)
    const size_t length = RoundToPages(static_cast<size_t>(capacity));
    // The pages move to their new place as they are, none copied or faulted again.
    void* r = mremap(m_data, m_mapped, length, MREMAP_MAYMOVE);
    if (r == MAP_FAILED) return false;
    m_data = static_cast<unsigned char*>(r);
    m_mapped = length;
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
#else
    (void)capacity;
    return false;
#endif
}

bool KChunkStream::MapForGrowth(uint64_t capacity)
{
#if defined(MAP_NORESERVE)
    // Aligned to a large page, so that the system can back the range with large pages.
    const size_t span = kMapRange + kLargePage;
    void* r = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (r == MAP_FAILED) return false;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(r) + kLargePage - 1) / kLargePage * kLargePage;
    const size_t head = at - reinterpret_cast<uintptr_t>(r);
    if (head) munmap(r, head);
    if (span - head > kMapRange) munmap(reinterpret_cast<unsigned char*>(at) + kMapRange, span - head - kMapRange);
    unsigned char* p = reinterpret_cast<unsigned char*>(at);
#ifdef MADV_HUGEPAGE
    // Advice only: refused, the range keeps small pages.
    madvise(p, kMapRange, MADV_HUGEPAGE);
#endif
    if (m_data) KParallelCopy(p, m_data, m_capacity);
    FreeData();
    m_data = p;
    m_mapped = kMapRange;
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
#else
    (void)capacity;
    return false;
#endif
}

void KChunkStream::Clear()
{
    KReleasePages(m_data, m_capacity);
    FreeData();
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
    m_pos = 0;
    m_depth = 0;
    m_writeFailed = false;
}

bool KChunkStream::Reserve(uint64_t end)
{
    if (end < m_capacity) return true;
    // 64-bit arithmetic: near the 4 GB limit the step would wrap a 32-bit sum.
    uint64_t cap = m_capacity;
    uint64_t newCap = end < cap + kGrowStep ? cap + kGrowStep : end + kGrowStep;
    if (newCap > kMaxCapacity) newCap = kMaxCapacity;
    if (end >= newCap) return false;
    if (m_mapped >= newCap) {
        // The range holds the largest stream already.
        m_capacity = static_cast<uint32_t>(newCap);
        return true;
    }
    if (newCap >= kMapLeast && MapForGrowth(newCap)) return true;
    if (m_mapped) return GrowMapped(newCap) || MapForGrowth(newCap);
    void* p = std::realloc(m_data, static_cast<size_t>(newCap));
    if (!p) return false;
    m_data = static_cast<unsigned char*>(p);
    m_capacity = static_cast<uint32_t>(newCap);
    return true;
}

int KChunkStream::Resize(uint32_t n)
{
    if (n == 0) {
        Clear();
        return kOk;
    }
    void* p = nullptr;
    if (m_mapped) {
        // Back to the allocator's block of the size asked, the bytes kept as realloc keeps them.
        p = std::malloc(n);
        if (!p) return kErrNoMemory;
        KParallelCopy(p, m_data, std::min(n, m_capacity));
        FreeData();
    } else {
        p = std::realloc(m_data, n);
    }
    if (!p) return kErrNoMemory;
    m_data = static_cast<unsigned char*>(p);
    m_size = m_capacity = n;
    m_pos = 0;
    m_depth = 0;
    m_writeFailed = false;
    return kOk;
}

// ------------------------------------------------------------------ writing

int KChunkStream::BeginWrite()
{
    Clear();
    // Mapped rather than taken from the allocator: only the pages the stream writes are ever
    // touched, and its growth moves them without copying. (A sanitizing allocator marks every byte
    // of a block this size when it is handed out and again when it is freed, which made each write
    // of a small state cost about as much as the state itself.)
    if (!MapFirst(kGrowStep)) {
        m_data = static_cast<unsigned char*>(std::malloc(kGrowStep));
        if (!m_data) {
            m_writeFailed = true;
            return kErrNoMemory;
        }
        m_capacity = kGrowStep;
    }
    std::memcpy(m_data, "007<", 4);
    m_size = 4;
    m_pos = 0;
    return kOk;
}

int KChunkStream::Append(const void* bytes, uint32_t n)
{
    if (m_writeFailed) return kErrNoMemory;
    if (!Reserve(static_cast<uint64_t>(m_size) + n)) return kErrNoMemory;
    if (n) std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
    return kOk;
}

int KChunkStream::AppendItem(unsigned char marker, const void* bytes, uint32_t n)
{
    if (m_writeFailed) return kErrNoMemory;
    // The whole item is reserved first so that nothing is written on failure.
    if (!Reserve(static_cast<uint64_t>(m_size) + 1 + n)) return kErrNoMemory;
    m_data[m_size++] = marker;
    if (n) std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
    return kOk;
}

int KChunkStream::EndWrite()
{
    return Append(&kStreamEnd, 1);
}

int KChunkStream::BeginChunk(uint16_t tag)
{
    return AppendItem(kChunkBegin, &tag, 2);
}

int KChunkStream::EndChunk()
{
    return Append(&kChunkEnd, 1);
}

int KChunkStream::WriteInt(int32_t v)
{
    return AppendItem(kInt, &v, 4);
}

int KChunkStream::WriteUInt(uint32_t v)
{
    return AppendItem(kInt, &v, 4);
}

int KChunkStream::WriteFloat(float v)
{
    return AppendItem(kFloat, &v, 4);
}

int KChunkStream::WriteFloat3(float x, float y, float z)
{
    float v[3] = {x, y, z};
    return AppendItem(kFloat3, v, 12);
}

int KChunkStream::WriteFloat4(float x, float y, float z, float w)
{
    float v[4] = {x, y, z, w};
    return AppendItem(kFloat4, v, 16);
}

int KChunkStream::WriteData(const void* data, uint32_t byteCount, uint32_t /*elementSize*/)
{
    if (m_writeFailed) return kErrNoMemory;
    if (byteCount && !data) byteCount = 0;
    if (!Reserve(static_cast<uint64_t>(m_size) + 5 + byteCount)) return kErrNoMemory;
    m_data[m_size++] = kData;
    std::memcpy(m_data + m_size, &byteCount, 4);
    m_size += 4;
    // A large block (a level's vertices or faces) is copied on the pool: its fresh pages are
    // first touched by several threads.
    if (byteCount) KParallelCopy(m_data + m_size, data, byteCount);
    m_size += byteCount;
    return kOk;
}

int KChunkStream::WriteString(const char* text)
{
    if (!text) text = "";
    size_t len = std::strlen(text) + 1;
    if (len > 0xFFFFFFFFull - 16) return kErrNoMemory;
    uint32_t n = static_cast<uint32_t>(len);
    if (m_writeFailed) return kErrNoMemory;
    if (!Reserve(static_cast<uint64_t>(m_size) + 5 + n)) return kErrNoMemory;
    m_data[m_size++] = kString;
    std::memcpy(m_data + m_size, &n, 4);
    m_size += 4;
    std::memcpy(m_data + m_size, text, n);
    m_size += n;
    return kOk;
}

unsigned char* KChunkStream::AppendRegion(uint64_t n)
{
    if (m_writeFailed || !Reserve(static_cast<uint64_t>(m_size) + n)) return nullptr;
    unsigned char* at = m_data + m_size;
    m_size += static_cast<uint32_t>(n);
    return at;
}

unsigned char* KChunkStream::PutChunkBegin(unsigned char* at, uint16_t tag)
{
    *at++ = kChunkBegin;
    std::memcpy(at, &tag, 2);
    return at + 2;
}

unsigned char* KChunkStream::PutChunkEnd(unsigned char* at)
{
    *at++ = kChunkEnd;
    return at;
}

unsigned char* KChunkStream::PutInt(unsigned char* at, int32_t v)
{
    *at++ = kInt;
    std::memcpy(at, &v, 4);
    return at + 4;
}

unsigned char* KChunkStream::PutData(unsigned char* at, const void* data, uint32_t byteCount)
{
    if (byteCount && !data) byteCount = 0;
    *at++ = kData;
    std::memcpy(at, &byteCount, 4);
    at += 4;
    if (byteCount) KParallelCopy(at, data, byteCount);
    return at + byteCount;
}

unsigned char* KChunkStream::PutMemberUInt(unsigned char* at, uint16_t tag, uint32_t v)
{
    return PutChunkEnd(PutInt(PutChunkBegin(at, tag), static_cast<int32_t>(v)));
}

unsigned char* KChunkStream::PutMemberData(unsigned char* at, uint16_t tag, const void* data, uint32_t byteCount)
{
    return PutChunkEnd(PutData(PutChunkBegin(at, tag), data, byteCount));
}

const unsigned char* KChunkStream::TakeChunkBegin(const unsigned char* at, const unsigned char* end, uint16_t tag)
{
    if (!at || end - at < 3 || at[0] != kChunkBegin) return nullptr;
    uint16_t t;
    std::memcpy(&t, at + 1, 2);
    return t == tag ? at + 3 : nullptr;
}

const unsigned char* KChunkStream::TakeChunkEnd(const unsigned char* at, const unsigned char* end)
{
    return at && at < end && at[0] == kChunkEnd ? at + 1 : nullptr;
}

const unsigned char* KChunkStream::TakeInt(const unsigned char* at, const unsigned char* end, int32_t& v)
{
    if (!at || end - at < 5 || at[0] != kInt) return nullptr;
    std::memcpy(&v, at + 1, 4);
    return at + 5;
}

const unsigned char* KChunkStream::TakeData(const unsigned char* at, const unsigned char* end,
                                            const unsigned char*& data, uint32_t& byteCount)
{
    if (!at || end - at < 5 || at[0] != kData) return nullptr;
    uint32_t n;
    std::memcpy(&n, at + 1, 4);
    at += 5;
    if (static_cast<uint64_t>(end - at) < n) return nullptr;
    data = at;
    byteCount = n;
    return at + n;
}

const unsigned char* KChunkStream::TakeMemberUInt(const unsigned char* at, const unsigned char* end, uint16_t tag,
                                                  uint32_t& v)
{
    int32_t i;
    at = TakeInt(TakeChunkBegin(at, end, tag), end, i);
    if (at) v = static_cast<uint32_t>(i);
    return TakeChunkEnd(at, end);
}

const unsigned char* KChunkStream::TakeMemberData(const unsigned char* at, const unsigned char* end, uint16_t tag,
                                                  const unsigned char*& data, uint32_t& byteCount)
{
    return TakeChunkEnd(TakeData(TakeChunkBegin(at, end, tag), end, data, byteCount), end);
}

bool KChunkStream::SetPosition(uint32_t pos)
{
    if (pos > m_size) return false;
    m_pos = pos;
    return true;
}

namespace {

using TakeFn = std::function<const unsigned char*(const unsigned char*, const unsigned char*)>;

// A stretch of a run's bytes walked on a worker: the contents walked before its end, ascending,
// and the content the walk went on to (at or past the end, or short of it when `most` stopped
// the walk; null when the run ended there).
struct RunPiece {
    std::vector<const unsigned char*> at;
    const unsigned char* next = nullptr;
};

// Below this many bytes a stretch is not worth a worker of its own.
const int kRunPieceBlock = 4096;
const int kRunPieceBlocks = 64;
// The chunks walked first, by themselves, to size the stretches.
const size_t kRunProbe = 256;

// The run's walk from the content at `at`: records each whole chunk's content before `limit`
// (at most `most` in all) and answers the content of the member after the last one recorded,
// null when the run ends. Where the walk goes depends only on where it starts, so two walks that
// meet go on together.
const unsigned char* WalkRun(const unsigned char* at, const unsigned char* end, const unsigned char* limit,
                             uint16_t tag, size_t most, const TakeFn& take, std::vector<const unsigned char*>& run)
{
    while (at && at < limit && run.size() < most) {
        const unsigned char* after = take(at, end);
        if (!after || !KChunkStream::TakeChunkEnd(after, end)) return nullptr;
        run.push_back(at);
        at = KChunkStream::TakeChunkBegin(after + KChunkStream::kChunkEndBytes, end, tag);
    }
    return at;
}

}  // namespace

int KChunkStream::TakeRun(uint16_t tag, int most, int minPerWorker, const TakeFn& take,
                          const std::function<bool(int, const unsigned char*)>& adopt)
{
    if (!m_data || most <= 0) return 0;
    const unsigned char* end = m_data + m_size;
    const unsigned char* start = m_data + m_pos;
    const size_t cap = static_cast<size_t>(most);
    std::vector<const unsigned char*> run;
    // A chunk's end is found only by reading it, so a long run is walked in stretches of its bytes
    // at once: the first from where the walk stands, each other from the first chunk that reads
    // whole in it. The walk then goes through the stretches in order and, where it meets a
    // content a stretch's walk went through, takes that walk's contents from there on (the same
    // ones it would find itself); where it meets none (a stretch whose walk began inside some
    // chunk's bytes and never fell in step) it walks on by itself. The bytes after the run are
    // none of its business: the stretches cover what the chunks left would take at the size of
    // those walked so far, and the walk goes on from there.
    const unsigned char* at = WalkRun(start, end, end, tag, std::min<size_t>(cap, kRunProbe), take, run);
    std::vector<RunPiece> walked;
    std::vector<const unsigned char*> limits, one;
    // A walk that recorded nothing stands at the end of the bytes: there is nothing to size the
    // stretches by, and nothing left to walk.
    while (at && !run.empty() && run.size() < cap) {
        const size_t left = cap - run.size();
        const double perChunk = static_cast<double>(at - start) / static_cast<double>(run.size());
        const uint64_t window = std::min<uint64_t>(static_cast<uint64_t>(end - at),
                                                   static_cast<uint64_t>(perChunk * static_cast<double>(left) * 1.125) + kRunPieceBlock);
        const int blocks = static_cast<int>((window + kRunPieceBlock - 1) / kRunPieceBlock);
        // With one processor the stretches' own walks would only add to the one walk.
        const int pieces = window > uint64_t(kRunPieceBlock) * kRunPieceBlocks * 2 && KParallelProcessorCount() > 1
                               ? KParallelRangeCount(blocks, kRunPieceBlocks)
                               : 1;
        if (pieces <= 1) {
            WalkRun(at, end, end, tag, cap, take, run);
            break;
        }
        const unsigned char* from = at;
        const unsigned char* stretchEnd = at + window;
        run.reserve(run.size() + left);
        walked.assign(static_cast<size_t>(pieces), RunPiece());
        limits.assign(static_cast<size_t>(pieces), nullptr);
        KParallelRanges(blocks, kRunPieceBlocks, [&](int r, int b, int e) {
            const unsigned char* first = from + static_cast<size_t>(b) * kRunPieceBlock;
            const unsigned char* limit = e == blocks ? stretchEnd : from + static_cast<size_t>(e) * kRunPieceBlock;
            limits[static_cast<size_t>(r)] = limit;
            RunPiece& piece = walked[static_cast<size_t>(r)];
            piece.at.reserve(std::min<size_t>(left, static_cast<size_t>(static_cast<double>(limit - first) / perChunk * 1.25) + 16));
            if (r == 0) {
                piece.next = WalkRun(from, end, limit, tag, left, take, piece.at);
                return;
            }
            // The first walk that reaches the stretch's end is kept; one that ends short of it
            // (a chunk's look-alike inside another's bytes, or the run's true end) is kept only
            // while no longer one is found, and the search goes on after its last chunk.
            std::vector<const unsigned char*> chain;
            chain.reserve(piece.at.capacity());
            for (const unsigned char* o = first; o && o < limit;) {
                o = static_cast<const unsigned char*>(std::memchr(o, kChunkBegin, static_cast<size_t>(limit - o)));
                if (!o) break;
                const unsigned char* content = TakeChunkBegin(o, end, tag);
                if (!content || content >= limit) {
                    ++o;
                    continue;
                }
                chain.clear();
                const unsigned char* next = WalkRun(content, end, limit, tag, left, take, chain);
                const unsigned char* resume = chain.empty() ? o + 1 : take(chain.back(), end) + kChunkEndBytes;
                if (next || chain.size() > piece.at.size()) {
                    piece.at.swap(chain);
                    piece.next = next;
                }
                if (next) break;
                o = resume;
            }
        });
        for (size_t r = 0; r < walked.size() && at && run.size() < cap; ++r) {
            const RunPiece& piece = walked[r];
            while (at && at < limits[r] && run.size() < cap) {
                auto met = std::lower_bound(piece.at.begin(), piece.at.end(), at);
                if (met != piece.at.end() && *met == at) {
                    const size_t n = std::min(static_cast<size_t>(piece.at.end() - met), cap - run.size());
                    run.insert(run.end(), met, met + static_cast<std::ptrdiff_t>(n));
                    at = met + static_cast<std::ptrdiff_t>(n) == piece.at.end() ? piece.next : nullptr;
                    break;
                }
                // One chunk by itself, then look again.
                one.clear();
                at = WalkRun(at, end, end, tag, 1, take, one);
                if (!one.empty()) run.push_back(one[0]);
            }
        }
    }
    if (run.empty()) return 0;
    std::atomic<bool> failed(false);
    KParallelFor(static_cast<int>(run.size()), minPerWorker, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            if (!adopt(i, run[static_cast<size_t>(i)])) failed = true;
    });
    if (failed) return -1;
    const unsigned char* lastEnd = take(run.back(), end);
    m_pos = static_cast<uint32_t>(lastEnd - m_data);
    return static_cast<int>(run.size());
}

int KChunkStream::AppendPlaced(int count, int minPerRange, const std::function<uint64_t(int)>& bytes,
                               const std::function<unsigned char*(int, unsigned char*)>& put)
{
    if (count <= 0) return kOk;
    std::vector<uint64_t> rangeStart(KParallelRangeCount(count, minPerRange) + 1, 0);
    KParallelRanges(count, minPerRange, [&](int r, int b, int e) {
        uint64_t n = 0;
        for (int i = b; i < e; ++i) n += bytes(i);
        rangeStart[r + 1] = n;
    });
    for (size_t r = 1; r < rangeStart.size(); ++r) rangeStart[r] += rangeStart[r - 1];
    unsigned char* base = AppendRegion(rangeStart.back());
    if (!base) return kErrNoMemory;
    KParallelRanges(count, minPerRange, [&](int r, int b, int e) {
        unsigned char* at = base + rangeStart[r];
        for (int i = b; i < e; ++i) at = put(i, at);
        // Each item's writer fills exactly the bytes its count said: no byte of the region is left unwritten.
        assert(at == base + rangeStart[r + 1]);
        (void)at;
    });
    return kOk;
}

#define KCS_MEMBER(write)               \
    int rc = BeginChunk(tag);           \
    if (rc) return rc;                  \
    if ((rc = (write))) return rc;      \
    return EndChunk()

int KChunkStream::WriteMemberInt(uint16_t tag, int32_t v) { KCS_MEMBER(WriteInt(v)); }
int KChunkStream::WriteMemberUInt(uint16_t tag, uint32_t v) { KCS_MEMBER(WriteUInt(v)); }
int KChunkStream::WriteMemberFloat(uint16_t tag, float v) { KCS_MEMBER(WriteFloat(v)); }
int KChunkStream::WriteMemberPoint3(uint16_t tag, const KPoint3& p) { KCS_MEMBER(WritePoint3(p)); }
int KChunkStream::WriteMemberColor(uint16_t tag, const KPoint4& c) { KCS_MEMBER(WriteColor(c)); }
int KChunkStream::WriteMemberData(uint16_t tag, const void* d, uint32_t n, uint32_t e) { KCS_MEMBER(WriteData(d, n, e)); }
int KChunkStream::WriteMemberString(uint16_t tag, const char* text) { KCS_MEMBER(WriteString(text)); }

#undef KCS_MEMBER

// ------------------------------------------------------------------ reading

int KChunkStream::BeginRead(char* versionText)
{
    m_pos = 0;
    m_depth = 0;
    if (!m_data) return kErrNoBuffer;
    if (m_size < 4) return kErrShort;
    char digits[4];
    std::memcpy(digits, m_data, 3);
    digits[3] = 0;
    if (versionText) std::memcpy(versionText, digits, 4);
    m_version = static_cast<int32_t>(std::strtol(digits, nullptr, 10));
    m_pos = 4;
    return kOk;
}

int KChunkStream::EndRead()
{
    if (m_pos >= m_size || m_data[m_pos] != kStreamEnd) return kErrMarker;
    m_pos = 0;
    m_depth = 0;
    return kOk;
}

int KChunkStream::ReadChunkBegin(uint16_t& tag)
{
    if (m_pos >= m_size) return kErrEnd;
    if (m_data[m_pos] != kChunkBegin) return kErrMarker;
    ++m_pos;
    if (static_cast<uint64_t>(m_pos) + 2 > m_size) return kErrTag;
    std::memcpy(&tag, m_data + m_pos, 2);
    m_pos += 2;
    ++m_depth;
    return kOk;
}

int KChunkStream::ReadChunkEnd()
{
    if (m_pos >= m_size) return kErrEnd;
    if (m_data[m_pos] != kChunkEnd) return kErrMarker;
    ++m_pos;
    --m_depth;
    return kOk;
}

int KChunkStream::ReadFixed(unsigned char marker, void* out, uint32_t n)
{
    if (static_cast<uint64_t>(m_pos) + 1 + n > m_size) return kErrValue;
    if (m_data[m_pos] != marker) return kErrMarker;
    std::memcpy(out, m_data + m_pos + 1, n);
    m_pos += 1 + n;
    return kOk;
}

int KChunkStream::ReadInt(int32_t& v) { return ReadFixed(kInt, &v, 4); }
int KChunkStream::ReadUInt(uint32_t& v) { return ReadFixed(kInt, &v, 4); }

int KChunkStream::ReadBool(bool& v)
{
    int32_t i = 0;
    int rc = ReadInt(i);
    if (rc == 0) v = i != 0;
    return rc;
}

int KChunkStream::ReadFloat(float& v) { return ReadFixed(kFloat, &v, 4); }

int KChunkStream::ReadFloat3(float& x, float& y, float& z)
{
    float v[3];
    int rc = ReadFixed(kFloat3, v, 12);
    if (rc == 0) {
        x = v[0];
        y = v[1];
        z = v[2];
    }
    return rc;
}

int KChunkStream::ReadFloat4(float& x, float& y, float& z, float& w)
{
    float v[4];
    int rc = ReadFixed(kFloat4, v, 16);
    if (rc == 0) {
        x = v[0];
        y = v[1];
        z = v[2];
        w = v[3];
    }
    return rc;
}

int KChunkStream::ReadBlock(unsigned char marker, void*& block, uint32_t& count, uint32_t extra)
{
    // Marker, count and at least one more byte.
    if (static_cast<uint64_t>(m_pos) + 6 > m_size) return kErrValue;
    if (m_data[m_pos] != marker) return kErrMarker;
    uint32_t n;
    std::memcpy(&n, m_data + m_pos + 1, 4);
    m_pos += 5;
    if (n == 0) {
        block = nullptr;
        count = 0;
        return kOk;
    }
    if (static_cast<uint64_t>(m_pos) + n > m_size) return kErrValue;
    unsigned char* p = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(n) + extra));
    if (!p) return kErrNoMemory;
    KParallelCopy(p, m_data + m_pos, n);
    if (extra) std::memset(p + n, 0, extra);
    m_pos += n;
    block = p;
    count = n;
    return kOk;
}

int KChunkStream::ReadData(void*& block, uint32_t& byteCount, uint32_t /*elementSize*/)
{
    return ReadBlock(kData, block, byteCount, 0);
}

int KChunkStream::ReadString(char*& text)
{
    void* p = nullptr;
    uint32_t n = 0;
    int rc = ReadBlock(kString, p, n, 1);
    if (rc == 0) text = static_cast<char*>(p);
    return rc;
}

bool KChunkStream::IsChunkEnd() const
{
    return m_pos < m_size && m_data[m_pos] == kChunkEnd;
}

bool KChunkStream::IsStreamEnd() const
{
    return m_pos < m_size && m_data[m_pos] == kStreamEnd;
}

int KChunkStream::PeekByte() const
{
    return m_pos < m_size ? m_data[m_pos] : -1;
}

bool KChunkStream::StepBack()
{
    if (m_pos == 0) return false;
    --m_pos;
    return true;
}

bool KChunkStream::StepForward()
{
    if (static_cast<uint64_t>(m_pos) + 1 >= m_size) return false;
    ++m_pos;
    return true;
}

int KChunkStream::ReadObjectLoop(uint16_t classTag, MemberReader member, void* ctx, bool stopAtStreamEnd)
{
    const int16_t d0 = m_depth;
    for (bool first = true;; first = false) {
        if (!first && m_depth == d0) break;
        if (stopAtStreamEnd && IsStreamEnd()) break;
        if (IsChunkEnd()) {
            ReadChunkEnd();
            continue;
        }
        uint16_t tag = 0;
        int rc = ReadChunkBegin(tag);
        if (rc) return rc;
        if (tag == classTag) continue;  // the object's own chunk: members follow
        rc = member(ctx, tag);
        if (rc != kUnknownMember && rc != kOk) return rc;
        // Known member: its end follows the value. Unknown member: only an
        // empty one has its end here; one with content fails with 6.
        if ((rc = ReadChunkEnd())) return rc;
    }
    return kOk;
}

// --------------------------------------------------------------- node files

bool KChunkStream::SaveFile(const char* path, int32_t word) const
{
    if (!path || m_size == 0 || !m_data) return false;
    // Written beside and put in place whole: a failed write keeps the previous node file.
    KFileBeside beside(path);
    FILE* f = beside.Path() ? std::fopen(beside.Path(), "wb") : nullptr;
    if (!f) {
        Say("Dorvanta: can not open file %s for writing.\n", path);
        return false;
    }
    uint32_t size = m_size;
    if (std::fwrite(&size, 4, 1, f) != 1) return SayAndClose(f, "Dorvanta: can not start writing file %s .\n", path);
    if (std::fwrite(&word, 4, 1, f) != 1) return SayAndClose(f, "Dorvanta: can not start writing file (2) %s .\n", path);
    if (size < kSavePiece) {
        if (std::fwrite(m_data, 1, size, f) != size) return WriteFailed(f, "Dorvanta: error writing %i bytes .\n", size);
    } else {
        uint64_t offset = 0;
        while (offset + kSavePiece < size) {
            if (std::fwrite(m_data + offset, 1, kSavePiece, f) != kSavePiece || std::fflush(f) != 0)
                return WriteFailed(f, "Dorvanta: error writing ching %i bytes .\n", size);
            offset += kSavePiece;
        }
        size_t rest = static_cast<size_t>(size - offset);
        if (std::fwrite(m_data + offset, 1, rest, f) != rest || std::fflush(f) != 0)
            return WriteFailed(f, "Dorvanta: error writing ching %i bytes .\n", rest);
    }
    if (std::fclose(f) != 0 || !beside.Commit()) {
        Say("Dorvanta: can not write file %s .\n", path);
        return false;
    }
    return true;
}

bool KChunkStream::LoadFile(const char* path, int32_t& word)
{
    if (!path) return false;
    if (KIsNotARegularFile(path)) {
        Say("Dorvanta: %s is not a regular file.\n", path);
        return false;
    }
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        Say("Dorvanta: can not open file %s for reading.\n", path);
        return false;
    }
    uint32_t n = 0;
    if (std::fread(&n, 4, 1, f) != 1) return SayAndClose(f, "Dorvanta: can not start reading file %s .\n", path);
    if (n == 0) return SayAndClose(f, "Dorvanta: file %s does not contain data.\n", path);
    int32_t w = 0;
    if (std::fread(&w, 4, 1, f) != 1) return SayAndClose(f, "Dorvanta: can not start reading file (2) %s .\n", path);
    word = w;

    // The header's count is not trusted for the allocation: the buffer grows
    // with the bytes actually found, never past the count, and every byte
    // after it is only counted.
    unsigned char* buf = nullptr;
    uint64_t bufCap = 0, found = 0;
    static const size_t kPiece = 1 << 20;
    unsigned char* piece = static_cast<unsigned char*>(std::malloc(kPiece));
    bool ok = piece != nullptr;
    size_t got;
    while (ok && (got = std::fread(piece, 1, kPiece, f)) > 0) {
        if (found < n) {
            uint64_t take = got < n - found ? got : n - found;
            if (found + take > bufCap) {
                uint64_t want = bufCap ? bufCap * 2 : kPiece;
                if (want < found + take) want = found + take;
                if (want > n) want = n;
                void* p = std::realloc(buf, static_cast<size_t>(want));
                if (!p) {
                    ok = false;
                    break;
                }
                buf = static_cast<unsigned char*>(p);
                bufCap = want;
            }
            std::memcpy(buf + found, piece, static_cast<size_t>(take));
        }
        found += got;
    }
    std::free(piece);
    std::fclose(f);
    if (!ok) {
        std::free(buf);
        return false;
    }
    if (found != n) {
        std::printf("Dorvanta: file size does %i does not match expected %i.\n", static_cast<int>(found),
                    static_cast<int>(n));
        std::fflush(stdout);
        std::free(buf);
        return false;
    }
    FreeData();
    m_data = buf;
    m_size = m_capacity = n;
    m_pos = 0;
    m_depth = 0;
    m_writeFailed = false;
    return true;
}

}  // namespace DorvantaSDK
