/*
 * Pins the byte layout of a joint's chunk, then reads the same stream into a second joint and
 * copies that one to check that names are not shared.
 */
#include "core/morph/KJoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/foundation/KChunkStream.h"

using namespace DorvantaSDK;

namespace {

// Drops the first four bytes of the stream, so the result starts at the joint's own chunk marker.
std::vector<uint8_t> Body(const KChunkStream& s)
{
    return std::vector<uint8_t>(s.GetData() + 4, s.GetData() + s.GetSize());
}

} // namespace

TEST(KJoint, WritesItsChunkAndReadsItBack)
{
    KJoint j;
    // Four different bytes make the byte order visible: the stream holds 4, 3, 2, 1.
    j.tag = 0x01020304;
    j.SetName("jaw");
    j.rotate = KPoint3(1, 2, 3);
    j.translate = KPoint3(4, 5, 6);
    j.scale = KPoint3(7, 8, 9);

    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(j.Write(s), 0);
    std::vector<uint8_t> body = Body(s);
    // 1622 { 1623 word, 1624 name, 1625 rotate, 1626 translate, 1627 scale }
    const uint8_t head[] = {'!', 0x56, 0x06, '!', 0x57, 0x06, '@', 4, 3, 2, 1, '*', '!', 0x58, 0x06, '%', 4, 0, 0, 0,
                            'j', 'a', 'w', 0, '*', '!', 0x59, 0x06, '+'};
    ASSERT_GT(body.size(), sizeof head);
    EXPECT_EQ(0, std::memcmp(body.data(), head, sizeof head));
    // After the '+' of rotate come 12 float bytes and a closing '*', two whole 17-byte members,
    // and the outer '*': 29 + 13 + 34 + 1 = 77.
    EXPECT_EQ(body.size(), sizeof head + 12 + 1 + 2 * (3 + 1 + 12 + 1) + 1);

    s.EndWrite();
    s.BeginRead();
    KJoint back;
    ASSERT_EQ(back.Read(s), 0);
    EXPECT_EQ(back.tag, 0x01020304u);
    EXPECT_STREQ(back.GetName(), "jaw");
    EXPECT_EQ(back.rotate, KPoint3(1, 2, 3));
    EXPECT_EQ(back.translate, KPoint3(4, 5, 6));
    EXPECT_EQ(back.scale, KPoint3(7, 8, 9));
    EXPECT_EQ(s.GetDepth(), 0);

    KJoint copy(back);
    EXPECT_STREQ(copy.GetName(), "jaw");
    // Compares pointers, not text: the copy must hold its own string.
    EXPECT_NE(copy.GetName(), back.GetName());
    EXPECT_EQ(copy.tag, back.tag);
    copy.SetName(nullptr);
    EXPECT_EQ(copy.GetName(), nullptr);
}
