/*
 * Builds small meshes by hand and checks what KMesh and its relatives do with them: storage reuse,
 * faces shared between copies, normals, frames, transforms, chunk streaming, and the UV,
 * dirty-marking and composite variants. MakeQuad and MakeIndexed supply meshes with known corners,
 * ids and flags. The stream tests work in two directions: a mesh is written and its bytes are
 * compared through StreamBytes, or MeshChunk assembles a chunk member by member, old and broken
 * layouts included, for Read to accept or refuse. Expected numbers follow from the mesh a test
 * sets up, so changing a shared builder means reworking them. Each test makes its own meshes and
 * streams and leaves none for the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KMesh.h"
#include "core/foundation/KAdjFaceList.h"
#include "core/foundation/KMesh2D.h"
#include "core/foundation/KMesh2Ddirty.h"
#include "core/foundation/KMeshComp.h"
#include "core/foundation/KFaceTransfrom.h"

using namespace DorvantaSDK;

namespace {

std::string TempPath(const char* name)
{
    // An unset TMPDIR and an empty one both fall back to /tmp. The process id in the name keeps
    // test processes running side by side from writing the same file; within one process the
    // caller has to pass distinct names.
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/dorvanta_" + std::to_string(::getpid()) + "_" + name;
}

// Two triangles over a unit square in the z = 0 plane.
void MakeQuad(KMesh& m)
{
    m.Allocate(4, 2);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(1, 0, 0));
    m.SetVert(2, KPoint3(1, 1, 0));
    m.SetVert(3, KPoint3(0, 1, 0));
    // The faces share the diagonal 0-2. In face 0 it is the side from v[2] back to v[0], so 0x03
    // leaves bit 2 clear and kDiag2 is set; in face 1 it is the side from v[0] to v[1], so 0x06
    // leaves bit 0 clear and kDiag0 is set.
    m.SetFace(0, KMeshFace(0, 1, 2, 0, 0x03 | KMeshFace::kDiag2));
    m.SetFace(1, KMeshFace(0, 2, 3, 1, 0x06 | KMeshFace::kDiag0));
}

// Copies the bytes out, so that two streams can be compared by length and content with a single
// ==.
std::vector<unsigned char> StreamBytes(const KChunkStream& s)
{
    return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetSize());
}

}  // namespace

TEST(Mesh, FaceRecordDefaults)
{
    KMeshFace f;
    EXPECT_EQ(f.v[0], 0);
    EXPECT_EQ(f.v[2], 0);
    EXPECT_EQ(f.id, -1);
    EXPECT_EQ(f.flags, 7);
    // The offsets matter because face blocks are streamed as raw 20-byte records: three corners in
    // bytes 0 to 11, id from 12, flags from 16. Moving a field would change the stored format.
    EXPECT_EQ(offsetof(KMeshFace, id), 12u);
    EXPECT_EQ(offsetof(KMeshFace, flags), 16u);
    EXPECT_EQ(KMeshFace::Empty().id, -1);
}

TEST(Mesh, AllocateReusesArraysOfTheSameCount)
{
    KMesh m(3, 1);
    m.SetVert(1, KPoint3(5, 5, 5));
    KPoint3* verts = m.GetVerts();
    KMeshFace* faces = m.GetFaces();
    // The counts match the current ones, so both arrays stay at their addresses and just their
    // contents are reset. The point (5, 5, 5) written above must be gone afterwards.
    ASSERT_TRUE(m.Allocate(3, 1));
    EXPECT_EQ(m.GetVerts(), verts);
    EXPECT_EQ(m.GetFaces(), faces);
    EXPECT_EQ(*m.GetVert(1), KPoint3());
    // Allocate zero-fills, including the face records.
    EXPECT_EQ(m.GetFace(0)->id, 0);
    EXPECT_EQ(m.GetFace(0)->flags, 0);
    // Vertex and face arrays are judged separately: going from 3 to 4 vertices leaves the face
    // array, whose count is still 1, where it was.
    ASSERT_TRUE(m.Allocate(4, 1));
    EXPECT_EQ(m.GetVertCount(), 4);
    EXPECT_EQ(m.GetFaces(), faces);
    m.Clear();
    EXPECT_EQ(m.GetVertCount(), 0);
    EXPECT_EQ(m.GetVerts(), nullptr);
    EXPECT_EQ(m.GetFaces(), nullptr);
}

// Both forms of SetVert store the same three floats bit for bit (negative zero and values that
// are not exact in binary included), whichever form the caller reaches through the base.
TEST(Mesh, VertexWritesByReferenceAndByValueAgree)
{
    const KPoint3 points[] = {KPoint3(0.1f, -0.0f, 3e-38f), KPoint3(-7.25f, 1e30f, 0.3f)};
    KMesh byRef(2, 1), byValue(2, 1);
    KMesh& a = byRef;
    KMesh& b = byValue;
    for (int i = 0; i < 2; ++i) {
        a.SetVert(i, points[i]);
        b.SetVert(i, points[i].x, points[i].y, points[i].z);
    }
    // The comparison is on bytes because -0.0f == 0.0f holds for floats, so comparing values would
    // not notice a lost sign.
    EXPECT_EQ(std::memcmp(byRef.GetVerts(), byValue.GetVerts(), 2 * sizeof(KPoint3)), 0);
    a.AddToVert(1, KPoint3(0.25f, 0.0f, -0.3f));
    // The sums come out exact: -7.25 + 0.25 is -7, and 0.3f plus -0.3f is 0.
    EXPECT_EQ(*a.GetVert(1), KPoint3(-7.0f, 1e30f, 0.0f));
    EXPECT_EQ(a.FaceAt(0), a.GetFace(0));
    EXPECT_EQ(a.GetFaces(), a.GetFace(0));
}

TEST(Mesh, CopyAndCopyFrom)
{
    KMesh a;
    MakeQuad(a);
    KMesh b(a);
    EXPECT_NE(b.GetVerts(), a.GetVerts());
    EXPECT_EQ(std::memcmp(b.GetVerts(), a.GetVerts(), 4 * sizeof(KPoint3)), 0);
    EXPECT_EQ(std::memcmp(b.GetFaces(), a.GetFaces(), 2 * sizeof(KMeshFace)), 0);
    KMesh c(4, 2);
    c.CopyFrom(a);
    EXPECT_EQ(*c.GetVert(2), KPoint3(1, 1, 0));
    EXPECT_EQ(c.GetFace(1)->v[2], 3);
    KMesh d;
    // Assignment gives the empty d the source's counts, 4 and 2, whereas CopyFrom fills a mesh
    // that keeps its own size.
    d = a;
    EXPECT_EQ(d.GetFaceCount(), 2);
    EXPECT_EQ(*d.GetVert(3), KPoint3(0, 1, 0));
    // Copying into a smaller mesh copies only what it holds.
    KMesh small(2, 1);
    small.CopyFrom(a);
    EXPECT_EQ(*small.GetVert(1), KPoint3(1, 0, 0));
}

// A copy holds the original's faces until one of them changes its faces:
// each change (SetFace, CopyFrom, Allocate, Read, Clear, assignment, a
// composite growing or shrinking) leaves the other mesh's faces as they were,
// and the one deleted first takes nothing from the other.
TEST(Mesh, CopiesShareFacesUntilOneChangesThem)
{
    KMesh original;
    MakeQuad(original);
    // These bytes are taken before any copy exists; at the end a surviving copy must write the
    // same ones.
    KChunkStream before;
    ASSERT_EQ(before.BeginWrite(), 0);
    ASSERT_EQ(original.Write(before), 0);
    ASSERT_EQ(before.EndWrite(), 0);
    // The reference is a separate vector of records, not another KMesh, since a mesh copy would
    // share the very storage under test.
    const std::vector<KMeshFace> quad(original.GetFaces(), original.GetFaces() + 2);
    auto facesOf = [](const KMesh& m) {
        return std::vector<KMeshFace>(m.GetFaces(), m.GetFaces() + m.GetFaceCount());
    };
    // The size test comes first and short-circuits, so memcmp does not run past the end of a
    // shorter b.
    auto same = [](const std::vector<KMeshFace>& a, const std::vector<KMeshFace>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KMeshFace)) == 0;
    };
    const KMeshFace other(3, 2, 1, 9, 0x01);

    // Each change is a plain function pointer, which a lambda converts to only if it captures
    // nothing. That is why the replacement face arrives as a parameter.
    struct Change {
        const char* name;
        void (*apply)(KMesh& m, const KMeshFace& f);
    };
    const Change changes[] = {
        {"SetFace", [](KMesh& m, const KMeshFace& f) { m.SetFace(1, f); }},
        {"CopyFrom", [](KMesh& m, const KMeshFace& f) {
             // The source has the same 4 and 2 counts as the target, so CopyFrom has a record for
             // both faces and must not put them into the array the other mesh still holds.
             KMesh src(4, 2);
             src.SetFace(0, f);
             m.CopyFrom(src);
         }},
        {"Allocate", [](KMesh& m, const KMeshFace&) { m.Allocate(4, 2); }},
        {"Clear", [](KMesh& m, const KMeshFace&) { m.Clear(); }},
        {"assignment", [](KMesh& m, const KMeshFace& f) {
             KMesh src(2, 1);
             src.SetFace(0, f);
             m = src;
         }},
    };
    for (const Change& c : changes)
        for (bool changeCopy : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.name << (changeCopy ? " on the copy" : " on the original"));
            // Fresh copies are made for each round, and original itself is never changed, so one
            // round's damage cannot leak into the next. Just after copying, a and b return the
            // same face pointer but different vertex pointers: the vertices are duplicated at
            // once.
            KMesh a(original);
            KMesh b(a);
            EXPECT_EQ(b.GetFaces(), a.GetFaces());
            EXPECT_NE(b.GetVerts(), a.GetVerts());
            KMesh& changed = changeCopy ? b : a;
            KMesh& kept = changeCopy ? a : b;
            c.apply(changed, other);
            EXPECT_TRUE(same(facesOf(kept), quad));
            if (changed.GetFaceCount()) {
                EXPECT_NE(changed.GetFaces(), kept.GetFaces());
            }
        }
    // What each change made is what it makes on a mesh of its own.
    KMesh copy(original);
    copy.SetFace(1, other);
    // Face 0 must still be the quad's: when SetFace separates the copy, it has to carry over the
    // records it does not overwrite.
    EXPECT_TRUE(same(facesOf(copy), {quad[0], other}));
    KMesh reused(original);
    KMesh sharer(reused);
    // The counts are unchanged, which for an unshared mesh means zeroing the array in place. Here
    // sharer still holds those faces, so reused must end up with zeroed faces of its own.
    ASSERT_TRUE(reused.Allocate(4, 2));
    EXPECT_EQ(reused.GetFace(1)->flags, 0);
    EXPECT_TRUE(same(facesOf(sharer), quad));

    // Read replaces the faces of one holder only.
    KMesh reader(original);
    KMesh readerPeer(reader);
    // One face against the quad's two, so a successful Read has to change the face count as well
    // as the contents. Its corners 3, 2, 1 are valid for 4 vertices; Read refuses corners outside
    // the range.
    KMesh small(4, 1);
    small.SetFace(0, other);
    KChunkStream s;
    ASSERT_EQ(s.BeginWrite(), 0);
    ASSERT_EQ(small.Write(s), 0);
    ASSERT_EQ(s.EndWrite(), 0);
    // The stream has to be closed with EndWrite and switched with BeginRead before the mesh just
    // written can be read back from it.
    ASSERT_EQ(s.BeginRead(), 0);
    ASSERT_EQ(reader.Read(s), 0);
    EXPECT_TRUE(same(facesOf(reader), {other}));
    EXPECT_TRUE(same(facesOf(readerPeer), quad));

    // The original goes first; the copy keeps the faces and writes the original's bytes.
    auto first = std::make_unique<KMesh>(original);
    KMesh survivor(*first);
    first.reset();
    EXPECT_TRUE(same(facesOf(survivor), quad));
    KChunkStream after;
    ASSERT_EQ(after.BeginWrite(), 0);
    ASSERT_EQ(survivor.Write(after), 0);
    ASSERT_EQ(after.EndWrite(), 0);
    EXPECT_EQ(StreamBytes(after), StreamBytes(before));

    // A composite made from a mesh grows and shrinks without touching it.
    KMeshComp comp(original);
    ASSERT_TRUE(comp.AddMesh(small));
    KMesh back;
    // The composite goes from 2 faces to 3 and back to 2, with back receiving the part that was
    // added.
    ASSERT_TRUE(comp.RemoveLastMesh(back));
    EXPECT_EQ(comp.GetFaceCount(), 2);
    EXPECT_TRUE(same(facesOf(original), quad));
    EXPECT_TRUE(same(facesOf(comp), quad));
}

#ifndef NDEBUG
// Checked builds stop when faces shared between copies were written through a
// face pointer instead of SetFace.
TEST(MeshDeathTest, WritingSharedFacesThroughAPointerStops)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The store through the pointer is an ordinary memory write that nothing can intercept, so the
    // stop comes afterwards, when a and b are destroyed at the end of the block. The block runs in
    // a child process, and its error output must contain the given text.
    EXPECT_DEATH(
        {
            KMesh a;
            MakeQuad(a);
            KMesh b(a);
            a.GetFace(0)->v[0] = 3;
        },
        "written in place");
}
#endif

TEST(Mesh, WriteOBJ)
{
    KMesh m(3, 1);
    m.SetVert(0, KPoint3(0, 0, 0));
    m.SetVert(1, KPoint3(1.5f, 0, 0));
    m.SetVert(2, KPoint3(0, -2, 0.25f));
    m.SetFace(0, KMeshFace(0, 1, 2, 0));
    std::string path = TempPath("tri.obj");
    ASSERT_TRUE(m.WriteOBJ(path.c_str()));
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    char buf[512] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    // The file is deleted before the comparison, so a mismatch in the text does not leave it
    // behind.
    std::remove(path.c_str());
    // OBJ numbers vertices from 1, so corners 0, 1, 2 are written as 1 2 3. Coordinates have six
    // decimals.
    EXPECT_EQ(std::string(buf, n),
              "v 0.000000 0.000000 0.000000\n"
              "v 1.500000 0.000000 0.000000\n"
              "v 0.000000 -2.000000 0.250000\n"
              "f 1 2 3\n");
    EXPECT_FALSE(m.WriteOBJ(TempPath("missing_dir/x.obj").c_str()));
}

TEST(Mesh, NormalsFacesAndBox)
{
    KMesh m;
    MakeQuad(m);
    EXPECT_EQ(m.GetFaceNormal(0), KPoint3(0, 0, 1));
    std::vector<KMeshFace*> list;
    // The return value is the length of the list, not the number found: vertex 2 lies on both
    // faces and gives 2, then vertex 1 lies on face 0 alone and gives 2 + 1 = 3.
    EXPECT_EQ(m.GetVertFaces(2, list), 2);
    EXPECT_EQ(m.GetVertFaces(1, list), 3);  // appended, not cleared
    EXPECT_EQ(m.GetVertNormal(0), KPoint3(0, 0, 1));
    KPoint3 mn, mx;
    ASSERT_TRUE(m.GetBBox(mn, mx));
    EXPECT_EQ(mn, KPoint3(0, 0, 0));
    EXPECT_EQ(mx, KPoint3(1, 1, 0));
    KXform t;
    // Row 3 holds the translation, so the box corner (0, 0, 0) moves to (10, 0, 0).
    t.GetRow(3) = KPoint3(10, 0, 0);
    ASSERT_TRUE(m.GetBBox(mn, mx, &t));
    EXPECT_EQ(mn, KPoint3(10, 0, 0));

    // Larger faces weigh more in a vertex normal.
    KMesh w(4, 2);
    w.SetVert(0, KPoint3(0, 0, 0));
    w.SetVert(1, KPoint3(4, 0, 0));
    w.SetVert(2, KPoint3(0, 4, 0));
    w.SetVert(3, KPoint3(0, 0, 1));
    w.SetFace(0, KMeshFace(0, 1, 2));  // normal +z, area 8
    w.SetFace(1, KMeshFace(0, 3, 1));  // normal +y, area 2
    // The edge cross products at vertex 0 are (4,0,0) x (0,4,0) = (0,0,16) and (0,0,1) x (4,0,0) =
    // (0,4,0). With equal weights z and y would tie; weighting by area makes z the larger.
    KPoint3 n = w.GetVertNormal(0);
    EXPECT_GT(n.z, n.y);
    EXPECT_GT(n.y, 0.0f);
    EXPECT_EQ(w.GetVertNormal(3).Length() > 0.0f, true);

    KMesh empty;
    EXPECT_FALSE(empty.GetBBox(mn, mx));
    EXPECT_EQ(empty.GetFaceNormal(0), KPoint3());
    // The list still has 3 entries on entry, yet the result is 0: a mesh without faces does not
    // report the length of what the caller passed in.
    EXPECT_EQ(empty.GetVertFaces(0, list), 0);
    KMesh degenerate(3, 1);
    degenerate.SetFace(0, KMeshFace(0, 1, 2));
    // No vertex was set, so the three corners coincide and there is no direction to normalise. The
    // result is the zero vector, not NaN.
    EXPECT_EQ(degenerate.GetFaceNormal(0), KPoint3());
}

TEST(Mesh, PerFaceTransformsTakeTheFirstFace)
{
    // Vertex 5 is used by faces 3 and 7 only.
    KMesh m(9, 8);
    // Face f first gets vertex f at its three corners, so face 5 names vertex 5 too. Once faces 3
    // and 7 are rewritten, face 3 is the lowest one using vertex 5.
    for (int f = 0; f < 8; ++f) m.SetFace(f, KMeshFace(f, f, f, f));
    m.SetFace(3, KMeshFace(5, 0, 0, 3));
    m.SetFace(7, KMeshFace(1, 5, 1, 7));
    for (int v = 0; v < 9; ++v) m.SetVert(v, KPoint3(1, 1, 1));
    std::vector<KXform> xf(8);
    for (int f = 0; f < 8; ++f) xf[f].GetRow(3) = KPoint3(static_cast<float>(f), 0, 0);
    // The array needs one transform per face. Vertex 5 takes that of face 3, so its x is 1 + 3 =
    // 4; applying the last match instead would give 1 + 7 = 8, and applying each of them would add
    // up.
    m.TransformPoints(xf.data());
    EXPECT_EQ(*m.GetVert(5), KPoint3(4, 1, 1));
    EXPECT_EQ(*m.GetVert(8), KPoint3(1, 1, 1));  // used by no face

    KMesh r(3, 1);
    r.SetVert(0, KPoint3(1, 0, 0));
    r.SetVert(1, KPoint3(0, 1, 0));
    r.SetFace(0, KMeshFace(0, 1, 2));
    KXform rot;
    rot.SetRotation(KPoint3(0, 0, 1), 3.14159265f / 2);
    rot.GetRow(3) = KPoint3(100, 100, 100);  // ignored by the rotation-only form
    // A quarter turn about z sends (1, 0, 0) to (0, 1, 0) and (0, 1, 0) to (-1, 0, 0). The
    // tolerance is there because the angle is a rounded float.
    r.RotateVectors(&rot);
    EXPECT_NEAR(r.GetVert(0)->y, 1.0f, 1e-6f);
    EXPECT_NEAR(r.GetVert(1)->x, -1.0f, 1e-6f);
}

TEST(Mesh, FaceFrames)
{
    KMesh m(6, 2);
    m.SetVert(0, KPoint3(1, 1, 1));
    m.SetVert(1, KPoint3(3, 1, 1));
    m.SetVert(2, KPoint3(1, 4, 1));
    m.SetVert(3, KPoint3(0, 0, 0));
    m.SetVert(4, KPoint3(0, 0, 0));
    m.SetVert(5, KPoint3(2, 2, 2));
    m.SetFace(0, KMeshFace(0, 1, 2));
    m.SetFace(1, KMeshFace(3, 4, 5));
    // Starts with the null flag set, to show below that GetFaceFrame fills the rows without
    // touching it.
    KXform out(true);
    EXPECT_TRUE(m.GetFaceFrame(0, out));
    // Rows 0 and 1 are the edges p1 - p0 and p2 - p0 at full length, (2, 0, 0) and (0, 3, 0). Row
    // 2 is their cross product (0, 0, 6) scaled to length 1, and row 3 is p0.
    EXPECT_EQ(out.GetRow(0), KPoint3(2, 0, 0));
    EXPECT_EQ(out.GetRow(1), KPoint3(0, 3, 0));
    EXPECT_EQ(out.GetRow(2), KPoint3(0, 0, 1));
    EXPECT_EQ(out.GetRow(3), KPoint3(1, 1, 1));
    EXPECT_TRUE(out.IsNull());  // the flag is left as it was
    // Vertices 3 and 4 are both at the origin, so the first edge has no length. The call reports
    // false and still leaves a usable transform, the identity, in out.
    EXPECT_FALSE(m.GetFaceFrame(1, out));
    EXPECT_EQ(out, KXform::Identity());

    // p1 equal to p2 but not to p0: the third row is zero.
    m.SetVert(4, KPoint3(2, 2, 2));
    m.SetVert(3, KPoint3(0, 0, 0));
    // Both edges are now (2, 2, 2), so their cross product is zero. The frame still counts as
    // found, so a true result does not promise three independent rows.
    EXPECT_TRUE(m.GetFaceFrame(1, out));
    EXPECT_EQ(out.GetRow(2), KPoint3(0, 0, 0));
    std::vector<KXform> frames(2);
    m.GetFaceFrames(frames.data());
    EXPECT_EQ(frames[0].GetRow(1), KPoint3(0, 3, 0));
}

TEST(Mesh, StreamLayoutIsExact)
{
    KMesh m(2, 1);
    m.SetVert(1, KPoint3(1, 2, 3));
    m.SetFace(0, KMeshFace(0, 1, 1, 9, 5));
    KChunkStream s;
    ASSERT_EQ(m.Write(s), 0);
    // '!' opens a chunk and is followed by a two-byte tag, low byte first; '@' precedes a
    // four-byte integer, '$' a byte length and its data, and '*' closes a chunk. Two vertices of
    // 12 bytes give the length 24.
    std::vector<unsigned char> want = {'!', 0x60, 0x03, '!', 0x62, 0x03, '@', 2, 0, 0, 0, '*',
                                       '!', 0x64, 0x03, '$', 24, 0, 0, 0};
    std::vector<unsigned char> got = StreamBytes(s);
    // After the 20 bytes of want and 24 of vertices come the closing mark (1), the face count
    // member (9), the head of the face block (8), one face record (20) and two closing marks, 84
    // bytes in total.
    ASSERT_EQ(got.size(), want.size() + 24 + 1 + 9 + 8 + 20 + 2);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_EQ(std::memcmp(got.data() + want.size(), m.GetVerts(), 24), 0);
    size_t at = want.size() + 24;
    std::vector<unsigned char> mid = {'*', '!', 0x61, 0x03, '@', 1, 0, 0, 0, '*', '!', 0x66, 0x03, '$', 20, 0, 0, 0};
    EXPECT_TRUE(std::equal(mid.begin(), mid.end(), got.begin() + at));
    EXPECT_EQ(std::memcmp(got.data() + at + mid.size(), m.GetFaces(), 20), 0);
    // The last two marks close the face block and then the mesh chunk itself.
    EXPECT_EQ(got[got.size() - 2], '*');
    EXPECT_EQ(got[got.size() - 1], '*');
}

TEST(Mesh, StreamRoundTripInsideAParent)
{
    KMesh m;
    MakeQuad(m);
    KChunkStream s;
    s.BeginWrite();
    s.BeginChunk(1);
    s.BeginChunk(2);
    ASSERT_EQ(m.Write(s), 0);
    s.EndChunk();
    s.WriteMemberInt(3, 77);
    s.EndChunk();
    s.EndWrite();

    ASSERT_EQ(s.BeginRead(), 0);
    uint16_t tag;
    ASSERT_EQ(s.ReadChunkBegin(tag), 0);
    ASSERT_EQ(s.ReadChunkBegin(tag), 0);
    KMesh r;
    ASSERT_EQ(r.Read(s), 0);
    // Read must consume exactly its own chunk and leave the stream inside chunks 1 and 2.
    // Otherwise the next ReadChunkEnd would close the wrong level and member 3 would not be found.
    EXPECT_EQ(s.GetDepth(), 2);
    ASSERT_EQ(s.ReadChunkEnd(), 0);
    ASSERT_EQ(s.ReadChunkBegin(tag), 0);
    EXPECT_EQ(tag, 3);
    ASSERT_EQ(r.GetVertCount(), 4);
    ASSERT_EQ(r.GetFaceCount(), 2);
    EXPECT_EQ(std::memcmp(r.GetVerts(), m.GetVerts(), 4 * sizeof(KPoint3)), 0);
    EXPECT_EQ(std::memcmp(r.GetFaces(), m.GetFaces(), 2 * sizeof(KMeshFace)), 0);

    // An empty mesh writes and reads as empty.
    KMesh e;
    KChunkStream t;
    ASSERT_EQ(e.Write(t), 0);
    KMesh er;
    // The target is filled first, so reading an empty mesh has to discard the old arrays and not
    // just leave them alone.
    MakeQuad(er);
    ASSERT_EQ(er.Read(t), 0);
    EXPECT_EQ(er.GetVertCount(), 0);
    EXPECT_EQ(er.GetFaces(), nullptr);
}

namespace {

// A mesh chunk with the given members, as an older writer or a damaged
// file would hold it.
struct MeshChunk {
    KChunkStream s;
    // Opens the mesh chunk at once; Int and Data then append members in call order and return the
    // object for chaining. Nothing checks that the members agree, which is what lets the tests
    // describe bad blocks.
    MeshChunk() { s.BeginChunk(KMesh::kTag); }
    MeshChunk& Int(uint16_t tag, int v)
    {
        s.WriteMemberInt(tag, v);
        return *this;
    }
    MeshChunk& Data(uint16_t tag, const void* p, uint32_t n)
    {
        s.WriteMemberData(tag, p, n);
        return *this;
    }
    // Closes the chunk, so it is called once, after the last member. The reference points into
    // this object, which therefore has to outlive the Read.
    KChunkStream& Done()
    {
        s.EndChunk();
        return s;
    }
};

}  // namespace

TEST(Mesh, ReadsOlderFaceLayouts)
{
    KPoint3 verts[3] = {KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(0, 1, 0)};
    // Six integers per face: three corners, an id, and two values that do not survive into the
    // mesh. The flags are not taken from them but set to 7, as in a default face.
    int32_t six[2][6] = {{0, 1, 2, 40, 99, 98}, {2, 1, 0, 41, 97, 96}};
    MeshChunk a;
    a.Int(KMesh::kTagVertCount, 3).Data(KMesh::kTagVerts, verts, 36).Int(KMesh::kTagFaceCount, 2);
    a.Data(KMesh::kTagFacesOld24, six, sizeof six);
    KMesh m;
    ASSERT_EQ(m.Read(a.Done()), 0);
    ASSERT_EQ(m.GetFaceCount(), 2);
    EXPECT_EQ(m.GetFace(1)->v[0], 2);
    EXPECT_EQ(m.GetFace(1)->id, 41);
    EXPECT_EQ(m.GetFace(0)->flags, 7);
    EXPECT_EQ(m.GetFace(0)->id, 40);

    // The 16-byte form has corners and id but nothing for flags, so these are filled in as 7 too.
    int32_t four[2][4] = {{0, 1, 2, 50}, {1, 2, 0, 51}};
    MeshChunk b;
    b.Int(KMesh::kTagVertCount, 3).Data(KMesh::kTagVerts, verts, 36).Int(KMesh::kTagFaceCount, 2);
    b.Data(KMesh::kTagFacesOld16, four, sizeof four);
    KMesh n;
    ASSERT_EQ(n.Read(b.Done()), 0);
    EXPECT_EQ(n.GetFace(1)->id, 51);
    EXPECT_EQ(n.GetFace(1)->v[2], 0);
    EXPECT_EQ(n.GetFace(1)->flags, 7);

    // 867 holding 20-byte records is taken as it is; any other size zeroes.
    KMeshFace cur[1] = {KMeshFace(2, 0, 1, 60, 0x21)};
    MeshChunk c;
    c.Int(KMesh::kTagVertCount, 3).Data(KMesh::kTagVerts, verts, 36).Int(KMesh::kTagFaceCount, 1);
    c.Data(KMesh::kTagFacesOld24, cur, 20);
    KMesh o;
    ASSERT_EQ(o.Read(c.Done()), 0);
    EXPECT_EQ(o.GetFace(0)->flags, 0x21);
    MeshChunk d;
    d.Int(KMesh::kTagVertCount, 3).Data(KMesh::kTagVerts, verts, 36).Int(KMesh::kTagFaceCount, 1);
    // Seven bytes fit no record size. Under this tag Read still succeeds and leaves the face
    // zeroed, whereas a wrong size under kTagFaces or kTagFacesOld16 is an error.
    d.Data(KMesh::kTagFacesOld24, verts, 7);
    KMesh p;
    ASSERT_EQ(p.Read(d.Done()), 0);
    EXPECT_EQ(p.GetFace(0)->id, 0);
    EXPECT_EQ(p.GetFace(0)->v[1], 0);
}

TEST(Mesh, ReadRejectsBlocksThatDisagreeWithTheCounts)
{
    KPoint3 verts[3];
    KMeshFace faces[1] = {KMeshFace(0, 1, 2)};
    KMeshFace wild[1] = {KMeshFace(0, 1, 3)};
    int32_t four[1][4] = {{0, 1, 2, 0}};
    // The blocks hold three vertices (36 bytes) and one face (20 or 16 bytes), and each case makes
    // a count or a corner disagree with them. In wild, corner 3 is one past the last of 3
    // vertices.
    struct Case {
        const char* name;
        int vc, fc;
        const void* v;
        uint32_t vb;
        uint16_t faceTag;
        const void* f;
        uint32_t fb;
    } cases[] = {
        {"vertex block short", 4, 1, verts, 36, KMesh::kTagFaces, faces, 20},
        {"vertex block long", 2, 1, verts, 36, KMesh::kTagFaces, faces, 20},
        {"face block short", 3, 2, verts, 36, KMesh::kTagFaces, faces, 20},
        {"count without block", 3, 1, verts, 36, 0, nullptr, 0},
        {"negative count", -1, 1, verts, 36, KMesh::kTagFaces, faces, 20},
        {"corner out of range", 3, 1, verts, 36, KMesh::kTagFaces, wild, 20},
        {"16-byte records short", 3, 2, verts, 36, KMesh::kTagFacesOld16, four, 16},
    };
    for (const Case& c : cases) {
        MeshChunk m;
        m.Int(KMesh::kTagVertCount, c.vc).Data(KMesh::kTagVerts, c.v, c.vb).Int(KMesh::kTagFaceCount, c.fc);
        // A zero tag stands for leaving the face block out, so the chunk announces a face that
        // never comes.
        if (c.faceTag) m.Data(c.faceTag, c.f, c.fb);
        KMesh r;
        // A refused read must leave nothing half filled: both counts are 0 and the vertex array is
        // null, although some blocks were well formed.
        EXPECT_EQ(r.Read(m.Done()), KChunkStream::kErrValue) << c.name;
        EXPECT_EQ(r.GetVertCount(), 0) << c.name;
        EXPECT_EQ(r.GetFaceCount(), 0) << c.name;
        EXPECT_EQ(r.GetVerts(), nullptr) << c.name;
    }
}

TEST(Mesh, UVMesh)
{
    KMesh2D m(3, 1);
    m.SetVert(0, 0.25f, 0.5f);
    m.SetVert(1, KPoint2(1, 0));
    m.AddToVert(1, KPoint2(0.5f, 0.5f));
    m.SetFace(0, KMeshFace(0, 1, 2, 0));
    EXPECT_EQ(*m.GetVert(1), KPoint2(1.5f, 0.5f));
    KMesh2D c(m);
    EXPECT_EQ(c.GetVert(0)->u, 0.25f);
    EXPECT_EQ(c.GetFace(0)->v[1], 1);
    KPoint2* verts = c.GetVerts();
    // As with KMesh, equal counts keep the vertex array and clear its contents.
    c.Allocate(3, 1);
    EXPECT_EQ(c.GetVerts(), verts);
    EXPECT_EQ(*c.GetVert(0), KPoint2());
    c.CopyFrom(m);
    EXPECT_EQ(c.GetVert(0)->v, 0.5f);
    c.ZeroVerts();
    EXPECT_EQ(*c.GetVert(1), KPoint2());
    c.Clear();
    EXPECT_EQ(c.GetFaceCount(), 0);
    EXPECT_EQ(c.GetFaces(), nullptr);
}

namespace {

// Vertex v sits at x = v and face f has id f, so a moved vertex or a shifted id shows where it
// came from. Corners wrap modulo nv; with 4 vertices and 2 faces they are (0, 1, 2) and (1, 2, 3).
void MakeIndexed(KMesh& m, int nv, int nf)
{
    m.Allocate(nv, nf);
    for (int v = 0; v < nv; ++v) m.SetVert(v, KPoint3(v, 0, 0));
    for (int f = 0; f < nf; ++f) m.SetFace(f, KMeshFace(f % nv, (f + 1) % nv, (f + 2) % nv, f, 3));
}

}  // namespace

TEST(MeshComposite, AddAndRemoveParts)
{
    KMesh first, second;
    MakeIndexed(first, 10, 12);
    MakeIndexed(second, 4, 2);
    KMeshComp comp(first);
    EXPECT_TRUE(comp.IsComposite());
    ASSERT_EQ(comp.GetPartCount(), 1);
    ASSERT_TRUE(comp.AddMesh(second));
    ASSERT_EQ(comp.GetPartCount(), 2);
    // Part ranges include both ends. The first mesh takes vertices 0 to 9 and faces 0 to 11, so
    // the second gets vertices 10 to 13 and faces 12 to 13, with its corners raised by 10 and its
    // ids by 12.
    const KMeshComp::Part& p = comp.GetPart(1);
    EXPECT_EQ(p.firstFace, 12);
    EXPECT_EQ(p.lastFace, 13);
    EXPECT_EQ(p.firstVert, 10);
    EXPECT_EQ(p.lastVert, 13);
    EXPECT_EQ(comp.GetVertCount(), 14);
    EXPECT_EQ(comp.GetFaceCount(), 14);
    for (int f = 0; f < 2; ++f) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(comp.GetFace(12 + f)->v[c], second.GetFace(f)->v[c] + 10);
        EXPECT_EQ(comp.GetFace(12 + f)->id, second.GetFace(f)->id + 12);
        EXPECT_EQ(comp.GetFace(12 + f)->flags, 3);
    }
    EXPECT_EQ(*comp.GetVert(11), KPoint3(1, 0, 0));

    KMesh empty;
    EXPECT_FALSE(comp.AddMesh(empty));
    EXPECT_EQ(comp.GetPartCount(), 2);

    KMesh back1, back2;
    // Parts come off from the end, so the first pointer receives the mesh added last. Corners are
    // brought back to the part's own numbering, so back1 again names vertices 0 to 3.
    ASSERT_TRUE(comp.RemoveMeshes({&back1, &back2}));
    EXPECT_EQ(comp.GetPartCount(), 0);
    EXPECT_EQ(comp.GetVertCount(), 0);
    EXPECT_EQ(comp.GetVerts(), nullptr);
    ASSERT_EQ(back1.GetFaceCount(), 2);
    for (int f = 0; f < 2; ++f) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(back1.GetFace(f)->v[c], second.GetFace(f)->v[c]);
        EXPECT_EQ(back1.GetFace(f)->id, second.GetFace(f)->id + 12);  // ids are left shifted
    }
    ASSERT_EQ(back2.GetVertCount(), 10);
    // The first part starts at vertex 0 and face 0, so nothing in it was shifted and its records
    // match byte for byte, ids included.
    EXPECT_EQ(std::memcmp(back2.GetFaces(), first.GetFaces(), 12 * sizeof(KMeshFace)), 0);
    EXPECT_FALSE(comp.RemoveLastMesh(back1));
    EXPECT_FALSE(comp.RemoveMeshes({}));

    // Removing one of two parts shrinks the composite to the first.
    KMeshComp two(first);
    two.AddMesh(second);
    KMesh out;
    ASSERT_TRUE(two.RemoveLastMesh(out));
    EXPECT_EQ(two.GetVertCount(), 10);
    EXPECT_EQ(two.GetFaceCount(), 12);
    EXPECT_EQ(two.GetPartCount(), 1);
}

TEST(MeshComposite, FaceTransferCarriesVectorsBetweenFrames)
{
    // B is A moved and turned a quarter about z; C holds vectors in B's space.
    KMesh a(3, 1), b(3, 1), c(3, 1);
    KPoint3 pa[3] = {KPoint3(0, 0, 0), KPoint3(1, 0, 0), KPoint3(0, 1, 0)};
    for (int v = 0; v < 3; ++v) {
        a.SetVert(v, pa[v]);
        // The quarter turn maps (x, y) to (-y, x), so A's first edge (1, 0, 0) becomes (0, 1, 0)
        // in B, the vector that c stores at each vertex.
        b.SetVert(v, KPoint3(-pa[v].y, pa[v].x, 0) + KPoint3(5, 5, 5));
        c.SetVert(v, KPoint3(0, 1, 0));  // along B's first edge
    }
    KMeshFace face(0, 1, 2);
    a.SetFace(0, face);
    b.SetFace(0, face);
    c.SetFace(0, face);
    KFaceTransfrom t(a, b, c);
    ASSERT_EQ(t.GetCount(), 3);
    KPoint3 out;
    // Vertex 2 of A is (0, 1, 0). The vector (0, 1, 0) in B's frame is (1, 0, 0) in A's, and the
    // sum is (1, 1, 0).
    ASSERT_TRUE(t.Get(2, out));
    EXPECT_NEAR(out.x, 1.0f, 1e-5f);  // along A's first edge, from A's vertex
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    EXPECT_NEAR(out.z, 0.0f, 1e-5f);
    EXPECT_FALSE(t.Get(3, out));

    KMesh other(4, 1);
    KFaceTransfrom bad(a, other, c);
    EXPECT_EQ(bad.GetCount(), 0);
}

TEST(Mesh, DirtyUVMeshMarksVerticesAndTheirFacesOnce)
{
    KMesh2Ddirty m(4, 2);
    m.SetFace(0, KMeshFace(0, 1, 2, 0));
    m.SetFace(1, KMeshFace(0, 2, 3, 1));
    ASSERT_NE(m.GetVertMarks(), nullptr);
    ASSERT_NE(m.GetFaceMarks(), nullptr);
    // The list is built from the face records, so both SetFace calls have to come before it.
    KAdjFaceList list(m.GetFaces(), 2, 4, nullptr, nullptr);

    // Without a list only the vertex is marked.
    m.AddToVert(1, KPoint2(0.5f, 0));
    EXPECT_EQ(m.GetVertMarks()[1], 1);
    EXPECT_EQ(m.GetFaceMarks()[0], 0);
    EXPECT_EQ(*m.GetVert(1), KPoint2(0.5f, 0));

    // Attaching the list does not catch up on earlier marks: vertex 1 is already marked, yet face
    // 0 stays unmarked until another of its vertices is moved.
    m.SetFaceList(&list);
    m.AddToVert(3, KPoint2(0, 1));
    EXPECT_EQ(m.GetVertMarks()[3], 1);
    EXPECT_EQ(m.GetFaceMarks()[0], 0);
    EXPECT_EQ(m.GetFaceMarks()[1], 1);
    // An already marked vertex does not mark its faces again.
    m.GetFaceMarks()[1] = 0;
    // The face mark was cleared by hand, while vertex 3 is still marked. The point is moved again,
    // to (0, 2), but its faces are skipped, so whoever resets face marks must reset the vertex
    // marks as well.
    m.AddToVert(3, KPoint2(0, 1));
    EXPECT_EQ(m.GetFaceMarks()[1], 0);
    EXPECT_EQ(*m.GetVert(3), KPoint2(0, 2));
    m.AddToVert(0, KPoint2(1, 1));
    EXPECT_EQ(m.GetFaceMarks()[0], 1);
    EXPECT_EQ(m.GetFaceMarks()[1], 1);

    KMesh2Ddirty copy(m);
    // The copy points to the same face list but has marks of its own, so the list must stay alive
    // for as long as either mesh uses it.
    EXPECT_EQ(copy.GetFaceList(), &list);
    EXPECT_EQ(copy.GetVertMarks()[3], 1);
    EXPECT_NE(copy.GetVertMarks(), m.GetVertMarks());
    copy.Clear();
    EXPECT_EQ(copy.GetVertMarks(), nullptr);
    EXPECT_EQ(copy.GetVertCount(), 0);

    KMesh2Ddirty plain;
    EXPECT_EQ(plain.GetFaceMarks(), nullptr);
}

// A large mesh's corners are checked in ranges on the workers: a corner naming no vertex is found
// wherever it lies (first face, a middle one, the last), and a mesh without one reads whole.
TEST(MeshParallel, ReadChecksEveryCornerOfALargeMesh)
{
    const int vertCount = 1000, faceCount = 300000;
    std::vector<KPoint3> verts(vertCount);
    std::vector<KMeshFace> faces((size_t)faceCount);
    for (int f = 0; f < faceCount; ++f) faces[(size_t)f] = KMeshFace(f % vertCount, (f + 1) % vertCount, (f + 7) % vertCount, f);
    struct Case {
        const char* name;
        int face, corner, value;   // face -1: none changed
    } cases[] = {
        {"all in range", -1, 0, 0},
        {"first face, corner past the last vertex", 0, 0, vertCount},
        {"a middle face, negative corner", faceCount / 2 + 3, 1, -1},
        {"last face, last corner far out", faceCount - 1, 2, 1 << 30},
    };
    for (const Case& c : cases) {
        // Each case spoils one corner of a fresh copy, so the bad corner is the sole reason for
        // Read to fail.
        std::vector<KMeshFace> f = faces;
        if (c.face >= 0) f[(size_t)c.face].v[c.corner] = c.value;
        MeshChunk m;
        m.Int(KMesh::kTagVertCount, vertCount)
            .Data(KMesh::kTagVerts, verts.data(), (uint32_t)(verts.size() * sizeof(KPoint3)))
            .Int(KMesh::kTagFaceCount, faceCount)
            .Data(KMesh::kTagFaces, f.data(), (uint32_t)(f.size() * sizeof(KMeshFace)));
        KMesh r;
        const int rc = r.Read(m.Done());
        if (c.face < 0) {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(r.GetFaceCount(), faceCount) << c.name;
            // The last face is 299999, and (299999 + 7) % 1000 is 6; checking it shows that the
            // data was read through to the end.
            EXPECT_EQ(r.GetFace(faceCount - 1)->v[2], (faceCount - 1 + 7) % vertCount) << c.name;
        } else {
            EXPECT_EQ(rc, KChunkStream::kErrValue) << c.name;
            EXPECT_EQ(r.GetFaceCount(), 0) << c.name;
        }
    }
}
