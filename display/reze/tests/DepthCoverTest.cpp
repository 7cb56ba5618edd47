// Which boxes the depth a line draw starts from hides: a camera at the origin looking down -z
// (90 degree field, near 1, far 11) over a 64 x 64 port whose depth is a wall at z = -5.
#include <gtest/gtest.h>

#include <vector>

#include "display/reze/KDepthCover.h"

namespace {

const int kPort = 64;
const double kNear = 1.0, kFar = 11.0;

// The window depth of eye depth z (negative, in front of the camera).
float WindowDepth(double z)
{
    const double clipZ = -(kFar + kNear) / (kFar - kNear) * z - 2.0 * kFar * kNear / (kFar - kNear);
    return static_cast<float>((clipZ / -z + 1.0) * 0.5);
}

struct Case {
    const char* name;
    float min[3], max[3];
    // A pixel of the wall opened to the background (far depth), or -1.
    int holeX, holeY;
    bool hidden;
};

TEST(DepthCover, HidesOnlyBoxesBehindTheDepthWhereverTheyReach)
{
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(kFar + kNear) / (kFar - kNear), -1,
                                   0, 0, -2.0 * kFar * kNear / (kFar - kNear), 0};
    const int viewport[4] = {0, 0, kPort, kPort};
    const double range[2] = {0.0, 1.0};
    // A box 2 wide at z -7 to -8 covers pixels 27 to 37 across (32 -+ 32 / 7); pixel 40 lies in
    // the next tile of 8, which only a smoothed line's fringe reaches.
    const Case cases[] = {
        {"behind the wall", {-1, -1, -8}, {1, 1, -7}, -1, -1, true},
        {"behind a hole at its middle", {-1, -1, -8}, {1, 1, -7}, 32, 32, false},
        {"a hole within a smoothed line's reach of its edge", {-1, -1, -8}, {1, 1, -7}, 40, 32, false},
        {"a hole far from it", {-1, -1, -8}, {1, 1, -7}, 60, 32, true},
        {"through the wall", {-1, -1, -6}, {1, 1, -4}, -1, -1, false},
        {"in front of the wall", {-1, -1, -4}, {1, 1, -3}, -1, -1, false},
        {"through the near plane", {-1, -1, -8}, {1, 1, -0.5f}, -1, -1, false},
        {"behind the eye", {-1, -1, 1}, {1, 1, 2}, -1, -1, false},
        {"outside the port", {20, 20, -8}, {22, 22, -7}, -1, -1, false},
    };
    for (const Case& c : cases) {
        std::vector<float> depth(kPort * kPort, WindowDepth(-5.0));
        if (c.holeX >= 0) depth[c.holeY * kPort + c.holeX] = 1.0f;
        KDepthCover cover;
        cover.Set(depth, viewport, projection, range);
        EXPECT_EQ(cover.Hides(c.min, c.max), c.hidden) << c.name;
    }
    const float min[3] = {-1, -1, -8}, max[3] = {1, 1, -7};
    EXPECT_FALSE(KDepthCover().Hides(min, max)) << "nothing read";
}

// A line is hidden by the depth where the nearer of its ends lies behind it along the whole line
// and a few pixels around; an end that does not project keeps it.
TEST(DepthCover, HidesLinesBehindTheDepthAlongTheirLength)
{
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(kFar + kNear) / (kFar - kNear), -1,
                                   0, 0, -2.0 * kFar * kNear / (kFar - kNear), 0};
    const int viewport[4] = {0, 0, kPort, kPort};
    const double range[2] = {0.0, 1.0};
    std::vector<float> depth(kPort * kPort, WindowDepth(-5.0));
    // An opening in the wall at the middle of the port's left half.
    depth[32 * kPort + 16] = 1.0f;
    KDepthCover cover;
    cover.Set(depth, viewport, projection, range);
    struct Line {
        const char* name;
        float a[3], b[3];
        bool hidden;
    } lines[] = {
        {"behind the wall, right half", {1, 0, -8}, {2, 0, -8}, true},
        {"behind the wall, over the opening", {-5, 0, -8}, {1, 0, -8}, false},
        {"one end in front of the wall", {1, 0, -8}, {1, 0, -4}, false},
        {"one end nearer than the near plane", {1, 0, -8}, {0.1f, 0, -0.5f}, false},
    };
    for (const Line& l : lines) {
        float wa[3], wb[3];
        const bool projected = cover.Project(l.a, wa) && cover.Project(l.b, wb);
        EXPECT_EQ(projected && cover.HidesLine(wa, wb), l.hidden) << l.name;
    }
    const float behind[3] = {0, 0, 1};
    float w[3];
    EXPECT_FALSE(cover.Project(behind, w));
}

// Read over a region of the port keeps only the region's depth: a box is hidden only where every
// tile its lines can reach lies wholly inside the region, the rest of the port being far.
TEST(DepthCover, ARegionReadHidesOnlyWhereItsTilesLieWhollyInside)
{
    const double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(kFar + kNear) / (kFar - kNear), -1,
                                   0, 0, -2.0 * kFar * kNear / (kFar - kNear), 0};
    const int viewport[4] = {0, 0, kPort, kPort};
    const double range[2] = {0.0, 1.0};
    // The box 2 wide at z -7 to -8 reaches pixels 24 to 40 with a line's fringe: tiles 3 to 5.
    const float min[3] = {-1, -1, -8}, max[3] = {1, 1, -7};
    struct Region {
        const char* name;
        int region[4];
        bool hidden;
    } regions[] = {
        {"the whole port", {0, 0, kPort, kPort}, true},
        {"whole tiles around the box", {16, 16, 32, 32}, true},
        {"the box's tiles exactly", {24, 24, 24, 24}, true},
        {"a tile of the box cut by the region's edge", {28, 16, 20, 32}, false},
        {"beside the box", {48, 0, 16, kPort}, false},
        {"empty", {10, 10, 0, 0}, false},
    };
    for (const Region& r : regions) {
        std::vector<float> depth(static_cast<size_t>(r.region[2] * r.region[3]), WindowDepth(-5.0));
        KDepthCover cover;
        cover.Set(depth, r.region, viewport, projection, range);
        EXPECT_TRUE(cover.IsSet()) << r.name;
        EXPECT_EQ(cover.Hides(min, max), r.hidden) << r.name;
    }
    const int region[4] = {16, 16, 32, 32};
    KDepthCover cover;
    cover.Set(std::vector<float>(10, WindowDepth(-5.0)), region, viewport, projection, range);
    EXPECT_FALSE(cover.IsSet()) << "fewer values than the region's pixels";
    EXPECT_FALSE(cover.Hides(min, max));
}

}  // namespace
