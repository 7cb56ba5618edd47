#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/KMesh.h"
#include "core/foundation/KMeshFace.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/tests/SubdivTestMeshes.h"
#include "display/core/KDisplayCellGrid.h"

using namespace DorvantaSDK;

namespace {

// The top level's positions of a mesh subdivided `levels` times.
std::vector<KPoint3> TopPositions(KSubdivMesh& mesh, int levels)
{
    mesh.SetCurrentLevel(levels);
    std::vector<KPoint3> positions(static_cast<size_t>(mesh.GetVertCount()));
    for (int i = 0; i < mesh.GetVertCount(); ++i) positions[static_cast<size_t>(i)] = *mesh.GetVert(i);
    return positions;
}

// Every cell's faces of every level and every vertex's keys, compared.
void ExpectSameGrid(KDisplayCellGrid& a, KDisplayCellGrid& b, int vertexCount)
{
    ASSERT_EQ(a.GetLevelCount(), b.GetLevelCount());
    for (int L = 0; L < a.GetLevelCount(); ++L)
        for (int c = 0; c < KDisplayCellGrid::kCellCount; ++c) {
            int na = 0, nb = 0;
            const int* fa = a.CellFaces(L, c, na);
            const int* fb = b.CellFaces(L, c, nb);
            ASSERT_EQ(std::vector<int>(fa, fa + na), std::vector<int>(fb, fb + nb)) << "level " << L << " cell " << c;
        }
    ASSERT_EQ(a.KeyFirst(), b.KeyFirst());
    ASSERT_EQ(a.Keys().size(), b.Keys().size());
    for (size_t i = 0; i < a.Keys().size(); ++i) {
        const KDisplayCellGrid::Key& ka = a.Keys()[i];
        const KDisplayCellGrid::Key& kb = b.Keys()[i];
        ASSERT_TRUE(ka.index == kb.index && ka.x == kb.x && ka.y == kb.y && ka.z == kb.z && ka.pad == 0 && kb.pad == 0)
            << "key " << i;
    }
    ASSERT_EQ(static_cast<int>(a.KeyFirst().size()), vertexCount + 1);
}

// Faces split over several ranges on the workers give the same cells and the same vertex lists
// as one walk on the calling thread: a sphere with two levels (five ranges of faces above), one
// corner not a number and the last vertices beyond the positions given (in no cell).
TEST(DisplayCellGridParallel, TheWorkersBinAsOneThreadDoes)
{
    KSubdivMesh mesh(*DorvantaSDK::testing::MakeIcosphere(5));  // 20,480 faces, 81,920 above
    mesh.Subdivide(true, true);
    std::vector<KPoint3> positions = TopPositions(mesh, 1);
    positions[100].y = std::numeric_limits<float>::quiet_NaN();
    const int vertexCount = static_cast<int>(positions.size()) - 40;
    KDisplayCellGrid workers, single;
    ASSERT_TRUE(workers.Build(&mesh, 1, positions.data(), vertexCount, true));
    ASSERT_TRUE(single.Build(&mesh, 1, positions.data(), vertexCount, false));
    ExpectSameGrid(workers, single, vertexCount);

    // A face a cell lists has a corner in the cell's closed box.
    for (int c = 0; c < KDisplayCellGrid::kCellCount; c += 7) {
        const int x = c / 400, y = c / 20 % 20, z = c % 20;
        const KPoint3 lo = workers.CellMin(x, y, z), hi = workers.CellMax(x, y, z);
        int n = 0;
        const int* faces = workers.CellFaces(1, c, n);
        for (int i = 0; i < n; ++i) {
            bool inside = false;
            for (int k = 0; k < 3; ++k) {
                const int v = mesh.GetLevelFace(faces[i], 1)->v[k];
                if (v >= vertexCount) continue;
                const KPoint3& p = positions[static_cast<size_t>(v)];
                inside |= p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
            }
            EXPECT_TRUE(inside) << "cell " << c << " face " << faces[i];
        }
    }
}

// A build that leaves the vertices' lists for later has its cells' lists at once and, once
// BuildKeys has run on another thread (on the workers from there), the same vertex lists as a
// build in one go; BuildKeys again, or on a grid built whole, changes nothing.
TEST(DisplayCellGridParallel, VertexListsMadeLaterOnAnotherThreadAreTheSame)
{
    KSubdivMesh mesh(*DorvantaSDK::testing::MakeIcosphere(5));
    mesh.Subdivide(true, true);
    std::vector<KPoint3> positions = TopPositions(mesh, 1);
    const int vertexCount = static_cast<int>(positions.size()) - 40;
    KDisplayCellGrid later, whole;
    ASSERT_TRUE(later.Build(&mesh, 1, positions.data(), vertexCount, true, true));
    ASSERT_TRUE(whole.Build(&mesh, 1, positions.data(), vertexCount, true));
    EXPECT_TRUE(later.KeyFirst().empty());
    std::thread([&] { later.BuildKeys(); }).join();
    ExpectSameGrid(later, whole, vertexCount);
    later.BuildKeys();
    whole.BuildKeys();
    ExpectSameGrid(later, whole, vertexCount);
}

// Coincident points: every closed box holds them, so every cell lists every face and each
// vertex's list names every cell once for each of its faces, level by level.
TEST(DisplayCellGridParallel, CoincidentPointsAreInEveryCell)
{
    std::unique_ptr<KMesh> grid = DorvantaSDK::testing::MakeWavedGrid(1, 1);
    KSubdivMesh mesh(*grid);
    mesh.Subdivide(false, true);
    std::vector<KPoint3> positions = TopPositions(mesh, 1);
    for (KPoint3& p : positions) p = KPoint3(1, 2, 3);
    const int vertexCount = static_cast<int>(positions.size());
    KDisplayCellGrid workers, single;
    ASSERT_TRUE(workers.Build(&mesh, 1, positions.data(), vertexCount, true));
    ASSERT_TRUE(single.Build(&mesh, 1, positions.data(), vertexCount, false));
    ExpectSameGrid(workers, single, vertexCount);
    int n = 0;
    workers.CellFaces(0, 4321, n);
    EXPECT_EQ(n, 2);
    workers.CellFaces(1, 4321, n);
    EXPECT_EQ(n, 8);
    // Vertex 0's list: at each level, every cell in order, once for each face there using it.
    const KDisplayCellGrid::Key* key = workers.Keys().data() + workers.KeyFirst()[0];
    for (int L = 0; L <= 1; ++L) {
        int using0 = 0;
        for (int f = 0; f < mesh.GetLevelFaceCount(L); ++f)
            for (int k = 0; k < 3; ++k) using0 += mesh.GetLevelFace(f, L)->v[k] == 0;
        ASSERT_GT(using0, 0);
        for (int c = 0; c < KDisplayCellGrid::kCellCount; ++c)
            for (int i = 0; i < using0; ++i, ++key) ASSERT_EQ(key->index, c) << "level " << L;
    }
    EXPECT_EQ(key, workers.Keys().data() + workers.KeyFirst()[1]);
}

// A point that is not a finite one (one a plug or a damaged file could still bring) lies in no
// cell and leaves the box and every face of finite corners where they were: the first point or
// another, infinite or not a number on any axis. With every point so, no face is in a cell, no vertex has
// a key, and the vertices' lists are built all the same.
TEST(DisplayCellGrid, APointThatIsNotFiniteIsInNoCellAndMovesNothingElse)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    KSubdivMesh mesh(*DorvantaSDK::testing::MakeIcosphere(2));
    std::vector<KPoint3> plain = TopPositions(mesh, 0);
    const int vertexCount = static_cast<int>(plain.size());
    const struct {
        int vertex;
        KPoint3 point;
    } rows[] = {
        {0, KPoint3(inf, 0, 0)},   {0, KPoint3(0, -inf, 0)}, {0, KPoint3(0, 0, nan)},
        {17, KPoint3(-inf, 0, 0)}, {17, KPoint3(0, nan, 0)}, {17, KPoint3(inf, inf, inf)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("vertex " + std::to_string(row.vertex));
        std::vector<KPoint3> positions = plain;
        positions[static_cast<size_t>(row.vertex)] = row.point;
        KPoint3 lo, hi, cleanLo, cleanHi;
        KDisplayCellGrid::PositionsBox(positions.data(), vertexCount, lo, hi);
        std::vector<KPoint3> others = plain;
        others.erase(others.begin() + row.vertex);
        KDisplayCellGrid::PositionsBox(others.data(), vertexCount - 1, cleanLo, cleanHi);
        EXPECT_TRUE(lo == cleanLo && hi == cleanHi);
        for (bool onWorkers : {false, true}) {
            KDisplayCellGrid grid;
            ASSERT_TRUE(grid.Build(&mesh, 0, positions.data(), vertexCount, onWorkers));
            // Each face without the point is in a cell.
            std::vector<int> listed(static_cast<size_t>(mesh.GetLevelFaceCount(0)), 0);
            for (int c = 0; c < KDisplayCellGrid::kCellCount; ++c) {
                int n = 0;
                const int* faces = grid.CellFaces(0, c, n);
                for (int i = 0; i < n; ++i) ++listed[static_cast<size_t>(faces[i])];
            }
            for (int f = 0; f < mesh.GetLevelFaceCount(0); ++f) {
                const KMeshFace* face = mesh.GetLevelFace(f, 0);
                if (face->v[0] != row.vertex && face->v[1] != row.vertex && face->v[2] != row.vertex)
                    EXPECT_GT(listed[static_cast<size_t>(f)], 0) << "face " << f;
            }
        }
    }
    std::vector<KPoint3> lost(plain.size(), KPoint3(inf, -inf, nan));
    KDisplayCellGrid none;
    ASSERT_TRUE(none.Build(&mesh, 0, lost.data(), vertexCount, true));
    EXPECT_TRUE(none.Keys().empty());
    ASSERT_EQ(static_cast<int>(none.KeyFirst().size()), vertexCount + 1);
    EXPECT_EQ(none.KeyFirst().back(), 0);
    KPoint3 lo, hi;
    KDisplayCellGrid::PositionsBox(lost.data(), vertexCount, lo, hi);
    EXPECT_TRUE(lo == KPoint3(0, 0, 0) && hi == KPoint3(0, 0, 0));
}

TEST(DisplayCellGrid, NothingIsBuiltWithoutAMeshOrPositions)
{
    KDisplayCellGrid grid;
    KPoint3 p(0, 0, 0);
    EXPECT_FALSE(grid.Build(nullptr, 0, &p, 1));
    std::unique_ptr<KMesh> m = DorvantaSDK::testing::MakeWavedGrid(1, 1);
    KSubdivMesh mesh(*m);
    EXPECT_FALSE(grid.Build(&mesh, 0, nullptr, 4));
    EXPECT_FALSE(grid.Build(&mesh, 0, &p, 0));
    EXPECT_EQ(grid.GetLevelCount(), 0);
    int n = -1;
    EXPECT_EQ(grid.CellFaces(0, 0, n), nullptr);
    EXPECT_EQ(n, 0);
}

// A sphere of 32 segments and 24 rings about the origin, as a user makes the head: its points on
// the middle planes (coordinates such as cos 90 degrees, 6e-17) lie on the bounds between cells,
// where the neighbouring cells meet; every face is in a cell whose closed box holds a corner.
TEST(DisplayCellGrid, EveryFaceOfASphereIsInACellThatHoldsACorner)
{
    const int segments = 32, rings = 24;
    const double pi = 3.14159265358979323846;
    std::vector<KPoint3> points;
    points.push_back(KPoint3(0, -1, 0));
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const double polar = pi * r / rings, around = 2 * pi * s / segments;
            points.push_back(KPoint3(static_cast<float>(std::sin(polar) * std::cos(around)),
                                     static_cast<float>(-std::cos(polar)),
                                     static_cast<float>(-std::sin(polar) * std::sin(around))));
        }
    points.push_back(KPoint3(0, 1, 0));
    auto at = [&](int ring, int s) { return 1 + (ring - 1) * segments + (s % segments); };
    std::vector<KMeshFace> faces;
    auto add = [&](int a, int b, int c) {
        faces.push_back(KMeshFace(a, b, c, static_cast<int>(faces.size()), KMeshFace::kAllEdges));
    };
    for (int s = 0; s < segments; ++s) add(0, at(1, s + 1), at(1, s));
    for (int r = 1; r + 1 < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            add(at(r, s), at(r, s + 1), at(r + 1, s + 1));
            add(at(r, s), at(r + 1, s + 1), at(r + 1, s));
        }
    const int top = static_cast<int>(points.size()) - 1;
    for (int s = 0; s < segments; ++s) add(top, at(rings - 1, s), at(rings - 1, s + 1));
    KMesh base(static_cast<int>(points.size()), static_cast<int>(faces.size()));
    for (size_t i = 0; i < points.size(); ++i) base.SetVert(static_cast<int>(i), points[i]);
    for (size_t f = 0; f < faces.size(); ++f) base.SetFace(static_cast<int>(f), faces[f]);
    KSubdivMesh mesh(base);

    KDisplayCellGrid grid;
    ASSERT_TRUE(grid.Build(&mesh, 0, points.data(), static_cast<int>(points.size()), false));
    std::vector<int> cellsOf(faces.size(), 0);
    for (int c = 0; c < KDisplayCellGrid::kCellCount; ++c) {
        const int x = c / 400, y = c / 20 % 20, z = c % 20;
        const KPoint3 lo = grid.CellMin(x, y, z), hi = grid.CellMax(x, y, z);
        int n = 0;
        const int* listed = grid.CellFaces(0, c, n);
        for (int i = 0; i < n; ++i) {
            ++cellsOf[static_cast<size_t>(listed[i])];
            bool inside = false;
            for (int k = 0; k < 3; ++k) {
                const KPoint3& p = points[static_cast<size_t>(faces[static_cast<size_t>(listed[i])].v[k])];
                inside |= p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
            }
            EXPECT_TRUE(inside) << "cell " << c << " face " << listed[i];
        }
    }
    for (size_t f = 0; f < faces.size(); ++f) EXPECT_GT(cellsOf[f], 0) << "face " << f << " is in no cell";
    // Neighbouring cells meet: the last bound of one is the first of the next.
    for (int g = 0; g + 1 < KDisplayCellGrid::kGrid; ++g) {
        EXPECT_EQ(grid.CellMax(g, g, g).x, grid.CellMin(g + 1, g + 1, g + 1).x);
        EXPECT_EQ(grid.CellMax(g, g, g).y, grid.CellMin(g + 1, g + 1, g + 1).y);
    }
}

}  // namespace
