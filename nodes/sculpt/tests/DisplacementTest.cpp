// A displacement image imported into the sculpt delta (code 129) and drawn into the preview file
// (code 130): the zero level, the direction kinds, the settings' errors and bad image files, each
// leaving the node unchanged.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <reze/MFnPointArrayData.h>
#include <reze/MImage.h>
#include <reze/MPointArray.h>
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
    // The offsets the node's output adds to the base vertices, as code 105 answers them.
    std::vector<KPoint3> output() {
        send(105);
        MObject data = n->plug(MorvekAttr::aParam2).asMObject();
        MPointArray points = MFnPointArrayData(data).array();
        std::vector<KPoint3> out;
        for (unsigned int i = 0; i < points.length(); ++i)
            out.push_back(KPoint3(static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                                  static_cast<float>(points[i].z)));
        return out;
    }
    // Every vertex of the output moved by `d`.
    void expectEveryOffset(const KPoint3& d) {
        const std::vector<KPoint3> out = output();
        ASSERT_EQ(out.size(), 121u);
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].x, d.x, 1e-4f) << i;
            EXPECT_NEAR(out[i].y, d.y, 1e-4f) << i;
            EXPECT_NEAR(out[i].z, d.z, 1e-4f) << i;
        }
    }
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

// With the middle grey as zero, black sinks every vertex by half the strength along its normal
// (+y on the plane): strength 2 gives (0, -1, 0); with black as zero it moves nothing.
TEST_F(Displacement, BlackSinksByHalfTheStrengthAroundTheMiddleGrey) {
    useImage(grey("black.png", 0));
    run("setAttr n.dispImpStrength 2");
    send(129);
    expectEveryOffset(KPoint3(0, -1, 0));

    n->GetDeltaMesh()->ZeroAllLevels();
    run("setAttr n.dispImpCenter 0");
    send(129);
    expectEveryOffset(KPoint3(0, 0, 0));
}

// A white image with black as zero lifts every vertex by the strength along its normal; a
// direction kind other than 1 and 2 moves nothing.
TEST_F(Displacement, DirectionKinds) {
    useImage(grey("white.png", 255));
    run("setAttr n.dispImpCenter 0");
    send(129);
    expectEveryOffset(KPoint3(0, 1, 0));
    n->GetDeltaMesh()->ZeroAllLevels();
    run("setAttr n.dipImpDirKind 0");
    send(129);
    expectEveryOffset(KPoint3(0, 0, 0));
}

// With a face selection only the selected vertices take the import; the others keep their delta.
TEST_F(Displacement, OnlySelectedVerticesTakeTheImport) {
    DorvantaSDK::KMeshObject* object = n->GetMeshObject();
    object->SetFaceSelected(0, 1, true);
    object->UpdateHasSelection();
    ASSERT_TRUE(object->HasSelection());
    useImage(grey("black.png", 0));
    send(129);
    const std::vector<KPoint3> d = output();
    int moved = 0;
    for (size_t i = 0; i < d.size(); ++i) {
        const bool selected = object->IsVertSelected(static_cast<int>(i));
        EXPECT_NEAR(d[i].y, selected ? -0.5f : 0.0f, 1e-4f) << i;
        EXPECT_EQ(d[i].x, 0.0f) << i;
        EXPECT_EQ(d[i].z, 0.0f) << i;
        moved += selected;
    }
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, static_cast<int>(d.size()));
}

// Every setting error and every unreadable image warns, fails the write and leaves the delta as it
// was.
TEST_F(Displacement, BadSettingsAndImagesChangeNothing) {
    n->GetDeltaMesh()->SetGlobalVert(5, KPoint3(0.1f, 0.2f, 0.3f));
    const std::vector<KPoint3> before = delta();
    const std::string good = grey("good.png", 0);
    // The import's write fails.
    auto refused = [this] {
        ASSERT_TRUE(n->plug(MorvekAttr::aCommnad).setValue(129));
        EXPECT_FALSE(n->plug(MorvekAttr::aExecute).setValue(1));
    };

    refused();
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
        refused();
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not open displacement file '" + bad + "'.")) << bad;
        expectUnchanged(before);
    }

    useImage(good);
    for (int channel : {-1, 1}) {
        s.clearJournal();
        run("setAttr n.dispImpUVChan " + std::to_string(channel));
        refused();
        EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: UV set with specified index does not exist (")) << channel;
        expectUnchanged(before);
    }
    run("setAttr n.dispImpUVChan 0");

    run("setAttr n.dipImpDirKind 2");
    s.clearJournal();
    refused();
    EXPECT_TRUE(s.saw(Line::kWarning, "Morvek: can not import displacement, directions map file not specified."));
    run("setAttr n.dimpDirFile -type \"string\" \"" + cut + "\"");
    s.clearJournal();
    refused();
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
    expectEveryOffset(KPoint3(-0.5f, 0, 0));  // black sinks by half against the red direction
}

// The preview leaves the delta alone and writes a 230 x 230 picture of the displaced surface over
// the background. A level the mesh does not have draws the base level: the same picture.
TEST_F(Displacement, ThePreviewDrawsTheSurfaceAtTheLevelOrTheBase) {
    std::string bitmaps;
    ASSERT_TRUE(s.mel("internalVar -userBitmapsDir", &bitmaps));
    const std::string file = bitmaps + "MVXPLCE.png";
    useImage(grey("black.png", 0));
    const std::vector<KPoint3> before = delta();
    auto preview = [&](int level) {
        std::remove(file.c_str());
        run("setAttr n.param0 " + std::to_string(level));
        send(130);
        std::vector<unsigned char> pixels;
        MImage written;
        EXPECT_TRUE(written.readFromFile(file.c_str()));
        unsigned int w = 0, h = 0;
        written.getSize(w, h);
        EXPECT_EQ(w, 230u);
        EXPECT_EQ(h, 230u);
        if (const unsigned char* p = written.pixels()) pixels.assign(p, p + 4 * w * h);
        return pixels;
    };
    const std::vector<unsigned char> top = preview(-1);
    expectUnchanged(before);
    ASSERT_EQ(top.size(), 230u * 230u * 4u);
    // The surface covers part of the picture: not every pixel is the corner's background.
    int drawn = 0;
    for (size_t i = 0; i < top.size(); i += 4)
        drawn += top[i] != top[0] || top[i + 1] != top[1] || top[i + 2] != top[2];
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(preview(0), top);  // the plane has its base level only
    EXPECT_EQ(preview(5), top);
}

// The progress step of the displacement pass never divides by zero.
TEST(DisplacementProgress, AtLeastOneStepPerThousandFaces) {
    EXPECT_FLOAT_EQ(MorvekNode2::displacementProgressStep(0), 0.6f);
    EXPECT_FLOAT_EQ(MorvekNode2::displacementProgressStep(999), 0.6f);
    EXPECT_FLOAT_EQ(MorvekNode2::displacementProgressStep(3500), 0.2f);
}
