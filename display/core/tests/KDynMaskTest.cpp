#include <gtest/gtest.h>

#include <cstring>

#include "display/core/KDynMask.h"

using namespace DorvantaSDK;

namespace {

struct TestMask : KDynMask {
    const char* GetName() const override { return "Edge Mask"; }
    float GetValue(KNode*, const KPoint3& p) override { return ValueAt(int(p.x), int(p.y)); }
    KPoint3 GetColor() const override { return KPoint3(1, 1, 1); }
    // Puts a grey level into the red channel of every held pixel.
    void Fill(unsigned char grey)
    {
        for (int i = 0; i < GetPixelCount(); ++i) image[4 * i] = grey;
    }
};

}  // namespace

TEST(KDynMask, NoImageMasksNothingOut)
{
    TestMask m;
    EXPECT_FALSE(m.HasImage());
    EXPECT_EQ(m.GetPixelCount(), 0);
    EXPECT_EQ(m.ValueAt(0, 0), 0.0f);
    m.ApplyThreshold(1.0f);  // nothing to threshold
    EXPECT_FALSE(m.Resize(1, 5));
    EXPECT_FALSE(m.HasImage());
}

TEST(KDynMask, ThresholdOfTheGreyLevelsAgainstTheCeiling)
{
    struct Case {
        unsigned char grey;
        float ceiling;
        float value;
    } cases[] = {
        {255, 0.0f, 1.0f},  // ceiling 0: a grey level never exceeds 1
        {0, 1.0f, 1.0f},    // ceiling 1: grey 0 stays
        {1, 1.0f, 0.0f},    // ceiling 1: any grey above 0 is masked
        {128, 0.5f, 0.0f},  // 0.502 + 0.5 > 1
        {127, 0.5f, 1.0f},  // 0.498 + 0.5 <= 1
    };
    for (const Case& c : cases) {
        TestMask m;
        ASSERT_TRUE(m.Resize(4, 3));
        m.Fill(c.grey);
        m.ApplyThreshold(c.ceiling);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(m.ValueAt(x, y), c.value) << int(c.grey) << " " << c.ceiling;
        const unsigned char masked = c.value == 0.0f ? 255 : 0;
        const unsigned char want[4] = {masked, 0, 0, masked};
        EXPECT_EQ(std::memcmp(m.GetImage() + 4 * 5, want, 4), 0);
    }
}

TEST(KDynMask, LookupBoundsAndResize)
{
    TestMask m;
    ASSERT_TRUE(m.Resize(4, 3));
    m.Fill(0);
    m.ApplyThreshold(0.0f);
    // Held pixels are x 0..2, y 0..1; the last row and column of the port
    // and everything outside read 0.
    struct Case {
        int x, y;
        float v;
    } cases[] = {{0, 0, 1}, {2, 1, 1}, {3, 0, 0}, {0, 2, 0}, {-1, 0, 0}, {0, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(m.ValueAt(c.x, c.y), c.v) << c.x << "," << c.y;
    // Pixel (x, y) is value y (width - 1) + x.
    const_cast<float*>(m.GetValues())[1 * 3 + 2] = 0.25f;
    EXPECT_EQ(m.GetValue(nullptr, KPoint3(2, 1, 0)), 0.25f);

    // A new port size reallocates; the same size keeps the buffers.
    const float* before = m.GetValues();
    ASSERT_TRUE(m.Resize(4, 3));
    EXPECT_EQ(m.GetValues(), before);
    ASSERT_TRUE(m.Resize(6, 5));
    EXPECT_EQ(m.GetWidth(), 6);
    EXPECT_EQ(m.GetHeight(), 5);
    EXPECT_EQ(m.GetPixelCount(), 20);
    EXPECT_EQ(m.ValueAt(4, 3), 0.0f);  // fresh buffers hold nothing masked-in yet
    // A refused size keeps the old buffers and size.
    EXPECT_FALSE(m.Resize(0, 0));
    EXPECT_EQ(m.GetWidth(), 6);
}
