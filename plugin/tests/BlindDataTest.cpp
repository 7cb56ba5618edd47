// The saved-state data type: its binary and ASCII forms, on-demand serialising by the owner,
// copy, and values that travel through both scene formats byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>
#include <reze/MArgList.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MSelectionList.h>
#include "reze/util/MorvekBlindData.h"
#include "plugin/tests/ShellFixture.h"

using reze::testing::HostSession;
using reze::testing::Line;
using namespace shelltest;

namespace {

std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}

std::string bytesOf(const MorvekBlindData& d) {
    return d.GetData() ? std::string(reinterpret_cast<const char*>(d.GetData()), d.GetSize()) : std::string();
}

void fill(MorvekBlindData& d, const std::string& bytes) {
    ASSERT_EQ(d.Resize((uint32_t)bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(d.GetData(), bytes.data(), bytes.size());
}

MStatus readBinary(MorvekBlindData& d, const std::string& payload, unsigned int length) {
    std::istringstream in(payload);
    return d.readBinary(in, length);
}

MStatus readAscii(MorvekBlindData& d, const std::vector<std::string>& words) {
    MArgList args;
    for (auto& w : words) args.addArg(MString(w.c_str()));
    unsigned int last = 0;
    return d.readASCII(args, last);
}

std::string writeBinary(MorvekBlindData& d) {
    std::ostringstream out;
    EXPECT_TRUE(d.writeBinary(out));
    return out.str();
}

std::string writeAscii(MorvekBlindData& d) {
    std::ostringstream out;
    EXPECT_TRUE(d.writeASCII(out));
    return out.str();
}

// The host session catches the error lines.
struct BlindData : ::testing::Test {
    HostSession s;
};

TEST_F(BlindData, BinaryReaderTakesBothFormsAndRefusesOtherCounts) {
    struct Case {
        const char* name;
        std::string payload;
        unsigned int length;
        bool ok;
        std::string bytes;   // afterwards (the value starts as "old")
        const char* error;
    };
    const std::string body = "007<x>";
    const Case cases[] = {
        {"count then bytes", le32(6) + body, 10, true, body, nullptr},
        {"one skipped word", le32(6) + le32(77) + body, 14, true, body, nullptr},
        {"placeholder reads as four bytes", le32(4) + le32(1), 8, true, le32(1), nullptr},
        {"empty", le32(0), 4, true, "", nullptr},
        {"count matches neither rule", le32(10) + std::string(96, 'a'), 100, false, "old",
         "MorvekBlindData: unexpected data size (expected size:96 stored size:10)"},
        {"negative count", le32(-1) + "abc", 7, false, "old", "stored size:-1)"},
        {"count beyond the host's length", le32(1000) + body, 10, false, "old", "stored size:1000)"},
        {"shorter than a count", "ab", 2, false, "old", nullptr},
        {"stream ends early", le32(6) + "007", 10, false, "old", nullptr},
    };
    // A value that holds bytes, and an empty one as the host makes it to read a scene's value
    // into (which takes the bytes straight into its buffer): a refused read leaves either as it was.
    for (const std::string start : {"old", ""}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (start.empty() ? ", empty value" : ", filled value"));
            s.clearJournal();
            MorvekBlindData d;
            if (!start.empty()) fill(d, start);
            EXPECT_EQ((bool)readBinary(d, c.payload, c.length), c.ok);
            EXPECT_EQ(bytesOf(d), c.ok ? c.bytes : start);
            if (c.error) EXPECT_TRUE(s.saw(Line::kError, c.error)) << s.lastError();
            else EXPECT_TRUE(s.lines(Line::kError).empty()) << s.lastError();
        }
    }
}

TEST_F(BlindData, AsciiReaderTakesCountAndBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        bool ok;
        std::string bytes;
    };
    const Case cases[] = {
        {"bytes", {"3", "1", "2", "255"}, true, std::string("\x01\x02\xff", 3)},
        // Older scenes wrote bytes signed: -128 to -1 are 128 to 255. No other number is a byte.
        {"bytes written signed", {"3", "-1", "-128", "127"}, true, std::string("\xff\x80\x7f", 3)},
        {"byte of 256", {"1", "256"}, false, "old"},
        {"byte of 300", {"1", "300"}, false, "old"},
        {"byte of -129", {"1", "-129"}, false, "old"},
        {"byte of ten digits", {"1", "1234567890"}, false, "old"},
        {"zero", {"0"}, true, ""},
        {"no arguments", {}, false, "old"},
        {"count above the bytes given", {"5", "1", "2"}, false, "old"},
        {"negative count", {"-2", "1", "2"}, false, "old"},
        {"count not a number", {"x", "1"}, false, "old"},
        {"byte not a number", {"2", "1", "q"}, false, "old"},
        // Numbers that are no whole ones are not taken as their integer part, nor words of ten
        // digits or more as what an int makes of them.
        {"byte with a point after it", {"2", "1", "20."}, false, "old"},
        {"byte with a point before it", {"2", ".4", "1"}, false, "old"},
        {"byte with a fraction", {"1", "1.5"}, false, "old"},
        {"byte below the smallest double", {"1", "1e-400"}, false, "old"},
        {"byte of eleven digits", {"1", "12345678901"}, false, "old"},
        {"count past an int", {"2147483648", "1"}, false, "old"},
        {"count with a point", {"1.", "1"}, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MorvekBlindData d;
        fill(d, "old");
        EXPECT_EQ((bool)readAscii(d, c.words), c.ok);
        EXPECT_EQ(bytesOf(d), c.bytes);
    }
    s.clearJournal();
    MorvekBlindData d;
    readAscii(d, {"5", "1", "2"});
    EXPECT_TRUE(s.saw(Line::kError, "MorvekBlindData: unexpected data size (expected size:2 stored size:5)"));
    // A number that is no byte is named by its place.
    readAscii(d, {"3", "1", "2", "256"});
    EXPECT_TRUE(s.saw(Line::kError, "MorvekBlindData: byte 2 is not a byte (-128 to 255).")) << s.lastError();
    // Bytes read signed are written back as they were read.
    MorvekBlindData older;
    ASSERT_TRUE(readAscii(older, {"3", "-1", "7", "-128"}));
    EXPECT_EQ(writeAscii(older), "3 -1 7 -128");
}

TEST_F(BlindData, WritersOfFilledAndEmptyValues) {
    MorvekBlindData filled;
    fill(filled, std::string("007<\x00\xff>", 7));
    EXPECT_EQ(writeBinary(filled), le32(7) + std::string("007<\x00\xff>", 7));
    EXPECT_EQ(writeAscii(filled), "7 48 48 55 60 0 255 62");

    MorvekBlindData empty;
    EXPECT_EQ(writeBinary(empty), std::string("\x04\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(writeAscii(empty), "0");
    EXPECT_EQ(bytesOf(empty), "");   // writing the placeholder does not fill the value
}

int g_ownerWrites = 0;
int writeOwner(MorvekNode2&, DorvantaSDK::KChunkStream& stream) {
    ++g_ownerWrites;
    return stream.WriteMemberInt(7, 42);
}

// An empty value with an owner asks the owner once, at its first binary write, and keeps the bytes.
TEST_F(BlindData, OwnerIsSerialisedOnceOnDemand) {
    MorvekBlindData::SetOwnerWriters(nullptr, writeOwner);
    g_ownerWrites = 0;
    int ownerStandIn = 0;
    MorvekBlindData d(reinterpret_cast<MorvekNode2*>(&ownerStandIn));
    EXPECT_EQ(writeAscii(d), "0");   // the ASCII writer asks no one
    EXPECT_EQ(g_ownerWrites, 0);
    std::string first = writeBinary(d);
    std::string second = writeBinary(d);
    MorvekBlindData::SetOwnerWriters(nullptr, nullptr);
    EXPECT_EQ(g_ownerWrites, 1);
    EXPECT_EQ(first, second);
    // Header, the owner's member chunk, end marker.
    DorvantaSDK::KChunkStream expected;
    expected.BeginWrite();
    expected.WriteMemberInt(7, 42);
    expected.EndWrite();
    std::string image(reinterpret_cast<const char*>(expected.GetData()), expected.GetSize());
    EXPECT_EQ(first, le32((int32_t)image.size()) + image);
}

// Large values go out in pieces of 100,000,000 bytes.
TEST_F(BlindData, LargeValuesAreWrittenInPieces) {
    struct PieceSink : std::streambuf {
        std::vector<std::streamsize> pieces;
        std::streamsize xsputn(const char*, std::streamsize n) override {
            pieces.push_back(n);
            return n;
        }
        int overflow(int c) override { return c; }
    };
    struct Case {
        uint32_t size;
        std::vector<std::streamsize> pieces;   // after the 4-byte count
    };
    const Case cases[] = {{100000000, {100000000}}, {250000000, {100000000, 100000000, 50000000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        MorvekBlindData d;
        ASSERT_EQ(d.Resize(c.size), 0);
        PieceSink sink;
        std::ostream out(&sink);
        ASSERT_TRUE(d.writeBinary(out));
        ASSERT_EQ(sink.pieces.size(), c.pieces.size() + 1);
        EXPECT_EQ(sink.pieces[0], 4);
        EXPECT_EQ(std::vector<std::streamsize>(sink.pieces.begin() + 1, sink.pieces.end()), c.pieces);
    }
}

// A large value's ASCII text goes out in pieces as it is made, never held whole; the text is the
// count and every byte as a blank-separated decimal number.
TEST_F(BlindData, LargeAsciiTextIsWrittenInPieces) {
    struct TextSink : std::streambuf {
        std::string text;
        size_t pieces = 0, largest = 0;
        std::streamsize xsputn(const char* p, std::streamsize n) override {
            text.append(p, size_t(n));
            ++pieces;
            largest = std::max(largest, size_t(n));
            return n;
        }
        int overflow(int c) override {
            if (c != EOF) text += char(c);
            return c;
        }
    };
    const uint32_t size = 100000;
    MorvekBlindData d;
    ASSERT_EQ(d.Resize(size), 0);
    std::string expected = "100000";
    for (uint32_t i = 0; i < size; ++i) {
        d.GetData()[i] = static_cast<unsigned char>(i * 7);
        expected += " " + std::to_string(static_cast<unsigned char>(i * 7));
    }
    TextSink sink;
    std::ostream out(&sink);
    ASSERT_TRUE(d.writeASCII(out));
    EXPECT_TRUE(sink.text == expected);
    EXPECT_GT(sink.pieces, 2u);
    EXPECT_LT(sink.largest, expected.size() / 2);
}

TEST_F(BlindData, CopyTakesBytesAndOwnersAndRefusesOtherTypes) {
    struct Other : MPxData {
        void copy(const MPxData&) override {}
        MTypeId typeId() const override { return MTypeId(0x7f0001); }
        MString name() const override { return "other"; }
    };
    int owner = 0;
    MorvekBlindData src(reinterpret_cast<MorvekNode2*>(&owner));
    fill(src, "007<>");
    MorvekBlindData dst;
    dst.copy(src);
    EXPECT_EQ(bytesOf(dst), "007<>");
    EXPECT_EQ(dst.GetSculptOwner(), src.GetSculptOwner());
    EXPECT_NE(dst.GetData(), src.GetData());   // its own buffer
    EXPECT_EQ(dst.GetPosition(), 0u);

    Other other;
    dst.copy(other);
    EXPECT_TRUE(s.saw(Line::kError, "MorvekBlindData: can not copy - type mismatch\n"));
    EXPECT_EQ(bytesOf(dst), "007<>");
}

// ---------------------------------------------------------------- through scene files

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A binary scene ends in a 32-bit FNV-1a sum of everything before it; a value damaged by its
// writer (rather than on the disk) comes with a matching sum.
void resealBinaryScene(std::string& b) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i + 4 < b.size(); ++i) h = (h ^ (unsigned char)b[i]) * 16777619u;
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = char((h >> (8 * i)) & 0xFF);
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// The bytes of the holder's value, through the data type's own ASCII writer.
std::string storedValue(const std::string& holder) {
    MSelectionList sel;
    if (!sel.add(holder.c_str())) return "<no node>";
    MObject node;
    sel.getDependNode(0, node);
    MObject data = MFnDependencyNode(node).findPlug("blindData").asMObject();
    MFnPluginData fn(data);
    MPxData* value = fn.data();
    if (!value) return "<no value>";
    std::ostringstream out;
    value->writeASCII(out);
    return out.str();
}

struct SceneRoundTrip : WithHolder {
    // Every byte value once, and the stream markers.
    std::string value() const {
        std::string v = "8";
        for (int b : {48, 48, 55, 60, 0, 255, 128, 62}) v += " " + std::to_string(b);
        return v;
    }
};

TEST_F(SceneRoundTrip, ValuesSurviveSaveAndOpenInBothFormats) {
    for (const char* ext : {".rza", ".rzb"}) {
        SCOPED_TRACE(ext);
        std::string path = tempDir() + "/blind" + ext;
        run("file -f -new");
        run("createNode mvBlindHolder -n keeper");
        run("setAttr keeper.blindData -type MorvekBlindData " + value());
        run("file -rename \"" + path + "\"");
        run("file -save");
        run("file -f -new");
        EXPECT_EQ(run("objExists keeper"), "0");
        run("file -f -open \"" + path + "\"");
        EXPECT_EQ(storedValue("keeper"), value());
    }
}

// A saved state the size of a subdivided mesh's (millions of bytes, every byte value, long runs
// of one value and of small ones) comes back from the text form byte for byte as from the binary
// one.
TEST_F(SceneRoundTrip, LargeValueComesBackFromTextAsFromBinary) {
    const size_t kBytes = 3000000;
    std::string bytes(kBytes, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < kBytes; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(i % 7 == 0 ? (x >> 24) : i < kBytes / 3 ? i & 0xFF : (x >> 28));
    }
    std::map<std::string, std::string> read;
    for (const char* ext : {".rza", ".rzb"}) {
        SCOPED_TRACE(ext);
        std::string path = tempDir() + "/large" + ext;
        run("file -f -new");
        run("createNode mvBlindHolder -n keeper");
        {
            MSelectionList sel;
            sel.add("keeper");
            MObject node;
            sel.getDependNode(0, node);
            MFnPluginData fn;
            MObject data = fn.create(MorvekBlindData::id);
            auto* value = static_cast<MorvekBlindData*>(fn.data());
            ASSERT_NE(nullptr, value);
            fill(*value, bytes);
            ASSERT_TRUE(MFnDependencyNode(node).findPlug("blindData").setValue(data));
        }
        run("file -rename \"" + path + "\"");
        run("file -save");
        run("file -f -new");
        run("file -f -open \"" + path + "\"");
        MSelectionList sel;
        sel.add("keeper");
        MObject node;
        sel.getDependNode(0, node);
        auto* value = static_cast<MorvekBlindData*>(MFnPluginData(MFnDependencyNode(node).findPlug("blindData").asMObject()).data());
        ASSERT_NE(nullptr, value);
        read[ext] = bytesOf(*value);
        EXPECT_TRUE(read[ext] == bytes);
        std::remove(path.c_str());
    }
    EXPECT_TRUE(read[".rza"] == read[".rzb"]);
}

// A damaged stored value refuses the whole scene: the one open before stays as it was.
TEST_F(SceneRoundTrip, DamagedValueRefusesTheScene) {
    struct Case {
        const char* ext;
        std::string from, to;   // the change made to the saved file
    };
    const std::string good = value();
    const Case cases[] = {
        {".rza", good, "9" + good.substr(1)},                                 // count above the bytes
        {".rzb", le32(8) + std::string("007<", 4), le32(9) + std::string("007<", 4)},   // count != length - 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        std::string path = tempDir() + "/damaged" + c.ext;
        run("file -f -new");
        run("createNode mvBlindHolder -n keeper");
        run("setAttr keeper.blindData -type MorvekBlindData " + good);
        run("file -rename \"" + path + "\"");
        run("file -save");
        std::string bytes = readFile(path);
        size_t at = bytes.find(c.from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, c.from.size(), c.to);
        if (std::string(c.ext) == ".rzb") resealBinaryScene(bytes);
        writeFile(path, bytes);

        run("file -f -new");
        run("createNode mvBlindHolder -n before");
        run("setAttr before.blindData -type MorvekBlindData 2 1 2");
        s.clearJournal();
        EXPECT_FALSE(s.mel("file -f -open \"" + path + "\""));
        EXPECT_TRUE(s.saw(Line::kError, "MorvekBlindData: unexpected data size")) << ::testing::PrintToString(s.lines(Line::kError));
        EXPECT_EQ(run("objExists keeper"), "0");
        EXPECT_EQ(storedValue("before"), "2 1 2");
    }
}

}  // namespace
