// The legacy node's displacement import (code 123) and preview (code 124) through the command
// protocol: the middle grey as zero, the direction kinds, the first face deciding a vertex's UV at
// a seam, the progress steps, the settings' warnings leaving the delta as it was, the level
// refusal of the preview, and the preview file.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>
#include <reze/MFnMesh.h>
#include <reze/MImage.h>
#include <reze/MPointArray.h>
#include "core/engine/KMeshObject.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "nodes/legacy/tests/CodeNodeFixture.h"

using namespace legacytest;
using reze::testing::Line;
using DorvantaSDK::KPoint3;

namespace {

struct Displacement : CodeNode {
    std::string dir = shelltest::tempDir();
    // An image whose every texel has the grey `value`, or, with `rightColumn`, a two-column image
    // whose right column (reached only at u = 1) has that grey and whose left column is black.
    std::string grey(const std::string& name, unsigned char value, bool rightColumn = false) {
        const unsigned int w = rightColumn ? 2 : 8, h = rightColumn ? 2 : 8;
        MImage image;
        image.create(w, h, 4, MImage::kByte);
        unsigned char* p = image.pixels();
        for (unsigned int i = 0; i < w * h; ++i) {
            const unsigned char v = rightColumn && i % w == 0 ? 0 : value;
            p[4 * i] = p[4 * i + 1] = p[4 * i + 2] = v, p[4 * i + 3] = 255;
        }
        const std::string path = dir + "/legacy_disp_" + name;
        image.writeToFile(path.c_str(), "png");
        return path;
    }
    void useImage(const std::string& path) { run("setAttr n.dimpDispFile -type \"string\" \"" + path + "\""); }
    std::vector<KPoint3> delta() {
        DorvantaSDK::KSubdivMesh* d = n->GetDeltaMesh();
        std::vector<KPoint3> out;
        for (int i = 0; i < d->GetLevelVertCount(d->GetLevelCount() - 1); ++i) out.push_back(d->GetGlobalVert(i));
        return out;
    }
    static float length(const KPoint3& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
    // What the deformed plane's output moved every base vertex by, against the flat plane it deforms.
    std::vector<KPoint3> outputOffsets() {
        const MPointArray out = points("nPlaneShape");
        MPointArray rest;
        MFnMesh(obj("nPlaneShapeOrig")).getPoints(rest);
        std::vector<KPoint3> d;
        for (unsigned int i = 0; i < out.length() && i < rest.length(); ++i)
            d.push_back(KPoint3(static_cast<float>(out[i].x - rest[i].x), static_cast<float>(out[i].y - rest[i].y),
                                static_cast<float>(out[i].z - rest[i].z)));
        return d;
    }
    void expectEveryOffset(const std::vector<KPoint3>& all, const KPoint3& d) {
        ASSERT_FALSE(all.empty());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_NEAR(all[i].x, d.x, 1e-4f) << i;
            EXPECT_NEAR(all[i].y, d.y, 1e-4f) << i;
            EXPECT_NEAR(all[i].z, d.z, 1e-4f) << i;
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
    void zeroDelta() {
        for (int i = 0; i < static_cast<int>(delta().size()); ++i) n->GetDeltaMesh()->SetGlobalVert(i, KPoint3());
    }
    // The progress percentages the window showed.
    std::vector<int> progress() const {
        std::vector<int> out;
        const std::string edit = "progressWindow -edit -progress ";
        for (const std::string& l : s.lines(Line::kMel))
            if (l.rfind(edit, 0) == 0) out.push_back(std::stoi(l.substr(edit.size())));
        return out;
    }
};

}  // namespace

// The middle grey is zero: 127.5 of 255 lies between two bytes, so black (d = -0.5) and white
// (d = +0.5) move every vertex by half the strength along its normal. With black as zero, black
// moves nothing and white moves by the whole strength. A direction kind other than 1 and 2 moves
// nothing, yet the pass runs to its end.
TEST_F(Displacement, GreyValuesAndDirectionKinds) {
    struct Row {
        unsigned char grey;
        int center, kind;
        float strength, moved;
    } rows[] = {
        {0, 1, 1, 2.0f, 1.0f},   {255, 1, 1, 2.0f, 1.0f}, {0, 0, 1, 2.0f, 0.0f},
        {255, 0, 1, 1.5f, 1.5f}, {255, 0, 0, 1.0f, 0.0f}, {255, 0, 3, 1.0f, 0.0f},
    };
    for (const Row& r : rows) {
        zeroDelta();
        useImage(grey("g" + std::to_string(r.grey) + ".png", r.grey));
        run("setAttr n.dispImpCenter " + std::to_string(r.center) + "; setAttr n.dipImpDirKind " +
            std::to_string(r.kind) + "; setAttr n.dispImpStrength " + std::to_string(r.strength));
        code(123);
        SCOPED_TRACE(std::to_string(r.grey) + " " + std::to_string(r.kind));
        // Along the plane's normal (+y), against it for black around the middle grey.
        expectEveryOffset(delta(), KPoint3(0, r.grey == 0 ? -r.moved : r.moved, 0));
    }
    // Black with the middle grey as zero sinks against the normal, white lifts along it.
    zeroDelta();
    run("setAttr n.dispImpCenter 1; setAttr n.dipImpDirKind 1; setAttr n.dispImpStrength 1");
    useImage(grey("black.png", 0));
    code(123);
    const KPoint3 sunk = delta()[4];
    zeroDelta();
    useImage(grey("white.png", 255));
    code(123);
    const KPoint3 lifted = delta()[4];
    expectEveryOffset({sunk}, KPoint3(0, -0.5f, 0));
    expectEveryOffset({lifted}, KPoint3(0, 0.5f, 0));
    // The output adds the delta as it is: the plane sinks by half along its normal.
    zeroDelta();
    useImage(grey("black.png", 0));
    code(123);
    expectEveryOffset(outputOffsets(), KPoint3(0, -0.5f, 0));
}

// The import adds to what the delta held; the display is flagged as changed.
TEST_F(Displacement, TheImportAddsToTheDelta) {
    n->GetDeltaMesh()->SetGlobalVert(4, KPoint3(0.25f, 0, 0));
    useImage(grey("white0.png", 255));
    run("setAttr n.dispImpCenter 0");
    n->SetDisplayChanged(false);
    code(123);
    EXPECT_TRUE(n->DisplayChangedRef());
    expectEveryOffset({delta()[4]}, KPoint3(0.25f, 1.0f, 0));
}

// Where a vertex has two UVs (a seam), the first face in base order that reaches it decides: only
// the right column of the image (u = 1) is white.
TEST_F(Displacement, AtASeamTheFirstFaceWins) {
    DorvantaSDK::KSubdivMesh* mesh = n->GetSubdivMesh();
    DorvantaSDK::KUVSubdivChannel* uvs = n->GetMeshObject()->GetUVChannel(0);
    ASSERT_EQ(mesh->GetLevelCount(), 1);
    const int faces = mesh->GetLevelFaceCount(0);
    // A UV index at u = 1 for corner c of face f that keeps the face's UV triangle open (a closed
    // one has no tangent frame).
    auto edgeUV = [&](int f, int c) {
        const int32_t* t = uvs->GetFaceUVIndices(f);
        const DorvantaSDK::KPoint2 a = uvs->GetUV(t[(c + 1) % 3]), b = uvs->GetUV(t[(c + 2) % 3]);
        for (int u = 0; u < static_cast<int>(uvs->GetUVCount()); ++u) {
            const DorvantaSDK::KPoint2 p = uvs->GetUV(u);
            const float area = (a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x);
            if (p.x == 1.0f && std::fabs(area) > 1e-6f) return u;
        }
        return -1;
    };
    // A vertex of the last face, away from u = 1, that an earlier face reaches.
    int vertex = -1, corner = -1, first = -1;
    for (int c = 0; c < 3 && vertex < 0; ++c) {
        const int v = mesh->GetLevelFace(faces - 1, 0)->v[c];
        if (uvs->GetUV(uvs->GetFaceUVIndices(faces - 1)[c]).x == 1.0f) continue;
        for (int f = 0; f < faces - 1 && first < 0; ++f)
            for (int k = 0; k < 3; ++k)
                if (mesh->GetLevelFace(f, 0)->v[k] == v) first = f;
        if (first >= 0) vertex = v, corner = c;
    }
    ASSERT_GE(vertex, 0);
    int32_t triple[3];
    std::copy(uvs->GetFaceUVIndices(faces - 1), uvs->GetFaceUVIndices(faces - 1) + 3, triple);
    triple[corner] = edgeUV(faces - 1, corner);
    ASSERT_GE(triple[corner], 0);
    uvs->SetFaceUVIndices(faces - 1, triple);

    useImage(grey("right_white.png", 255, true));
    run("setAttr n.dispImpCenter 0");
    code(123);
    EXPECT_NEAR(length(delta()[vertex]), 0.0f, 1e-5f);   // the earlier face's UV: black

    // The same UV given to the earlier face decides the other way.
    zeroDelta();
    int32_t early[3];
    std::copy(uvs->GetFaceUVIndices(first), uvs->GetFaceUVIndices(first) + 3, early);
    for (int k = 0; k < 3; ++k)
        if (mesh->GetLevelFace(first, 0)->v[k] == vertex) early[k] = edgeUV(first, k);
    uvs->SetFaceUVIndices(first, early);
    code(123);
    EXPECT_NEAR(length(delta()[vertex]), 1.0f, 1e-4f);
}

// Below 1000 base faces: 10 % after the delta is taken, 40 % before the pass, then one step of 60 %.
TEST_F(Displacement, ProgressSteps) {
    useImage(grey("black2.png", 0));
    code(123);
    EXPECT_EQ(progress(), (std::vector<int>{10, 40, 100}));
    EXPECT_TRUE(s.saw(Line::kMel, "progressWindow -endProgress;"));
}

// Every setting error and every unreadable image warns, fails the write and leaves the delta as it
// was; an empty file name opens no progress window.
TEST_F(Displacement, BadSettingsAndImagesChangeNothing) {
    n->GetDeltaMesh()->SetGlobalVert(5, KPoint3(0.1f, 0.2f, 0.3f));
    const std::vector<KPoint3> before = delta();
    const std::string good = grey("good.png", 0);
    // The import's write fails.
    auto refused = [this] {
        run("setAttr n.commnad 123");
        EXPECT_FALSE(s.mel("setAttr n.execute 1"));
    };

    refused();
    EXPECT_TRUE(sawWarning("Morvek: can not import displacement, image file not specified."));
    EXPECT_FALSE(s.saw(Line::kMel, "progressWindow"));
    expectUnchanged(before);

    const std::string text = dir + "/legacy_not_an_image.png";
    std::ofstream(text) << "no picture here";
    for (const std::string& bad : {dir + "/legacy_missing.png", text}) {
        s.clearJournal();
        useImage(bad);
        refused();
        EXPECT_TRUE(sawWarning("Morvek: can not open displacement file '" + bad + "'.")) << bad;
        expectUnchanged(before);
    }

    useImage(good);
    code(117);
    const int sets = param0();
    for (int channel : {-1, sets}) {
        s.clearJournal();
        run("setAttr n.dispImpUVChan " + std::to_string(channel));
        refused();
        EXPECT_TRUE(sawWarning("Morvek: UV set with specified index does not exist (" + std::to_string(channel) + ")."))
            << channel;
        expectUnchanged(before);
    }
    run("setAttr n.dispImpUVChan 0; setAttr n.dipImpDirKind 2");
    s.clearJournal();
    refused();
    EXPECT_TRUE(sawWarning("Morvek: can not import displacement, directions map file not specified."));
    EXPECT_TRUE(s.saw(Line::kMel, "progressWindow -endProgress;"));
    run("setAttr n.dimpDirFile -type \"string\" \"" + text + "\"");
    s.clearJournal();
    refused();
    EXPECT_TRUE(sawWarning("Morvek: can not open directions map file '" + text + "'."));
    expectUnchanged(before);
}

// An object-space directions map (pure red: +x) moves every vertex along x.
TEST_F(Displacement, ObjectSpaceDirectionsMap) {
    MImage image;
    image.create(3, 5, 4, MImage::kByte);
    unsigned char* p = image.pixels();
    for (int i = 0; i < 15; ++i) p[4 * i] = 255, p[4 * i + 1] = 0, p[4 * i + 2] = 0, p[4 * i + 3] = 255;
    const std::string dirs = dir + "/legacy_dirs.png";
    image.writeToFile(dirs.c_str(), "png");
    useImage(grey("white3.png", 255));
    run("setAttr n.dispImpCenter 0; setAttr n.dipImpDirKind 2; setAttr n.dispImpDirSpace 1");
    run("setAttr n.dimpDirFile -type \"string\" \"" + dirs + "\"");
    code(123);
    expectEveryOffset(delta(), KPoint3(1.0f, 0, 0));
}

// The preview leaves the delta alone and writes its 230 x 230 file; a level the delta lacks is
// refused before anything is read.
TEST_F(Displacement, ThePreviewWritesItsFile) {
    const std::string file = bitmaps() + "MVXPLCE.png";
    std::remove(file.c_str());
    useImage(grey("black4.png", 0));
    const std::vector<KPoint3> before = delta();
    at(-1, 124);
    expectUnchanged(before);
    MImage written;
    ASSERT_TRUE(written.readFromFile(file.c_str()));
    unsigned int w = 0, h = 0;
    written.getSize(w, h);
    EXPECT_EQ(w, 230u);
    EXPECT_EQ(h, 230u);

    std::remove(file.c_str());
    const int levels = n->GetDeltaMesh()->GetLevelCount();
    for (int level : {levels, -2}) {
        s.clearJournal();
        at(level, 124);
        EXPECT_TRUE(sawError("MorvekNode: can not preview displacement - no subdivision level " + std::to_string(level) +
                             "."))
            << level;
    }
    EXPECT_FALSE(std::ifstream(file).good());
}

// Codes 126 and 127 run nothing.
TEST_F(Displacement, CodesWithoutAnOperation) {
    const std::vector<KPoint3> before = delta();
    setParam2("kept");
    for (int c : {126, 127}) at(5, c);
    expectUnchanged(before);
    EXPECT_EQ(param0(), 5);
    EXPECT_EQ(param2(), "kept");
    EXPECT_TRUE(s.lines(Line::kError).empty());
}
