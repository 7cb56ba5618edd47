/*
 * Tests a subdivision mesh by comparing vertex and face numbering, child records and written bytes
 * with values worked out by hand. Most tests start from the same two triangles and add split
 * levels through a test subclass that fills the mesh's own arrays, so expected numbers follow from
 * simple midpoint splitting. Helpers turn a mesh into a byte vector and back, which lets one
 * comparison cover a whole mesh and lets a test alter chosen bytes before reading. Faces have two
 * numberings here: one within a level, and a global one that counts the base first and then the
 * levels in order. Vertices need only one, because a level keeps the coarser vertices and appends
 * its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KEdgeList.h"
#include "core/subdiv/KSubdivMesh.h"
#include "core/subdiv/KSubdivParentFacesLookup.h"

using namespace DorvantaSDK;

namespace {

// A whole written mesh. Comparing two of these covers levels, child records and the current level
// at once, so two meshes match only if those agree as well.
typedef std::vector<unsigned char> Bytes;

// Adds one-to-four triangle levels (midpoints, no smoothing) the way the
// level builders do, so that these tests see genuine numbering and child
// records without depending on the subdivision code itself.
class LevelMesh : public KSubdivMesh {
public:
    using KSubdivMesh::KSubdivMesh;

    // Splits the finest level into four and appends the result to the level arrays, which hold
    // only what lies above the base. The counts taken at the top describe the mesh before the
    // split and stay valid until PushLayer at the end. For the two triangles the first call makes
    // 8 faces and 5 vertices, the second 32 faces and 16 vertices.
    bool AddLevel() {
        std::unique_ptr<KMesh> src(GetTopLevelMesh());
        KEdgeList edges(src.get(), nullptr, nullptr);
        const int n = src->GetFaceCount() * 4, e = edges.GetEdgeCount();
        const int vc = m_collection->GetSubVertCount(), fc = m_collection->GetSubFaceCount();
        // The level faces may still be shared with a copy of this mesh. Growing the array in place
        // would then move or free it under the other mesh, so this mesh takes its own first.
        OwnLevelFaces();
        m_levelFaces = static_cast<KMeshFace*>(realloc(m_levelFaces, sizeof(KMeshFace) * (fc + n)));
        // Only the new edge midpoints are stored. The coarser vertices keep their place and
        // number, so the array grows by one point per edge of the finest level.
        m_levelVerts = static_cast<KPoint3*>(realloc(m_levelVerts, sizeof(KPoint3) * (vc + e)));
        const int nv = src->GetVertCount();
        for (int a = 0; a < n; ++a) {
            const KMeshFace& p = *src->GetFace(a / 4);
            const int32_t* pe = edges.GetFaceEdges(a / 4);
            int A = p.v[0], B = p.v[1], C = p.v[2];
            // A midpoint's number is the count of coarser vertices plus its edge number. With 4
            // base vertices, edge 1 gives vertex 5.
            int ab = nv + pe[0], bc = nv + pe[1], ca = nv + pe[2];
            KMeshFace f;
            switch (a % 4) {
                // Children 0 to 2 each keep one corner of the parent and child 3 is the centre.
                // The order matters: child records, parent lookups and the spreading test all rely
                // on child k of level face p being 4 * p + k.
                case 0: f = KMeshFace(A, ab, ca, 0, 0); break;
                case 1: f = KMeshFace(B, bc, ab, 0, 0); break;
                case 2: f = KMeshFace(C, ca, bc, 0, 0); break;
                default: f = KMeshFace(ab, bc, ca, 0, 0); break;
            }
            // Stored ids are global face numbers. With 2 base faces, the first face of level 1
            // gets id 2, and the first face of level 2 gets 2 + 8 + 0 = 10.
            f.id = m_faceCount + fc + a;
            m_levelFaces[fc + a] = f;
        }
        // Corner numbers index the source mesh, which holds the coarser vertices too, so no split
        // into base and level arrays is needed here.
        for (int j = 0; j < e; ++j) {
            const KEdgeList::KEdge* edge = edges.GetEdge(j);
            m_levelVerts[vc + j] = (*src->GetVert(edge->a) + *src->GetVert(edge->b)) * 0.5f;
        }
        // The new level is not pushed yet, so this is the level that was just split, or null when
        // that was the base. The choice decides which array receives the child records.
        const ISubdivLayer* finest = m_collection->GetLast();
        if (!finest) {
            m_baseChildren = static_cast<KChildRecord*>(malloc(sizeof(KChildRecord) * m_faceCount));
            for (int k = 0; k < m_faceCount; ++k)
                m_baseChildren[k] = {{m_faceCount + 4 * k, m_faceCount + 4 * k + 1, m_faceCount + 4 * k + 2,
                                      m_faceCount + 4 * k + 3, -1, -1}};
        } else {
            // Room for the faces of the levels that existed before this call, since the new top
            // level has no children. Records for older levels are kept and only those of the split
            // level are filled in.
            m_levelChildren = static_cast<KChildRecord*>(realloc(m_levelChildren, sizeof(KChildRecord) * fc));
            int last = finest->GetLastFace();
            // Children start right after the split level's last face. When level 1 holds faces 2
            // to 9, face 2 gets 10 to 13 and face 9 (k = 7) gets 38 to 41.
            for (int g = finest->GetFirstFace(), k = 0; g <= last; ++g, ++k)
                m_levelChildren[g - m_faceCount] = {{last + 1 + 4 * k, last + 2 + 4 * k, last + 3 + 4 * k,
                                                     last + 4 + 4 * k, -1, -1}};
        }
        m_dirty = false;
        // Must come last: pushing the layer changes the counts and the finest level used above. It
        // also makes the new level the current one, which later tests depend on.
        return m_collection->PushLayer(e);
    }

    // Fills barycentric data for the base and the levels present now, so levels have to be added
    // first. The vertex index in z makes the records differ from one another, so a misplaced one
    // shows up in the bytes.
    void EnableBarycentric() {
        m_hasBary = true;
        m_baseBary = static_cast<KPoint3*>(calloc(m_vertCount, sizeof(KPoint3)));
        int n = m_collection->GetSubVertCount();
        m_levelBary = static_cast<KPoint3*>(calloc(n, sizeof(KPoint3)));
        for (int i = 0; i < m_vertCount; ++i) m_baseBary[i] = KPoint3(1, 0, i);
        for (int i = 0; i < n; ++i) m_levelBary[i] = KPoint3(0.5f, 0.5f, i);
    }
    KChildRecord* BaseChildren() const { return m_baseChildren; }
    KChildRecord* LevelChildren() const { return m_levelChildren; }
};

// Two triangles sharing edge (1, 2), both with every edge marked.
void MakeTwoTriangles(KSubdivMesh& m) {
    // The square from (0, 0) to (2, 2). After one split the midpoints are 4 = (0, 1), 5 = (1, 2),
    // 6 = (2, 0), 7 = (1, 3) and 8 = (3, 2); the expected numbers in the tests come from this
    // list.
    m.Allocate(4, 2);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(2, 0, 0));
    m.SetVert(2, KPoint3(0, 2, 0));
    m.SetVert(3, KPoint3(2, 2, 0));
    m.SetFace(0, KMeshFace(0, 1, 2, 0));
    m.SetFace(1, KMeshFace(2, 1, 3, 1));
}

// Uses EXPECT rather than ASSERT because an ASSERT can only be used in a function that returns
// void. The bytes are copied out before the stream goes away.
Bytes WriteBytes(const KSubdivMesh& m) {
    KChunkStream s;
    EXPECT_EQ(s.BeginWrite(), 0);
    EXPECT_EQ(m.Write(s), 0);
    EXPECT_EQ(s.EndWrite(), 0);
    return Bytes(s.GetData(), s.GetData() + s.GetSize());
}

// The stream has to be sized before the bytes are copied in and opened for reading after that. The
// mesh's own result is handed back unchecked, since some tests expect a refusal.
int ReadBytes(KSubdivMesh& m, const Bytes& b) {
    KChunkStream s;
    EXPECT_EQ(s.Resize((uint32_t)b.size()), 0);
    std::memcpy(s.GetData(), b.data(), b.size());
    EXPECT_EQ(s.BeginRead(), 0);
    return m.Read(s);
}

// Looks for '!' followed by the tag's low byte and then its high byte. It tries each position
// instead of walking the chunks.
bool HasTag(const Bytes& b, int tag) {
    for (size_t i = 0; i + 2 < b.size(); ++i)
        if (b[i] == '!' && b[i + 1] == (tag & 0xFF) && b[i + 2] == (tag >> 8)) return true;
    return false;
}

// Offset of the first byte of a data block under a member tag.
size_t BlockOffset(const Bytes& b, int tag) {
    // The header is '!', two tag bytes, '$' and a four-byte length, so the data begins 8 bytes
    // after the '!'. A found block is therefore at offset 8 or later, which leaves 0 free to mean
    // not found.
    for (size_t i = 0; i + 2 < b.size(); ++i)
        if (b[i] == '!' && b[i + 1] == (tag & 0xFF) && b[i + 2] == (tag >> 8) && b[i + 3] == '$') return i + 8;
    return 0;
}

// Turns the six child slots, with -1 for unused ones, into a vector that can be compared and
// printed on failure.
std::vector<int> Record(const KChildRecord& r) { return std::vector<int>(r.child, r.child + 6); }

// The process id keeps test processes that run at the same time from writing to the same file. An
// unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/dorvanta_sdm_" + std::to_string(::getpid()) + "_" + name;
}

// Reads the file and then deletes it, so a second call gives "<missing>" unless the file was
// written again. One test uses this to show that a refused write left no file.
std::string Slurp(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return "<missing>";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    return out;
}

// A frame source that turns every vector a quarter turn about z and counts
// the frames asked for.
struct QuarterTurns {
    // One entry {level, face, corner} per request, in the order of the calls.
    std::vector<std::vector<int> > asked;
    void GetFrame(KXform& out, int level, int face, int corner) {
        asked.push_back({level, face, corner});
        // Sends (x, y) to (-y, x), so (2, 0) becomes (0, 2). The offset of 100 must not show in
        // any result: vertices are turned as vectors, and an expected value would be far off if
        // the offset were applied.
        out = KXform(KPoint3(0, 1, 0), KPoint3(-1, 0, 0), KPoint3(0, 0, 1), KPoint3(100, 100, 100));
    }
};

}  // namespace

// A default mesh has no collection and counts 0 levels, yet level 0 can still be selected.
// Constructing with counts sets up the base, which counts as one level.
TEST(SubdivMesh, EmptyMeshAnswersWithTheBase) {
    KSubdivMesh m;
    EXPECT_EQ(m.GetLevelCount(), 0);
    EXPECT_EQ(m.GetCurrentLevel(), 0);
    EXPECT_TRUE(m.SetCurrentLevel(0));
    EXPECT_FALSE(m.SetCurrentLevel(1));
    EXPECT_FALSE(m.RemoveTopLevel());
    EXPECT_EQ(m.GetCollection(), nullptr);
    EXPECT_EQ(m.GetGlobalVert(0), KPoint3());
    KSubdivMesh copy(m);
    EXPECT_EQ(copy.GetLevelCount(), 0);
    KSubdivMesh counted(3, 1);
    EXPECT_EQ(counted.GetLevelCount(), 1);
}

TEST(SubdivMesh, FirstLevelNumberingAndChildren) {
    LevelMesh m;
    MakeTwoTriangles(m);
    ASSERT_TRUE(m.AddLevel());
    EXPECT_EQ(m.GetLevelCount(), 2);
    EXPECT_EQ(m.GetCurrentLevel(), 1);
    EXPECT_EQ(m.GetVertCount(), 9);
    EXPECT_EQ(m.GetFaceCount(), 8);
    EXPECT_EQ(m.GetLevelVertCount(0), 4);
    EXPECT_EQ(m.GetLevelFaceCount(1), 8);
    EXPECT_EQ(Record(m.GetFaceChildren(0)), (std::vector<int>{2, 3, 4, 5, -1, -1}));
    EXPECT_EQ(Record(m.GetFaceChildren(1)), (std::vector<int>{6, 7, 8, 9, -1, -1}));
    // With a single split, only base faces have children. The level array therefore stays null and
    // its tag is not written, as checked further down.
    EXPECT_EQ(m.LevelChildren(), nullptr);
    // Level face 4 is the first child of base face 1: (2, m(2,1), m(3,2)).
    const KMeshFace* f = m.GetFace(4);
    EXPECT_EQ(f->v[0], 2);
    EXPECT_EQ(f->v[1], 4 + 1);
    EXPECT_EQ(f->v[2], 4 + 4);
    // Global face 6 is level-1 face 6 - 2 = 4, and both ways of asking give the same address.
    EXPECT_EQ(m.GetGlobalFace(6), f);
    EXPECT_EQ(m.GlobalToLevelFace(6), 4);
    EXPECT_EQ(*m.GetVert(5), KPoint3(1, 1, 0));
    EXPECT_EQ(&m.GetGlobalVert(5), m.GetVert(5));
    // A base vertex seen from level 0 and from level 1 is one stored point, so moving it on one
    // level moves it on the other.
    EXPECT_EQ(m.GetLevelVert(2, 0), m.GetVert(2));
    EXPECT_FALSE(HasTag(WriteBytes(m), KSubdivMesh::kTagLevelChildren));
    EXPECT_TRUE(HasTag(WriteBytes(m), KSubdivMesh::kTagBaseChildren));
}

TEST(SubdivMesh, GlobalVerticesPastTheEnd) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    // The total is 9, so 8 is the last valid index and 9 the first one refused.
    const int total = m.GetVertCount();
    m.SetGlobalVert(total - 1, KPoint3(7, 7, 7));
    EXPECT_EQ(m.GetGlobalVert(total - 1), KPoint3(7, 7, 7));
    EXPECT_EQ(m.GetGlobalVert(total), KPoint3());
    EXPECT_EQ(m.GetGlobalVert(-1), KPoint3());
    // Comparing bytes before and after shows that the refused writes touched nothing at all, not
    // just that the vertex asked for still reads as zero.
    Bytes before = WriteBytes(m);
    m.SetGlobalVert(total, KPoint3(9, 9, 9));
    m.AddToGlobalVert(total, KPoint3(9, 9, 9));
    m.SetGlobalVert(-1, KPoint3(9, 9, 9));
    EXPECT_EQ(WriteBytes(m), before);
    EXPECT_EQ(m.GetGlobalVert(total), KPoint3());
    m.AddToGlobalVert(0, KPoint3(1, 1, 1));
    EXPECT_EQ(m.GetGlobalVert(0), KPoint3(1, 1, 1));
}

TEST(SubdivMesh, LevelsCurrentLevelAndDirtyFlag) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    EXPECT_EQ(m.GetLevelCount(), 3);
    EXPECT_EQ(m.GetFaceCount(), 32);
    // The 9 vertices of level 1 plus the midpoints of its 16 edges.
    EXPECT_EQ(m.GetVertCount(), 25);
    // Level children: face 2 (the first face of level 1) splits into 10..13.
    EXPECT_EQ(Record(m.GetFaceChildren(2)), (std::vector<int>{10, 11, 12, 13, -1, -1}));
    EXPECT_EQ(Record(m.GetFaceChildren(9)), (std::vector<int>{38, 39, 40, 41, -1, -1}));
    // The top level's faces have no stored children.
    EXPECT_EQ(Record(m.GetFaceChildren(10)), Record(KChildRecord::None()));

    // Vertex 20 exists only on level 2, because level 1 ends at 8. It later shows which calls
    // reach past the current level.
    m.SetVert(20, KPoint3(1, 2, 3));
    EXPECT_TRUE(m.IsDirty());
    ASSERT_TRUE(m.SetCurrentLevel(1));
    // Changing the level clears the dirty flag, even though the change to vertex 20 remains.
    EXPECT_FALSE(m.IsDirty());
    EXPECT_EQ(m.GetVertCount(), 9);
    EXPECT_EQ(m.GetFace(0), m.GetGlobalFace(2));
    EXPECT_FALSE(m.SetCurrentLevel(3));
    EXPECT_EQ(m.GetCurrentLevel(), 1);

    // ZeroVerts clears the current level only; ZeroAllLevels every level.
    m.AddToVert(0, KPoint3(1, 0, 0));
    EXPECT_TRUE(m.IsDirty());
    m.ZeroVerts();
    EXPECT_FALSE(m.IsDirty());
    EXPECT_EQ(*m.GetVert(8), KPoint3());
    EXPECT_EQ(m.GetGlobalVert(20), KPoint3(1, 2, 3));
    m.NegateAllLevels();
    EXPECT_EQ(m.GetGlobalVert(20), KPoint3(-1, -2, -3));
    // Set by hand because the two ways of zeroing differ: ZeroGlobalVerts leaves the flag as it
    // is, while ZeroAllLevels clears it.
    m.SetDirty(true);
    m.ZeroGlobalVerts();
    EXPECT_TRUE(m.IsDirty());
    EXPECT_EQ(m.GetGlobalVert(20), KPoint3());
    // Addressed by level, so it works on vertex 20 although the current level is 1. It also gives
    // ZeroAllLevels something to clear.
    m.AddToLevelVert(20, KPoint3(0, 0, 4), 2);
    m.ZeroAllLevels();
    EXPECT_FALSE(m.IsDirty());
    EXPECT_EQ(m.GetGlobalVert(20), KPoint3());
}

TEST(SubdivMesh, LevelMeshCopies) {
    LevelMesh m;
    MakeTwoTriangles(m);
    std::unique_ptr<KMesh> base(m.GetCurrentLevelMesh());
    EXPECT_EQ(base->GetVertCount(), 4);
    EXPECT_EQ(std::memcmp(base->GetFaces(), m.GetFaces(), 2 * sizeof(KMeshFace)), 0);
    m.AddLevel();
    m.AddLevel();
    m.SetCurrentLevel(1);
    std::unique_ptr<KMesh> current(m.GetCurrentLevelMesh());
    std::unique_ptr<KMesh> top(m.GetTopLevelMesh());
    std::unique_ptr<KMesh> level0(m.GetLevelMesh(0));
    EXPECT_EQ(current->GetFaceCount(), 8);
    EXPECT_EQ(top->GetFaceCount(), 32);
    EXPECT_EQ(level0->GetFaceCount(), 2);
    for (int i = 0; i < top->GetFaceCount(); ++i) {
        // A level mesh taken out on its own numbers its faces from 0. In the source, the same
        // level-2 faces carry global ids starting at 10.
        EXPECT_EQ(top->GetFace(i)->id, i);
        for (int c = 0; c < 3; ++c) EXPECT_LT(top->GetFace(i)->v[c], top->GetVertCount());
    }
    EXPECT_EQ(top->GetFace(5)->v[0], m.GetLevelFace(5, 2)->v[0]);
    EXPECT_EQ(*top->GetVert(24), m.GetGlobalVert(24));
}

TEST(SubdivMesh, RemovingLevels) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    ASSERT_TRUE(m.RemoveTopLevel());
    EXPECT_EQ(m.GetLevelCount(), 1);
    EXPECT_EQ(m.GetCurrentLevel(), 0);
    // Removing the only split also drops the base child records, which would otherwise point at
    // faces that are gone.
    EXPECT_EQ(m.BaseChildren(), nullptr);
    EXPECT_EQ(m.GetVertCount(), 4);
    EXPECT_FALSE(m.RemoveTopLevel());

    m.AddLevel();
    m.AddLevel();
    m.AddLevel();
    m.SetCurrentLevel(1);
    ASSERT_TRUE(m.RemoveTopLevel());
    EXPECT_EQ(m.GetLevelCount(), 3);
    // Level 1 still exists after the removal, so it stays current. Earlier in this test the
    // current level itself was removed and the mesh fell back to 0.
    EXPECT_EQ(m.GetCurrentLevel(), 1);
    // The levels that remain write and read back as a mesh built to that depth.
    LevelMesh twoLevels;
    MakeTwoTriangles(twoLevels);
    twoLevels.AddLevel();
    twoLevels.AddLevel();
    // The current level is part of the written bytes, so it must match before the two meshes can
    // compare equal.
    twoLevels.SetCurrentLevel(1);
    EXPECT_EQ(WriteBytes(m), WriteBytes(twoLevels));
    // Building the level again gives the same mesh as before.
    m.AddLevel();
    LevelMesh threeLevels;
    MakeTwoTriangles(threeLevels);
    for (int i = 0; i < 3; ++i) threeLevels.AddLevel();
    EXPECT_EQ(WriteBytes(m), WriteBytes(threeLevels));
}

TEST(SubdivMesh, DeepCopyAndRoundTrip) {
    LevelMesh m;
    MakeTwoTriangles(m);
    for (int i = 0; i < 3; ++i) m.AddLevel();
    m.EnableBarycentric();
    // Level 2 is neither the base nor the top, so a copy or read that merely picked a default
    // level would be caught.
    m.SetCurrentLevel(2);
    // Level 2 ends at vertex 24, so vertex 30 belongs to level 3, above the current level.
    m.SetGlobalVert(30, KPoint3(0.5f, -1, 2));
    Bytes bytes = WriteBytes(m);
    EXPECT_TRUE(HasTag(bytes, KSubdivMesh::kTagLevelChildren));
    EXPECT_TRUE(HasTag(bytes, KSubdivMesh::kTagLevelBary));

    KSubdivMesh copy(m);
    EXPECT_EQ(copy.GetCurrentLevel(), 2);
    EXPECT_TRUE(copy.HasBarycentricFlag());
    // Vertices are copied, unlike faces, so the two meshes have different addresses for the same
    // vertex.
    EXPECT_NE(copy.GetLevelVert(30, 3), m.GetLevelVert(30, 3));
    EXPECT_EQ(copy.GetGlobalVert(30), KPoint3(0.5f, -1, 2));
    EXPECT_EQ(WriteBytes(copy), bytes);

    KSubdivMesh assigned;
    // Gives the target contents of its own, so the assignment has to replace data instead of
    // filling an empty mesh.
    MakeTwoTriangles(assigned);
    assigned = m;
    EXPECT_EQ(WriteBytes(assigned), bytes);
    assigned = assigned;
    EXPECT_EQ(WriteBytes(assigned), bytes);

    KSubdivMesh back;
    ASSERT_EQ(ReadBytes(back, bytes), 0);
    EXPECT_EQ(back.GetLevelCount(), 4);
    EXPECT_EQ(back.GetCurrentLevel(), 2);
    EXPECT_EQ(Record(back.GetFaceChildren(2)), Record(m.GetFaceChildren(2)));
    EXPECT_EQ(WriteBytes(back), bytes);
}

// A copy shares the base and level faces of its original; setting a face of
// one (on the base or a level), copying faces into one, removing or adding a
// level of one leaves the other's bytes as they were.
TEST(SubdivMesh, CopiesKeepTheirFacesApart) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    const Bytes bytes = WriteBytes(m);
    KSubdivMesh other;
    MakeTwoTriangles(other);
    // Reverses face 0, so copying these faces in is sure to change the bytes.
    other.SetFace(0, KMeshFace(1, 0, 2, 0));
    struct Change {
        const char* name;
        std::function<void(LevelMesh&)> apply;
    };
    const Change changes[] = {
        {"base face", [](LevelMesh& c) { c.SetCurrentLevel(0); c.SetFace(1, KMeshFace(3, 1, 2, 1)); }},
        {"level face", [](LevelMesh& c) { c.SetCurrentLevel(2); c.SetFace(5, KMeshFace(0, 1, 2, 7)); }},
        {"faces copied in", [&other](LevelMesh& c) { c.CopyFacesFrom(other); }},
        {"top level removed", [](LevelMesh& c) { c.RemoveTopLevel(); }},
        {"level added", [](LevelMesh& c) { c.AddLevel(); }},
        {"triangle level added", [](LevelMesh& c) { c.Subdivide(false, false); }},
    };
    for (const Change& change : changes)
        for (bool changeCopy : {true, false}) {
            SCOPED_TRACE(::testing::Message() << change.name << (changeCopy ? " on the copy" : " on the original"));
            LevelMesh a;
            static_cast<KSubdivMesh&>(a) = m;
            LevelMesh b;
            static_cast<KSubdivMesh&>(b) = a;
            // Equal addresses prove the faces really are shared before the change. Without this
            // check the test would also pass for plain copies.
            EXPECT_EQ(b.GetLevelFace(0, 2), a.GetLevelFace(0, 2));
            LevelMesh& changed = changeCopy ? b : a;
            change.apply(changed);
            EXPECT_EQ(WriteBytes(changeCopy ? a : b), bytes);
            // Makes sure the change did something; otherwise the comparison above would hold for
            // no reason.
            EXPECT_NE(WriteBytes(changed), bytes);
        }
}

// The shared current level holds the level's vertices and faces as GetVert and GetFace give them
// (global face ids) with the source's faces themselves, not a copy; a change on either side, the
// source's levels or the shared mesh's faces, leaves the other as it was.
TEST(SubdivMesh, SharedCurrentLevelKeepsItsFacesApart) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    // Compares whole face records as bytes, so ids and flags count as well as corners.
    auto sameAsLevel = [](const KMesh& shared, const KSubdivMesh& source, int level) {
        ASSERT_EQ(shared.GetVertCount(), source.GetLevelVertCount(level));
        ASSERT_EQ(shared.GetFaceCount(), source.GetLevelFaceCount(level));
        for (int i = 0; i < shared.GetVertCount(); ++i) EXPECT_EQ(*shared.GetVert(i), *source.GetLevelVert(i, level));
        for (int i = 0; i < shared.GetFaceCount(); ++i)
            EXPECT_EQ(std::memcmp(shared.GetFace(i), source.GetLevelFace(i, level), sizeof(KMeshFace)), 0) << i;
    };
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        m.SetCurrentLevel(level);
        std::unique_ptr<KMesh> shared(m.ShareCurrentLevel());
        sameAsLevel(*shared, m, level);
        EXPECT_EQ(shared->GetFace(0), m.GetFace(0));
    }

    // A change on the shared side writes face 3 of the shared level to this.
    const KMeshFace written(0, 1, 2, 7);
    struct Change {
        const char* name;
        bool onShared;
        std::function<void(LevelMesh&, KMesh&)> apply;
    };
    const Change changes[] = {
        {"face of the shared mesh", true, [&](LevelMesh&, KMesh& s) { s.SetFace(3, written); }},
        {"faces of the shared mesh owned and written", true, [&](LevelMesh&, KMesh& s) {
             // A write through the pointer from GetFace bypasses SetFace, so the mesh must own its
             // faces before the pointer is taken.
             ASSERT_TRUE(s.OwnFaces());
             *s.GetFace(3) = written;
         }},
        {"source level face", false, [&](LevelMesh& c, KMesh&) { c.SetFace(3, written); }},
        {"source level added", false, [](LevelMesh& c, KMesh&) { c.AddLevel(); }},
        {"source top level removed", false, [](LevelMesh& c, KMesh&) { c.RemoveTopLevel(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        LevelMesh source;
        static_cast<KSubdivMesh&>(source) = m;
        // The finest level: its faces lie past the start of the level array.
        source.SetCurrentLevel(2);
        std::unique_ptr<KMesh> shared(source.ShareCurrentLevel());
        // A separate copy taken before the change, so it cannot follow a write to the shared
        // faces.
        std::vector<KMeshFace> expected(shared->GetFaces(), shared->GetFaces() + shared->GetFaceCount());
        const Bytes sourceBytes = WriteBytes(source);
        change.apply(source, *shared);
        // For a change on the shared side the source must keep its bytes, and the shared mesh must
        // differ in face 3 alone. For a change on the source side the expected faces stay as they
        // were.
        if (change.onShared) {
            EXPECT_EQ(WriteBytes(source), sourceBytes);
            expected[3] = written;
        }
        // Stops here on a size mismatch, so the byte comparison below cannot run past a shorter
        // array.
        ASSERT_EQ(shared->GetFaceCount(), (int)expected.size());
        EXPECT_EQ(std::memcmp(shared->GetFaces(), expected.data(), expected.size() * sizeof(KMeshFace)), 0);
    }
}

TEST(SubdivMesh, OldLevelFaceRecords) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    Bytes bytes = WriteBytes(m);
    // Rewrite the 20-byte level faces as 16-byte records (corners and id).
    size_t at = BlockOffset(bytes, KSubdivMesh::kTagLevelFaces);
    ASSERT_NE(at, 0u);
    // Keeps all bytes before the 8-byte header of the level faces. The header is then replaced by
    // one with the old tag and a length of 8 * 16 = 128.
    Bytes old(bytes.begin(), bytes.begin() + at - 8);
    Bytes tag = {'!', KSubdivMesh::kTagLevelFacesOld & 0xFF, KSubdivMesh::kTagLevelFacesOld >> 8,
                 '$', 8 * 16, 0, 0, 0};
    old.insert(old.end(), tag.begin(), tag.end());
    for (int f = 0; f < 8; ++f)
        old.insert(old.end(), bytes.begin() + at + 20 * f, bytes.begin() + at + 20 * f + 16);
    // Resumes after the eight 20-byte records, so the blocks that follow stay unchanged.
    old.insert(old.end(), bytes.begin() + at + 8 * 20, bytes.end());

    KSubdivMesh back;
    ASSERT_EQ(ReadBytes(back, old), 0);
    for (int f = 0; f < 8; ++f) {
        // The old record has no flags, so they must read as 0.
        EXPECT_EQ(back.GetFace(f)->flags, 0);
        EXPECT_EQ(back.GetFace(f)->id, 2 + f);
        EXPECT_EQ(back.GetFace(f)->v[1], m.GetFace(f)->v[1]);
    }
}

TEST(SubdivMesh, ReadRefusesLevelsThatDoNotFit) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    const Bytes good = WriteBytes(m);
    struct Case {
        const char* name;
        int tag;
        size_t offset;  // into the block
        unsigned char value;
    };
    // Valid ranges after two splits: level 1 has vertices 0 to 8 and faces 2 to 9, and level 2 has
    // faces 10 to 41. Vertex 20, base child 12 and level child 3 each fall outside the range their
    // place calls for. Setting the high byte of a little-endian index to 0x80 makes it negative.
    const Case cases[] = {
        {"level face names a vertex of a finer level", KSubdivMesh::kTagLevelFaces, 0, 20},
        {"base child skips a level", KSubdivMesh::kTagBaseChildren, 0, 12},
        {"level child points back into its own level", KSubdivMesh::kTagLevelChildren, 0, 3},
        {"negative vertex", KSubdivMesh::kTagLevelFaces, 3, 0x80},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        size_t at = BlockOffset(bad, c.tag);
        ASSERT_NE(at, 0u) << c.name;
        bad[at + c.offset] = c.value;
        KSubdivMesh back;
        // 8 is the result Read gives when the levels do not fit together.
        EXPECT_EQ(ReadBytes(back, bad), 8) << c.name;
        // The base stays usable, the untrusted levels are gone.
        EXPECT_EQ(back.GetLevelCount(), 1) << c.name;
        EXPECT_EQ(back.GetVertCount(), 4) << c.name;
        EXPECT_EQ(back.GetGlobalVert(10), KPoint3()) << c.name;
    }
    // A level vertex block one vertex short.
    Bytes shortVerts = good;
    size_t at = BlockOffset(shortVerts, KSubdivMesh::kTagLevelVerts);
    uint32_t n;
    std::memcpy(&n, &shortVerts[at - 4], 4);
    // One vertex is three floats, or 12 bytes. The length field just before the block and the data
    // shrink together, so the stream is still well formed and only the vertex count is wrong.
    n -= 12;
    std::memcpy(&shortVerts[at - 4], &n, 4);
    shortVerts.erase(shortVerts.begin() + at, shortVerts.begin() + at + 12);
    KSubdivMesh back;
    EXPECT_EQ(ReadBytes(back, shortVerts), 8);
    EXPECT_EQ(back.GetLevelCount(), 1);

    // A mesh split eight times, whose finest levels are checked in runs on the workers: read back
    // whole, and refused for a fault in the last record of its level faces or level children.
    LevelMesh deep;
    MakeTwoTriangles(deep);
    // Eight splits of 2 faces give 2 * 4^8 = 131072 faces on the finest level.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(deep.AddLevel());
    const Bytes deepGood = WriteBytes(deep);
    KSubdivMesh deepBack;
    ASSERT_EQ(ReadBytes(deepBack, deepGood), 0);
    EXPECT_TRUE(WriteBytes(deepBack) == deepGood);
    for (int tag : {KSubdivMesh::kTagLevelFaces, KSubdivMesh::kTagLevelChildren}) {
        Bytes bad = deepGood;
        const size_t block = BlockOffset(bad, tag);
        ASSERT_NE(block, 0u) << tag;
        uint32_t bytes;
        std::memcpy(&bytes, &bad[block - 4], 4);
        const size_t record = tag == KSubdivMesh::kTagLevelFaces ? sizeof(KMeshFace) : sizeof(KChildRecord);
        // Steps back one record from the end of the block, then changes the high byte of its first
        // index. That makes the index at least 0x40000000, far beyond any count in this mesh.
        bad[block + bytes - record + 3] = 0x40;   // the last record's first index, far out
        KSubdivMesh refused;
        EXPECT_EQ(ReadBytes(refused, bad), 8) << tag;
        EXPECT_EQ(refused.GetLevelCount(), 1) << tag;
    }
}

TEST(SubdivMesh, DescendantsOfBaseFaces) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    std::vector<int> out;
    m.GetLevelFacesOf({1}, out, 1);
    // Results are numbers within the level: base face 1 has global children 6 to 9, which are
    // level-1 faces 4 to 7.
    EXPECT_EQ(out, (std::vector<int>{4, 5, 6, 7}));
    out.clear();
    // The result follows the order of the request, so the 16 descendants of face 1 come before
    // those of face 0.
    m.GetLevelFacesOf({1, 0}, out, 2);
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0], 16);  // base face 1's first child is level-1 face 4, whose children start at 16
    EXPECT_EQ(out[16], 0);
    out.clear();
    m.GetLevelFacesOf({1, 0}, out, 0);
    EXPECT_EQ(out, (std::vector<int>{1, 0}));
    out.clear();
    // Level 3 does not exist, so nothing is returned.
    m.GetLevelFacesOf({0}, out, 3);
    EXPECT_TRUE(out.empty());
    m.GetLevelFacesOfFace(0, out, m.GetCollection()->GetLayer(1));
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));
}

TEST(SubdivMesh, FramesTurnEachVertexOnce) {
    // Without levels, level -1 is the base: frames for level 0.
    KSubdivMesh flat;
    MakeTwoTriangles(flat);
    QuarterTurns turns;
    flat.ApplyBases(&turns, nullptr, -1);
    EXPECT_EQ(turns.asked.size(), 4u);
    // Face 0 has already asked for vertices 0, 1 and 2, so face 1 asks only for its third corner,
    // vertex 3.
    EXPECT_EQ(turns.asked[3], (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(*flat.GetVert(1), KPoint3(0, 2, 0));
    EXPECT_EQ(*flat.GetVert(3), KPoint3(-2, 2, 0));

    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    QuarterTurns levelTurns;
    m.ApplyBases(&levelTurns, nullptr);
    EXPECT_EQ(levelTurns.asked.size(), 9u);
    EXPECT_EQ(levelTurns.asked[0], (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(m.GetGlobalVert(5), KPoint3(-1, 1, 0));
    // The coarser vertices belong to level 1 too, and turn along with the midpoints.
    EXPECT_EQ(m.GetGlobalVert(1), KPoint3(0, 2, 0));

    // RotateVectors turns every vertex of every level once by its base face's frame.
    LevelMesh r;
    MakeTwoTriangles(r);
    r.AddLevel();
    // A quarter turn for face 0 and a half turn for face 1, so a result tells which face's frame
    // was used. Vertex 5 at (1, 1) gives (-1, 1) by the first and would give (-1, -1) by the
    // second.
    KXform frames[2] = {KXform(KPoint3(0, 1, 0), KPoint3(-1, 0, 0), KPoint3(0, 0, 1), KPoint3()),
                        KXform(KPoint3(-1, 0, 0), KPoint3(0, -1, 0), KPoint3(0, 0, 1), KPoint3())};
    r.RotateVectors(frames);
    EXPECT_EQ(r.GetGlobalVert(3), KPoint3(-2, -2, 0));  // only face 1 uses vertex 3
    EXPECT_EQ(r.GetGlobalVert(5), KPoint3(-1, 1, 0));   // the shared edge's midpoint goes with face 0
    EXPECT_EQ(r.GetGlobalVert(8), KPoint3(-1, -2, 0));  // midpoint of (3, 2), inside face 1
}

TEST(SubdivMesh, DebugObjFiles) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    std::string path = TempPath("level.obj");
    ASSERT_TRUE(m.writeObj(path.c_str(), 0));
    // OBJ indices start at 1, so base face (0, 1, 2) is written as "1 2 3".
    EXPECT_EQ(Slurp(path),
              "v 0.000000 0.000000 0.000000\nv 2.000000 0.000000 0.000000\n"
              "v 0.000000 2.000000 0.000000\nv 2.000000 2.000000 0.000000\n"
              "f 1 2 3\nf 3 2 4\n");
    // Without a level argument the finest level is written.
    ASSERT_TRUE(m.writeObj(path.c_str()));
    std::string top = Slurp(path);
    EXPECT_NE(top.find("v 1.000000 1.000000 0.000000\n"), std::string::npos);
    EXPECT_EQ(top.substr(top.find("f ")),
              "f 1 5 7\nf 2 6 5\nf 3 7 6\nf 5 6 7\nf 3 6 9\nf 2 8 6\nf 4 9 8\nf 6 8 9\n");
    EXPECT_EQ(std::count(top.begin(), top.end(), 'f'), 8);

    LevelMesh delta;
    MakeTwoTriangles(delta);
    delta.AddLevel();
    delta.ZeroAllLevels();
    // The mesh holds offsets, not positions: all zero but for vertex 0. Each vertex is written
    // twice, first at its position in m and then with the offset added, and a thin face (i, i, i +
    // 1) joins the pair.
    delta.SetGlobalVert(0, KPoint3(0, 0, 1));
    ASSERT_TRUE(delta.writeDeltaObj(path.c_str(), m, 0));
    EXPECT_EQ(Slurp(path),
              "v 0.000000 0.000000 0.000000\nv 0.000000 0.000000 1.000000\n"
              "v 2.000000 0.000000 0.000000\nv 2.000000 0.000000 0.000000\n"
              "v 0.000000 2.000000 0.000000\nv 0.000000 2.000000 0.000000\n"
              "v 2.000000 2.000000 0.000000\nv 2.000000 2.000000 0.000000\n"
              "f 1 1 2\nf 3 3 4\nf 5 5 6\nf 7 7 8\n");
    KSubdivMesh flat;
    MakeTwoTriangles(flat);
    // The flat mesh lacks the added level, and the write is refused even though level 0 exists in
    // both.
    EXPECT_FALSE(delta.writeDeltaObj(path.c_str(), flat, 0));
    EXPECT_EQ(Slurp(path), "<missing>");
}

TEST(SubdivMesh, AllocateClearAndCopyFromReturnToTheBase) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    KMesh other(4, 2);
    other.SetFace(0, KMeshFace(0, 1, 2, 0));
    other.SetFace(1, KMeshFace(1, 2, 3, 1));
    // Copying from a plain mesh replaces the base, so the old split no longer applies and is
    // dropped with its child records.
    m.CopyFrom(other);
    EXPECT_EQ(m.GetLevelCount(), 1);
    EXPECT_EQ(m.GetFace(1)->v[0], 1);
    EXPECT_EQ(Record(m.GetFaceChildren(0)), Record(KChildRecord::None()));
    KSubdivMesh back;
    EXPECT_EQ(ReadBytes(back, WriteBytes(m)), 0);

    m.AddLevel();
    m.Clear();
    EXPECT_EQ(m.GetLevelCount(), 0);
    EXPECT_EQ(m.GetVertCount(), 0);
    m.Allocate(5, 3);
    EXPECT_EQ(m.GetLevelCount(), 1);
    EXPECT_EQ(m.GetCollection()->GetBaseFaceCount(), 3);
}

TEST(SubdivMesh, ParentFacesOfASelection) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    KSubdivParentFacesLookup lookup(&m, 2);
    // Faces 0 and 1 share parent 0, face 17 has parent 17 / 4 = 4, and 999 is skipped because
    // level 2 has only 32 faces. One step further up, 0 and 4 lead to base faces 0 and 1.
    ASSERT_TRUE(lookup.Build({0, 1, 17, 999}));
    const int* faces = nullptr;
    ASSERT_EQ(lookup.GetParents(1, &faces), 2);
    EXPECT_EQ(std::vector<int>(faces, faces + 2), (std::vector<int>{0, 4}));
    ASSERT_EQ(lookup.GetParents(0, &faces), 2);
    EXPECT_EQ(std::vector<int>(faces, faces + 2), (std::vector<int>{0, 1}));
    // The selection's own level holds no parents, so the count is 0 and the pointer is set to
    // null.
    EXPECT_EQ(lookup.GetParents(2, &faces), 0);
    EXPECT_EQ(faces, nullptr);
    lookup.Reset();
    EXPECT_EQ(lookup.GetParents(0, &faces), 0);

    KSubdivParentFacesLookup atBase(&m, 0);
    // Base faces have no parents, so there is nothing to build. The same answer comes back below
    // when no face of the selection exists.
    EXPECT_FALSE(atBase.Build({0}));
    KSubdivParentFacesLookup nothing(&m, 2);
    EXPECT_FALSE(nothing.Build({999}));
}

// Through the finest level, a coarser level's vertices each turn exactly
// once, by a frame of a face of that level that has them as a corner, and
// the finer vertices stay: with equal frames everywhere, the same result
// as ApplyBases.
TEST(SubdivMesh, CachedFramesTurnACoarserLevelOnce) {
    // Notes which vertex each request is for, taken from the face and corner asked about. GetFrame
    // hides the base version and is not virtual, so the object has to be passed as a Checked
    // pointer for this one to run.
    struct Checked : QuarterTurns {
        const KSubdivMesh* mesh;
        std::vector<int> turned;
        void GetFrame(KXform& out, int level, int face, int corner) {
            QuarterTurns::GetFrame(out, level, face, corner);
            turned.push_back(mesh->GetLevelFace(face, level)->v[corner]);
        }
    };
    for (int level : {0, 1, 2, -1}) {
        SCOPED_TRACE(level);
        LevelMesh plain, cached;
        for (LevelMesh* m : {&plain, &cached}) {
            MakeTwoTriangles(*m);
            m->AddLevel();
            m->AddLevel();
        }
        QuarterTurns turns;
        plain.ApplyBases(&turns, nullptr, level);
        Checked checked;
        checked.mesh = &cached;
        cached.ApplyBasesCached(&checked, nullptr, level);
        // Goes over all 25 vertices, including those finer than the requested level, which must
        // not have moved.
        for (int i = 0; i < cached.GetLevelVertCount(2); ++i)
            EXPECT_EQ(cached.GetGlobalVert(i), plain.GetGlobalVert(i)) << "vertex " << i;
        std::vector<int> sorted = checked.turned;
        std::sort(sorted.begin(), sorted.end());
        const int n = cached.GetLevelVertCount(level == -1 ? 2 : level);
        ASSERT_EQ(int(sorted.size()), n);
        // Once sorted, the list must read 0, 1, 2 and so on up to n - 1; a vertex turned twice or
        // left out breaks the run. Here n is 4, 9 or 25, with -1 standing for the finest level.
        for (int i = 0; i < n; ++i) EXPECT_EQ(sorted[size_t(i)], i);
    }

    // The kept vertex-to-face table follows a change of the finest level.
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    Checked first;
    first.mesh = &m;
    m.ApplyBasesCached(&first, nullptr, 0);
    // Runs after the first cached call on purpose, so a table built for one split meets a mesh
    // with two.
    m.AddLevel();
    Checked second;
    second.mesh = &m;
    m.ApplyBasesCached(&second, nullptr, 0);
    EXPECT_EQ(second.turned.size(), 4u);
}

// Values spread from marked corners to the midpoints of a split, and from
// there on down with recurse.
TEST(SubdivMesh, SpreadValuesToNewVertices) {
    LevelMesh m;
    MakeTwoTriangles(m);
    m.AddLevel();
    m.AddLevel();
    const int total = m.GetLevelVertCount(2);
    const KMeshFace& face0 = *m.GetGlobalFace(0);
    // The fourth child is the centre triangle, whose corners are the midpoints of edges 0-1, 1-2
    // and 2-0 in that order.
    const KMeshFace& centre = *m.GetGlobalFace(m.GetFaceChildren(0)[3]);
    const int ab = centre.v[0], bc = centre.v[1], ca = centre.v[2];
    const KPoint3 abAt = m.GetGlobalVert(ab);

    {
        // Works on its own copy, because spreading also moves vertices and the cases below compare
        // with the positions in m.
        LevelMesh e(m);
        std::vector<KPoint3> values((size_t)total);
        std::vector<unsigned char> marks(size_t(total), 0);
        values[0] = KPoint3(0, 0, 2);
        marks[0] = 1;
        // Vertex 0 is marked with value 2 and the other ends hold 0, so the midpoints of its two
        // edges get (2 + 0) / 2 = 1. That value is added to their positions as well.
        e.SpreadEdgeValues(face0, e.GetFaceChildren(0), values.data(), marks.data(), false);
        EXPECT_EQ(values[size_t(ab)], KPoint3(0, 0, 1));
        EXPECT_EQ(values[size_t(ca)], KPoint3(0, 0, 1));
        EXPECT_EQ(e.GetGlobalVert(ab), abAt + KPoint3(0, 0, 1));
        EXPECT_TRUE(marks[size_t(ab)] && marks[size_t(ca)]);
        EXPECT_FALSE(marks[size_t(bc)]);  // neither end marked
        // With recurse the level-1 children spread on: the midpoint of
        // vertex 0 and ab has the mean of 2 and 1.
        e.SpreadEdgeValues(face0, e.GetFaceChildren(0), values.data(), marks.data(), true);
        const int child0 = e.GetFaceChildren(0)[0];
        // Child 0 is (0, ab, ca), so the first corner of its own centre face is the midpoint of
        // vertex 0 and ab.
        const int mid = e.GetGlobalFace(e.GetFaceChildren(child0)[3])->v[0];
        EXPECT_EQ(values[size_t(mid)], KPoint3(0, 0, 1.5f));
        EXPECT_TRUE(marks[size_t(mid)]);
    }
    {
        // A marked end whose value is zero marks the midpoint and adds nothing.
        LevelMesh e(m);
        std::vector<KPoint3> values((size_t)total);
        std::vector<unsigned char> marks(size_t(total), 0);
        marks[1] = 1;
        e.SpreadEdgeValues(face0, e.GetFaceChildren(0), values.data(), marks.data(), false);
        EXPECT_TRUE(marks[size_t(ab)] && marks[size_t(bc)]);
        EXPECT_EQ(e.GetGlobalVert(ab), abAt);
    }
    // A face spreads the mean of its three corner values to all three midpoints: (3 + 0 + 0) / 3 =
    // 1 and (2 + 2 + 2) / 3 = 2.
    struct Case {
        KPoint3 corner[3];
        KPoint3 want;
    } cases[] = {
        {{KPoint3(0, 0, 3), KPoint3(), KPoint3()}, KPoint3(0, 0, 1)},
        {{KPoint3(0, 0, 2), KPoint3(0, 0, 2), KPoint3(0, 0, 2)}, KPoint3(0, 0, 2)},
    };
    for (const Case& c : cases) {
        LevelMesh f(m);
        std::vector<KPoint3> values((size_t)total);
        std::vector<unsigned char> marks(size_t(total), 0);
        for (int j = 0; j < 3; ++j) values[size_t(face0.v[j])] = c.corner[j];
        // One marked corner is enough for the face to spread. The other two corners still count in
        // the mean, marked or not.
        marks[0] = 1;
        f.SpreadFaceValues(values.data(), face0, f.GetFaceChildren(0), marks.data(), true);
        for (int v : {ab, bc, ca}) EXPECT_EQ(values[size_t(v)], c.want) << v;
        EXPECT_EQ(f.GetGlobalVert(ab), abAt + c.want);
        // Base corners are only marked; the finer level is reached too.
        EXPECT_TRUE(marks[1] && marks[2]);
        // Vertex 1 has been marked, but its position stays, since only the new vertices receive
        // the value.
        EXPECT_EQ(f.GetGlobalVert(1), m.GetGlobalVert(1));
        const int child0 = f.GetFaceChildren(0)[0];
        const int deep = f.GetGlobalFace(f.GetFaceChildren(child0)[3])->v[0];
        EXPECT_TRUE(marks[size_t(deep)]);
        // Face 1 has no marked corner until now: nothing happens to it alone.
        LevelMesh g(m);
        std::vector<unsigned char> none(size_t(total), 0);
        // The values still hold results from face 0, some of them at corners of face 1. Without a
        // mark they must have no effect.
        g.SpreadFaceValues(values.data(), *g.GetGlobalFace(1), g.GetFaceChildren(1), none.data(), true);
        EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0);
    }
}
