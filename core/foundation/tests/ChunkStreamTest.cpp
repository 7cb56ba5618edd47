#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/tests/FullDisk.h"

using namespace DorvantaSDK;

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes Contents(const KChunkStream& s)
{
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// A stream holding exactly the given bytes, ready to read from position 0.
void Load(KChunkStream& s, const Bytes& b)
{
    ASSERT_EQ(s.Resize(static_cast<uint32_t>(b.size())), 0);
    if (!b.empty()) std::memcpy(s.GetData(), b.data(), b.size());
}

void Append(Bytes& b, std::initializer_list<int> bytes)
{
    for (int v : bytes) b.push_back(static_cast<unsigned char>(v));
}

std::string TempPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/dorvanta_" + std::to_string(::getpid()) + "_" + name;
}

std::string ReadFileBytes(const std::string& path)
{
    std::string out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

void WriteFileBytes(const std::string& path, const Bytes& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

// A small class in the shape every persistent class takes: one int, one
// point and an optional nested child of the same class.
struct Node {
    enum : uint16_t { kTag = 900, kValue = 901, kPoint = 902, kChild = 903 };
    int32_t value = 0;
    KPoint3 point;
    Node* child = nullptr;
    ~Node() { delete child; }

    int Write(KChunkStream& s) const
    {
        int rc;
        if ((rc = s.BeginChunk(kTag))) return rc;
        if ((rc = s.WriteMemberInt(kValue, value))) return rc;
        if ((rc = s.WriteMemberPoint3(kPoint, point))) return rc;
        if (child) {
            if ((rc = s.BeginChunk(kChild))) return rc;
            if ((rc = child->Write(s))) return rc;
            if ((rc = s.EndChunk())) return rc;
        }
        return s.EndChunk();
    }
    int Read(KChunkStream& s)
    {
        return s.ReadObject(kTag, [&](uint16_t tag) -> int {
            switch (tag) {
            case kValue: return s.ReadInt(value);
            case kPoint: return s.ReadPoint3(point);
            case kChild:
                delete child;
                child = new Node;
                return child->Read(s);
            default: return KChunkStream::kUnknownMember;
            }
        });
    }
};

}  // namespace

TEST(ChunkStream, ByteFormatOfEveryItem)
{
    KChunkStream s;
    EXPECT_EQ(s.GetVersion(), -1);
    ASSERT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(s.GetCapacity(), 16000000u);
    EXPECT_EQ(s.BeginChunk(0x0360), 0);
    EXPECT_EQ(s.WriteInt(-1), 0);
    EXPECT_EQ(s.WriteUInt(0x01020304u), 0);
    EXPECT_EQ(s.WriteFloat(1.0f), 0);
    EXPECT_EQ(s.WriteFloat3(1.0f, 2.0f, -2.0f), 0);
    EXPECT_EQ(s.WriteColor(KPoint4(0.0f, 0.5f, 1.0f, 2.0f)), 0);
    const unsigned char raw[3] = {9, 8, 7};
    EXPECT_EQ(s.WriteData(raw, 3, 1), 0);
    EXPECT_EQ(s.WriteData(nullptr, 0, 12), 0);
    EXPECT_EQ(s.WriteString(""), 0);
    EXPECT_EQ(s.WriteString("ab"), 0);
    EXPECT_EQ(s.EndChunk(), 0);
    EXPECT_EQ(s.EndWrite(), 0);

    Bytes want;
    Append(want, {'0', '0', '7', '<'});
    Append(want, {'!', 0x60, 0x03});
    Append(want, {'@', 0xFF, 0xFF, 0xFF, 0xFF});
    Append(want, {'@', 0x04, 0x03, 0x02, 0x01});
    Append(want, {'#', 0x00, 0x00, 0x80, 0x3F});
    Append(want, {'+', 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0});
    Append(want, {'~', 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});
    Append(want, {'$', 3, 0, 0, 0, 9, 8, 7});
    Append(want, {'$', 0, 0, 0, 0});
    Append(want, {'%', 1, 0, 0, 0, 0});
    Append(want, {'%', 3, 0, 0, 0, 'a', 'b', 0});
    Append(want, {'*', '>'});
    EXPECT_EQ(Contents(s), want);

    // And back.
    char version[4] = {};
    ASSERT_EQ(s.BeginRead(version), 0);
    EXPECT_STREQ(version, "007");
    EXPECT_EQ(s.GetVersion(), 7);
    EXPECT_EQ(s.GetCurrentVersion(), 7);
    uint16_t tag = 0;
    ASSERT_EQ(s.ReadChunkBegin(tag), 0);
    EXPECT_EQ(tag, 0x0360);
    EXPECT_EQ(s.GetDepth(), 1);
    int32_t i = 0;
    uint32_t u = 0;
    float f = 0, x, y, z;
    KPoint4 c;
    ASSERT_EQ(s.ReadInt(i), 0);
    EXPECT_EQ(i, -1);
    ASSERT_EQ(s.ReadUInt(u), 0);
    EXPECT_EQ(u, 0x01020304u);
    ASSERT_EQ(s.ReadFloat(f), 0);
    EXPECT_EQ(f, 1.0f);
    ASSERT_EQ(s.ReadFloat3(x, y, z), 0);
    EXPECT_EQ(KPoint3(x, y, z), KPoint3(1, 2, -2));
    ASSERT_EQ(s.ReadColor(c), 0);
    EXPECT_EQ(c, KPoint4(0.0f, 0.5f, 1.0f, 2.0f));
    void* block = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(s.ReadData(block, n), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(block, raw, 3), 0);
    std::free(block);
    block = reinterpret_cast<void*>(1);
    n = 99;
    ASSERT_EQ(s.ReadData(block, n), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(n, 0u);
    char* text = nullptr;
    ASSERT_EQ(s.ReadString(text), 0);
    EXPECT_STREQ(text, "");
    std::free(text);
    ASSERT_EQ(s.ReadString(text), 0);
    EXPECT_STREQ(text, "ab");
    std::free(text);
    EXPECT_TRUE(s.IsChunkEnd());
    ASSERT_EQ(s.ReadChunkEnd(), 0);
    EXPECT_EQ(s.GetDepth(), 0);
    EXPECT_TRUE(s.IsStreamEnd());
    EXPECT_EQ(s.EndRead(), 0);
    EXPECT_EQ(s.GetPosition(), 0u);
}

TEST(ChunkStream, BeginReadCodes)
{
    KChunkStream none;
    EXPECT_EQ(none.BeginRead(), 5);
    KChunkStream shortStream;
    Load(shortStream, {'0', '0', '7'});
    EXPECT_EQ(shortStream.BeginRead(), 1);
    KChunkStream v12;
    Load(v12, {'0', '1', '2', '<', '>'});
    EXPECT_EQ(v12.BeginRead(), 0);
    EXPECT_EQ(v12.GetVersion(), 12);
    EXPECT_EQ(v12.GetPosition(), 4u);
    KChunkStream junk;
    Load(junk, {'x', 'y', 'z', '<'});
    EXPECT_EQ(junk.BeginRead(), 0);
    EXPECT_EQ(junk.GetVersion(), 0);
    // Clear keeps the version read.
    v12.Clear();
    EXPECT_EQ(v12.GetVersion(), 12);
    EXPECT_EQ(v12.GetCapacity(), 0u);
}

// Every reader against the bytes that follow the header, with the code it
// returns and the position it leaves (counted from the header's end).
TEST(ChunkStream, ReaderCodes)
{
    enum Op { kInt, kFloat, kF3, kF4, kData, kString, kBegin, kEnd, kEndRead };
    struct Case {
        const char* name;
        Op op;
        Bytes body;
        int code;
        uint32_t posAfter;
    } cases[] = {
        {"int ok", kInt, {'@', 1, 0, 0, 0}, 0, 5},
        {"int wrong marker", kInt, {'#', 1, 0, 0, 0}, 6, 0},
        {"int cut off", kInt, {'@', 1, 0, 0}, 8, 0},
        {"float ok", kFloat, {'#', 0, 0, 0x80, 0x3F}, 0, 5},
        {"float only marker and 3 bytes", kFloat, {'#', 0, 0, 0x80}, 8, 0},
        {"float3 cut off", kF3, {'+', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 0},
        {"float3 wrong marker", kF3, {'~', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 6, 0},
        {"float4 cut off", kF4, {'~', 0, 0, 0, 0}, 8, 0},
        {"data empty", kData, {'$', 0, 0, 0, 0, '*'}, 0, 5},
        {"data without a following byte", kData, {'$', 0, 0, 0, 0}, 8, 0},
        {"data wrong marker", kData, {'%', 1, 0, 0, 0, 0}, 6, 0},
        {"data cut off", kData, {'$', 4, 0, 0, 0, 1, 2, 3}, 8, 5},
        {"data count near 4 GB", kData, {'$', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, 8, 5},
        {"string cut off", kString, {'%', 9, 0, 0, 0, 'a'}, 8, 5},
        {"begin at end", kBegin, {}, 3, 0},
        {"begin wrong marker", kBegin, {'*'}, 6, 0},
        {"begin tag cut off", kBegin, {'!', 1}, 7, 1},
        {"begin ok", kBegin, {'!', 1, 2}, 0, 3},
        {"end at end", kEnd, {}, 3, 0},
        {"end wrong marker", kEnd, {'!'}, 6, 0},
        {"end ok", kEnd, {'*'}, 0, 1},
        {"stream end missing", kEndRead, {}, 6, 0},
        {"stream end wrong", kEndRead, {'*'}, 6, 0},
    };
    for (const Case& c : cases) {
        Bytes b = {'0', '0', '7', '<'};
        b.insert(b.end(), c.body.begin(), c.body.end());
        KChunkStream s;
        Load(s, b);
        ASSERT_EQ(s.BeginRead(), 0);
        int32_t i;
        float f, g, h, k;
        void* block = nullptr;
        uint32_t n = 0;
        char* text = nullptr;
        uint16_t tag;
        int rc = -100;
        switch (c.op) {
        case kInt: rc = s.ReadInt(i); break;
        case kFloat: rc = s.ReadFloat(f); break;
        case kF3: rc = s.ReadFloat3(f, g, h); break;
        case kF4: rc = s.ReadFloat4(f, g, h, k); break;
        case kData: rc = s.ReadData(block, n); break;
        case kString: rc = s.ReadString(text); break;
        case kBegin: rc = s.ReadChunkBegin(tag); break;
        case kEnd: rc = s.ReadChunkEnd(); break;
        case kEndRead: rc = s.EndRead(); break;
        }
        EXPECT_EQ(rc, c.code) << c.name;
        EXPECT_EQ(s.GetPosition(), 4 + c.posAfter) << c.name;
        std::free(block);
        std::free(text);
    }
}

TEST(ChunkStream, StringsAreAlwaysTerminated)
{
    // A stored string whose bytes lack their NUL still reads as a C string.
    KChunkStream s;
    Load(s, {'0', '0', '7', '<', '%', 2, 0, 0, 0, 'h', 'i', '>'});
    ASSERT_EQ(s.BeginRead(), 0);
    char* text = nullptr;
    ASSERT_EQ(s.ReadString(text), 0);
    EXPECT_STREQ(text, "hi");
    std::free(text);
    EXPECT_TRUE(s.IsStreamEnd());
}

TEST(ChunkStream, PeekAndStep)
{
    KChunkStream s;
    Load(s, {'0', '0', '7', '<', '*', '>'});
    ASSERT_EQ(s.BeginRead(), 0);
    EXPECT_EQ(s.PeekByte(), '*');
    EXPECT_TRUE(s.IsChunkEnd());
    EXPECT_TRUE(s.StepForward());
    EXPECT_TRUE(s.IsStreamEnd());
    EXPECT_FALSE(s.StepForward());  // at size - 1
    EXPECT_TRUE(s.StepBack());
    KChunkStream empty;
    EXPECT_FALSE(empty.StepBack());
    EXPECT_FALSE(empty.StepForward());
    EXPECT_FALSE(empty.IsChunkEnd());
    EXPECT_EQ(empty.PeekByte(), -1);
}

TEST(ChunkStream, GrowthSteps)
{
    KChunkStream s;
    EXPECT_TRUE(s.Reserve(10));
    EXPECT_EQ(s.GetCapacity(), 16000000u);
    EXPECT_TRUE(s.Reserve(16000000));
    EXPECT_EQ(s.GetCapacity(), 32000000u);
    EXPECT_TRUE(s.Reserve(50000000));
    EXPECT_EQ(s.GetCapacity(), 66000000u);
    // Growth past what a 32-bit size holds fails and leaves the buffer.
    EXPECT_FALSE(s.Reserve(0xFFFFFFFFull));
    EXPECT_FALSE(s.Reserve(0x100000010ull));
    EXPECT_EQ(s.GetCapacity(), 66000000u);

    // A writer whose item would pass 4 GB fails with 2 and writes nothing
    // (the end is computed in 64 bits, so it cannot wrap to a small value).
    KChunkStream w;
    w.BeginWrite();
    const unsigned char few[4] = {1, 2, 3, 4};
    EXPECT_EQ(w.WriteData(few, 0xFFFFFFFFu), 2);
    EXPECT_EQ(w.GetSize(), 4u);
    EXPECT_EQ(w.GetCapacity(), 16000000u);
    EXPECT_EQ(w.WriteInt(1), 0);

    // A written stream grows by the same steps, and keeps what it holds.
    KChunkStream g;
    ASSERT_EQ(g.BeginWrite(), 0);
    unsigned char* region = g.AppendRegion(16000000 - 5);
    ASSERT_NE(region, nullptr);
    region[0] = 9;
    region[16000000 - 6] = 8;
    EXPECT_EQ(g.GetCapacity(), 16000000u);
    EXPECT_EQ(g.WriteInt(7), 0);
    EXPECT_EQ(g.GetCapacity(), 32000000u);
    ASSERT_NE(g.AppendRegion(20000000), nullptr);
    EXPECT_EQ(g.GetCapacity(), 48000000u);
    EXPECT_EQ(std::memcmp(g.GetData(), "007<", 4), 0);
    EXPECT_EQ(g.GetData()[4], 9);
    EXPECT_EQ(g.GetData()[16000000 - 2], 8);
    EXPECT_EQ(g.GetData()[16000000 - 1], '@');
    EXPECT_EQ(g.GetData()[16000000], 7);
}

// A stream that grows past a few tens of megabytes keeps every byte it was given, through items
// that cross the sizes where it grows and regions handed out and filled in place, and keeps its
// bytes where they are from then on; shrunk, emptied, written again or loaded from a file it
// holds what it is given, as a small stream does.
TEST(ChunkStream, LargeGrowthKeepsEveryByte)
{
    const uint32_t kBlock = 7000001;   // items that straddle the growth steps
    auto fill = [](unsigned char* at, size_t n, uint32_t seed) {
        for (size_t i = 0; i < n; ++i) at[i] = static_cast<unsigned char>((i * 2654435761u + seed) >> 11);
    };
    KChunkStream s;
    ASSERT_EQ(s.BeginWrite(), 0);
    Bytes want;
    Append(want, {'0', '0', '7', '<'});
    Bytes block(kBlock);
    const unsigned char* movedFrom = nullptr;
    for (uint32_t k = 0; want.size() < 150000000; ++k) {
        if (k % 3 == 2) {
            // A region filled in place, as the placed writers fill theirs.
            unsigned char* at = s.AppendRegion(kBlock);
            ASSERT_NE(at, nullptr);
            fill(at, kBlock, k);
            const size_t from = want.size();
            want.resize(from + kBlock);
            fill(want.data() + from, kBlock, k);
        } else {
            fill(block.data(), kBlock, k);
            ASSERT_EQ(s.WriteData(block.data(), kBlock), 0);
            Append(want, {'$', int(kBlock & 0xFF), int((kBlock >> 8) & 0xFF), int((kBlock >> 16) & 0xFF), 0});
            want.insert(want.end(), block.begin(), block.end());
        }
        ASSERT_EQ(s.WriteInt(int32_t(k)), 0);
        Append(want, {'@', int(k), 0, 0, 0});
        ASSERT_GE(s.GetCapacity(), s.GetSize());
        // Past 100 MB the bytes stay where they are as the stream grows on.
        if (want.size() > 100000000 && !movedFrom) movedFrom = s.GetData();
        if (movedFrom) {
            EXPECT_EQ(s.GetData(), movedFrom);
        }
    }
    ASSERT_EQ(s.GetSize(), want.size());
    EXPECT_TRUE(Contents(s) == want);

    // Written to a node file and loaded over another large stream.
    const std::string path = TempPath("large.bin");
    ASSERT_TRUE(s.SaveFile(path.c_str(), 5));
    KChunkStream r;
    ASSERT_EQ(r.BeginWrite(), 0);
    ASSERT_NE(r.AppendRegion(80000000), nullptr);
    int32_t word = 0;
    ASSERT_TRUE(r.LoadFile(path.c_str(), word));
    std::remove(path.c_str());
    EXPECT_TRUE(Contents(r) == want);

    // Shrunk: the first bytes kept, as realloc keeps them.
    ASSERT_EQ(s.Resize(1000), 0);
    EXPECT_TRUE(Contents(s) == Bytes(want.begin(), want.begin() + 1000));
    // Emptied and written again, it starts as a new stream.
    ASSERT_EQ(s.BeginWrite(), 0);
    ASSERT_NE(s.AppendRegion(90000000), nullptr);
    s.Clear();
    EXPECT_EQ(s.GetSize(), 0u);
    ASSERT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(s.WriteInt(3), 0);
    EXPECT_TRUE(Contents(s) == (Bytes{'0', '0', '7', '<', '@', 3, 0, 0, 0}));
}

TEST(ChunkStream, ClassReaderLoop)
{
    Node a;
    a.value = 42;
    a.point = KPoint3(1, 2, 3);
    a.child = new Node;
    a.child->value = 7;
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(a.Write(s), 0);
    ASSERT_EQ(s.WriteMemberInt(5, 1), 0);  // something after the object
    ASSERT_EQ(s.EndWrite(), 0);
    ASSERT_EQ(s.BeginRead(), 0);
    Node b;
    ASSERT_EQ(b.Read(s), 0);
    EXPECT_EQ(b.value, 42);
    EXPECT_EQ(b.point, KPoint3(1, 2, 3));
    ASSERT_NE(b.child, nullptr);
    EXPECT_EQ(b.child->value, 7);
    // Exactly one chunk was consumed, and the depth is back where it started.
    EXPECT_EQ(s.GetDepth(), 0);
    uint16_t tag;
    ASSERT_EQ(s.ReadChunkBegin(tag), 0);
    EXPECT_EQ(tag, 5);
}

TEST(ChunkStream, ClassReaderUnknownMembers)
{
    // An unknown empty member is passed over; the known one after it is read.
    KChunkStream s;
    s.BeginWrite();
    s.BeginChunk(Node::kTag);
    s.BeginChunk(999);
    s.EndChunk();
    s.WriteMemberInt(Node::kValue, 5);
    s.EndChunk();
    s.EndWrite();
    ASSERT_EQ(s.BeginRead(), 0);
    Node n;
    EXPECT_EQ(n.Read(s), 0);
    EXPECT_EQ(n.value, 5);
    EXPECT_TRUE(s.IsStreamEnd());

    // An unknown member that holds a value ends the read with 6.
    KChunkStream t;
    t.BeginWrite();
    t.BeginChunk(Node::kTag);
    t.WriteMemberInt(999, 1);
    t.WriteMemberInt(Node::kValue, 5);
    t.EndChunk();
    t.EndWrite();
    ASSERT_EQ(t.BeginRead(), 0);
    Node m;
    EXPECT_EQ(m.Read(t), 6);
    EXPECT_EQ(m.value, 0);

    // A failure inside a member is passed up unchanged.
    KChunkStream u;
    Load(u, {'0', '0', '7', '<', '!', 0x84, 0x03, '!', 0x85, 0x03, '@', 1});
    ASSERT_EQ(u.BeginRead(), 0);
    Node k;
    EXPECT_EQ(k.Read(u), 8);

    // With the stream-end stop, a top-level reader ends at '>'.
    KChunkStream v;
    Load(v, {'0', '0', '7', '<', '>'});
    ASSERT_EQ(v.BeginRead(), 0);
    EXPECT_EQ(v.ReadObject(1, [](uint16_t) { return KChunkStream::kUnknownMember; }, true), 0);
    EXPECT_EQ(v.ReadObject(1, [](uint16_t) { return KChunkStream::kUnknownMember; }), 6);
}

TEST(ChunkStream, NodeFileRoundTrip)
{
    KChunkStream s;
    s.BeginWrite();
    s.WriteMemberString(3, "node");
    s.EndWrite();
    std::string path = TempPath("roundtrip.bin");
    ASSERT_TRUE(s.SaveFile(path.c_str(), 6527));
    std::string file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 8 + s.GetSize());
    uint32_t count;
    int32_t word;
    std::memcpy(&count, file.data(), 4);
    std::memcpy(&word, file.data() + 4, 4);
    EXPECT_EQ(count, s.GetSize());
    EXPECT_EQ(word, 6527);
    EXPECT_EQ(std::memcmp(file.data() + 8, s.GetData(), s.GetSize()), 0);

    KChunkStream r;
    int32_t back = 0;
    ASSERT_TRUE(r.LoadFile(path.c_str(), back));
    EXPECT_EQ(back, 6527);
    EXPECT_EQ(Contents(r), Contents(s));
    EXPECT_EQ(r.GetCapacity(), s.GetSize());
    ASSERT_EQ(r.BeginRead(), 0);
    EXPECT_EQ(r.GetVersion(), 7);
    std::remove(path.c_str());

    KChunkStream empty;
    EXPECT_FALSE(empty.SaveFile(path.c_str(), 1));
    EXPECT_FALSE(s.SaveFile(nullptr, 1));
    EXPECT_FALSE(r.LoadFile(nullptr, back));
}

TEST(ChunkStream, NodeFileFailures)
{
    std::string path = TempPath("bad.bin");
    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"count says 10, 12 bytes follow", {10, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         "Dorvanta: file size does 12 does not match expected 10.\n"},
        {"count says 10, 3 bytes follow", {10, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3},
         "Dorvanta: file size does 3 does not match expected 10.\n"},
        {"count claims 4 GB", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 2},
         "Dorvanta: file size does 2 does not match expected -1.\n"},
        {"count 0", {0, 0, 0, 0, 1, 0, 0, 0}, "Dorvanta: file " + path + " does not contain data.\n"},
        {"empty file", {}, "Dorvanta: can not start reading file " + path + " .\n"},
        {"no caller word", {4, 0, 0, 0, 1}, "Dorvanta: can not start reading file (2) " + path + " .\n"},
    };
    for (const Case& c : cases) {
        WriteFileBytes(path, c.file);
        KChunkStream s;
        s.BeginWrite();
        uint32_t sizeBefore = s.GetSize();
        int32_t word = 77;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(s.LoadFile(path.c_str(), word)) << c.name;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.name;
        // The stream keeps what it held.
        EXPECT_EQ(s.GetSize(), sizeBefore) << c.name;
    }
    std::remove(path.c_str());

    std::string missing = TempPath("no_such_dir/x.bin");
    KChunkStream s;
    int32_t word;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(s.LoadFile(missing.c_str(), word));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Dorvanta: can not open file " + missing + " for reading.\n");
    s.BeginWrite();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(s.SaveFile(missing.c_str(), 1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Dorvanta: can not open file " + missing + " for writing.\n");
}

// A node file written over another on a disk that fills up on the way: the save fails with a
// message, and the file saved before stays whole, with nothing left beside it.
TEST(ChunkStream, SaveFileOnAFullDiskKeepsThePreviousFile)
{
    const std::string path = TempPath("full.bin");
    KChunkStream before;
    before.BeginWrite();
    before.WriteMemberString(3, "the previous node");
    before.EndWrite();
    ASSERT_TRUE(before.SaveFile(path.c_str(), 1));
    const std::string previous = ReadFileBytes(path);

    KChunkStream large;
    large.BeginWrite();
    unsigned char* region = large.AppendRegion(1 << 20);
    ASSERT_NE(region, nullptr);
    std::memset(region, 7, 1 << 20);
    large.EndWrite();
    bool saved = true;
    ::testing::internal::CaptureStdout();
    {
        FullDisk disk(64 << 10);
        ASSERT_TRUE(disk.ok());
        saved = large.SaveFile(path.c_str(), 2);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(saved);
    EXPECT_EQ(out.find("Dorvanta: "), 0u) << out;
    EXPECT_TRUE(ReadFileBytes(path) == previous);
    const size_t slash = path.rfind('/');
    EXPECT_TRUE(NamesHolding(path.substr(0, slash), "full.bin.writing").empty());
    std::remove(path.c_str());
}

// A pipe, a device that never ends and one that holds nothing, and a folder: none is a node file,
// and each is refused at once with a message naming it (a pipe with no writer would block the
// open, /dev/zero would fill the memory).
TEST(ChunkStream, LoadFileRefusesWhatIsNotARegularFile)
{
    const std::string fifo = TempPath("node.fifo"), folder = TempPath("node_folder");
    std::remove(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"),
                                    std::string("/dev/null"), folder}) {
        KChunkStream s;
        int32_t word = 5;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(s.LoadFile(path.c_str(), word)) << path;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Dorvanta: " + path + " is not a regular file.\n");
        EXPECT_EQ(word, 5) << path;
    }
    std::remove(fifo.c_str());
    ::rmdir(folder.c_str());
}

// A write killed on the way leaves its file beside the target; the next write of the same target
// removes those of processes of this machine that have ended, and leaves those of running
// processes, of other machines and of other targets alone.
TEST(ChunkStream, SaveFileRemovesWhatEndedWritesOfTheSameFileLeftBeside)
{
    const std::string path = TempPath("leftovers.bin");
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(ended, ::waitpid(ended, nullptr, 0));
    char machine[256] = {};
    ASSERT_EQ(0, ::gethostname(machine, sizeof machine - 1));
    const std::string beside = path + ".writing.";
    const std::string ofEnded = beside + machine + "." + std::to_string(ended) + ".4";
    const std::string ofRunning = beside + machine + "." + std::to_string(::getppid()) + ".0";
    const std::string ofElsewhere = beside + "another-machine." + std::to_string(ended) + ".0";
    const std::string ofAnother = TempPath("other.bin.writing.") + machine + "." + std::to_string(ended) + ".0";
    for (const std::string& f : {ofEnded, ofRunning, ofElsewhere, ofAnother}) WriteFileBytes(f, Bytes(100, 1));
    KChunkStream s;
    s.BeginWrite();
    s.WriteMemberString(3, "a node");
    s.EndWrite();
    ASSERT_TRUE(s.SaveFile(path.c_str(), 1));
    EXPECT_FALSE(::access(ofEnded.c_str(), F_OK) == 0);
    EXPECT_TRUE(::access(ofRunning.c_str(), F_OK) == 0);
    EXPECT_TRUE(::access(ofElsewhere.c_str(), F_OK) == 0);
    EXPECT_TRUE(::access(ofAnother.c_str(), F_OK) == 0);
    for (const std::string& f : {ofEnded, ofRunning, ofElsewhere, ofAnother, path}) std::remove(f.c_str());
}

// A node file saved through a symbolic link (and a link to that link, relative to its folder)
// replaces the file the links name; the links stay links.
TEST(ChunkStream, SaveFileThroughASymbolicLinkReplacesTheFileItNames)
{
    const std::string target = TempPath("linked_target.bin"), link = TempPath("link.bin"),
                      second = TempPath("link2.bin");
    KChunkStream first;
    first.BeginWrite();
    first.WriteMemberString(3, "first");
    first.EndWrite();
    ASSERT_TRUE(first.SaveFile(target.c_str(), 1));
    std::remove(link.c_str());
    std::remove(second.c_str());
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    ASSERT_EQ(0, ::symlink(link.substr(link.rfind('/') + 1).c_str(), second.c_str()));
    KChunkStream next;
    next.BeginWrite();
    next.WriteMemberString(3, "the second node, longer");
    next.EndWrite();
    ASSERT_TRUE(next.SaveFile(second.c_str(), 2));
    struct stat st;
    ASSERT_EQ(0, ::lstat(link.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(0, ::lstat(second.c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string plain = TempPath("plain.bin");
    ASSERT_TRUE(next.SaveFile(plain.c_str(), 2));
    EXPECT_TRUE(ReadFileBytes(target) == ReadFileBytes(plain));
    for (const std::string& f : {second, link, target, plain}) std::remove(f.c_str());
}

namespace {

// A list chunk of `count` member chunks, each one data item of 1 to 200 bytes; many items hold
// whole look-alike member chunks of the same tag among their bytes, and a second run of the same
// tag follows the list. contents receives where each member's content lies.
struct RunBytes {
    enum : uint16_t { kList = 700, kMember = 701 };
    Bytes bytes;
    std::vector<uint32_t> contents;
};

RunBytes MakeRun(int count)
{
    KChunkStream look;
    look.BeginWrite();
    const uint32_t lookStart = look.GetSize();
    look.BeginChunk(RunBytes::kMember);
    look.WriteData("abcdef", 6);
    look.EndChunk();
    const Bytes lookAlike(look.GetData() + lookStart, look.GetData() + look.GetSize());

    KChunkStream s;
    RunBytes r;
    s.BeginWrite();
    s.BeginChunk(RunBytes::kList);
    uint32_t seed = 12345;
    for (int run = 0; run < 2; ++run) {
        for (int i = 0; i < (run ? 3000 : count); ++i) {
            seed = seed * 1664525u + 1013904223u;
            Bytes data(1 + (seed >> 8) % 200);
            for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<unsigned char>(seed >> (k % 24));
            if (seed % 3 == 0 && data.size() > lookAlike.size() * 2)
                std::memcpy(&data[(seed >> 4) % (data.size() - lookAlike.size())], lookAlike.data(), lookAlike.size());
            s.BeginChunk(RunBytes::kMember);
            if (!run) r.contents.push_back(s.GetSize());
            s.WriteData(data.data(), static_cast<uint32_t>(data.size()));
            s.EndChunk();
        }
        if (!run) s.EndChunk();
    }
    s.EndWrite();
    r.bytes = Contents(s);
    return r;
}

}  // namespace

// A long run is walked in stretches of its bytes on the workers: the same chunks, in order, as
// one walk from its start finds, stopped where that walk stops (the count reached, a chunk of
// another layout or tag, the list's end), and the position left before the last chunk's end.
TEST(ChunkStreamParallel, RunWalkedInStretchesFindsTheChunksOfOneWalk)
{
    const int n = 30000;
    const RunBytes whole = MakeRun(n);
    ASSERT_GT(whole.bytes.size(), 2u << 20);
    const auto take = [](const unsigned char* at, const unsigned char* end) -> const unsigned char* {
        const unsigned char* data;
        uint32_t bytes;
        return KChunkStream::TakeData(at, end, data, bytes);
    };
    struct Case {
        const char* name;
        int most;
        int changed;    // a member whose first content byte is set to `byte` (-1: none)
        int byte;       // 0: the chunk's begin made a look-alike of another tag
        int expected;
    } cases[] = {
        {"the whole list", n, -1, 0, n},
        {"more asked than the list holds", n + 500, -1, 0, n},
        {"the count reached in the middle", n / 2 + 3, -1, 0, n / 2 + 3},
        {"an int item in the middle", n, n / 2 + 1, 'I', n / 2 + 1},
        {"another tag near the end", n, n - 7, 0, n - 7},
        {"an int item at the first", n, 0, 'I', 0},
        {"an int item in the second chunk", n, 1, 'I', 1},
    };
    for (const Case& c : cases) {
        Bytes b = whole.bytes;
        if (c.changed >= 0) {
            const uint32_t at = whole.contents[static_cast<size_t>(c.changed)];
            if (c.byte) b[at] = static_cast<unsigned char>(c.byte);
            else b[at - 1] ^= 0x40;   // the tag's high byte
        }
        KChunkStream s;
        Load(s, b);
        ASSERT_EQ(s.BeginRead(), 0);
        uint16_t tag = 0;
        ASSERT_EQ(s.ReadChunkBegin(tag), 0);
        ASSERT_EQ(s.ReadChunkBegin(tag), 0);
        ASSERT_EQ(s.GetPosition(), whole.contents[0]);
        std::vector<uint32_t> adopted(static_cast<size_t>(n) + 500, 0);
        const int taken = s.TakeRun(RunBytes::kMember, c.most, 256, take, [&](int i, const unsigned char* at) {
            adopted[static_cast<size_t>(i)] = static_cast<uint32_t>(at - s.GetData());
            return true;
        });
        EXPECT_EQ(taken, c.expected) << c.name;
        if (taken != c.expected) continue;
        adopted.resize(static_cast<size_t>(taken));
        EXPECT_TRUE(adopted == std::vector<uint32_t>(whole.contents.begin(), whole.contents.begin() + taken)) << c.name;
        if (taken > 0) {
            // Left before the last chunk's end: the member loop reads it next.
            EXPECT_EQ(s.ReadChunkEnd(), 0) << c.name;
            if (taken < n) {
                EXPECT_EQ(s.GetPosition() + 3, whole.contents[static_cast<size_t>(taken)]) << c.name;
            }
        } else {
            EXPECT_EQ(s.GetPosition(), whole.contents[0]) << c.name;
        }
    }
}
