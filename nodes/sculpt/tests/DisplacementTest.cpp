// A displacement image imported into the sculpt delta (code 129) and drawn into the preview file
// (code 130): the zero level, the direction kinds, the settings' errors and bad image files, each
// leaving the node unchanged.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <reze/MImage.h>
#include "core/engine/KMeshObject.h"
#include "nodes/sculpt/tests/PlaneNodeFixture.h"

using namespace sculpttest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

struct Displacement : PlaneNode {
    std::string dir;
    void SetUp() override {
        PlaneNode::SetUp();
        dir = shelltest::tempDir();
        s.clearJournal();
    }
    // A solid image of one grey value.
    std::string grey(const std::string& name, unsigned char value, unsigned int w = 8, unsigned int h = 8) {
        MImage image;
        image.create(w, h, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (unsigned int i = 0; i < w * h; ++i) p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = value, p[4 * i + 3] = 255;
        const std::string path = dir + "/" + name;
        image.writeToFile(path.c_str(), "png");
        return path;
    }
    void useImage(const std::string& path) { run("setAttr n.dimpDispFile -type \"string\" \"" + path + "\""); }
    static float length(const KPoint3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
    void expectUnchanged(const std::vector<KPoint3>& before) {
        const std::vector<KPoint3> after = delta();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].x, before[i].x) << i;
            EXPECT_EQ(after[i].y, before[i].y) << i;
            EXPECT_EQ(after[i].z, before[i].z) << i;
        }
    }
};

}  // namespace

// With the middle grey as zero, black sinks every vertex by half the strength along its normal;
// with black as zero it moves nothing.
TEST_F(Displacement, BlackSinksByHalfTheStrengthAroundTheMiddleGrey) {
    useImage(grey("black.png", 0));
    run("setAttr n.dispImpStrength 2");
    send(129);
    for (const KPoint3& p : delta()) EXPECT_NEAR(length(p), 1.0f, 1e-4f);

    n->GetDeltaMesh()->ZeroAllLevels();
    run("setAttr n.dispImpCenter 0");
    send(129);
    for (const KPoint3& p : delta()) EXPECT_NEAR(length(p), 0.0f, 1e-6f);
}

// A white image with black as zero lifts every vertex by the strength; a direction kind other than
// 1 and 2 moves nothing.
TEST_F(Displacement, DirectionKinds) {
    useImage(grey("white.png", 255));
    run("setAttr n.dispImpCenter 0");
    send(129);
    for (const KPoint3& p : delta()) EXPECT_NEAR(length(p), 1.0f, 1e-4f);
    n->GetDeltaMesh()->ZeroAllLevels();
    run("setAttr n.dipImpDirKind 0");
    send(129);
    for (const KPoint3& p : delta()) EXPECT_EQ(length(p), 0.0f);
}

// With a face selection only the selected vertices take the import; the others keep their delta.
TEST_F(Displacement, OnlySelectedVerticesTakeTheImport) {
    DorvantaSDK::KMeshObject* object = n->GetMeshObject();
    object->SetFaceSelected(0, 1, true);
    object->UpdateHasSelection();
    ASSERT_TRUE(object->HasSelection());
    useImage(grey("black.png", 0));
    send(129);
    const std::vector<KPoint3> d = delta();
    int moved = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        const bool selected = object->IsVertSelected(static_cast<int>(i));
        EXPECT_NEAR(length(d[i]), selected ? 0.5f : 0.0f, 1e-4f) << i;
        moved += selected;
    }
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, static_cast<int>(d.size()));
}

// Every setting error and every unreadable image warns and leaves the delta as it was.
TEST_F(Displacement, BadSettingsAndImagesChangeNothing) {
    n->GetDeltaMesh()->SetGlobalVert(5, KPoint3(0.1f, 0.2f, 0.3f));
    const std::vector<KPoint3> before = delta();
    const std::string good = grey("good.png", 0);

    send(129);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not import displacement, image file not specified."));
    expectUnchanged(before);

    const std::string text = dir + "/not_an_image.png", cut = dir + "/cut.png";
    std::ofstream(text) << "no picture here";
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    for (const std::string& bad : {dir + "/missing.png", text, cut}) {
        s.clearJournal();
        useImage(bad);
        send(129);
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not open displacement file '" + bad + "'.")) << bad;
        expectUnchanged(before);
    }

    useImage(good);
    for (int channel : {-1, 1}) {
        s.clearJournal();
        run("setAttr n.dispImpUVChan " + std::to_string(channel));
        send(129);
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: UV set with specified index does not exist (")) << channel;
        expectUnchanged(before);
    }
    run("setAttr n.dispImpUVChan 0");

    run("setAttr n.dipImpDirKind 2");
    s.clearJournal();
    send(129);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not import displacement, directions map file not specified."));
    run("setAttr n.dimpDirFile -type \"string\" \"" + cut + "\"");
    s.clearJournal();
    send(129);
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not open directions map file '" + cut + "'."));
    expectUnchanged(before);
}

// A directions map of another size than the displacement image is sampled at its own size: one
// object-space direction for every vertex.
TEST_F(Displacement, ADirectionsMapOfItsOwnSize) {
    MImage image;
    image.create(3, 5, 4, MImage::kByte);
    unsigned char* p = image.pixels();
    for (int i = 0; i < 15; ++i) p[4 * i] = 255, p[4 * i + 1] = 0, p[4 * i + 2] = 0, p[4 * i + 3] = 255;
    const std::string dirs = dir + "/dirs.png";
    image.writeToFile(dirs.c_str(), "png");
    useImage(grey("black16.png", 0, 16, 16));
    run("setAttr n.dipImpDirKind 2; setAttr n.dispImpDirSpace 1");
    run("setAttr n.dimpDirFile -type \"string\" \"" + dirs + "\"");
    send(129);
    for (const KPoint3& d : delta()) EXPECT_NEAR(length(d), 0.5f, 1e-4f);
}

// The preview leaves the delta alone and writes a 230 x 230 picture.
TEST_F(Displacement, ThePreviewWritesItsPicture) {
    std::string bitmaps;
    ASSERT_TRUE(s.mel("internalVar -userBitmapsDir", &bitmaps));
    const std::string file = bitmaps + "MVXPLCE.png";
    std::remove(file.c_str());
    useImage(grey("black.png", 0));
    const std::vector<KPoint3> before = delta();
    run("setAttr n.param0 -1");
    send(130);
    expectUnchanged(before);
    MImage written;
    ASSERT_TRUE(written.readFromFile(file.c_str()));
    unsigned int w = 0, h = 0;
    written.getSize(w, h);
    EXPECT_EQ(w, 230u);
    EXPECT_EQ(h, 230u);
}

// The progress step of the displacement pass never divides by zero.
TEST(DisplacementProgress, AtLeastOneStepPerThousandFaces) {
    EXPECT_FLOAT_EQ(MorvekNode2::displacementProgressStep(0), 0.6f);
    EXPECT_FLOAT_EQ(MorvekNode2::displacementProgressStep(999), 0.6f);
    EXPECT_FLOAT_EQ(MorvekNode2::displacementProgressStep(3500), 0.2f);
}
