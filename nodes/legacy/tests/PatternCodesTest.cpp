// The legacy node's brush patterns and reference pictures through the command protocol: loading
// the shipped list on demand, selecting and the second click that deselects, the index refusals
// with their messages, reading every pattern again, the pictures shown one at a time, and preview
// file names that stay one file in the user's bitmap directory whatever the names hold.
#include <fstream>
#include <reze/MFnPluginData.h>
#include <reze/MImage.h>
#include "display/core/KRefImage.h"
#include "display/reze/MKRefImageCollection.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KSubdivMesh.h"
#include "maps/core/KPattern.h"
#include "maps/core/KPatternCollection.h"
#include "nodes/legacy/tests/CodeNodeFixture.h"

using namespace legacytest;
using reze::testing::Line;

namespace {

bool exists(const std::string& path) { return std::ifstream(path).good(); }

const char* const kHint = "Click pattern again to un select it.";

// The data object on "blindData" (a new one each time the state is stored).
const void* blindData(MorvekNode& n) {
    MObject value = n.plug(MorvekLegacyAttr::aBlindData).asMObject();
    return value.isNull() ? nullptr : MFnPluginData(value).constData();
}

struct Pictures : CodeNode {
    std::string red;
    void SetUp() override {
        CodeNode::SetUp();
        red = shelltest::tempDir() + "/legacy_ref_red.png";
        MImage img;
        img.create(4, 3, 4);
        for (int k = 0; k < 12; ++k) {
            unsigned char* p = img.pixels() + 4 * k;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
        ASSERT_TRUE(img.writeToFile(red.c_str(), "png"));
    }
    int answer(int c, int index) {
        at(index, c);
        return param0();
    }
    int load(int index, const std::string& path) {
        setParam2(path);
        return answer(162, index);
    }
    DorvantaSDK::KRefImage* image(int i) { return n->GetRefImages()->GetImage(i); }
};

}  // namespace

// The count loads the shipped list; a plain select keeps its pattern, a second click on the
// selected pattern deselects without the hint, and -1 deselects everything.
TEST_F(CodeNode, PatternsSelectAndToggle) {
    ASSERT_FALSE(n->HasPatterns());
    code(72);
    EXPECT_EQ(param0(), 4);
    at(1, 79);
    EXPECT_EQ(param2(), "ring");

    at(2, 77);
    code(78);
    EXPECT_EQ(param0(), 2);
    at(2, 77);
    code(78);
    EXPECT_EQ(param0(), -1);
    EXPECT_EQ(count(Line::kInfo, kHint), 1);

    at(3, 76);
    at(3, 76);
    code(78);
    EXPECT_EQ(param0(), 3);
    at(-1, 76);
    code(78);
    EXPECT_EQ(param0(), -1);
    EXPECT_EQ(count(Line::kInfo, kHint), 1);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// Each index refusal with its message; the string queries answer "undef". Only -1 has a meaning
// below 0, and only for select, toggle and the swatch files.
TEST_F(CodeNode, PatternIndexRefusals) {
    code(72);
    const int patterns = param0();
    struct Row {
        int code, index;
        std::string error;
    } rows[] = {
        {74, patterns, "MorvekNode: can not delete pattern - no pattern with this index\n"},
        {74, -1, "MorvekNode: can not delete pattern - no pattern with this index\n"},
        {75, patterns, "MorvekNode: can not load pattern - no pattern with this index\n"},
        {76, patterns, "MorvekNode: can not select pattern - no pattern with this index\n"},
        {76, -2, "MorvekNode: can not select pattern - no pattern with this index\n"},
        {77, -7, "MorvekNode: can not select pattern - no pattern with this index\n"},
        {79, patterns, "MorvekNode: can not get pattern name - no pattern with this index\n"},
        {79, -1, "MorvekNode: can not get pattern name - no pattern with this index\n"},
        {80, -3, "MorvekNode: can not set pattern name - no pattern with this index\n"},
        {81, patterns, "MorvekNode: can not write pattern swatch - no pattern with this index\n"},
        {82, -2, "MorvekNode: can not get pattern swatch image name - no pattern with this index\n"},
    };
    for (const Row& r : rows) {
        s.clearJournal();
        setParam2("kept");
        at(r.index, r.code);
        EXPECT_TRUE(sawError(r.error)) << r.code << " " << r.index << ": " << s.lastError();
        if (r.code == 79 || r.code == 82) {
            EXPECT_EQ(param2(), "undef") << r.code;
        }
    }
    code(72);
    EXPECT_EQ(param0(), patterns);
}

// Without a collection the codes that do not load one refuse; delete stores the node state even
// when it refuses.
TEST_F(CodeNode, PatternsWithoutACollection) {
    delete n->GetPatternCollection();
    *n->PatternCollectionRef() = nullptr;
    const void* before = blindData(*n);
    at(0, 74);
    EXPECT_TRUE(sawError("MorvekNode: can not delete pattern - null pattern collection\n"));
    EXPECT_NE(blindData(*n), before);
    code(73);
    EXPECT_TRUE(sawError("MorvekNode: can not add pattern - null pattern collection\n"));
    at(0, 77);
    EXPECT_TRUE(sawError("MorvekNode: can not select pattern - null pattern collection\n"));
    at(0, 80);
    EXPECT_TRUE(sawError("MorvekNode: can not set pattern name - null pattern collection\n"));
    code(83);   // nothing to read again, nothing to refuse
    EXPECT_EQ(n->GetPatternCollection(), nullptr);
}

// Every pattern read again has its preview written; an added empty pattern is reported, the others
// still get theirs. -1 writes every preview.
TEST_F(CodeNode, PatternsReadAgainAndPreviews) {
    code(72);
    const std::string dir = bitmaps();
    at(0, 82);
    const std::string first = param2();
    std::remove((dir + first).c_str());
    code(83);
    EXPECT_TRUE(exists(dir + first));
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();

    code(73);
    code(84);
    EXPECT_EQ(count(Line::kError, "MorvekNode: pattern is empty."), 1);
    at(4, 81);
    EXPECT_EQ(count(Line::kError, "MorvekNode: pattern is empty."), 2);
    at(4, 82);
    EXPECT_EQ(param2(), "EMPTY.png");

    std::remove((dir + first).c_str());
    at(-1, 81);
    EXPECT_TRUE(exists(dir + first));
    EXPECT_TRUE(sawError("MorvekNode: can not write pattern swatches - IO error\n"));   // the empty one
}

// A pattern name from "param2" (or a node file or scene) that looks like a path still gives one
// file inside the user's bitmap directory.
TEST_F(CodeNode, PatternPreviewNamesStayOneFile) {
    code(72);
    const std::string dir = bitmaps();
    for (const std::string name : {"../../escaped", "/tmp/absolute", "a/b\\\\c"}) {
        setParam2(name);
        at(0, 80);
        at(0, 79);
        ASSERT_EQ(param2(), name == "a/b\\\\c" ? std::string("a/b\\c") : name);
        at(0, 82);
        const std::string file = param2();
        EXPECT_EQ(file.rfind("kpattern_", 0), 0u) << file;
        EXPECT_EQ(file.find('/'), std::string::npos) << file;
        EXPECT_EQ(file.find('\\'), std::string::npos) << file;
        at(0, 81);
        EXPECT_TRUE(exists(dir + file)) << file;
    }
    EXPECT_FALSE(exists(dir + "kpattern_../../escaped.png"));
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// A new node has three empty pictures. Loading answers the shown index, not the loaded one; the
// shown picture toggled again hides all; a picture without pixels cannot be shown.
TEST_F(Pictures, LoadShowAndHide) {
    EXPECT_EQ(answer(158, 0), 3);
    EXPECT_EQ(answer(159, 1), 1);
    EXPECT_EQ(load(1, red), -1);
    EXPECT_EQ(answer(159, 1), 0);
    EXPECT_EQ(answer(163, 0), -1);
    at(1, 164);
    EXPECT_EQ(answer(163, 0), 1);
    at(0, 164);   // no pixels: the shown one stays
    EXPECT_EQ(answer(163, 0), 1);
    EXPECT_EQ(load(2, red), 1);
    at(1, 164);
    EXPECT_EQ(answer(163, 0), -1);

    at(0, 161);
    EXPECT_EQ(param2(), "EMPTY.png");
    at(1, 161);
    const std::string icon = param2();
    EXPECT_EQ(icon, std::string("refimage_") + image(1)->GetName() + ".png");
    std::remove((bitmaps() + icon).c_str());
    at(1, 160);
    EXPECT_TRUE(exists(bitmaps() + icon));
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}

// A picture name that looks like a path gives one icon file in the bitmap directory.
TEST_F(Pictures, IconNamesStayOneFile) {
    load(0, red);
    image(0)->SetName("../../../outside/icon");
    at(0, 161);
    const std::string icon = param2();
    EXPECT_EQ(icon.rfind("refimage_", 0), 0u) << icon;
    EXPECT_EQ(icon.find('/'), std::string::npos) << icon;
    at(0, 160);
    EXPECT_TRUE(exists(bitmaps() + icon));
}

// Each code's refusals with its messages; without a collection loading shows both messages.
TEST_F(Pictures, Refusals) {
    const std::string noIndex = "MorvekNode: can not write ref images swatch - no image with this index.";
    const std::string nullImage = "MorvekNode: can not write ref images swatch - null image.";
    struct Row {
        int code, index;
        std::string error;
    } rows[] = {
        {159, 3, noIndex},
        {159, -1, nullImage},
        {160, 3, noIndex},
        {160, -2, nullImage},
        {160, 0, "MorvekNode: ref image is empty\n"},
        {160, -1, "MorvekNode: can not write ref images swatches - IO error."},
        {161, 3, noIndex},
        {161, -1, nullImage},
        {162, 3, "MorvekNode: can not load ref image - no image with this index."},
        {162, -1, "MorvekNode: can not load ref image - null image."},
    };
    setParam2(red);
    for (const Row& r : rows) {
        s.clearJournal();
        at(r.index, r.code);
        EXPECT_TRUE(sawError(r.error)) << r.code << " " << r.index << ": " << s.lastError();
    }

    delete n->GetRefImages();
    n->RefImagesRef() = nullptr;
    EXPECT_EQ(answer(158, 5), 0);
    s.clearJournal();
    load(0, red);
    EXPECT_TRUE(sawError("MorvekNode: can not load ref image - null collection."));
    EXPECT_TRUE(sawError("MorvekNode: can not write ref image swatch - null collection."));
    EXPECT_EQ(param0(), 0);   // not written
    code(165);                // unconnected: nothing to hand out
}

// Clearing a target empties its geometry; an index past the targets does nothing, silently.
TEST_F(CodeNode, ClearTarget) {
    DorvantaSDK::KMorphTarget* target = n->GetTarget(0);
    ASSERT_NE(target, nullptr);
    DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh());
    offsets.SetGlobalVert(4, DorvantaSDK::KPoint3(0, 0.25f, 0));
    ASSERT_TRUE(target->SetFromSubdivMesh(&offsets));
    ASSERT_TRUE(target->HasDeltas());
    at(0, 148);
    EXPECT_FALSE(target->HasDeltas());
    at(n->GetTargetCount(), 148);
    at(-1, 148);
    EXPECT_TRUE(nodeErrors(s).empty()) << s.lastError();
}
