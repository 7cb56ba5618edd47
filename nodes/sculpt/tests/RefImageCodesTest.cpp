// The reference-picture operations through the command protocol: counting, loading files into the
// entries (the answer is the shown picture's index), showing and hiding, icon names and files, the
// errors of each code, bad picture files, and the pictures kept by the node's saved state.
#include <fstream>
#include <sstream>
#include <reze/MImage.h>
#include "display/core/KRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "nodes/sculpt/tests/SavedStateFixture.h"

using namespace sculpttest;

namespace {

struct RefImageCodes : ContentNodes {
    MorvekNode2* n = nullptr;
    std::string red, blue;
    void SetUp() override {
        ContentNodes::SetUp();
        n = &bound("n");
        red = shelltest::tempDir() + "/ref_red.png";
        blue = shelltest::tempDir() + "/ref_blue.png";
        solid(red, 4, 3, 255, 0, 0);
        solid(blue, 3, 3, 0, 0, 255);
        s.clearJournal();
    }
    static void solid(const std::string& path, int w, int h, unsigned char r, unsigned char g, unsigned char b) {
        MImage img;
        img.create(w, h, 4);
        for (int k = 0; k < w * h; ++k) {
            unsigned char* p = img.pixels() + 4 * k;
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
        ASSERT_TRUE(img.writeToFile(path.c_str(), "png"));
    }
    int answer(int c, int p0) {
        run("setAttr n.param0 " + std::to_string(p0));
        code("n", c);
        return param0("n");
    }
    // Code 171: loads a file into entry i; the answer in "param0".
    int load(int i, const std::string& path) {
        run("setAttr n.param0 " + std::to_string(i));
        code("n", 171, path);
        return param0("n");
    }
    DorvantaSDK::KRefImage* image(int i) { return n->GetRefImages()->GetImage(i); }
};

}  // namespace

// A bound node has three empty entries. Loading answers the shown index, not the loaded one;
// showing the shown picture again hides it.
TEST_F(RefImageCodes, LoadShowAndHide) {
    EXPECT_EQ(answer(167, 0), 3);
    EXPECT_EQ(answer(168, 1), 1);
    EXPECT_EQ(load(1, red), -1);
    EXPECT_EQ(answer(168, 1), 0);
    EXPECT_STREQ(image(1)->GetPath(), red.c_str());
    EXPECT_EQ(answer(172, 0), -1);
    answer(173, 1);
    EXPECT_EQ(answer(172, 0), 1);
    EXPECT_EQ(load(2, blue), 1);
    answer(173, 2);
    EXPECT_EQ(answer(172, 0), 2);
    answer(173, 2);   // the shown one again: none is shown
    EXPECT_EQ(answer(172, 0), -1);
    answer(173, 0);   // an entry without a picture cannot be shown
    EXPECT_EQ(answer(172, 0), -1);
    answer(173, -5);
    EXPECT_EQ(answer(172, 0), -1);

    run("setAttr n.param0 1");
    code("n", 170);
    const std::string icon = param2("n");
    EXPECT_EQ(icon, std::string("refimage_") + image(1)->GetName() + ".png");
    code("n", 169);
    std::string dir;
    s.mel("internalVar -userBitmapsDir", &dir);
    EXPECT_TRUE(std::ifstream(dir + icon).good());
}

// Each code's refusals, with the messages the editor shows.
TEST_F(RefImageCodes, Refusals) {
    const std::string swatchIndex = "MorvekNode2: can not write ref images swatch - no image with this index.";
    const std::string swatchNull = "MorvekNode2: can not write ref images swatch - null image.";
    struct Row {
        int code, index;
        std::string error;
    } rows[] = {
        {168, 3, swatchIndex},
        {168, -1, swatchNull},
        {169, 3, swatchIndex},
        {169, -2, swatchNull},
        {169, 0, "MorvekNode2: ref image is empty\n"},
        {169, -1, "MorvekNode2: can not write ref images swatches - IO error."},
        {170, 3, swatchIndex},
        {170, -1, swatchNull},
        {171, 3, "MorvekNode2: can not load ref image - no image with this index."},
        {171, -1, "MorvekNode2: can not load ref image - null image."},
    };
    for (const Row& r : rows) {
        s.clearJournal();
        run("setAttr n.param0 " + std::to_string(r.index));
        code("n", r.code, r.code == 171 ? red : std::string("x"));
        EXPECT_TRUE(sawError(r.error)) << r.code << " " << r.index;
    }
    // 171 refused still answers the shown index.
    run("setAttr n.param0 7");
    code("n", 171, red);
    EXPECT_EQ(param0("n"), -1);

    // Without a list: 167 answers 0, the others refuse.
    delete n->GetRefImages();
    n->RefImagesRef() = nullptr;
    EXPECT_EQ(answer(167, 5), 0);
    s.clearJournal();
    answer(172, 0);
    EXPECT_TRUE(sawError("MorvekNode2: can not write ref image swatch - null collection."));
    s.clearJournal();
    load(0, red);
    EXPECT_TRUE(sawError("MorvekNode2: can not load ref image - null collection."));
    EXPECT_TRUE(sawError("MorvekNode2: can not write ref image swatch - null collection."));
    code("n", 174);   // nothing to hand out, nothing to refuse
}

// Files that are missing, cut short or not pictures: the load error, and the entry keeps its file,
// its picture and its place as the shown one.
TEST_F(RefImageCodes, BadFilesKeepTheList) {
    load(0, red);
    answer(173, 0);
    const std::string cut = shelltest::tempDir() + "/ref_cut.png", text = shelltest::tempDir() + "/ref_text.png";
    const Bytes whole = readFile(red);
    writeFile(cut, Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    writeFile(text, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    for (const std::string& bad : {shelltest::tempDir() + "/ref_missing.png", cut, text}) {
        s.clearJournal();
        EXPECT_EQ(load(0, bad), 0) << bad;
        EXPECT_TRUE(sawError("MKRefImage::Load can not load image file (" + bad + ")\n")) << bad;
        EXPECT_STREQ(image(0)->GetPath(), red.c_str()) << bad;
        EXPECT_NE(image(0)->GetPixels(), nullptr) << bad;
    }
}

// The node's saved state keeps names and files; reading it back loads each file again and shows no
// picture, as after the tool that showed one is put down (a scene saved with the tool up opens as
// one saved with it down). A reopened node set up from its mesh keeps the pictures it read.
TEST_F(RefImageCodes, SavedStateKeepsThePictures) {
    load(1, red);
    answer(173, 1);
    image(2)->SetName("side view");
    code("n", 28);
    MorvekNode2& b = node("b");
    std::ostringstream text;
    blindValue("n")->writeASCII(text);
    run("setAttr b.blindData -type MorvekBlindData " + text.str());
    run("setAttr b.versionInt 6527");
    code("b", 29);
    ASSERT_NE(b.GetRefImages(), nullptr);
    ASSERT_EQ(b.GetRefImages()->GetCount(), 3);
    EXPECT_STREQ(b.GetRefImages()->GetImage(1)->GetPath(), red.c_str());
    EXPECT_NE(b.GetRefImages()->GetImage(1)->GetPixels(), nullptr);
    EXPECT_EQ(b.GetRefImages()->GetVisibleIndex(), -1);
    EXPECT_STREQ(b.GetRefImages()->GetImage(2)->GetName(), "side view");
    // With its picture hidden, the node written holds what the node read back holds.
    n->GetRefImages()->ShowImage(-1);
    EXPECT_EQ(stateOf(b), stateOf(*n));

    DorvantaSDK::KRefImageCollection* kept = b.GetRefImages();
    MObject mesh = MFnDependencyNode(obj("planeShape")).findPlug("outMesh").asMObject();
    b.Init(mesh, false);
    EXPECT_EQ(b.GetRefImages(), kept);
}
