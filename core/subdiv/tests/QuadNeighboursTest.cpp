// The vector listing of a vertex's distinct neighbours against the scalar
// one: the smoothing's sums follow the list's order, so both must give the
// same entries in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/subdiv/KQuad.h"
#include "core/subdiv/KQuadNeighbours.h"

using namespace DorvantaSDK;

namespace {

KQuad Quad(int a, int b, int c, int d)
{
    KQuad q{};
    q.corner[0] = a, q.corner[1] = b, q.corner[2] = c, q.corner[3] = d;
    return q;
}

std::vector<int> Scalar(int v, const std::vector<int>& around, const std::vector<KQuad>& quads)
{
    std::vector<int> nb(16);
    nb.resize((size_t)ListQuadNeighbours<false>(v, 1 << 20, around.data(), (int)around.size(), quads.data(), nb.data()));
    return nb;
}

std::vector<int> Vector(int v, const std::vector<int>& around, const std::vector<KQuad>& quads)
{
    std::vector<int> nb(16);
    nb.resize((size_t)ListQuadNeighboursOfFour(v, around.data(), (int)around.size(), quads.data(), nb.data()));
    return nb;
}

}  // namespace

TEST(QuadNeighbours, VectorListingIsTheScalarListing)
{
    if (!HasQuadConflictListing()) GTEST_SKIP() << "no vector conflict detection on this processor";
    // Vertex 4 of a 3 x 3 grid of vertices (quads 0..3 around it, each edge
    // neighbour met twice): the order first met.
    const std::vector<KQuad> grid = {Quad(0, 1, 4, 3), Quad(1, 2, 5, 4), Quad(3, 4, 7, 6), Quad(4, 5, 8, 7)};
    EXPECT_EQ(Vector(4, {0, 1, 2, 3}, grid), (std::vector<int>{0, 1, 3, 2, 5, 7, 6, 8}));
    EXPECT_EQ(Vector(4, {3, 0}, grid), (std::vector<int>{5, 8, 7, 0, 1, 3}));
    EXPECT_TRUE(Vector(4, {}, grid).empty());

    // Quads of corners drawn from a few vertices, so that corners repeat
    // within a quad and across quads and the vertex itself shows up
    // anywhere; one to four quads, some listed twice.
    uint32_t s = 12345;
    auto next = [&s](int n) {
        s = s * 1664525u + 1013904223u;
        return (int)((s >> 8) % (uint32_t)n);
    };
    std::vector<KQuad> quads(64);
    for (KQuad& q : quads) q = Quad(next(12), next(12), next(12), next(12));
    for (int i = 0; i < 5000; ++i) {
        const int v = next(12), n = 1 + next(4);
        std::vector<int> around;
        for (int k = 0; k < n; ++k) around.push_back(next(64));
        const std::vector<int> expected = Scalar(v, around, quads);
        ASSERT_EQ(Vector(v, around, quads), expected) << "case " << i;
    }
}
