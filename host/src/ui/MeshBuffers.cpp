#include "ui/MeshBuffers.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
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
    GLuint vertices = 0;    // position and normal: the mesh's points, then each drawn polygon's own vertex
    GLuint triangles = 0;   // each drawn polygon's fan, every triangle starting at the polygon's own vertex
    GLuint outlines = 0;    // made at the first wireframe draw: each drawn polygon's edges in loop order
    GLsizei triangleIndices = 0, outlineIndices = 0;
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
}

void deleteDead() {
    if (g_dead.empty()) return;
    gl().DeleteBuffers(GLsizei(g_dead.size()), g_dead.data());
    g_dead.clear();
}

// Whether two geometry values draw alike: the same points, polygon sizes and loops. Compared
// in ranges on the helper threads.
bool sameDrawing(const MeshGeom& a, const MeshGeom& b) {
    if (&a == &b) return true;
    if (a.points.size() != b.points.size() || a.counts != b.counts || a.connects.size() != b.connects.size())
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

// The vertices: the mesh's points (their normals unused), then one for each drawn polygon at its
// first corner with the polygon's normal. Each triangle of the polygon's fan (0, k+1, k+2) starts
// at that one, its provoking vertex under the first-vertex convention: flat shading lights the
// whole polygon by its normal, the colour the polygon-by-polygon draw gives each of its corners,
// from the same single-precision values. False when a buffer could not be filled.
bool build(Kept& k) {
    const MeshGeom& g = *k.geom;
    const size_t nv = g.points.size(), np = g.counts.size();
    std::vector<char> ok(np);
    forRanges(np, 16384, [&](size_t b, size_t e) {
        for (size_t p = b; p < e; ++p) ok[p] = drawable(g, int(p));
    });
    std::vector<unsigned> own(np), firstTriangle(np + 1, 0);
    unsigned drawn = 0;
    for (size_t p = 0; p < np; ++p) {
        own[p] = unsigned(nv) + drawn;
        drawn += ok[p] ? 1u : 0u;
        firstTriangle[p + 1] = firstTriangle[p] + (ok[p] ? unsigned(g.counts[p] - 2) : 0u);
    }
    k.vertices = upload(GL_ARRAY_BUFFER, (nv + drawn) * 6 * sizeof(float), [&](void* at) {
        float* vertex = static_cast<float*>(at);
        forRanges(nv, 16384, [&](size_t b, size_t e) {
            for (size_t v = b; v < e; ++v) {
                const MPoint& q = g.points[v];
                float* out = vertex + 6 * v;
                out[0] = float(q.x), out[1] = float(q.y), out[2] = float(q.z);
                out[3] = 0.0f, out[4] = 0.0f, out[5] = 1.0f;
            }
        });
        forRanges(np, 8192, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p) {
                if (!ok[p]) continue;
                const MPoint& q = g.points[size_t(g.loop(int(p))[0])];
                const MVector n = g.newellSum(int(p));
                float* out = vertex + 6 * size_t(own[p]);
                out[0] = float(q.x), out[1] = float(q.y), out[2] = float(q.z);
                out[3] = float(n.x), out[4] = float(n.y), out[5] = float(n.z);
            }
        });
    });
    k.triangleIndices = GLsizei(size_t(firstTriangle.back()) * 3);
    k.triangles = upload(GL_ELEMENT_ARRAY_BUFFER, size_t(k.triangleIndices) * sizeof(unsigned), [&](void* at) {
        unsigned* index = static_cast<unsigned*>(at);
        forRanges(np, 8192, [&](size_t b, size_t e) {
            for (size_t p = b; p < e; ++p) {
                if (!ok[p]) continue;
                const int* loop = g.loop(int(p));
                unsigned* tri = index + size_t(firstTriangle[p]) * 3;
                for (int t = 0; t + 2 < g.counts[p]; ++t, tri += 3)
                    tri[0] = own[p], tri[1] = unsigned(loop[t + 1]), tri[2] = unsigned(loop[t + 2]);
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

void drawEachPolygon(const MeshGeom& g, bool wire) {
    GLApi& gapi = gl();
    for (int p = 0; p < g.numPolygons(); ++p) {
        if (!drawable(g, p)) continue;
        const int count = g.counts[size_t(p)];
        const int* loop = g.loop(p);
        const MVector n = g.newellSum(p);
        gapi.Begin(wire ? GL_LINE_LOOP : GL_POLYGON);
        gapi.Normal3d(n.x, n.y, n.z);
        for (int i = 0; i < count; ++i) {
            const MPoint& q = g.points[size_t(loop[i])];
            gapi.Vertex3d(q.x, q.y, q.z);
        }
        gapi.End();
    }
}

void draw(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom, bool wire, int view) {
    if (!geom) return;
    GLApi& g = gl();
    deleteDead();
    GLint vertexArray = 0;
    g.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    if (!g_keep || !shape || vertexArray != 0 || !arraysAtRest()) {
        drawEachPolygon(*geom, wire);
        return;
    }
    Kept& k = keptOf(shape);
    if (k.geom && k.geom != geom && sameDrawing(*k.geom, *geom)) k.geom = geom;   // evaluated again, unchanged
    bool built = true;
    if (k.geom != geom) {
        release(k);
        k.geom = geom;
        built = build(k);
    }
    if (built && wire && !k.outlines) built = buildOutlines(k);
    if (!built) {   // the driver lost or refused a buffer's storage: draw without kept buffers
        forget(shape);
        drawEachPolygon(*geom, wire);
        return;
    }
    k.views |= bitOf(view);
    k.drawn = g_serial;

    GLint arrayBuffer = 0, elementBuffer = 0, provoking = 0;
    g.GetIntegerv(GL_PROVOKING_VERTEX, &provoking);
    g.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    g.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    g.GetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
    g.PushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    g.BindBuffer(GL_ARRAY_BUFFER, k.vertices);
    g.EnableClientState(GL_VERTEX_ARRAY);
    g.EnableClientState(GL_NORMAL_ARRAY);
    g.VertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
    g.NormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, wire ? k.outlines : k.triangles);
    if (wire) g.DrawElements(GL_LINES, k.outlineIndices, GL_UNSIGNED_INT, nullptr);
    else g.DrawElements(GL_TRIANGLES, k.triangleIndices, GL_UNSIGNED_INT, nullptr);
    g.PopClientAttrib();
    g.BindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
    g.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(elementBuffer));
    g.ProvokingVertex(GLenum(provoking));
}

unsigned long shown(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom) {
    auto it = g_kept.find(shape);
    if (!geom || it == g_kept.end() || !it->second.geom || it->second.node.lock() != shape->shared_from_this())
        return 0;
    Kept& k = it->second;
    if (k.geom != geom) {
        if (!sameDrawing(*k.geom, *geom)) return 0;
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
