#include "maps/reze/MKMapImage.h"
#include "maps/reze/tests/MapBakeHost.h"

using namespace maptest_host;

TEST(MapImage, FormatFromTheFileName)
{
    const struct {
        const char* name;
        const char* format;
    } rows[] = {
        {"/maps/out.jpeg", "jpg"},     {"/maps/out.png", "png"},      {"/maps/out", "jpg"},
        {"/maps/out.PNG", "PNG"},      {"/maps/out.JPEG", "jpg"},     {"/maps/out.jpg", "jpg"},
        // Folders with dots (a user's "j.doe", a temporary "tmp.zzV1wl") and spaces.
        {"/home/j.doe/maps/out.png", "png"}, {"/my.maps/out", "jpg"}, {"/tmp.a b/x y/out.png", "png"},
        {"out.tar.png", "png"},        {"map", "jpg"},                {"/maps/out.", "jpg"},
        {"/maps/.png", "jpg"},         {"/a.b/", "jpg"},
    };
    for (const auto& r : rows) EXPECT_EQ(MKMapImage::FormatFor(r.name).str(), r.format) << r.name;
}

TEST(MapImage, ByteEncodings)
{
    EXPECT_EQ(MKMapImage::SignedByte(0.0f), 127);
    EXPECT_EQ(MKMapImage::SignedByte(1.0f), 255);
    EXPECT_EQ(MKMapImage::SignedByte(-1.0f), 0);
    EXPECT_EQ(MKMapImage::SignedByte(0.5f), 191);
    EXPECT_EQ(MKMapImage::UnitByte(0.5f), 127);
    EXPECT_EQ(MKMapImage::UnitByte(1.0f), 255);
    // Out of range: held, not wrapped.
    EXPECT_EQ(MKMapImage::UnitByte(1.2f), 255);
    EXPECT_EQ(MKMapImage::UnitByte(-0.1f), 0);
}

TEST_F(HostMaps, WritesInTheNamedFormatAndLeavesNoPartialFile)
{
    MImage image;
    ASSERT_TRUE(MKMapImage::Create(image, 4, 2));
    std::string why;
    for (const char* name : {"out.jpeg", "out.png", "out"}) {
        ASSERT_TRUE(MKMapImage::Write(image, Path(name), why)) << why;
    }
    EXPECT_EQ(Magic(Path("out.jpeg")), "jpg");
    EXPECT_EQ(Magic(Path("out.png")), "png");
    EXPECT_EQ(Magic(Path("out")), "jpg");
    // A format the host cannot write: an error and no file, not even a part.
    EXPECT_FALSE(MKMapImage::Write(image, Path("out.tif"), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Listing(), "out\nout.jpeg\nout.png\n");
    // A folder whose name has a dot and a space does not change the format.
    ASSERT_EQ(0, mkdir(Path("j.doe maps").c_str(), 0755));
    ASSERT_TRUE(MKMapImage::Write(image, Path("j.doe maps/out.png"), why)) << why;
    ASSERT_TRUE(MKMapImage::Write(image, Path("j.doe maps/out"), why)) << why;
    EXPECT_EQ(Magic(Path("j.doe maps/out.png")), "png");
    EXPECT_EQ(Magic(Path("j.doe maps/out")), "jpg");
    // A folder that does not exist.
    EXPECT_FALSE(MKMapImage::CanWriteTo(Path("none/out.png"), why));
    EXPECT_FALSE(MKMapImage::Write(image, Path("none/out.png"), why));
}
