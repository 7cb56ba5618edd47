// The neutral's saved form: 1666 {1667 {1652 {1653 mesh}}}, read back to the
// same mesh; a cut stream gives a code and no report.
#include <cstring>

#include "core/foundation/KChunkStream.h"
#include "reze/binding/MKNeutral.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

// Writes a one-triangle neutral to a chunk stream, checks the nesting of the chunks in the raw
// bytes, then reads back the whole stream and a shortened one.
class MKNeutralTest : public HostTest {};

TEST_F(MKNeutralTest, RoundTripAndCutStream)
{
    MKNeutral neutral;
    neutral.GetMesh().Allocate(3, 1);
    neutral.GetMesh().SetVert(0, KPoint3(0, 0, 0));
    neutral.GetMesh().SetVert(1, KPoint3(1, 0, 0));
    neutral.GetMesh().SetVert(2, KPoint3(0, 1, 0.5f));
    neutral.GetMesh().SetFace(0, KMeshFace(0, 1, 2, 0));
    KChunkStream s;
    s.BeginWrite();
    ASSERT_EQ(0, neutral.WriteTo(s));
    s.EndWrite();
    const unsigned char* d = s.GetData();
    EXPECT_EQ('!', d[4]);
    // Ids are stored low byte first. Each nested id starts three bytes after its parent's, at 5, 8
    // and 11, so inner chunks follow the outer header directly.
    EXPECT_EQ(1666, d[5] | (d[6] << 8));
    EXPECT_EQ(1667, d[8] | (d[9] << 8));
    EXPECT_EQ(1652, d[11] | (d[12] << 8));

    ASSERT_EQ(0, s.BeginRead());
    MKNeutral copy;
    ASSERT_EQ(0, copy.ReadFrom(s));
    ASSERT_EQ(3, copy.GetMesh().GetVertCount());
    EXPECT_FLOAT_EQ(0.5f, copy.GetMesh().GetVert(2)->z);
    EXPECT_EQ(2, copy.GetMesh().GetFace(0)->v[2]);

    KChunkStream cut;
    // Dropping the last six bytes leaves the opening intact: BeginRead still succeeds, and the
    // failure has to come from ReadFrom.
    cut.Resize(s.GetSize() - 6);
    std::memcpy(cut.GetData(), s.GetData(), s.GetSize() - 6);
    ASSERT_EQ(0, cut.BeginRead());
    // Emptied just before the failing read, so any error line found afterwards comes from that
    // read.
    session.clearJournal();
    MKNeutral broken;
    EXPECT_NE(0, broken.ReadFrom(cut));
    EXPECT_TRUE(Lines(reze::testing::Line::kError).empty());
}

}  // namespace
