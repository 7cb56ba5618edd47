#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "core/foundation/KPoint3.h"
#include "core/foundation/KPoint4.h"

namespace DorvantaSDK {

// The one persistence format of the core: a growable byte buffer holding a
// tree of tagged chunks. Every persistent object writes one chunk tagged
// with its class tag; inside it each member is one member chunk holding
// exactly one value item or one nested object's own chunk.
//
// Byte format (multi-byte numbers little-endian):
//   header "007<" | chunk begin '!' u16 tag | chunk end '*'
//   int '@' 4 bytes | float '#' 4 bytes | three floats '+' 12 bytes
//   four floats '~' 16 bytes | data block '$' u32 n, n bytes
//   string '%' u32 n (NUL counted), n bytes | stream end '>'
//
// Codes returned by writers and readers:
//   0 success, 1 fewer than 4 bytes at BeginRead, 2 buffer cannot grow,
//   3 no byte left for a chunk begin/end, 5 no buffer at BeginRead,
//   6 wrong marker (EndRead: not '>'), 7 tag cut off, 8 value cut off.
// Every class reader also answers 8 when what it read does not fit together:
// a stored block whose size does not match the counts it belongs to, or an
// index in it that points past them. Such a reader keeps nothing of the
// half-read object. 6 stays the stream's own marker error.
// Callers abandon a read or write at the first non-zero code and pass it up
// unchanged.
//
// Writing a class (tags belong to the class):
//
//   int KFoo::Write(KChunkStream& s) const {
//       int rc;
//       if ((rc = s.BeginChunk(kFooTag))) return rc;
//       if ((rc = s.WriteMemberInt(kFooCount, m_count))) return rc;
//       if ((rc = s.BeginChunk(kFooChild))) return rc;   // nested object
//       if ((rc = m_child.Write(s))) return rc;
//       if ((rc = s.EndChunk())) return rc;
//       return s.EndChunk();
//   }
//
// Reading a class: every class reader shares ReadObject, which runs the
// common loop (class tag opens the object, unknown empty member chunks are
// passed over, an unknown member holding content ends the read with 6, the
// object's chunk end ends the loop). The class only reads member values:
//
//   int KFoo::Read(KChunkStream& s) {
//       return s.ReadObject(kFooTag, [&](uint16_t tag) -> int {
//           switch (tag) {
//           case kFooCount: return s.ReadInt(m_count);
//           case kFooChild: return m_child.Read(s);  // consumes its own chunk
//           default: return KChunkStream::kUnknownMember;
//           }
//       });
//   }
//
// The member callback returns 0 after reading the value, a stream code on
// failure (which ends the read), or kUnknownMember for a tag the class does
// not know. The loop reads each member's chunk end itself. Checks of what
// was adopted against the counts belong after ReadObject returns 0.
class KChunkStream {
public:
    enum {
        kOk = 0,
        kErrShort = 1,
        kErrNoMemory = 2,
        kErrEnd = 3,
        kErrNoBuffer = 5,
        kErrMarker = 6,
        kErrTag = 7,
        kErrValue = 8,
    };
    // Returned by a member callback of ReadObject for a tag it does not know.
    static const int kUnknownMember = -1;

    static const uint32_t kGrowStep = 16000000;
    static const uint32_t kSavePiece = 100000000;

    KChunkStream();
    ~KChunkStream();
    KChunkStream(const KChunkStream&) = delete;
    KChunkStream& operator=(const KChunkStream&) = delete;

    // --- buffer
    void Clear();
    // Makes room for the end offset (computed in 64 bits); false when memory
    // runs out or the buffer would pass what a 32-bit size can hold.
    bool Reserve(uint64_t end);
    // Reallocates to exactly n bytes; size and capacity become n. 0 or 2.
    int Resize(uint32_t n);
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetPosition() const { return m_pos; }
    int16_t GetDepth() const { return m_depth; }
    unsigned char* GetData() { return m_data; }
    const unsigned char* GetData() const { return m_data; }

    // --- writing
    // Starts a new stream with the header; 0, or 2 when the first block
    // cannot be allocated (every later write then fails with 2 as well).
    int BeginWrite();
    int EndWrite();
    int BeginChunk(uint16_t tag);
    int EndChunk();
    int WriteInt(int32_t v);
    int WriteUInt(uint32_t v);
    int WriteBool(bool v) { return WriteInt(v ? 1 : 0); }
    int WriteFloat(float v);
    int WriteFloat3(float x, float y, float z);
    int WritePoint3(const KPoint3& p) { return WriteFloat3(p.x, p.y, p.z); }
    int WriteFloat4(float x, float y, float z, float w);
    int WriteColor(const KPoint4& c) { return WriteFloat4(c.x, c.y, c.z, c.w); }
    int WriteData(const void* data, uint32_t byteCount, uint32_t elementSize = 1);
    int WriteString(const char* text);

    // --- writing in place: many small items of sizes known beforehand (a list's chunk per
    // vertex, say) formatted each straight into its own place, on several threads at once. The
    // bytes are those the writers above and below append.
    // Makes room for n more bytes at the end and counts them as written; the start of the
    // region, or null (nothing written) when memory runs out.
    unsigned char* AppendRegion(uint64_t n);
    // Appends count items of sizes known beforehand, formatted on the worker pool (each range of
    // at least minPerRange items by one worker, straight into its place, in item order): bytes(i)
    // is item i's size, put(i, at) formats it at `at` and returns its end. 0, or 2 when memory runs
    // out (nothing written then).
    int AppendPlaced(int count, int minPerRange, const std::function<uint64_t(int)>& bytes,
                     const std::function<unsigned char*(int, unsigned char*)>& put);
    // Each formats its item at `at` and returns the end of it.
    static const uint32_t kChunkBeginBytes = 3;
    static const uint32_t kChunkEndBytes = 1;
    static const uint32_t kIntBytes = 5;
    static const uint32_t kMemberUIntBytes = 9;
    static uint64_t DataBytes(uint32_t byteCount) { return 5 + uint64_t(byteCount); }
    static uint64_t MemberDataBytes(uint32_t byteCount) { return 9 + uint64_t(byteCount); }
    static unsigned char* PutChunkBegin(unsigned char* at, uint16_t tag);
    static unsigned char* PutChunkEnd(unsigned char* at);
    static unsigned char* PutInt(unsigned char* at, int32_t v);
    static unsigned char* PutData(unsigned char* at, const void* data, uint32_t byteCount);
    static unsigned char* PutMemberUInt(unsigned char* at, uint16_t tag, uint32_t v);
    static unsigned char* PutMemberData(unsigned char* at, uint16_t tag, const void* data, uint32_t byteCount);

    // --- reading in place: the same items taken from bytes at `at` (before `end`), for readers
    // that take many small chunks of a known layout apart on several threads. Each returns the
    // end of its item, or null when the bytes there are not that item whole (the usual readers
    // then read them).
    static const unsigned char* TakeChunkBegin(const unsigned char* at, const unsigned char* end, uint16_t tag);
    static const unsigned char* TakeChunkEnd(const unsigned char* at, const unsigned char* end);
    static const unsigned char* TakeInt(const unsigned char* at, const unsigned char* end, int32_t& v);
    static const unsigned char* TakeData(const unsigned char* at, const unsigned char* end,
                                         const unsigned char*& data, uint32_t& byteCount);
    static const unsigned char* TakeMemberUInt(const unsigned char* at, const unsigned char* end, uint16_t tag,
                                               uint32_t& v);
    static const unsigned char* TakeMemberData(const unsigned char* at, const unsigned char* end, uint16_t tag,
                                               const unsigned char*& data, uint32_t& byteCount);
    // Moves the read position to pos (at most the size) past whole chunks taken apart in place;
    // the depth stays as it is.
    bool SetPosition(uint32_t pos);
    // A member loop's fast way through a run of member chunks of one tag (the first one's begin
    // already read), each holding content of a layout the caller knows: take(at, end) answers the
    // end of content it would read without an error, null for any other bytes. The run, at most
    // `most` chunks, is found one after the other, then adopt(i, at) takes the content of chunk i
    // apart, on the worker pool. The number of chunks taken (0 when the first does not qualify:
    // the member loop then reads it); the position is left before the last one's end, as the loop
    // expects. -1 when adopt answered false (memory ran out). A long run's bytes are walked in
    // stretches on the pool, so take is called from several threads at once, also on bytes that
    // are no chunk's content: it reads the bytes and nothing else.
    int TakeRun(uint16_t tag, int most, int minPerWorker,
                const std::function<const unsigned char*(const unsigned char*, const unsigned char*)>& take,
                const std::function<bool(int, const unsigned char*)>& adopt);

    // A member chunk holding one value: BeginChunk(tag), the value, EndChunk.
    int WriteMemberInt(uint16_t tag, int32_t v);
    int WriteMemberUInt(uint16_t tag, uint32_t v);
    int WriteMemberBool(uint16_t tag, bool v) { return WriteMemberInt(tag, v ? 1 : 0); }
    int WriteMemberFloat(uint16_t tag, float v);
    int WriteMemberPoint3(uint16_t tag, const KPoint3& p);
    int WriteMemberColor(uint16_t tag, const KPoint4& c);
    int WriteMemberData(uint16_t tag, const void* data, uint32_t byteCount, uint32_t elementSize = 1);
    int WriteMemberString(uint16_t tag, const char* text);

    // --- reading
    // versionText (optional) receives the three header digits, NUL-terminated.
    int BeginRead(char* versionText = nullptr);
    static int GetCurrentVersion() { return 7; }
    int GetVersion() const { return m_version; }
    int EndRead();
    int ReadChunkBegin(uint16_t& tag);
    int ReadChunkEnd();
    int ReadInt(int32_t& v);
    int ReadUInt(uint32_t& v);
    int ReadBool(bool& v);
    int ReadFloat(float& v);
    int ReadFloat3(float& x, float& y, float& z);
    int ReadPoint3(KPoint3& p) { return ReadFloat3(p.x, p.y, p.z); }
    int ReadFloat4(float& x, float& y, float& z, float& w);
    int ReadColor(KPoint4& c) { return ReadFloat4(c.x, c.y, c.z, c.w); }
    // A new malloc'd block owned by the caller (null for a count of 0).
    int ReadData(void*& block, uint32_t& byteCount, uint32_t elementSize = 1);
    template <class T, class = std::enable_if_t<!std::is_void<T>::value>>
    int ReadData(T*& block, uint32_t& byteCount, uint32_t elementSize = 1)
    {
        void* p = nullptr;
        int rc = ReadData(p, byteCount, elementSize);
        if (rc == 0) block = static_cast<T*>(p);
        return rc;
    }
    // A new malloc'd string owned by the caller (null for a length of 0). One
    // byte more than stored is allocated and zeroed, so the result is always
    // terminated even when the stored bytes lack their NUL.
    int ReadString(char*& text);
    bool IsChunkEnd() const;
    bool IsStreamEnd() const;
    // The byte at the position, or -1 when none is left.
    int PeekByte() const;
    bool StepBack();
    bool StepForward();

    // Reads one object's chunk with the shared class-reader loop (see the
    // comment at the top). With stopAtStreamEnd the loop also ends, with 0,
    // when the next byte is the stream end.
    template <class F>
    int ReadObject(uint16_t classTag, F&& member, bool stopAtStreamEnd = false)
    {
        using Fn = std::remove_reference_t<F>;
        return ReadObjectLoop(
            classTag, [](void* ctx, uint16_t tag) -> int { return (*static_cast<Fn*>(ctx))(tag); },
            const_cast<void*>(static_cast<const void*>(&member)), stopAtStreamEnd);
    }
    typedef int (*MemberReader)(void* ctx, uint16_t tag);
    int ReadObjectLoop(uint16_t classTag, MemberReader member, void* ctx, bool stopAtStreamEnd = false);

    // --- node files: u32 byte count, 32-bit caller word, the bytes.
    bool SaveFile(const char* path, int32_t word) const;
    bool LoadFile(const char* path, int32_t& word);

private:
    int Append(const void* bytes, uint32_t n);
    int AppendItem(unsigned char marker, const void* bytes, uint32_t n);
    int ReadFixed(unsigned char marker, void* out, uint32_t n);
    int ReadBlock(unsigned char marker, void*& block, uint32_t& count, uint32_t extra);
    // Frees the bytes whichever way they were had (the allocator's block or a mapped range).
    void FreeData();
    // Moves a growing stream's bytes into a range that can hold the largest stream, so that no
    // later growth moves them again.
    bool MapForGrowth(uint64_t capacity);
    // Maps a first block of the bytes given (false, nothing changed, where the system cannot).
    bool MapFirst(size_t bytes);
    // Grows a mapped block in place or moves its pages to a larger one (false where it cannot).
    bool GrowMapped(uint64_t capacity);

    uint32_t m_capacity;
    unsigned char* m_data;
    // The length of the range the bytes lie in when it is mapped (MapFirst, MapForGrowth), not the
    // allocator's block; 0 for the allocator's.
    size_t m_mapped = 0;
    uint32_t m_size;
    uint32_t m_pos;
    int16_t m_depth;
    int32_t m_version;
    bool m_writeFailed;
};

}  // namespace DorvantaSDK
