#include <gtest/gtest.h>

#include "core/foundation/KChunkStream.h"
#include "core/morph/KMorphControl2.h"
#include "core/morph/tests/StreamBytes.h"

using namespace DorvantaSDK;
using DorvantaSDK::testing::Bytes;

// The joint flag of a phoneme track is the track's saved option flag: it
// survives a write and read, and files written before the joint evaluation
// existed bring it back from the same member.
TEST(KMorphControl2JointFlag, TravelsWithTheTrack)
{
    for (bool on : {true, false}) {
        KMorphControl2 t;
        t.SetType(eTrackPhonemes);
        t.SetJointFlag(on);
        KChunkStream s;
        DorvantaSDK::testing::WriteThenRead(s, [&](KChunkStream& w) { ASSERT_EQ(t.WriteTo(w), 0); });
        KMorphControl2 r;
        r.SetJointFlag(!on);
        ASSERT_EQ(r.ReadFrom(s), 0);
        EXPECT_EQ(r.GetJointFlag(), on);
        EXPECT_EQ(r.GetType(), int(eTrackPhonemes));
    }
}

TEST(KMorphControl2JointFlag, OlderTrackChunksRead)
{
    struct Case {
        bool hasFlag;
        int value;
        bool expected;
    } cases[] = {{true, 1, true}, {true, 7, true}, {true, 0, false}, {false, 0, false}};
    for (const Case& c : cases) {
        Bytes body;
        body.Begin(592).Begin(593).Int(1).End().Begin(594).Int(1).End();
        if (c.hasFlag) body.Begin(598).Int(c.value).End();
        body.Begin(595).Int(1).End().Begin(596).Str("Phonemes 01").End().End();
        KChunkStream s;
        DorvantaSDK::testing::LoadForRead(s, body);
        KMorphControl2 r;
        ASSERT_EQ(r.ReadFrom(s), 0);
        EXPECT_EQ(r.GetJointFlag(), c.expected) << c.hasFlag << " " << c.value;
        EXPECT_STREQ(r.GetName(), "Phonemes 01");
        EXPECT_TRUE(r.IsActive());
    }
}
