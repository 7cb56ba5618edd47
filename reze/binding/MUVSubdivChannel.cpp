/*
 * Carries one UV set of a host mesh through subdivision. Reading turns the host's per-polygon UV
 * ids into one index triple per core triangle, stores triples and UVs in the base class and then
 * has the levels made. Writing goes the other way: one level's UVs and triples become a named set
 * on an output mesh, with polygons listed in the order that mesh was built. Throughout, -1 marks a
 * corner without a UV. The chunk methods wrap the base class's own data and add the set's name.
 */
#include "reze/binding/MUVSubdivChannel.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include <reze/MFloatArray.h>
#include <reze/MFnMesh.h>
#include <reze/MGlobal.h>
#include <reze/MIntArray.h>
#include <reze/MStringArray.h>

#include "core/foundation/KChunkStream.h"
#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "core/foundation/int_array.h"
#include "core/morph/KChunkDepthLoop.h"
#include "reze/binding/MKHostTriangles.h"
#include "reze/binding/MKSubdivMesh.h"

using DorvantaSDK::KChunkStream;
using DorvantaSDK::KPoint2;
using DorvantaSDK::KUVSubdivChannel;

MUVSubdivChannel::MUVSubdivChannel() {}

MUVSubdivChannel::MUVSubdivChannel(int channelId) { id = channelId; }

MUVSubdivChannel::MUVSubdivChannel(int setIndex, const MObject& hostMesh) { ReadHostSet(setIndex, hostMesh); }

MUVSubdivChannel::MUVSubdivChannel(const KUVSubdivChannel& other) : KUVSubdivChannel(other) {}

MUVSubdivChannel::~MUVSubdivChannel() {}

void MUVSubdivChannel::ReadHostSet(int setIndex, const MObject& hostMesh)
{
    // Id and name are set before anything can fail, so an early return leaves the requested id
    // with an empty name.
    id = setIndex;
    m_name = MString();
    MStatus st;
    MFnMesh fn(hostMesh, &st);
    if (!st) return;
    MStringArray names;
    fn.getUVSetNames(names);
    if (setIndex < 0 || setIndex >= static_cast<int>(names.length())) {
        MGlobal::displayError("MUVSubdivChannel: set with such index not found");
        return;
    }
    m_name = names[setIndex];

    MKHostTriangles own;
    bool read = false;
    const MKHostTriangles& triangles = MKHostTriangles::Shared(hostMesh, own, read);
    if (!read) return;
    MIntArray uvCounts, uvIds;
    MFloatArray u, v;
    MKHostTriangles::ReadBeside(
        hostMesh, [&] { fn.getAssignedUVs(uvCounts, uvIds, &m_name); }, [&] { fn.getUVs(u, v, &m_name); });
    // Arrays of unequal length count as no UVs at all; every corner then fails the range test
    // below and becomes -1.
    const int uvTotal = u.length() == v.length() ? static_cast<int>(u.length()) : 0;

    // Where each polygon's UV ids start in uvIds; -1 for a polygon without UVs.
    const int polygons = triangles.PolygonCount();
    // The starts are a running sum of the counts: with uvCounts 4, 0, 3 they are 0, -1, 4.
    std::vector<int> firstId(static_cast<size_t>(polygons), -1);
    size_t next = 0;
    for (int p = 0; p < polygons && p < static_cast<int>(uvCounts.length()); ++p) {
        const int n = uvCounts[p];
        if (n <= 0) continue;
        // Once a count disagrees with the polygon's loop, or the ids run out, later offsets can't
        // be relied on, so this polygon and all after it stay at -1.
        if (n != triangles.LoopLength(p) || next + n > uvIds.length()) break;
        firstId[p] = static_cast<int>(next);
        next += static_cast<size_t>(n);
    }

    const int faces = triangles.TriangleCount();
    // Every entry is written below, a polygon without UVs' as -1: a plain block, not a vector
    // filled first on this thread.
    const size_t tripleCount = 3 * static_cast<size_t>(faces);
    std::unique_ptr<int32_t[]> triples(new int32_t[tripleCount > 0 ? tripleCount : 1]);
    DorvantaSDK::KPrefault(triples.get(), tripleCount * sizeof(int32_t));
    const int* ids = uvIds.vec().data();
    auto corners = [&](int begin, int end) {
        for (int t = begin; t < end; ++t) {
            const int p = triangles.PolygonOf(t);
            if (firstId[p] < 0) {
                for (int k = 0; k < 3; ++k) triples[3 * static_cast<size_t>(t) + k] = -1;
                continue;
            }
            const int* corner = triangles.Corners(t);
            for (int k = 0; k < 3; ++k) {
                // UV ids are stored per place in the polygon's loop, not per vertex, so the corner
                // is first found in the loop. With firstId 4 and place 2 the id is ids[6].
                const int place = triangles.LastPlaceInLoop(p, corner[k]);
                const int uv = place < 0 ? -1 : ids[firstId[p] + place];
                // Ids outside the UV array become -1 here, so no stored triple points past the
                // UVs.
                triples[3 * static_cast<size_t>(t) + k] = uv >= 0 && uv < uvTotal ? uv : -1;
            }
        }
    };
    // The corner search is shared out among workers only when the triangles report their searches
    // as read-only; otherwise one call covers all faces on this thread.
    if (triangles.ReadOnlySearches())
        DorvantaSDK::KParallelFor(faces, 16384, corners);
    else
        corners(0, faces);

    // Not a reason to stop: the triples, all -1 in this case, are still stored, and the method
    // returns before any levels are made.
    if (uvTotal == 0)
        MGlobal::displayError(MString("MUVSubdivChannel: can not retrieve uv verts for ") + m_name + " set.");
    if (!Allocate(faces, uvTotal)) return;
    // Each face's triple and each UV has a place of its own: filled on the workers.
    DorvantaSDK::KParallelFor(faces, 16384, [&](int begin, int end) {
        for (int t = begin; t < end; ++t) SetFaceUVIndices(t, &triples[3 * static_cast<size_t>(t)]);
    });
    if (uvTotal == 0) return;
    const float* us = u.vec().data();
    const float* vs = v.vec().data();
    DorvantaSDK::KParallelFor(uvTotal, 16384, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) uvs[i] = KPoint2(us[i], vs[i]);
    });
    // Comes last because the levels are derived from the triples and UVs filled in above.
    MakeLevels();
}

bool MUVSubdivChannel::WriteToMesh(MObject& mesh, int level, bool quads, const int_array* coupled,
                                   const int_array* lone)
{
    // With three levels, -1 selects level 2.
    if (level == -1) level = GetLevelCount() - 1;
    const int uvTotal = GetLevelUVCount(level);
    const int faces = GetLevelFaceCount(level);
    MStatus st;
    MFnMesh fn(mesh, &st);
    // A level without UVs or faces is turned down before the mesh is changed.
    if (!st || uvTotal <= 0 || faces <= 0) return false;

    MStringArray names;
    fn.getUVSetNames(names);
    bool present = false;
    for (unsigned i = 0; i < names.length(); ++i) present = present || names[i] == m_name;
    if (!present) {
        fn.createUVSetWithName(m_name, nullptr, &st);
        if (!st) {
            MGlobal::displayError(MString("MUVSubdivChannel: can not create UVSet ") + m_name);
            return false;
        }
        MString name = m_name;
        if (!fn.createUVSetDataMesh(name)) {
            MGlobal::displayError(MString("MUVSubdivChannel: can not create UVSet data ") + m_name);
            return false;
        }
    }

    MFloatArray u, v;
    u.setLength(static_cast<unsigned>(uvTotal));
    v.setLength(static_cast<unsigned>(uvTotal));
    for (int j = 0; j < uvTotal; ++j) {
        const KPoint2& uv = GetLevelUV(j, level);
        u[j] = uv.x;
        v[j] = uv.y;
    }
    // The UVs go in before assignUVs, whose ids index them.
    if (!fn.setUVs(u, v, &m_name)) {
        MGlobal::displayError(MString("MUVSubdivChannel: can not set verts for UVSet ") + m_name);
        return false;
    }

    // A polygon gets UVs only when every corner has one; the host takes no
    // partial polygons.
    MIntArray counts, ids;
    // All corners are checked before any id is appended, so a rejected polygon leaves nothing in
    // ids. Its zero count must still be appended to keep later polygons in step: corners 5, -1, 7
    // add 0 to counts only.
    auto addPolygon = [&](const int32_t* corners, int n) {
        for (int k = 0; k < n; ++k)
            if (corners[k] < 0 || corners[k] >= uvTotal) {
                counts.append(0);
                return;
            }
        counts.append(n);
        for (int k = 0; k < n; ++k) ids.append(corners[k]);
    };
    auto validFace = [faces](int f) { return f >= 0 && f < faces; };
    // Passed for a polygon with no usable face; its first corner fails the check, so it always
    // yields a zero count.
    const int32_t none[3] = {-1, -1, -1};
    if (quads) {
        if (!coupled || !lone) {
            MGlobal::displayError("MUVSubdivChannel: some of coupling and ncoupling is NULL");
            return false;
        }
        // Two entries make one quad, and an unpaired last entry is ignored: five entries give two
        // quads.
        for (unsigned q = 0; q + 1 < coupled->GetCount(); q += 2) {
            const int a = coupled->Get(q), b = coupled->Get(q + 1);
            int32_t quad[4];
            // A pair that is out of range or doesn't join into a quad still takes its slot, as a
            // polygon without UVs.
            if (validFace(a) && validFace(b) &&
                MKSubdivMesh::QuadFromPair(GetLevelFaceUVIndices(a, level), GetLevelFaceUVIndices(b, level), quad))
                addPolygon(quad, 4);
            else
                addPolygon(none, 3);
        }
        // Lone triangles follow all the quads; the counts are matched to polygons by position, so
        // this order must agree with the output mesh.
        for (unsigned t = 0; t < lone->GetCount(); ++t) {
            const int f = lone->Get(t);
            addPolygon(validFace(f) ? GetLevelFaceUVIndices(f, level) : none, 3);
        }
    } else {
        for (int f = 0; f < faces; ++f) addPolygon(GetLevelFaceUVIndices(f, level), 3);
    }
    if (!fn.assignUVs(counts, ids, &m_name)) {
        MGlobal::displayError(MString("MUVSubdivChannel: can not assign uv indicies for UVSet ") + m_name);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ persistence

int MUVSubdivChannel::WriteTo(KChunkStream& s) const
{
    // The first nonzero code ends the writing and is returned. The core and name chunks nest
    // inside the channel chunk, which the last line closes.
    int rc;
    if ((rc = s.BeginChunk(kTagChannel))) return rc;
    if ((rc = s.BeginChunk(kTagCore))) return rc;
    if ((rc = KUVSubdivChannel::WriteTo(s))) return rc;
    if ((rc = s.EndChunk())) return rc;
    // An unnamed channel writes no name chunk, and reading such a stream leaves the reader's
    // current name as it was.
    if (m_name.length() > 0) {
        if ((rc = s.BeginChunk(kTagName))) return rc;
        if ((rc = s.WriteString(m_name.asChar()))) return rc;
        if ((rc = s.EndChunk())) return rc;
    }
    return s.EndChunk();
}

int MUVSubdivChannel::ReadFrom(KChunkStream& s)
{
    return DorvantaSDK::ReadChunkDepthLoop(
        s,
        [this, &s](uint16_t tag) -> int {
            switch (tag) {
            case kTagChannel:
                // Reports the outer chunk as opened, so that the loop goes on to the chunks nested
                // in it.
                return DorvantaSDK::kChunkOpened;
            case kTagCore:
                return KUVSubdivChannel::ReadFrom(s);
            case kTagName: {
                char* text = nullptr;
                const int rc = s.ReadString(text);
                // The name is replaced only after a successful read; the buffer is freed either
                // way, and starts as null so that freeing is harmless if nothing was allocated.
                if (rc == 0 && text) m_name = MString(text);
                free(text);
                return rc;
            }
            default:
                return 0;
            }
        },
        true);
}
