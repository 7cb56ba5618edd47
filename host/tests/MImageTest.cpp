// Pictures in memory and in PNG and JPEG files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <reze/MImage.h>

namespace {

std::string tmpPath(const std::string& name) {
    return std::string(::testing::TempDir()) + "reze_image_" + name;
}

// A picture whose every pixel differs, with a different alpha per row.
MImage pattern(unsigned w, unsigned h) {
    MImage img;
    EXPECT_TRUE(img.create(w, h, 4, MImage::kByte));
    unsigned char* p = img.pixels();
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            unsigned char* q = p + (y * w + x) * 4;
            q[0] = (unsigned char)(x * 37 + y);
            q[1] = (unsigned char)(y * 53 + x * 3);
            q[2] = (unsigned char)((x ^ y) * 11);
            q[3] = (unsigned char)(255 - y * 7);
        }
    return img;
}

}  // namespace

TEST(MImage, CreateGivesZeroedPixelsOfTheAskedType) {
    MImage img;
    ASSERT_TRUE(img.create(3, 2));
    unsigned w = 0, h = 0;
    img.getSize(w, h);
    EXPECT_EQ(3u, w);
    EXPECT_EQ(2u, h);
    EXPECT_EQ(4u, img.depth());
    EXPECT_EQ(MImage::kByte, img.pixelType());
    ASSERT_NE(nullptr, img.pixels());
    EXPECT_EQ(nullptr, img.floatPixels());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(0, img.pixels()[i]);

    MImage f;
    ASSERT_TRUE(f.create(2, 2, 4, MImage::kFloat));
    EXPECT_EQ(16u, f.depth());
    EXPECT_EQ(nullptr, f.pixels());
    ASSERT_NE(nullptr, f.floatPixels());

    MImage bad;
    EXPECT_FALSE(bad.create(0, 4));
    EXPECT_FALSE(bad.create(4, 4, 5));
    EXPECT_EQ(nullptr, bad.pixels());
}

TEST(MImage, PngRoundTripIsExactAndRowZeroIsTheBottomRow) {
    MImage img = pattern(13, 7);
    const std::string path = tmpPath("roundtrip.png");
    ASSERT_TRUE(img.writeToFile(path.c_str(), "png"));

    MImage back;
    ASSERT_TRUE(back.readFromFile(path.c_str()));
    unsigned w = 0, h = 0;
    back.getSize(w, h);
    ASSERT_EQ(13u, w);
    ASSERT_EQ(7u, h);
    for (unsigned i = 0; i < 13 * 7 * 4; ++i) ASSERT_EQ(img.pixels()[i], back.pixels()[i]) << "byte " << i;

    // The file holds the top row first: its first pixel is memory row h-1.
    MImage flipped = back;
    ASSERT_TRUE(flipped.verticalFlip());
    const unsigned char* top = img.pixels() + (6 * 13) * 4;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(top[c], flipped.pixels()[c]);
    std::remove(path.c_str());
}

TEST(MImage, FileOrderIsTopRowFirst) {
    // One white row at the bottom of memory must be the last row of the file: a one-pixel-wide
    // 2-row picture read back flipped shows it first.
    MImage img;
    ASSERT_TRUE(img.create(1, 2));
    unsigned char* p = img.pixels();
    p[0] = p[1] = p[2] = p[3] = 255;   // row 0: bottom
    p[7] = 255;                        // row 1: top, black opaque
    const std::string path = tmpPath("order.png");
    ASSERT_TRUE(img.writeToFile(path.c_str(), "PNG"));
    MImage back;
    ASSERT_TRUE(back.readFromFile(path.c_str()));
    EXPECT_EQ(255, back.pixels()[0]);
    EXPECT_EQ(0, back.pixels()[4]);
    std::remove(path.c_str());
}

TEST(MImage, JpegRoundTripStaysWithinTolerance) {
    MImage img;
    ASSERT_TRUE(img.create(32, 16));
    unsigned char* p = img.pixels();
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            unsigned char* q = p + (y * 32 + x) * 4;
            q[0] = (unsigned char)(x * 8);
            q[1] = (unsigned char)(y * 16);
            q[2] = 128;
            q[3] = 10;   // dropped: JPEG has no alpha
        }
    const std::string path = tmpPath("smooth.jpg");
    ASSERT_TRUE(img.writeToFile(path.c_str(), "jpeg"));
    MImage back;
    ASSERT_TRUE(back.readFromFile(path.c_str()));
    unsigned w = 0, h = 0;
    back.getSize(w, h);
    ASSERT_EQ(32u, w);
    ASSERT_EQ(16u, h);
    int worst = 0;
    for (unsigned i = 0; i < 32 * 16; ++i) {
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[i * 4 + c]) - int(back.pixels()[i * 4 + c])));
        EXPECT_EQ(255, back.pixels()[i * 4 + 3]);
    }
    EXPECT_LE(worst, 12);
    // Still bottom row first: the bottom row is the dark-green one.
    EXPECT_LT(back.pixels()[1], 30);
    std::remove(path.c_str());
}

TEST(MImage, FloatPixelsConvertAndWrite) {
    MImage img;
    ASSERT_TRUE(img.create(2, 1, 4, MImage::kFloat));
    float* f = img.floatPixels();
    const float v[8] = {0.0f, 0.5f, 1.0f, 1.0f, 2.0f, -1.0f, 0.25f, 0.0f};
    std::copy(v, v + 8, f);
    const std::string path = tmpPath("float.png");
    ASSERT_TRUE(img.writeToFile(path.c_str(), "png"));
    MImage back;
    ASSERT_TRUE(back.readFromFile(path.c_str(), MImage::kFloat));
    ASSERT_EQ(MImage::kFloat, back.pixelType());
    const float* b = back.floatPixels();
    const float want[8] = {0.0f, 128 / 255.0f, 1.0f, 1.0f, 1.0f, 0.0f, 64 / 255.0f, 0.0f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(want[i], b[i]) << i;
    ASSERT_TRUE(back.convertPixelFormat(MImage::kByte));
    EXPECT_EQ(128, back.pixels()[1]);
    std::remove(path.c_str());
}

TEST(MImage, OtherFormatsAndBadFilesFailWithoutTouchingTheImage) {
    MImage img = pattern(4, 4);
    const std::string bmp = tmpPath("x.bmp");
    std::remove(bmp.c_str());
    for (const char* fmt : {"bmp", "iff", "tif", ""}) {
        EXPECT_FALSE(img.writeToFile(bmp.c_str(), fmt)) << fmt;
    }
    EXPECT_FALSE(std::ifstream(bmp).good());
    EXPECT_FALSE(MImage::filterExists("bmp"));
    EXPECT_TRUE(MImage::filterExists("jpg"));

    // A file that is not a picture, a truncated PNG and a missing file are all refused.
    const std::string junk = tmpPath("junk.png");
    std::ofstream(junk) << "not a picture at all";
    const std::string good = tmpPath("good.png");
    ASSERT_TRUE(pattern(16, 16).writeToFile(good.c_str(), "png"));
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string cut = tmpPath("cut.png");
    std::ofstream(cut, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size() / 2);
    const std::string jcut = tmpPath("cut.jpg");
    ASSERT_TRUE(pattern(16, 16).writeToFile(jcut.c_str()));
    {
        std::ifstream in(jcut, std::ios::binary);
        std::string jb((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(jcut, std::ios::binary).write(jb.data(), 40);
    }
    // A JPEG cut in half decodes, with a warning, to a picture grey below the cut: still damaged.
    const std::string jhalf = tmpPath("half.jpg");
    ASSERT_TRUE(pattern(64, 64).writeToFile(jhalf.c_str(), "jpg"));
    {
        std::ifstream in(jhalf, std::ios::binary);
        std::string jb((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(jhalf, std::ios::binary | std::ios::trunc).write(jb.data(), (std::streamsize)jb.size() / 2);
    }
    // The same half, closed by an end marker inside the picture's data.
    const std::string jmarked = tmpPath("marked.jpg");
    {
        std::ifstream in(jhalf, std::ios::binary);
        std::string jb((std::istreambuf_iterator<char>(in)), {});
        jb += "\xFF\xD9";
        std::ofstream(jmarked, std::ios::binary | std::ios::trunc).write(jb.data(), (std::streamsize)jb.size());
    }
    for (const std::string& path : {junk, cut, jcut, jhalf, jmarked, tmpPath("missing.png")}) {
        MImage keep = pattern(4, 4);
        MStatus st = keep.readFromFile(path.c_str());
        EXPECT_FALSE(st) << path;
        unsigned w = 0, h = 0;
        keep.getSize(w, h);
        EXPECT_EQ(4u, w) << path;
        EXPECT_EQ(img.pixels()[5], keep.pixels()[5]) << path;
    }
    for (const std::string& p : {junk, good, cut, jcut, jhalf, jmarked}) std::remove(p.c_str());
}

TEST(MImage, ResizeKeepsAspectWhenAsked) {
    MImage img = pattern(8, 4);
    ASSERT_TRUE(img.resize(4, 4, true));
    unsigned w = 0, h = 0;
    img.getSize(w, h);
    EXPECT_EQ(4u, w);
    EXPECT_EQ(2u, h);
    ASSERT_TRUE(img.resize(3, 5, false));
    img.getSize(w, h);
    EXPECT_EQ(3u, w);
    EXPECT_EQ(5u, h);
}

namespace {

// The CRC of a PNG chunk's type and data.
uint32_t chunkCrc(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

void putBigEndian(std::string& bytes, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char((v >> (24 - 8 * k)) & 0xFF);
}

}  // namespace

// A pipe, devices that never end (or hold nothing) and a folder are no picture: each is refused at
// once naming it, before it is opened (a pipe with no writer would wait for one), and the image
// keeps what it held. A PNG of a few hundred bytes whose header declares 16384 x 16384 pixels is
// refused as too short for them before the picture is allocated (it cost a gigabyte a read).
TEST(MImage, WhatCannotBeAPictureIsRefusedBeforeItIsRead) {
    const std::string folder = tmpPath("folder.png"), fifo = tmpPath("pipe.png"), huge = tmpPath("huge.png");
    std::remove(fifo.c_str());
    ::rmdir(folder.c_str());
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // A writer of a few bytes holds the pipe open, so that a reader that opened it would not
    // wait: it would fail on what it read, in other words.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(8, ::write(writer, "notapict", 8));
    // A 16 x 16 picture whose header says 16384 x 16384.
    const std::string small = tmpPath("small.png");
    ASSERT_TRUE(pattern(16, 16).writeToFile(small.c_str(), "png"));
    std::string bytes;
    {
        std::ifstream in(small, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ("IHDR", bytes.substr(12, 4));
    putBigEndian(bytes, 16, 16384);
    putBigEndian(bytes, 20, 16384);
    putBigEndian(bytes, 29, chunkCrc(bytes.substr(12, 17)));
    ASSERT_LT(bytes.size(), 1024u);
    std::ofstream(huge, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());

    const std::pair<std::string, std::string> rows[] = {
        {folder, "MImage: " + folder + " is not a regular file."},
        {"/dev/null", "MImage: /dev/null is not a regular file."},
        {"/dev/zero", "MImage: /dev/zero is not a regular file."},
        {"/dev/urandom", "MImage: /dev/urandom is not a regular file."},
        {fifo, "MImage: " + fifo + " is not a regular file."},
        {huge, "MImage: damaged PNG file " + huge + ": the file is too short for a 16384 x 16384 picture"},
    };
    for (const auto& [path, words] : rows) {
        MImage keep = pattern(4, 4);
        MStatus st = keep.readFromFile(path.c_str());
        EXPECT_FALSE(st) << path;
        EXPECT_NE(std::string::npos, std::string(st.errorString().asChar()).find("(" + words + ")"))
            << st.errorString().asChar();
        unsigned w = 0, h = 0;
        keep.getSize(w, h);
        EXPECT_EQ(4u, w) << path;
    }
    ::close(writer);
    for (const std::string& p : {fifo, huge, small}) std::remove(p.c_str());
    ::rmdir(folder.c_str());
}
