/*
 * Writes a valid stream, damages it in many small ways and uses whatever each read leaves behind.
 * One test does this for a list of topology caches, the other for a subdivided UV set; both hand
 * Damage a callback that reads into a fresh object and then calls its getters. The callbacks check
 * no values, so a bad read shows up as a crash or a sanitizer report.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/KAdjQuadList.h"
#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/subdiv/KQuadLevelTopoCache.h"
#include "core/subdiv/KQuadTriSubdivLevel.h"
#include "core/subdiv/KTopoCaches.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "core/subdiv/tests/StreamRoundTrip.h"

using namespace DorvantaSDK;

namespace {

// Reads every prefix of the bytes and every copy with one byte replaced;
// whatever a read accepts is then used through its whole interface, under
// the address sanitizer.
void Damage(const std::vector<uint8_t>& good, const std::function<void(const std::vector<uint8_t>&)>& readAndUse)
{
    // The first four bytes stay intact throughout: a stream of 100 bytes gives 96 prefixes here
    // and 288 altered copies below.
    for (size_t n = 4; n < good.size(); ++n) readAndUse(std::vector<uint8_t>(good.begin(), good.begin() + n));
    for (size_t i = 4; i < good.size(); ++i)
        for (uint8_t v : {(uint8_t)0xff, (uint8_t)0x07, (uint8_t)(good[i] + 1)}) {
            std::vector<uint8_t> bad = good;
            bad[i] = v;
            readAndUse(bad);
        }
}

// Indices just past the end, and face -1, are asked for on purpose, since the getters must cope
// with them whatever counts the stream gave.
void UseLevel(KQuadTriSubdivLevel& level)
{
    KQuad q;
    for (int i = 0; i < level.GetQuadCount() + 2; ++i) level.GetQuad(i, q);
    KPoint3 p;
    uint8_t flags;
    for (int i = 0; i < level.GetVertCount() + 2; ++i) level.GetVertex(i, p, flags);
    KChildRecord rec;
    // A level without a mesh is still asked for faces -1, 0 and 1.
    const int faces = level.GetMesh() ? level.GetMesh()->GetFaceCount() : 0;
    for (int f = -1; f < faces + 2; ++f) level.GetChildFaces(f, rec);
    for (int i = 0; i < level.GetPairCount(); ++i) level.GetPairQuad(i, q);
}

std::unique_ptr<KMesh> PairedMesh()
{
    // Faces 0 and 1 share the edge 0-1, which neither flags, so they can pair; face 2 meets them
    // only at vertex 3 and flags every edge.
    std::unique_ptr<KMesh> m(new KMesh(6, 3));
    for (int v = 0; v < 6; ++v) m->SetVert(v, (float)v, (float)(v & 1), 0);
    m->SetFace(0, KMeshFace(0, 1, 2, -1, KMeshFace::kEdge1 | KMeshFace::kEdge2));
    m->SetFace(1, KMeshFace(1, 0, 3, -1, KMeshFace::kEdge1));
    m->SetFace(2, KMeshFace(3, 4, 5, -1, KMeshFace::kAllEdges));
    return m;
}

}  // namespace

TEST(DamagedStreams, QuadLevelsAndTopologyCaches)
{
    auto mesh = PairedMesh();
    KTopoCaches list;
    KQuadLevelTopoCache* cache = new KQuadLevelTopoCache(1, true, false);
    KQuadTriSubdivLevel* level = new KQuadTriSubdivLevel(mesh.get(), nullptr);
    KChildRecord rec;
    level->GetChildFaces(0, rec);
    cache->SetLevel(level);
    // The adjacency list takes the corners as a pointer and a stride, so the quads are first
    // gathered in one array, which must not be empty.
    std::vector<KQuad> quads((size_t)level->GetQuadCount());
    for (int q = 0; q < level->GetQuadCount(); ++q) level->GetQuad(q, quads[q]);
    cache->SetAdjacency(new KAdjQuadList(level->GetVertCount(), (int)quads.size(), &quads[0].corner[0], sizeof(KQuad)));
    cache->AllocCoords(3);
    for (int i = 0; i < 3; ++i) cache->SetCoord(i, KPoint3(1, 0, 0));
    list.Append(cache);
    const std::vector<uint8_t> good = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return list.Write(s); });

    Damage(good, [](const std::vector<uint8_t>& bytes) {
        KTopoCaches back;
        DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return back.Read(s); });
        for (int i = 0; i < back.GetCount(); ++i) {
            KQuadLevelTopoCache* c = static_cast<KQuadLevelTopoCache*>(back.GetCache(i));
            if (c->GetLevel()) UseLevel(*c->GetLevel());
            if (c->GetCoords())
                for (int k = 0; k < c->GetCoordCount(); ++k) (void)*c->GetCoord(k);
        }
    });
}

TEST(DamagedStreams, UVSets)
{
    KUVSubdivChannel c;
    c.Allocate(2, 5);
    // The -1 leaves one corner of face 1 without a UV, so the stream also holds that case.
    const int32_t a[3] = {0, 1, 2}, b[3] = {3, 4, -1};
    c.SetFaceUVIndices(0, a);
    c.SetFaceUVIndices(1, b);
    for (int i = 0; i < 5; ++i) c.SetUV(i, KPoint2(i * 0.2f, 1 - i * 0.2f));
    // Subdivide returns false without a level stack, and the stack takes its counts from the base,
    // so this comes after the base is filled.
    c.MakeLevels();
    ASSERT_TRUE(c.Subdivide(false));
    const std::vector<uint8_t> good = DorvantaSDK::testing::WrittenStream([&](KChunkStream& s) { return c.WriteTo(s); });

    Damage(good, [](const std::vector<uint8_t>& bytes) {
        KUVSubdivChannel back;
        DorvantaSDK::testing::ReadStream(bytes, [&](KChunkStream& s) { return back.ReadFrom(s); });
        KPoint2 p0, p1, p2;
        for (int l = 0; l < back.GetLevelCount(); ++l)
            for (int f = 0; f < back.GetLevelFaceCount(l); ++f) {
                // The triple goes to GetLevelUV unchecked, so an index that the read wrongly let
                // through is put to use.
                const int32_t* t = back.GetLevelFaceUVIndices(f, l);
                for (int k = 0; k < 3; ++k) (void)back.GetLevelUV(t[k], l);
            }
        for (int f = 0; f < (int)back.GetFaceCount(); ++f) back.GetFaceUVs(f, p0, p1, p2);
        std::unique_ptr<KUVChannel> top(back.ExtractTopLevel());
        // The results are ignored because a refused read leaves the set empty, and then there may
        // be nothing to add or remove.
        back.Subdivide(true);
        back.RemoveTopLevel();
    });
}
