#include "ui/MeshBuffers.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>
#include <map>
#include <vector>
#include "core/Threads.h"
#include "dg/Records.h"
#include "geometry/MeshGeom.h"
#include "ui/GLApi.h"

namespace reze {
namespace meshbuffers {

namespace {

bool g_keep = true;
unsigned long g_builds = 0;

// Runs fn over [0, n) in ranges of at least `grain`, on helper threads and this one.
void forRanges(size_t n, size_t grain, const std::function<void(size_t, size_t)>& fn) {
    const size_t parts = std::min({size_t(8), hardwareThreads(), (n + grain - 1) / std::max<size_t>(grain, 1)});
    if (parts <= 1) {
        if (n) fn(0, n);
        return;
    }
    const size_t step = (n + parts - 1) / parts;
    runParts(parts, [&](size_t k) {
        if (k * step < n) fn(k * step, std::min(n, (k + 1) * step));
    });
}

// What the views keep of a mesh they drew.
struct Kept {
    std::weak_ptr<ObjectRec> node;
    // The geometry value the buffers were made from. Held, it is never changed: a writer copies
    // it first.
    std::shared_ptr<const MeshGeom> geom;
    Corners corners;        // what the vertices carry besides the position and normal
    GLuint vertices = 0;    // the mesh's points, then the face-vertices whose corner differs from their point's
    GLuint triangles = 0;   // each drawn polygon's fan
    GLuint outlines = 0;    // made at the first wireframe draw: each drawn polygon's edges in loop order
    GLsizei triangleIndices = 0, outlineIndices = 0;
    std::vector<GLsizei> groupStart;   // where each group's triangles start in theirs, and their end
    unsigned long long views = 0;   // the views whose latest draw drew it
    unsigned long drawn = 0;        // the serial of the latest draw that drew it
    unsigned long version = 0;      // names what the buffers show; a new one for every build
};
std::map<const NodeRec*, Kept> g_kept;
// Names to delete at the next draw, when the views' context is current again.
std::vector<GLuint> g_dead;
unsigned long g_serial = 0;
unsigned long g_versions = 0;

unsigned long long bitOf(int view) { return 1ull << (view >= 0 && view < 63 ? view : 63); }

void release(Kept& k) {
    for (GLuint* name : {&k.vertices, &k.triangles, &k.outlines})
        if (*name) g_dead.push_back(*name), *name = 0;
    k.geom.reset();
    k.triangleIndices = k.outlineIndices = 0;
    k.groupStart.clear();
}

void deleteDead() {
    if (g_dead.empty()) return;
    gl().DeleteBuffers(GLsizei(g_dead.size()), g_dead.data());
    g_dead.clear();
}

template <class T>
bool sameArray(const SharedArray<T>& a, const SharedArray<T>& b) {
    return a.size() == b.size() &&
           (a.empty() || a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Whether two geometry values draw alike with these corners: the same points, polygon sizes and
// loops, and the same colours or UVs where the corners take them. Compared in ranges on the
// helper threads.
bool sameDrawing(const MeshGeom& a, const MeshGeom& b, const Corners& corners) {
    if (&a == &b) return true;
    if (corners.kind == Corners::kColors) {
        if (a.currentColor != b.currentColor || a.currentColor < 0 || a.currentColor >= int(a.colorSets.size()) ||
            size_t(b.currentColor) >= b.colorSets.size())
            return false;
        const ColorSet &x = a.colorSets[size_t(a.currentColor)], &y = b.colorSets[size_t(b.currentColor)];
        if (!sameArray(x.colors, y.colors) || !sameArray(x.ids, y.ids)) return false;
    } else if (corners.kind == Corners::kUVs) {
        if (a.currentUV != b.currentUV || a.currentUV < 0 || a.currentUV >= int(a.uvSets.size()) ||
            size_t(b.currentUV) >= b.uvSets.size())
            return false;
        const UVSet &x = a.uvSets[size_t(a.currentUV)], &y = b.uvSets[size_t(b.currentUV)];
        if (!sameArray(x.u, y.u) || !sameArray(x.v, y.v) || !sameArray(x.ids, y.ids)) return false;
    }
    if (a.points.size() != b.points.size() || a.counts != b.counts || a.connects.size() != b.connects.size() ||
        !sameArray(a.hardEdges, b.hardEdges))
        return false;
    std::atomic<bool> same{true};
    forRanges(a.points.size(), size_t(1) << 16, [&](size_t from, size_t to) {
        if (std::memcmp(a.points.data() + from, b.points.data() + from, (to - from) * sizeof(MPoint)) != 0)
            same = false;
    });
    if (!same) return false;
    return std::memcmp(a.connects.data(), b.connects.data(), a.connects.size() * sizeof(int)) == 0;
}

// The kept entry of a shape, emptied when the shape is not the node it was kept for.
Kept& keptOf(NodeRec* shape) {
    Kept& k = g_kept[shape];
    const std::shared_ptr<ObjectRec> self = shape->shared_from_this();
    if (k.node.lock() != self) {
        release(k);
        k.node = self;
        k.views = 0;
    }
    return k;
}

// Fills a new buffer of `bytes` bytes in place (its storage mapped) and returns its name; 0 when
// its storage could not be mapped or its contents were lost before the unmap (the name deleted).
GLuint upload(GLenum target, size_t bytes, const std::function<void(void*)>& fill) {
    GLApi& g = gl();
    GLuint name = 0;
    g.GenBuffers(1, &name);
    g.BindBuffer(target, name);
    g.BufferData(target, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
    bool filled = bytes == 0;
    if (void* at = bytes ? g.MapBuffer(target, GL_WRITE_ONLY) : nullptr) {
        fill(at);
        filled = g.UnmapBuffer(target) != GL_FALSE;
    }
    g.BindBuffer(target, 0);
    if (!filled) {
        g.DeleteBuffers(1, &name);
        return 0;
    }
    return name;
}

// The corners asked for, as far as the mesh has what they read: the set (an id for each
// face-vertex) and a group for each polygon; plain ones in one group otherwise.
Corners usable(const MeshGeom& g, const Corners& c) {
    Corners u = c;
    const size_t n = g.connects.size();
    if (u.groups < 1 || (u.faceGroup && u.faceGroup->size() != g.counts.size())) u.faceGroup.reset();
    if (!u.faceGroup) u.groups = 1;
    const bool colors = c.kind == Corners::kColors && g.currentColor >= 0 &&
                        size_t(g.currentColor) < g.colorSets.size() &&
                        g.colorSets[size_t(g.currentColor)].ids.size() == n && u.unset.size() >= size_t(u.groups);
    const bool uvs = c.kind == Corners::kUVs && g.currentUV >= 0 && size_t(g.currentUV) < g.uvSets.size() &&
                     g.uvSets[size_t(g.currentUV)].ids.size() == n;
    if (!colors && !uvs) u.kind = Corners::kPlain;
    if (u.kind != Corners::kColors) u.unset.clear();
    return u;
}

// What each face-vertex of a mesh draws with: its point; the point's normal (the normalised sum
// of the normals of the polygons around it, as the mesh answers for its vertex normals) or, where
// the mesh has hard edges, the normal of the fan of polygons around the point that it reaches
// without crossing one; and, with the corners asked for, its colour or UV, found by its id in the
// current set.
struct CornerValues {
    const MeshGeom& g;
    Corners corners;
    std::vector<char> ok;        // per polygon: drawn
    // 3 per point; with hard edges 3 per face-vertex, filled at the face-vertex naming each fan.
    std::vector<float> normals;
    std::vector<int> fan;        // with hard edges: per face-vertex, the face-vertex naming its fan
    const ColorSet* colors = nullptr;
    const UVSet* uvs = nullptr;

    CornerValues(const MeshGeom& geom, const Corners& c, bool withNormals) : g(geom), corners(usable(geom, c)) {
        const size_t nv = g.points.size(), np = g.counts.size();
        ok.resize(np);
        forRanges(np, 16384, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p) ok[p] = drawable(g, int(p));
        });
        if (corners.kind == Corners::kColors) colors = &g.colorSets[size_t(g.currentColor)];
        if (corners.kind == Corners::kUVs) uvs = &g.uvSets[size_t(g.currentUV)];
        if (!withNormals) return;
        std::vector<MVector> faces(np);
        forRanges(np, 8192, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p)
                if (ok[p]) faces[p] = g.polygonNormal(int(p));
        });
        if (g.anyHardEdge()) {
            fanNormals(faces);
            return;
        }
        // Each range of points sums, polygon by polygon, the normals of the polygons using them.
        std::vector<MVector> sums(nv, MVector(0, 0, 0));
        forRanges(nv, 16384, [&](size_t b, size_t e) {
            for (size_t p = 0; p < np; ++p) {
                if (!ok[p]) continue;
                const int* loop = g.loop(int(p));
                for (int i = 0; i < g.counts[p]; ++i)
                    if (size_t(loop[i]) >= b && size_t(loop[i]) < e) sums[size_t(loop[i])] += faces[p];
            }
        });
        normals.resize(3 * nv);
        forRanges(nv, 16384, [&](size_t b, size_t e) {
            for (size_t v = b; v < e; ++v) put(sums[v], v);
        });
    }
    void put(const MVector& sum, size_t at) {
        const double len = sum.length();
        const MVector n = len > 0 ? sum / len : sum;
        normals[3 * at] = float(n.x), normals[3 * at + 1] = float(n.y), normals[3 * at + 2] = float(n.z);
    }
    // The fans: the face-vertices of a point are joined across each smooth edge between two drawn
    // polygons; each fan's normal is the normalised sum of its polygons' normals.
    void fanNormals(const std::vector<MVector>& faces) {
        const size_t nfv = g.connects.size(), np = g.counts.size();
        const std::vector<int>& edgeOf = g.faceVertexEdges();
        std::vector<int> next(nfv), firstAt(g.edges().size(), -1);
        fan.resize(nfv);
        for (size_t fv = 0; fv < nfv; ++fv) fan[fv] = int(fv);
        auto root = [&](int x) {
            while (fan[size_t(x)] != x) x = fan[size_t(x)] = fan[size_t(fan[size_t(x)])];
            return x;
        };
        auto join = [&](int x, int y) {
            x = root(x), y = root(y);
            if (x != y) fan[size_t(std::max(x, y))] = std::min(x, y);
        };
        for (size_t p = 0; p < np; ++p) {
            if (!ok[p]) continue;
            const int first = g.offsets[p], n = g.counts[p];
            for (int c = 0; c < n; ++c) next[size_t(first + c)] = first + (c + 1) % n;
        }
        for (size_t p = 0; p < np; ++p) {
            if (!ok[p]) continue;
            for (int fv = g.offsets[p], end = fv + g.counts[p]; fv < end; ++fv) {
                const int e = edgeOf[size_t(fv)];
                if (!g.edgeSmooth(e)) continue;
                const int other = firstAt[size_t(e)];
                if (other < 0) {
                    firstAt[size_t(e)] = fv;
                    continue;
                }
                // The two polygons' corners at each end of the edge, matched by their points.
                const int a = fv, b = next[size_t(fv)], oa = other, ob = next[size_t(other)];
                if (g.connects[size_t(a)] == g.connects[size_t(oa)]) join(a, oa), join(b, ob);
                else join(a, ob), join(b, oa);
            }
        }
        std::vector<MVector> sums(nfv, MVector(0, 0, 0));
        for (size_t p = 0; p < np; ++p) {
            if (!ok[p]) continue;
            for (int fv = g.offsets[p], end = fv + g.counts[p]; fv < end; ++fv) sums[size_t(root(fv))] += faces[p];
        }
        normals.assign(3 * nfv, 0.0f);
        for (size_t fv = 0; fv < nfv; ++fv)
            if (fan[fv] == int(fv)) put(sums[fv], fv);
        for (size_t fv = 0; fv < nfv; ++fv) fan[fv] = root(int(fv));
    }
    int group(size_t polygon) const {
        const int gr = corners.faceGroup ? (*corners.faceGroup)[polygon] : 0;
        return gr >= 0 && gr < corners.groups ? gr : 0;
    }
    // The id a face-vertex of a polygon of the group takes its colour or UV by: the set's id
    // (unset colours by their group, as -1 - group), 0 for plain corners.
    int id(size_t faceVertex, int group) const {
        if (colors) {
            const int i = colors->ids[faceVertex];
            return i >= 0 && size_t(i) < colors->colors.size() ? i : -1 - group;
        }
        return uvs ? uvs->ids[faceVertex] : 0;
    }
    // The fan a face-vertex takes its normal from (-1 without hard edges).
    int fanOf(size_t faceVertex) const { return fan.empty() ? -1 : fan[faceVertex]; }
    const float* normal(size_t point, int fanOf) const {
        static const float none[3] = {0, 0, 0};
        if (fan.empty()) return normals.data() + 3 * point;
        return fanOf >= 0 ? normals.data() + 3 * size_t(fanOf) : none;
    }
    void color(int id, unsigned char out[4]) const {
        if (id < 0) {
            const size_t group = size_t(-1 - id);
            std::memcpy(out, corners.unset[group < corners.unset.size() ? group : 0].data(), 4);
            return;
        }
        const MColor& c = colors->colors[size_t(id)];
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        for (int k = 0; k < 4; ++k) {
            const float f = rgba[k] >= 0.0f ? rgba[k] : 0.0f;   // not a number counts as 0 too
            out[k] = f >= 1.0f ? 255 : (unsigned char)(f * 255.0f + 0.5f);
        }
    }
    void uv(int id, float out[2]) const {
        const bool known = id >= 0 && size_t(id) < uvs->u.size() && size_t(id) < uvs->v.size();
        out[0] = known ? uvs->u[size_t(id)] : 0.0f;
        out[1] = known ? uvs->v[size_t(id)] : 0.0f;
    }
    // Floats a vertex takes in the buffers: position, normal, then a packed colour or a UV.
    static size_t strideOf(const Corners& c) {
        return c.kind == Corners::kPlain ? 6 : c.kind == Corners::kColors ? 7 : 8;
    }
    size_t stride() const { return strideOf(corners); }
    void write(size_t v, int id, int fanOf, float* out) const {
        const MPoint& q = g.points[v];
        out[0] = float(q.x), out[1] = float(q.y), out[2] = float(q.z);
        std::memcpy(out + 3, normal(v, fanOf), 3 * sizeof(float));
        if (colors) color(id, reinterpret_cast<unsigned char*>(out + 6));
        if (uvs) uv(id, out + 6);
    }
};

// The vertices: the mesh's points, each with the corner (and fan) of the first face-vertex that
// uses it, then one for each other corner or fan a point has. The triangles of each polygon's fan
// (0, k+1, k+2), group after group, name the vertex of each face-vertex. False when a buffer could
// not be filled.
bool build(Kept& k) {
    const MeshGeom& g = *k.geom;
    const CornerValues values(g, k.corners, true);
    const size_t nv = g.points.size(), np = g.counts.size(), stride = values.stride();
    const int groups = values.corners.groups;
    // Where each polygon's triangles start: the groups one after another, each in polygon order.
    std::vector<unsigned> firstTriangle(np, 0);
    std::vector<size_t> groupTriangles(size_t(groups) + 1, 0);
    for (size_t p = 0; p < np; ++p)
        if (values.ok[p]) groupTriangles[size_t(values.group(p)) + 1] += size_t(g.counts[p] - 2);
    for (int gr = 0; gr < groups; ++gr) groupTriangles[size_t(gr) + 1] += groupTriangles[size_t(gr)];
    {
        std::vector<size_t> at(groupTriangles.begin(), groupTriangles.end() - 1);
        for (size_t p = 0; p < np; ++p) {
            if (!values.ok[p]) continue;
            size_t& cursor = at[size_t(values.group(p))];
            firstTriangle[p] = unsigned(cursor);
            cursor += size_t(g.counts[p] - 2);
        }
    }
    // Plain corners without hard edges are their points; others go where their point's first
    // corner differs.
    std::vector<unsigned> slot;
    std::vector<int> firstId, firstFan;
    std::vector<std::pair<size_t, std::pair<int, int>>> extra;   // (point, (id, fan))
    if (values.corners.kind != Corners::kPlain || !values.fan.empty()) {
        const int none = std::numeric_limits<int>::min();
        firstId.assign(nv, none);
        firstFan.assign(nv, -1);
        slot.resize(g.connects.size());
        std::unordered_map<unsigned long long, unsigned> extraSlot;
        for (size_t p = 0; p < np; ++p) {
            if (!values.ok[p]) continue;
            const int group = values.group(p);
            for (size_t fv = size_t(g.offsets[p]), end = fv + size_t(g.counts[p]); fv < end; ++fv) {
                const size_t v = size_t(g.connects[fv]);
                const int id = values.id(fv, group), fan = values.fanOf(fv);
                if (firstId[v] == none) firstId[v] = id, firstFan[v] = fan;
                if (firstId[v] == id && firstFan[v] == fan) {
                    slot[fv] = unsigned(v);
                    continue;
                }
                // A fan names its point: (fan, id) is as unique as (point, fan, id).
                const unsigned long long key =
                    (static_cast<unsigned long long>(fan >= 0 ? size_t(fan) : v) << 32) | unsigned(id);
                auto found = extraSlot.emplace(key, unsigned(nv + extra.size()));
                if (found.second) extra.push_back({v, {id, fan}});
                slot[fv] = found.first->second;
            }
        }
    }
    k.vertices = upload(GL_ARRAY_BUFFER, (nv + extra.size()) * stride * sizeof(float), [&](void* at) {
        float* vertex = static_cast<float*>(at);
        forRanges(nv, 16384, [&](size_t b, size_t e) {
            for (size_t v = b; v < e; ++v)
                values.write(v, firstId.empty() ? 0 : firstId[v], firstFan.empty() ? -1 : firstFan[v],
                             vertex + stride * v);
        });
        for (size_t x = 0; x < extra.size(); ++x)
            values.write(extra[x].first, extra[x].second.first, extra[x].second.second, vertex + stride * (nv + x));
    });
    k.triangleIndices = GLsizei(groupTriangles.back() * 3);
    k.groupStart.clear();
    for (size_t t : groupTriangles) k.groupStart.push_back(GLsizei(t * 3));
    k.triangles = upload(GL_ELEMENT_ARRAY_BUFFER, size_t(k.triangleIndices) * sizeof(unsigned), [&](void* at) {
        unsigned* index = static_cast<unsigned*>(at);
        forRanges(np, 8192, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p) {
                if (!values.ok[p]) continue;
                const size_t first = size_t(g.offsets[p]);
                auto vertexOf = [&](int corner) {
                    return slot.empty() ? unsigned(g.connects[first + size_t(corner)]) : slot[first + size_t(corner)];
                };
                unsigned* tri = index + size_t(firstTriangle[p]) * 3;
                for (int t = 0; t + 2 < g.counts[p]; ++t, tri += 3)
                    tri[0] = vertexOf(0), tri[1] = vertexOf(t + 1), tri[2] = vertexOf(t + 2);
            }
        });
    });
    if (!k.vertices || !k.triangles) return false;
    k.version = ++g_versions;
    ++g_builds;
    return true;
}

// Each drawn polygon's edges in loop order, the closing edge last, between the mesh's points.
// False when the buffer could not be filled.
bool buildOutlines(Kept& k) {
    const MeshGeom& g = *k.geom;
    const size_t np = g.counts.size();
    std::vector<size_t> first(np + 1, 0);
    for (size_t p = 0; p < np; ++p) first[p + 1] = first[p] + (drawable(g, int(p)) ? size_t(g.counts[p]) * 2 : 0);
    k.outlineIndices = GLsizei(first.back());
    k.outlines = upload(GL_ELEMENT_ARRAY_BUFFER, first.back() * sizeof(unsigned), [&](void* at) {
        unsigned* index = static_cast<unsigned*>(at);
        forRanges(np, 8192, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p) {
                if (first[p + 1] == first[p]) continue;
                const int* loop = g.loop(int(p));
                const int count = g.counts[p];
                unsigned* line = index + first[p];
                for (int i = 0; i < count; ++i, line += 2)
                    line[0] = unsigned(loop[i]), line[1] = unsigned(loop[(i + 1) % count]);
            }
        });
    });
    return k.outlines != 0;
}

// True when no vertex array but those the buffers set is enabled: arrays left on by other
// drawing would otherwise feed the mesh's draw.
bool arraysAtRest() {
    GLApi& g = gl();
    for (GLenum a : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY,
                     GL_INDEX_ARRAY, GL_EDGE_FLAG_ARRAY})
        if (g.IsEnabled(a)) return false;
    GLint units = 0, active = 0, attribs = 0;
    g.GetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
    g.GetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &active);
    bool rest = true;
    for (GLint u = 0; u < units && rest; ++u) {
        g.ClientActiveTexture(GLenum(GL_TEXTURE0 + u));
        rest = !g.IsEnabled(GL_TEXTURE_COORD_ARRAY);
    }
    g.ClientActiveTexture(GLenum(active));
    g.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    for (GLint i = 0; i < attribs && rest; ++i) {
        GLint on = 0;
        g.GetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
        rest = !on;
    }
    return rest;
}

}  // namespace

bool drawable(const MeshGeom& g, int polygon) {
    const int count = g.counts[size_t(polygon)];
    if (count < 3 || size_t(g.offsets[size_t(polygon)]) + size_t(count) > g.connects.size()) return false;
    const int* loop = g.loop(polygon);
    for (int i = 0; i < count; ++i)
        if (loop[i] < 0 || loop[i] >= g.numVertices()) return false;
    return true;
}

bool Corners::operator==(const Corners& o) const {
    if (kind != o.kind || groups != o.groups || (kind == kColors && unset != o.unset) ||
        bool(faceGroup) != bool(o.faceGroup))
        return false;
    return !faceGroup || faceGroup == o.faceGroup || *faceGroup == *o.faceGroup;
}

void drawEachPolygon(const MeshGeom& g, bool wire, const Corners& corners, const BeginGroup& begin) {
    GLApi& gapi = gl();
    const CornerValues values(g, wire ? Corners() : corners, !wire);
    int current = -1;
    for (int p = 0; p < g.numPolygons(); ++p) {
        if (!values.ok[size_t(p)]) continue;
        const int group = values.group(size_t(p));
        if (!wire && begin && group != current) begin(current = group);
        const int count = g.counts[size_t(p)];
        const size_t first = size_t(g.offsets[size_t(p)]);
        auto corner = [&](int c) {
            const size_t fv = first + size_t(c), v = size_t(g.connects[fv]);
            const MPoint& q = g.points[v];
            if (!wire) {
                const float* n = values.normal(v, values.fanOf(fv));
                gapi.Normal3f(n[0], n[1], n[2]);
                if (values.colors) {
                    unsigned char rgba[4];
                    values.color(values.id(fv, group), rgba);
                    gapi.Color4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
                }
                if (values.uvs) {
                    float uv[2];
                    values.uv(values.id(fv, group), uv);
                    gapi.TexCoord2f(uv[0], uv[1]);
                }
            }
            gapi.Vertex3f(float(q.x), float(q.y), float(q.z));
        };
        if (wire) {
            gapi.Begin(GL_LINE_LOOP);
            for (int c = 0; c < count; ++c) corner(c);
        } else {
            gapi.Begin(GL_TRIANGLES);
            for (int t = 0; t + 2 < count; ++t) corner(0), corner(t + 1), corner(t + 2);
        }
        gapi.End();
    }
}

void draw(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom, bool wire, int view, const Corners& asked,
          const BeginGroup& begin) {
    if (!geom) return;
    GLApi& g = gl();
    deleteDead();
    GLint vertexArray = 0;
    g.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    if (!g_keep || !shape || vertexArray != 0 || !arraysAtRest()) {
        drawEachPolygon(*geom, wire, asked, begin);
        return;
    }
    Kept& k = keptOf(shape);
    // A wireframe draws the points alone: whatever corners the kept vertices carry serve it.
    const Corners corners = usable(*geom, wire && k.geom ? k.corners : asked);
    if (k.geom && k.geom != geom && k.corners == corners && sameDrawing(*k.geom, *geom, corners))
        k.geom = geom;   // evaluated again, unchanged
    bool built = true;
    if (k.geom != geom || k.corners != corners) {
        release(k);
        k.geom = geom;
        k.corners = corners;
        built = build(k);
    }
    if (built && wire && !k.outlines) built = buildOutlines(k);
    if (!built) {   // the driver lost or refused a buffer's storage: draw without kept buffers
        forget(shape);
        drawEachPolygon(*geom, wire, asked, begin);
        return;
    }
    k.views |= bitOf(view);
    k.drawn = g_serial;

    GLint arrayBuffer = 0, elementBuffer = 0, clientTexture = 0;
    g.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    g.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    g.GetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &clientTexture);
    g.PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    g.BindBuffer(GL_ARRAY_BUFFER, k.vertices);
    const GLsizei stride = GLsizei(CornerValues::strideOf(k.corners) * sizeof(float));
    auto at = [](size_t floats) { return reinterpret_cast<const void*>(floats * sizeof(float)); };
    g.EnableClientState(GL_VERTEX_ARRAY);
    g.VertexPointer(3, GL_FLOAT, stride, nullptr);
    if (!wire) {
        g.EnableClientState(GL_NORMAL_ARRAY);
        g.NormalPointer(GL_FLOAT, stride, at(3));
        if (k.corners.kind == Corners::kColors) {
            g.EnableClientState(GL_COLOR_ARRAY);
            g.ColorPointer(4, GL_UNSIGNED_BYTE, stride, at(6));
        } else if (k.corners.kind == Corners::kUVs) {
            g.ClientActiveTexture(GL_TEXTURE0);
            g.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            g.TexCoordPointer(2, GL_FLOAT, stride, at(6));
        }
    }
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, wire ? k.outlines : k.triangles);
    if (wire) {
        g.DrawElements(GL_LINES, k.outlineIndices, GL_UNSIGNED_INT, nullptr);
    } else if (!begin || k.groupStart.size() < 2) {
        g.DrawElements(GL_TRIANGLES, k.triangleIndices, GL_UNSIGNED_INT, nullptr);
    } else {
        for (size_t gr = 0; gr + 1 < k.groupStart.size(); ++gr) {
            const GLsizei from = k.groupStart[gr], count = k.groupStart[gr + 1] - from;
            if (count <= 0) continue;
            begin(int(gr));
            g.DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(size_t(from) * sizeof(unsigned)));
        }
    }
    g.PopClientAttrib();
    g.ClientActiveTexture(GLenum(clientTexture));
    g.BindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
}

unsigned long shown(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom, bool wire, const Corners& asked) {
    auto it = g_kept.find(shape);
    if (!geom || it == g_kept.end() || !it->second.geom || it->second.node.lock() != shape->shared_from_this())
        return 0;
    Kept& k = it->second;
    const Corners corners = usable(*geom, wire ? k.corners : asked);
    if (k.corners != corners) return 0;
    if (k.geom != geom) {
        if (!sameDrawing(*k.geom, *geom, corners)) return 0;
        k.geom = geom;
    }
    return k.version;
}

void endViewDraw(int view) {
    const unsigned long long bit = bitOf(view);
    for (auto it = g_kept.begin(); it != g_kept.end();) {
        Kept& k = it->second;
        if (k.drawn != g_serial) k.views &= ~bit;
        if (k.views == 0 || k.node.expired()) {
            release(k);
            it = g_kept.erase(it);
        } else {
            ++it;
        }
    }
    ++g_serial;
}

void forget(const NodeRec* shape) {
    auto it = g_kept.find(shape);
    if (it == g_kept.end()) return;
    release(it->second);
    g_kept.erase(it);
}

void releaseAll(bool contextGone) {
    for (auto& e : g_kept) release(e.second);
    g_kept.clear();
    if (contextGone) g_dead.clear();
}

void setKeepBuffers(bool keep) { g_keep = keep; }
unsigned long builds() { return g_builds; }

}  // namespace meshbuffers
}  // namespace reze
