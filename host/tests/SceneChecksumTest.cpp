// The binary scene's checksum: the published 32-bit FNV-1a values, and the sum taken in runs of
// bytes the same as the sum taken byte after byte for every length, content and start.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>
#include "scene/SceneChecksum.h"

using namespace reze;

TEST(SceneChecksumTest, PublishedValues) {
    struct Case {
        std::string text;
        uint32_t sum;
    };
    const Case cases[] = {{"", 0x811c9dc5u}, {"a", 0xe40c292cu}, {"foobar", 0xbf9cf968u}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.sum, sceneChecksum(c.text.data(), c.text.size())) << c.text;
        EXPECT_EQ(c.sum, sceneChecksumBytewise(c.text.data(), c.text.size())) << c.text;
    }
}

TEST(SceneChecksumTest, RunsGiveTheByteAfterByteSum) {
    std::mt19937 random(84);
    // Contents that drive the low byte through few or many states.
    std::vector<std::vector<char>> contents(5, std::vector<char>((1 << 20) + 4096 + 77));
    for (size_t i = 0; i < contents[0].size(); ++i) {
        contents[0][i] = static_cast<char>(random());
        contents[1][i] = 0;
        contents[2][i] = static_cast<char>(0xFF);
        contents[3][i] = static_cast<char>(i & 1 ? 0x93 : 0x6C);
        contents[4][i] = static_cast<char>(random() % 7 ? 0 : 1u << (random() % 8));
    }
    // Lengths around the 4096-byte runs and the 64-byte blocks inside them.
    const size_t lengths[] = {0, 1, 63, 64, 4095, 4096, 4097, 8191, 8192 + 63, 3 * 4096 + 4095, (1 << 20) + 4096 + 77};
    const uint32_t starts[] = {kSceneChecksumStart, 0, 0xFFFFFFFFu, 0x12345693u};
    for (size_t c = 0; c < contents.size(); ++c)
        for (size_t n : lengths)
            for (uint32_t h : starts)
                EXPECT_EQ(sceneChecksumBytewise(contents[c].data(), n, h), sceneChecksum(contents[c].data(), n, h))
                    << "content " << c << ", " << n << " bytes, start " << h;
    // Continued over pieces of any size, from any place in memory.
    const std::vector<char>& bytes = contents[0];
    const uint32_t whole = sceneChecksumBytewise(bytes.data() + 3, 3 * 4096 + 1000);
    uint32_t h = kSceneChecksumStart;
    size_t at = 3;
    for (size_t piece : {4096 + 5, 7, 2 * 4096 + 988}) {
        h = sceneChecksum(bytes.data() + at, piece, h);
        at += piece;
    }
    EXPECT_EQ(3 + 3 * 4096 + 1000, at);
    EXPECT_EQ(whole, h);
}
