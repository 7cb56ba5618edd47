// Host meshes read into core triangles: face ids, edge bits, the polygon map
// and corner labels, and what the readers do with meshes they cannot take whole.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include <reze/MFnMesh.h>
#include <reze/MPointArray.h>

#include "reze/binding/MKHostTriangles.h"
#include "reze/binding/MKMesh.h"
#include "reze/binding/MKSubdivMesh.h"
#include "reze/binding/MKColorDelta.h"
#include "reze/binding/MUVSubdivChannel.h"
#include "reze/binding/tests/BindingFixtures.h"

using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;
using namespace binding_test;

namespace {

class MeshReadTest : public HostTest {};

// A quad (0 1 2 3), a triangle (1 4 5) and a pentagon (6 .. 10).
Polygons QuadTrianglePentagon()
{
    Polygons p;
    p.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0, 2, 1, 0, 3, 0, 0, 4, 0, 0, 4.5f, 1, 0, 3.5f, 2, 0, 2.5f, 1, 0};
    p.counts = {4, 3, 5};
    p.loops = {0, 1, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10};
    return p;
}

const uint8_t B0 = KMeshFace::kEdge0, B1 = KMeshFace::kEdge1, B2 = KMeshFace::kEdge2;
const uint8_t D0 = KMeshFace::kDiag0, D1 = KMeshFace::kDiag1, D2 = KMeshFace::kDiag2;

}  // namespace

// The host fans every polygon from its first corner: the quad gives (0 1 2)
// and (0 2 3), sharing the diagonal 0-2 (edge 2 of the first, edge 0 of the
// second); the pentagon gives (6 7 8) (6 8 9) (6 9 10), whose last edge 10-6
// wraps round the loop and is a boundary edge.
TEST_F(MeshReadTest, TrianglesCarryTheirNumberBoundaryAndDiagonalBits)
{
    MObject mesh = MakeMesh(QuadTrianglePentagon());
    ASSERT_FALSE(mesh.isNull());
    MKPoly2Faces map;
    MKSubdivMesh subdiv(mesh, map);
    MKMesh plain(mesh);

    struct Row {
        int v[3];
        uint8_t subdivFlags;
    };
    const Row rows[] = {
        {{0, 1, 2}, uint8_t(B0 | B1 | D2)},      {{0, 2, 3}, uint8_t(D0 | B1 | B2)},
        {{1, 4, 5}, uint8_t(B0 | B1 | B2)},      {{6, 7, 8}, uint8_t(B0 | B1 | D2)},
        {{6, 8, 9}, uint8_t(D0 | B1 | D2)},      {{6, 9, 10}, uint8_t(D0 | B1 | B2)},
    };
    ASSERT_EQ(6, subdiv.GetFaceCount());
    ASSERT_EQ(6, plain.GetFaceCount());
    EXPECT_EQ(11, subdiv.GetVertCount());
    for (int t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        for (const KMeshFace* f : {subdiv.GetFace(t), plain.GetFace(t)}) {
            EXPECT_EQ(rows[t].v[0], f->v[0]);
            EXPECT_EQ(rows[t].v[1], f->v[1]);
            EXPECT_EQ(rows[t].v[2], f->v[2]);
            EXPECT_EQ(t, f->id);
        }
        EXPECT_EQ(rows[t].subdivFlags, subdiv.GetFace(t)->flags);
        // The plain reader sets the boundary bits only.
        EXPECT_EQ(rows[t].subdivFlags & KMeshFace::kAllEdges, plain.GetFace(t)->flags);
    }
    EXPECT_EQ((MKPoly2Faces{{0, 1}, {2}, {3, 4, 5}}), map);
    EXPECT_EQ(1, subdiv.GetLevelCount());
    EXPECT_FLOAT_EQ(4.5f, subdiv.GetVert(8)->x);
}

// A triangle's three edges are boundary edges whichever corner its loop
// starts at.
TEST_F(MeshReadTest, ATriangleHasThreeBoundaryBitsInAnyRotation)
{
    for (const std::vector<int>& loop : {std::vector<int>{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}}) {
        Polygons p;
        p.xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        p.counts = {3};
        p.loops = loop;
        MKPoly2Faces map;
        MKSubdivMesh m(MakeMesh(p), map);
        ASSERT_EQ(1, m.GetFaceCount());
        EXPECT_EQ(KMeshFace::kAllEdges, m.GetFace(0)->flags);
    }
}

// Each base vertex takes the unit axis of the first corner that reaches it:
// triangle (0 1 2) labels 0, 1, 2 with x, y, z; (0 2 3) adds 3 as z.
TEST_F(MeshReadTest, CornerLabelsComeFromTheFirstTriangleReachingAVertex)
{
    MKPoly2Faces map;
    MKSubdivMesh m(MakeMesh(QuadTrianglePentagon()), map);
    ASSERT_TRUE(m.HasBarycentric());
    const KPoint3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const KPoint3 expected[] = {x, y, z, z, y, z, x, y, z, z, z};
    for (int v = 0; v < 11; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(expected[v].x, m.GetGlobalBary(v).x);
        EXPECT_EQ(expected[v].y, m.GetGlobalBary(v).y);
        EXPECT_EQ(expected[v].z, m.GetGlobalBary(v).z);
    }
    // The reader without a map sets no labels.
    MKSubdivMesh plain(MakeMesh(QuadTrianglePentagon()));
    EXPECT_FALSE(plain.HasBarycentric());
}

TEST_F(MeshReadTest, EmptyAndForeignObjectsGiveEmptyMeshes)
{
    Polygons noPolygons;
    noPolygons.xyz = {0, 0, 0, 1, 0, 0};
    MKPoly2Faces map;
    MKSubdivMesh verts(MakeMesh(noPolygons), map);
    EXPECT_EQ(2, verts.GetVertCount());
    EXPECT_EQ(0, verts.GetFaceCount());
    EXPECT_TRUE(map.empty());

    MKPoly2Faces none;
    MKSubdivMesh notMesh(MObject(), none);
    EXPECT_EQ(0, notMesh.GetVertCount());
    EXPECT_EQ(0, notMesh.GetFaceCount());
    EXPECT_EQ(nullptr, notMesh.GetCollection());
    EXPECT_EQ(0, MKMesh(MObject()).GetFaceCount());
    EXPECT_TRUE(Lines(reze::testing::Line::kError).empty());
}

// Meshes the core cannot take whole. A loop that names a vertex twice makes a
// fan triangle with a repeated corner, which is left out with a warning (the
// numbering of the rest, the polygon map and the UV triples agree); points
// that are not finite numbers are read as 0; open and non-manifold meshes
// read as they are.
TEST_F(MeshReadTest, DamagedMeshesAreReadWithoutWhatCannotBeUsed)
{
    Polygons repeated;
    repeated.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    repeated.counts = {4, 3};
    repeated.loops = {0, 1, 1, 2, 0, 2, 3};  // fan (0 1 1) (0 1 2), then (0 2 3)
    MKPoly2Faces map;
    MKSubdivMesh m(MakeMesh(repeated), map);
    ASSERT_EQ(2, m.GetFaceCount());
    EXPECT_EQ((MKPoly2Faces{{0}, {1}}), map);
    EXPECT_EQ(2, m.GetFace(0)->v[2]);
    EXPECT_EQ(1, m.GetFace(1)->id);
    EXPECT_TRUE(SawWarning("MKSubdivMesh: 1 triangles that repeat a vertex were left out."));

    Polygons nan = Grid(1);
    nan.xyz[4] = std::nanf("");
    nan.xyz[6] = INFINITY;
    MKMesh withNan(MakeMesh(nan));
    ASSERT_EQ(4, withNan.GetVertCount());
    EXPECT_EQ(0.0f, withNan.GetVert(1)->y);
    EXPECT_EQ(0.0f, withNan.GetVert(2)->x);
    EXPECT_TRUE(SawWarning("MKMesh: 2 vertices with a coordinate that is not a finite number"));

    // Three quads on one edge (0-1), and a hole: the grid's middle quad missing.
    Polygons fan;
    fan.xyz = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, -1, 0, 0, -1, 0};
    fan.counts = {4, 4, 4};
    fan.loops = {0, 1, 2, 3, 0, 1, 4, 5, 1, 0, 7, 6};
    MKPoly2Faces fanMap;
    MKSubdivMesh fanMesh(MakeMesh(fan), fanMap);
    EXPECT_EQ(6, fanMesh.GetFaceCount());
    Polygons holed = Grid(3);
    holed.counts.erase(holed.counts.begin() + 4);
    holed.loops.erase(holed.loops.begin() + 16, holed.loops.begin() + 20);
    MKMesh holedMesh(MakeMesh(holed));
    EXPECT_EQ(16, holedMesh.GetFaceCount());
}

TEST_F(MeshReadTest, TriangleCountsPastTheLimitAreRefused)
{
    EXPECT_TRUE(MKHostTriangles::Fits(MKHostTriangles::kMaxTriangles));
    EXPECT_FALSE(MKHostTriangles::Fits(MKHostTriangles::kMaxTriangles + 1));
    EXPECT_EQ(int64_t(1) << 24, MKHostTriangles::kMaxTriangles);
}

// A node's set-up reads the mesh, its UV sets and its colours from one table while a scope is
// open: each reader gives what it gives alone, with its own warning, from a mesh with a left-out
// triangle and a polygon long enough for the sorted search; a mesh other than the scope's is
// read for itself.
TEST_F(MeshReadTest, ReadersInAScopeShareOneTableAndReadTheSame)
{
    Polygons p = QuadTrianglePentagon();
    p.counts.push_back(4);                   // fan (0 1 1) (0 1 2): the first is left out
    for (int v : {0, 1, 1, 2}) p.loops.push_back(v);
    const int ring = 40;                     // one polygon of 40 corners on new vertices
    for (int i = 0; i < ring; ++i) {
        p.xyz.push_back(std::cos(i * 0.157f));
        p.xyz.push_back(std::sin(i * 0.157f));
        p.xyz.push_back(2.0f);
        p.loops.push_back(11 + (i * 7) % ring);   // the loop's order is not the vertices'
    }
    p.counts.push_back(ring);
    MObject mesh = MakeMesh(p);
    ASSERT_FALSE(mesh.isNull());
    AddVertexUVs(mesh, "map1", 1.0f, {1});
    MObject other = MakeMesh(QuadTrianglePentagon());

    struct Read {
        MKPoly2Faces map;
        std::vector<int> faces, flags, uvs, colorFaces;
        int otherFaces = 0;
    };
    auto read = [&](bool scoped) {
        Read r;
        std::unique_ptr<MKHostTriangles::Scope> scope(scoped ? new MKHostTriangles::Scope(mesh) : nullptr);
        MKSubdivMesh m(mesh, r.map);
        for (int t = 0; t < m.GetFaceCount(); ++t) {
            const KMeshFace* f = m.GetFace(t);
            r.faces.insert(r.faces.end(), {f->v[0], f->v[1], f->v[2], f->id});
            r.flags.push_back(f->flags);
        }
        MUVSubdivChannel uv(0, mesh);
        for (int t = 0; t < uv.GetLevelFaceCount(0); ++t) {
            const int32_t* ids = uv.GetFaceUVIndices(t);
            r.uvs.insert(r.uvs.end(), ids, ids + 3);
        }
        MKColorDelta colors(nullptr, mesh);
        for (int t = 0; t < m.GetFaceCount(); ++t) {
            const KMeshFace& f = colors.GetFaceArray()[t];
            r.colorFaces.insert(r.colorFaces.end(), {f.v[0], f.v[1], f.v[2]});
        }
        r.otherFaces = MKSubdivMesh(other).GetFaceCount();
        return r;
    };
    const Read alone = read(false);
    ASSERT_EQ(6 + 1 + (ring - 2), static_cast<int>(alone.flags.size()));
    ASSERT_EQ(alone.flags.size() * 3, alone.uvs.size());
    const Read shared = read(true);
    EXPECT_EQ(alone.map, shared.map);
    EXPECT_EQ(alone.faces, shared.faces);
    EXPECT_EQ(alone.flags, shared.flags);
    EXPECT_EQ(alone.uvs, shared.uvs);
    EXPECT_EQ(alone.colorFaces, shared.colorFaces);
    EXPECT_EQ(6, shared.otherFaces);
    // Each reader warns as it did alone, in both reads (the other mesh's reads warn of nothing).
    const std::vector<std::string> warnings = Lines(reze::testing::Line::kWarning);
    for (const char* reader : {"MKSubdivMesh", "MKColorDelta"})
        EXPECT_EQ(2, std::count(warnings.begin(), warnings.end(),
                                std::string(reader) + ": 1 triangles that repeat a vertex were left out."))
            << reader;
}

// A mesh large enough to be read on the workers (every loop short): each quad's two fan
// triangles carry their number, corners, bits and corner UVs as the host's fan gives them, and
// the polygon map lists them in order, in the plain reader too (its bits the boundary ones only);
// a polygon without UVs has none; points that are no finite numbers, far apart, are read as 0 and
// counted once each.
TEST_F(MeshReadTest, ALargeMeshReadOnTheWorkersKeepsEveryTriangleInPlace)
{
    const int n = 130;   // 17,161 vertices, 33,800 triangles
    Polygons grid = Grid(n);
    grid.xyz[3 * 3] = std::nanf("");
    grid.xyz[3 * 17000 + 1] = INFINITY;
    MObject mesh = MakeMesh(grid);
    ASSERT_FALSE(mesh.isNull());
    const int bare = n * n / 2 + 7;
    AddVertexUVs(mesh, "map1", 1.0f, {bare});
    MKPoly2Faces map;
    MKSubdivMesh m(mesh, map);
    MUVSubdivChannel uv(0, mesh);
    MKMesh plain(mesh);
    ASSERT_EQ(2 * n * n, m.GetFaceCount());
    ASSERT_EQ(2 * n * n, plain.GetFaceCount());
    ASSERT_EQ(2 * n * n, uv.GetLevelFaceCount(0));
    EXPECT_EQ(0.0f, m.GetVert(3)->x);
    EXPECT_EQ(0.0f, m.GetVert(17000)->y);
    EXPECT_EQ(float(17000 % (n + 1)), m.GetVert(17000)->x);
    EXPECT_TRUE(SawWarning("MKSubdivMesh: 2 vertices with a coordinate that is not a finite number"));
    ASSERT_EQ(static_cast<size_t>(n * n), map.size());
    ASSERT_TRUE(m.HasBarycentric());
    // Each vertex labelled by the axis of its first corner in triangle order.
    std::vector<int> label(static_cast<size_t>((n + 1) * (n + 1)), -1);
    for (int q = 0; q < n * n; ++q) {
        const int v = q / n * (n + 1) + q % n;
        const int loop[4] = {v, v + 1, v + n + 2, v + n + 1};
        for (int k = 0; k < 2; ++k)
            for (int c : {0, k + 1, k + 2})
                if (label[static_cast<size_t>(loop[c])] < 0) label[static_cast<size_t>(loop[c])] = c == 0 ? 0 : c - k;
    }
    for (size_t v = 0; v < label.size(); ++v) {
        const KPoint3 axis = m.GetGlobalBary(int(v));
        ASSERT_EQ(label[v], axis.x == 1.0f ? 0 : axis.y == 1.0f ? 1 : axis.z == 1.0f ? 2 : -1) << v;
    }
    for (int q = 0; q < n * n; ++q) {
        const int v = q / n * (n + 1) + q % n;
        const int loop[4] = {v, v + 1, v + n + 2, v + n + 1};
        ASSERT_EQ((std::vector<int32_t>{2 * q, 2 * q + 1}), map[q]) << q;
        for (int k = 0; k < 2; ++k) {
            const int t = 2 * q + k;
            const KMeshFace* f = m.GetFace(t);
            const int want[3] = {loop[0], loop[k + 1], loop[k + 2]};
            const uint8_t flags = k == 0 ? uint8_t(B0 | B1 | D2) : uint8_t(D0 | B1 | B2);
            const int32_t* ids = uv.GetFaceUVIndices(t);
            const KMeshFace* g = plain.GetFace(t);
            ASSERT_EQ(t, f->id);
            ASSERT_EQ(t, g->id);
            ASSERT_EQ(flags, f->flags) << t;
            ASSERT_EQ(flags & KMeshFace::kAllEdges, g->flags) << t;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(want[c], f->v[c]) << t;
                ASSERT_EQ(want[c], g->v[c]) << t;
                ASSERT_EQ(q == bare ? -1 : want[c], ids[c]) << t;
            }
        }
    }
}

// Pentagons, three fan triangles each, in a mesh read on the workers: the ranges of triangles
// the polygon map is made in end inside polygons (36,003 triangles), and each polygon still lists
// its own three triangles, in order, once.
TEST_F(MeshReadTest, APolygonMapMadeInRangesListsPolygonsThatCrossARangeOnce)
{
    const int n = 12001;
    Polygons p;
    for (int q = 0; q < n; ++q) {
        const float x = float(q) * 3.0f;
        for (float c : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.5f, 1.0f, 0.0f, 0.5f, 2.0f, 0.0f, -0.5f, 1.0f, 0.0f})
            p.xyz.push_back(c);
        for (int k = 0; k < 5; ++k) p.xyz[size_t(15 * q + 3 * k)] += x;
        p.counts.push_back(5);
        for (int k = 0; k < 5; ++k) p.loops.push_back(5 * q + k);
    }
    MObject mesh = MakeMesh(p);
    ASSERT_FALSE(mesh.isNull());
    MKPoly2Faces map;
    MKSubdivMesh m(mesh, map);
    ASSERT_EQ(3 * n, m.GetFaceCount());
    ASSERT_EQ(static_cast<size_t>(n), map.size());
    for (int q = 0; q < n; ++q) {
        ASSERT_EQ((std::vector<int32_t>{3 * q, 3 * q + 1, 3 * q + 2}), map[q]) << q;
        for (int k = 0; k < 3; ++k) {
            const KMeshFace* f = m.GetFace(3 * q + k);
            ASSERT_EQ(5 * q, f->v[0]) << q;
            ASSERT_EQ(5 * q + k + 1, f->v[1]) << q;
            ASSERT_EQ(5 * q + k + 2, f->v[2]) << q;
        }
    }
}

// A table read by ranges of polygons on the workers is the table of one pass through the
// polygons: every kept triangle in fan order with its polygon, the repeats left out and counted,
// one in each range.
TEST_F(MeshReadTest, ATableReadInRangesKeepsTheFanOrderAndLeavesOutRepeats)
{
    const int n = 200;   // 40,000 quads, more than one range of polygons
    Polygons grid = Grid(n);
    const int repeats[2] = {100, 30000};
    for (int q : repeats) grid.loops[4 * size_t(q) + 1] = grid.loops[4 * size_t(q)];
    // Last, in the last range: a flat polygon of its own 40 vertices, past the linear search's
    // length, so that only that range's longest loop calls for the sorted search.
    const int ring = 40, firstRing = int(grid.xyz.size() / 3);
    for (int k = 0; k < ring; ++k) {
        grid.xyz.insert(grid.xyz.end(), {3.0f + std::cos(0.157f * k), std::sin(0.157f * k), 0.0f});
        grid.loops.push_back(firstRing + k);
    }
    grid.counts.push_back(ring);
    MObject mesh = MakeMesh(grid);
    ASSERT_FALSE(mesh.isNull());
    MKHostTriangles table;
    ASSERT_TRUE(table.Read(mesh));
    table.Report("MKSubdivMesh");
    EXPECT_TRUE(SawWarning("MKSubdivMesh: 2 triangles that repeat a vertex were left out."));
    ASSERT_EQ(2 * n * n - 2 + ring - 2, table.TriangleCount());
    ASSERT_EQ(n * n + 1, table.PolygonCount());
    EXPECT_FALSE(table.ReadOnlySearches());
    int t = 0;
    for (int q = 0; q < n * n; ++q) {
        const int* loop = &grid.loops[4 * size_t(q)];
        ASSERT_EQ(4, table.LoopLength(q)) << q;
        ASSERT_TRUE(std::equal(loop, loop + 4, table.Loop(q))) << q;
        for (int k = 0; k < 2; ++k) {
            if (k == 0 && (q == repeats[0] || q == repeats[1])) continue;   // (a, a, c) is left out
            const int want[3] = {loop[0], loop[k + 1], loop[k + 2]};
            ASSERT_EQ(q, table.PolygonOf(t)) << t;
            ASSERT_TRUE(std::equal(want, want + 3, table.Corners(t))) << t;
            ++t;
        }
    }
    ASSERT_EQ(ring, table.LoopLength(n * n));
    EXPECT_TRUE(std::equal(grid.loops.end() - ring, grid.loops.end(), table.Loop(n * n)));
    EXPECT_EQ(n * n, table.PolygonOf(t));
}

// The points a node's set-up reads: a coordinate within the float range as the nearest float
// (a -0 keeps its sign), any other (not a finite number, or past the largest float) as 0, and
// each vertex with one such coordinate counted once; from a mesh data value (read in place on
// the workers) and from a mesh node (copied first) alike.
TEST_F(MeshReadTest, PointsReadAsFloatsFromADataValueAndFromANodeAlike)
{
    const double past = 3.4028235677973366e38;   // just past the largest float
    const double big = std::numeric_limits<float>::max();
    MPointArray host;
    host.append(MPoint(-0.0, 1e-300, 0.1));
    host.append(MPoint(big, -big, past));
    host.append(MPoint(std::nan(""), 1.0, 2.0));
    host.append(MPoint(1e300, -INFINITY, 5.0));
    const KPoint3 want[4] = {KPoint3(-0.0f, 0.0f, 0.1f), KPoint3(FLT_MAX, -FLT_MAX, 0.0f), KPoint3(0.0f, 1.0f, 2.0f),
                             KPoint3(0.0f, 0.0f, 5.0f)};

    Polygons quad = Grid(1);
    MObject data = MakeMesh(quad);
    ASSERT_TRUE(MFnMesh(data).setPoints(host));
    MObject shape = MakeMeshNode(quad);
    ASSERT_FALSE(shape.isNull());
    ASSERT_TRUE(MFnMesh(shape).setPoints(host));

    for (const MObject& mesh : {data, shape}) {
        KPoint3 read[4];
        ASSERT_EQ(3, MKHostTriangles::ReadPoints(mesh, read, 4));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(want[i].x, read[i].x) << i;
            EXPECT_EQ(want[i].y, read[i].y) << i;
            EXPECT_EQ(want[i].z, read[i].z) << i;
        }
        EXPECT_TRUE(std::signbit(read[0].x));
        // More points asked for than the mesh has: refused.
        KPoint3 more[5];
        EXPECT_EQ(-1, MKHostTriangles::ReadPoints(mesh, more, 5));
    }
}
