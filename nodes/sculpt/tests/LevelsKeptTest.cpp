// Levels added through the node's subdivide code stay what they were: on the bunny (closed,
// triangles, planar UVs) and on a plane of quads (open edges), two levels are added as a user's MEL
// adds them, a target holding offsets on level 1 is carried to level 2 in tangent space, and every
// level's positions, faces and UVs, the top level's frames and the target's carried offsets are
// compared bit for bit with digests taken from the code as it stood before it was made faster.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/engine/KMeshObject.h"
#include "core/morph/KMorphTarget.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "nodes/sculpt/tests/BoundNodeFixture.h"

using namespace sculpttest;
using DorvantaSDK::KPoint3;

namespace {

// FNV-1a over the bytes given, 64 bits.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    void add(float f) { add(&f, sizeof f); }
    void add(int32_t i) { add(&i, sizeof i); }
};

std::string hex(uint64_t h) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The digests of one mesh after its two levels, one text per part.
struct LevelDigests {
    std::vector<std::string> parts;
};

struct LevelsKept : Registered {
    MorvekNode2* n = nullptr;

    void SetUp() override {
        Registered::SetUp();
        run(editorStubs());
    }
    // Sends a level code as a user's MEL sends it and answers "param0".
    std::string code(int c) {
        run("setAttr n.commnad " + std::to_string(c));
        run("setAttr n.execute 1");
        return run("getAttr n.param0");
    }
    // Offsets on a band of level 1's vertices in target 0, as a sculpted region holds them.
    void sculptLevelOne() {
        // A node that failed to bind (its mesh missing) has no level to sculpt.
        ASSERT_NE(n->GetDeltaMesh(), nullptr);
        DorvantaSDK::KSubdivMesh offsets(*n->GetDeltaMesh(), false);
        const int top = offsets.GetLevelCount() - 1;
        const int count = offsets.GetLevelVertCount(top);
        offsets.ZeroAllLevels();
        for (int v = count / 4; v < count / 2; ++v)
            offsets.AddToGlobalVert(v, KPoint3(0.01f * std::sin(0.01f * v), 0.02f, 0.01f * std::cos(0.02f * v)));
        while (n->GetTargetCount() < 1) n->AddExtraTarget();
        n->GetTarget(0)->SetFromSubdivMesh(&offsets);
    }

    LevelDigests digests() {
        LevelDigests out;
        DorvantaSDK::KMeshObject* object = n->GetMeshObject();
        DorvantaSDK::KSubdivMesh* mesh = object->GetMesh();
        for (int level = 0; level < mesh->GetLevelCount(); ++level) {
            Digest points, faces;
            for (int i = 0; i < mesh->GetLevelVertCount(level); ++i) {
                const KPoint3& p = *mesh->GetLevelVert(i, level);
                points.add(p.x), points.add(p.y), points.add(p.z);
            }
            for (int i = 0; i < mesh->GetLevelFaceCount(level); ++i) {
                const DorvantaSDK::KMeshFace& f = *mesh->GetLevelFace(i, level);
                faces.add(f.v[0]), faces.add(f.v[1]), faces.add(f.v[2]), faces.add(f.id);
                faces.add(static_cast<int32_t>(f.flags));
            }
            out.parts.push_back("level " + std::to_string(level) + " points " +
                                std::to_string(mesh->GetLevelVertCount(level)) + " " + hex(points.h));
            out.parts.push_back("level " + std::to_string(level) + " faces " +
                                std::to_string(mesh->GetLevelFaceCount(level)) + " " + hex(faces.h));
        }
        for (int c = 0; c < object->UVChannelCount(); ++c) {
            DorvantaSDK::KUVSubdivChannel* uv = object->UVChannelAt(c);
            for (int level = 0; uv && level < uv->GetLevelCount(); ++level) {
                Digest d;
                for (int i = 0; i < uv->GetLevelUVCount(level); ++i) {
                    const DorvantaSDK::KPoint2& p = uv->GetLevelUV(i, level);
                    d.add(p.x), d.add(p.y);
                }
                for (int i = 0; i < uv->GetLevelFaceCount(level); ++i) d.add(uv->GetLevelFaceUVIndices(i, level), 12);
                out.parts.push_back("uv " + std::to_string(c) + " level " + std::to_string(level) + " " +
                                    std::to_string(uv->GetLevelUVCount(level)) + " " + hex(d.h));
            }
        }
        // Every corner's frame on the top level.
        const int top = mesh->GetLevelCount() - 1;
        Digest frames;
        for (int f = 0; f < mesh->GetLevelFaceCount(top); ++f)
            for (int corner = 0; corner < 3; ++corner) {
                DorvantaSDK::KXform x;
                object->GetBases()->GetFrame(x, top, f, corner);
                for (int r = 0; r < 4; ++r)
                    for (int col = 0; col < 3; ++col) frames.add(x.At(r, col));
            }
        out.parts.push_back("frames " + hex(frames.h));
        // The target's offsets on every level, as it carries them.
        DorvantaSDK::KSubdivMesh carried(*n->GetDeltaMesh(), false);
        carried.ZeroAllLevels();
        DorvantaSDK::KMorphTarget::CopyToSubdivMeshCallback copy(&carried);
        n->GetTarget(0)->Traverse(copy, 1, -1);
        Digest offsets;
        for (int i = 0; i < carried.GetVertCount(); ++i) {
            const KPoint3& p = carried.GetGlobalVert(i);
            offsets.add(p.x), offsets.add(p.y), offsets.add(p.z);
        }
        out.parts.push_back("target " + std::to_string(carried.GetVertCount()) + " " + hex(offsets.h));
        // The sculpt's offsets and the paint on every level.
        Digest deltas, paint;
        DorvantaSDK::KSubdivMesh* delta = n->GetDeltaMesh();
        for (int i = 0; i < delta->GetVertCount(); ++i) {
            const KPoint3& p = delta->GetGlobalVert(i);
            deltas.add(p.x), deltas.add(p.y), deltas.add(p.z);
        }
        DorvantaSDK::KColorDelta* colors = n->GetColorDelta();
        for (int level = 0; level < colors->GetLevelCount(); ++level)
            for (int i = 0; i < colors->GetVertCount(level); ++i) {
                for (const KPoint3& c : {colors->GetColorAt(i, level), colors->GetBaseColorAt(i, level)})
                    paint.add(c.x), paint.add(c.y), paint.add(c.z);
                paint.add(colors->GetAlphaAt(i, level)), paint.add(colors->GetStencilAt(i, level));
            }
        out.parts.push_back("deltas " + std::to_string(delta->GetVertCount()) + " " + hex(deltas.h));
        out.parts.push_back("paint " + std::to_string(colors->GetLevelCount()) + " " + hex(paint.h));
        return out;
    }

    // Binds the node to the shape, adds level 1, sculpts it (and paints a band of it when asked),
    // adds level 2.
    LevelDigests twoLevels(const std::string& shape, bool paint = false) {
        n = &node("n");
        MObject mesh = MFnDependencyNode(obj(shape)).findPlug("outMesh").asMObject();
        *n->ColorDeltaRef() = new MKColorDelta(n, mesh);
        n->Init(mesh, false);
        EXPECT_EQ(code(97), "1");
        sculptLevelOne();
        if (::testing::Test::HasFatalFailure()) return {};
        if (paint) {
            DorvantaSDK::KColorDelta* colors = n->GetColorDelta();
            for (int v = 0; v < colors->GetVertCount(1) / 3; ++v) {
                colors->SetColorAt(v, 1, KPoint3(0.5f + 0.001f * v, 0.25f, 0.1f));
                colors->SetAlphaAt(v, 1, 0.75f);
            }
        }
        EXPECT_EQ(code(97), "1");
        return digests();
    }
};

std::string bunnyObj() {
    const char* root = std::getenv("DORVANTA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/commands/tests/data/bunny_uv.obj";
}

void expectParts(const LevelDigests& got, const std::vector<std::string>& expected) {
    ASSERT_EQ(got.parts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got.parts[i], expected[i]);
}

}  // namespace

// The bunny: triangles, closed, front and back sharing their planar UVs.
TEST_F(LevelsKept, BunnyLevelsAreAsBefore) {
    run("file -import \"" + bunnyObj() + "\"");
    const LevelDigests got = twoLevels(run("ls -type mesh \"bunny*\""));
    for (const std::string& p : got.parts) std::printf("%s\n", p.c_str());
    expectParts(got,
                {"level 0 points 1839 b2b08bf3e8873ae9", "level 0 faces 3674 bfe99525c678679e",
                  "level 1 points 11024 777a53f3f132ae5a", "level 1 faces 22044 5bc74b318e7cf83f",
                  "level 2 points 44090 68d2ce9d8769a03a", "level 2 faces 88176 96eff904af03cc47",
                  "uv 0 level 0 1839 f74e1ad418be2e52", "uv 0 level 1 11024 0cada60648cfedb3",
                  "uv 0 level 2 44090 5064540b4ed52f4b", "frames 7a607b089c3d8cd3", "target 44090 575c60e444019c2c",
                  "deltas 44090 5fc40cfa559ac223", "paint 3 743f794acd929340"});
}

// A plane of quads (open edges) and a sphere of quads closed by triangle fans at its poles, painted.
TEST_F(LevelsKept, QuadLevelsAreAsBefore) {
    const struct {
        const char* make;
        const char* shape;
        bool paint;
        std::vector<std::string> expected;
    } rows[] = {
        {"polyPlane -n quads -sx 9 -sy 6 -w 2 -h 1.5", "quadsShape", false,
         {"level 0 points 70 8835d1d70325b6ae", "level 0 faces 108 f845ed215839069f",
          "level 1 points 247 77dcdae1274067d5", "level 1 faces 432 e721dd6f1dce461f",
          "level 2 points 925 d39ee31cca83afee", "level 2 faces 1728 a9cfd8be71419143",
          "uv 0 level 0 70 c801f3aea2c72474", "uv 0 level 1 247 6a17828d7ab58663",
          "uv 0 level 2 925 8027dd46d22c6352", "frames 64a0e89b08fab913", "target 925 f82e1b298438e36d",
          "deltas 925 938cf6f9f0699953", "paint 3 e533bca3dc74529f"}},
        {"polySphere -n ball -r 1 -sx 10 -sy 7", "ballShape", true,
         {"level 0 points 62 ffda16b26596fedd", "level 0 faces 120 e2d43b7c237cee33",
          "level 1 points 262 30af4b82b94258ac", "level 1 faces 520 8b49f9f1cda548bf",
          "level 2 points 1042 4e5f30cac5be62bd", "level 2 faces 2080 5911324b3a21e887",
          "uv 0 level 0 86 5ee422d1d193f915", "uv 0 level 1 311 0e90a6ea4c95735d",
          "uv 0 level 2 1141 ad3edbe95b1a3e83", "frames 8576a4d0492e58e4", "target 1042 c370e8712f445bda",
          "deltas 1042 839cc2de4154fba3", "paint 3 e12bb26a7b47bea5"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.make);
        run(row.make);
        const LevelDigests got = twoLevels(row.shape, row.paint);
        expectParts(got, row.expected);
        run("delete n");
    }
}
