// The display lists of one voxel: their face filters, vertex streams and
// the low-detail fallback of huge meshes.
#include "display/reze/KGLVoxel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <reze/MGlobal.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KParallelFor.h"
#include "core/subdiv/KColorDelta.h"
#include "core/subdiv/KSubdivMeshComp.h"
#include "core/foundation/KSubdivMeshI.h"
#include "core/subdiv/KUVSubdivChannel.h"
#include "display/reze/DisplayState.h"
#include "display/reze/KDepthCover.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/KDisplayCell.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/glslShadowedProgram.h"
#include "reze/gl/glslShadowedTexProgram.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKTexture.h"

using DorvantaSDK::KMeshFace;
using DorvantaSDK::KPoint3;

// What every builder reads before it emits: the cache, the node, the mesh
// object, the source, the switches and the face filters.
struct KGLVoxel::Context {
    // Filled by MakeContext with borrowed pointers, good for one draw or one prepared job. Nothing
    // here owns or frees them.
    MKDisplayCache* cache = nullptr;
    DorvantaSDK::KNode* node = nullptr;
    DorvantaSDK::KMeshObject* object = nullptr;
    DorvantaSDK::KSubdivMeshI* source = nullptr;
    DorvantaSDK::KSubdivMeshComp* comp = nullptr;
    bool color = false, mask = false, shader = false;
    bool hasSelection = false;
    // Hidden faces are filtered unless the mesh drawn is a composite.
    bool hidden = false;
    // The program's attribute for the mask weight; at -1 no weights are sent per vertex.
    GLint stencil = -1;
    int level = 0;
    // Whether UVs wrap into the unit square: a plug read, so asked once per context, not per corner.
    mutable int wrapUVs = -1;

    // Face f of the voxel's level with its corners as cache indices.
    bool Face(int f, KMeshFace& out) const
    {
        // The whole face record is copied and just its corners are replaced, so the edge flags in
        // out are still those of the mesh.
        const KMeshFace* face = source->GetLevelFace(f, level);
        if (!face) return false;
        out = *face;
        if (comp)
            for (int k = 0; k < 3; ++k) out.v[k] = comp->GetFaceVertIndex(face->v[k], f, level);
        return true;
    }
    // Without a selection every face counts as selected, so the ordinary draws cover the whole
    // mesh.
    bool Selected(int f) const { return !hasSelection || object->IsFaceSelectedAt(f, level); }
    bool Shown(int f) const { return !hidden || object->IsFaceUnmaskedAt(f, level); }
    KPoint3 Position(int v) const
    {
        const KPoint3* p = cache->GetPosition(v);
        return p ? *p : KPoint3();
    }
    KPoint3 Normal(int v) const
    {
        const KPoint3* p = cache->GetVertNormal(v);
        return p ? *p : KPoint3();
    }
    KPoint3 Color(int v) const
    {
        const KPoint3* p = cache->GetColor(v);
        // A vertex without a colour is white, which leaves the shading unchanged.
        return p ? *p : KPoint3(1.0f, 1.0f, 1.0f);
    }
    // The number of UV sets a list may use.
    int UVSetCount() const
    {
        // A GL query, so the context must be current on the calling thread.
        GLint most = 0;
        glGetIntegerv(GL_MAX_TEXTURE_COORDS, &most);
        return std::min(object->UVChannelCount(), static_cast<int>(most));
    }
    // The brush pattern is shown through UV set coordinates. Asked of every voxel at every draw:
    // whether a pattern is chosen at all is known without reading the node's plugs, so that is
    // asked first.
    bool PatternUVs() const
    {
        const DorvantaSDK::KPatternCollection* patterns = node->GetPatternCollection();
        if (!patterns || !patterns->GetSelected()) return false;
        const int sets = UVSetCount();
        return sets > 0 && node->getPatternMode() == 2 && node->getPatternUVchannel() < sets;
    }
    void UV(DorvantaSDK::KUVSubdivChannel* uvs, int f, int corner, float& u, float& v) const
    {
        u = v = 0.0f;
        const int32_t* ids = uvs ? uvs->GetLevelFaceUVIndices(f, level) : nullptr;
        // A mesh without UVs, or a corner without one (-1), keeps the coordinates 0, 0 set above.
        if (!ids || ids[corner] == -1) return;
        const DorvantaSDK::KPoint2& uv = uvs->GetLevelUV(ids[corner], level);
        u = uv.x;
        v = uv.y;
        if (wrapUVs < 0) wrapUVs = node->getWrapUVs() ? 1 : 0;
        if (wrapUVs) {
            u = WrapUV(u);
            v = WrapUV(v);
        }
    }
};

namespace {

// The mask tint: weight w reddens the base K.
void TintColor(const float K[3], float w)
{
    // Red loses up to half and the others up to four fifths: for K = 0.82 a weight of 1 gives
    // 0.41, 0.164, 0.164, and a weight of 0 gives K itself.
    glColor3f((1.0f - 0.5f * w) * K[0], (1.0f - 0.8f * w) * K[1], (1.0f - 0.8f * w) * K[2]);
}

// Shared by the immediate draw in DrawTriangles and the colour array in BuildShadedArrays, which
// must tint the same weight alike.
const float kClayTint[3] = {0.82f, 0.82f, 0.82f};

}  // namespace

KGLVoxel::KGLVoxel(int level, KDisplayCell* cell) : m_level(level), m_cell(cell) {}

KGLVoxel::~KGLVoxel() { Clear(); }

// Clears the validity flags but keeps the GL names and the arrays, so the next draw rebuilds into
// the same objects. Needs no GL call.
void KGLVoxel::Invalidate()
{
    // A maker still running would set its made flags after they were cleared here, and old
    // vertices would then be taken for new ones.
    AwaitMadeAhead();
    m_shownAhead.reset();
    m_trianglesAhead.reset();
    m_vertexBufferValid = false;
    m_vertexDataMade = false;
    for (bool& made : m_indicesMade) made = false;
    for (Elements& e : m_elements) e.valid = false;
    // The low-detail list outlives the mark, so a huge mesh need not thin its faces again at each
    // change. DrawShaded drops it when it has rebuilt the full form.
    for (int k = 0; k < kListKinds; ++k)
        if (k != kShadedLowDetail) m_lists[k].valid = false;
    if (m_materials)
        for (int i = 0; i < kMaterialSlots; ++i) m_materials->lists[i].valid = m_materials->unselected[i].valid = false;
}

// Deletes GL objects, so the context must be current. Safe to repeat: names and arrays are reset
// as they are freed, which the destructor relies on after an explicit Clear.
void KGLVoxel::Clear()
{
    m_faces.clear();
    auto drop = [](List& l) {
        if (l.name) glDeleteLists(l.name, 1);
        l = List();
    };
    for (List& l : m_lists) drop(l);
    if (m_materials)
        for (int i = 0; i < kMaterialSlots; ++i) {
            drop(m_materials->lists[i]);
            drop(m_materials->unselected[i]);
        }
    m_materials.reset();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    for (std::vector<float>* a : {&m_positions, &m_normals, &m_colors, &m_masks, &m_uvs}) std::vector<float>().swap(*a);
    std::vector<unsigned>().swap(m_indices);
    FreeBuffers();
}

// When the voxel draws from buffers no display list is compiled for these two kinds, and the
// element buffer's state answers in its place.
bool KGLVoxel::IsListValid(ListKind kind) const
{
    if (m_lists[kind].valid) return true;
    if (kind == kShaded) return m_elements[kShadedBuffer].valid;
    if (kind == kIsoLines) return m_elements[kIsoBuffer].valid;
    return false;
}

// In the buffer form the answer is a buffer name, not a list name, so it must not be handed to
// glCallList.
GLuint KGLVoxel::GetList(ListKind kind) const
{
    if (m_lists[kind].name) return m_lists[kind].name;
    if (kind == kShaded) return m_elements[kShadedBuffer].name;
    if (kind == kIsoLines) return m_elements[kIsoBuffer].name;
    return 0;
}

// Spins until the maker lowers the flag. The acquire load pairs with the maker's release store, so
// all that the maker wrote to this voxel is visible afterwards.
void KGLVoxel::AwaitMadeAhead() const
{
    while (m_makingAhead.load(std::memory_order_acquire)) std::this_thread::yield();
}

void KGLVoxel::FreeBuffers()
{
    AwaitMadeAhead();
    MorvekGL& gl = GLFn();
    auto drop = [&](GLuint& name) {
        if (name && gl.glDeleteBuffersARB) gl.glDeleteBuffersARB(1, &name);
        name = 0;
    };
    drop(m_vertexBuffer);
    m_vertexBufferValid = false;
    for (Elements& e : m_elements) {
        drop(e.name);
        // Resets the count and the valid flag along with the name, so DrawBuffers finds nothing to
        // draw.
        e = Elements();
    }
    std::vector<int>().swap(m_bufferVertices);
    std::vector<float>().swap(m_bufferVertexData);
    std::vector<unsigned>().swap(m_bufferLines);
    std::vector<unsigned>().swap(m_bufferTriangles);
    m_shownAhead.reset();
    m_trianglesAhead.reset();
    m_vertexDataMade = false;
    for (int pass = 0; pass < kBufferPasses; ++pass) {
        m_indicesMade[pass] = false;
        std::vector<unsigned>().swap(m_madeIndices[pass]);
    }
}

// The buffer vertices hold a position and a normal and nothing else, so colours, mask weights or
// pattern UVs need a display list. Iso-lines carry no UVs, which is why a pattern does not keep
// them from the buffers.
bool KGLVoxel::BufferFormFits(const Context& c, BufferPass pass)
{
    const MorvekGL& gl = GLFn();
    if (!MorvekDisplay::BufferDraws() || !gl.glGenBuffersARB || !gl.glBindBufferARB || !gl.glBufferDataARB ||
        !gl.glDeleteBuffersARB)
        return false;
    return !c.color && !c.mask && (pass == kIsoBuffer || !c.PatternUVs());
}

namespace {

// A cache vertex's place among a voxel's buffer vertices while they are built or indexed (-1
// where it has none); main thread.
std::vector<int>& BufferSlots(int vertexCount)
{
    // Kept between calls and grown when needed, with -1 in the new entries. Each user must set the
    // entries it filled back to -1, or the next voxel would take them for its own.
    static std::vector<int> slots;
    if (static_cast<int>(slots.size()) < vertexCount) slots.resize(static_cast<size_t>(vertexCount), -1);
    return slots;
}

void Upload(GLenum target, GLuint& name, const void* data, size_t bytes)
{
    MorvekGL& gl = GLFn();
    // The name is made once and reused, so a rebuild replaces the buffer's contents and the name
    // stays the same.
    if (!name) gl.glGenBuffersARB(1, &name);
    gl.glBindBufferARB(target, name);
    gl.glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), bytes ? data : nullptr, GL_STATIC_DRAW_ARB);
    // Left unbound, because a buffer still bound would turn the client pointers of later array
    // draws into offsets.
    gl.glBindBufferARB(target, 0);
}

}  // namespace

// Gathers the voxel's vertices once, then the corner indices of one pass. slots must cover the
// cache's vertices and hold -1 throughout, and it is handed back that way. It makes no GL call of
// its own, so it runs on the maker's threads as well as in a draw.
void KGLVoxel::MakeBufferData(const Context& c, BufferPass pass, std::vector<int>& slots)
{
    const int vertexCount = c.cache->GetVertCount();
    // Corners beyond the cache's vertices draw at the origin with a zero normal, as a list
    // drew them: they share one buffer vertex.
    int outside = -1;
    // Taken when neither the uploaded vertices nor a set awaiting upload is current. Otherwise the
    // branch below restores the slots from the existing order, so that both passes index one set
    // of vertices.
    if (!m_vertexBufferValid && !m_vertexDataMade) {
        // The vertices in the order the faces first use them, then their positions and normals
        // (kept with the voxel: an array of their size, not one grown by doubling).
        m_bufferVertices.clear();
        auto add = [&](int v) {
            const bool inside = v >= 0 && v < vertexCount;
            // A vertex that already has a place is not added again, so a corner shared by several
            // faces is stored once.
            if (inside ? slots[v] != -1 : outside != -1) return;
            (inside ? slots[v] : outside) = static_cast<int>(m_bufferVertices.size());
            m_bufferVertices.push_back(inside ? v : -1);
        };
        // All faces take part, hidden and unselected ones too, so the vertex set does not depend
        // on the filters and serves both passes.
        for (int f : m_faces) {
            KMeshFace face;
            if (c.Face(f, face))
                for (int k = 0; k < 3; ++k) add(face.v[k]);
        }
        std::vector<float>& data = m_bufferVertexData;
        data.clear();
        // Six floats a vertex: the position, then the normal. WithVertexBuffer's stride and offset
        // must match this.
        data.resize(6 * m_bufferVertices.size());
        for (size_t i = 0; i < m_bufferVertices.size(); ++i) {
            const int v = m_bufferVertices[i];
            const KPoint3 p = c.Position(v), n = c.Normal(v);
            const float values[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
            std::copy(values, values + 6, &data[6 * i]);
        }
        // The box starts from the first vertex. A voxel without vertices gets a box of zeros.
        for (int k = 0; k < 3; ++k) m_bufferMin[k] = m_bufferMax[k] = data.empty() ? 0.0f : data[k];
        for (size_t i = 0; i < data.size(); i += 6)
            for (int k = 0; k < 3; ++k) {
                m_bufferMin[k] = std::min(m_bufferMin[k], data[i + k]);
                m_bufferMax[k] = std::max(m_bufferMax[k], data[i + k]);
            }
        // Means made but not uploaded yet; BuildBuffers clears it once the data is in the vertex
        // buffer.
        m_vertexDataMade = true;
        // Indices made before index other vertices.
        for (bool& made : m_indicesMade) made = false;
    } else {
        for (size_t i = 0; i < m_bufferVertices.size(); ++i) {
            const int v = m_bufferVertices[i];
            (v >= 0 ? slots[v] : outside) = static_cast<int>(i);
        }
    }
    auto index = [&](int v) { return static_cast<unsigned>(v >= 0 && v < vertexCount ? slots[v] : outside); };
    std::vector<unsigned>& indices = m_madeIndices[pass];
    indices.clear();
    if (pass == kShadedBuffer) indices.reserve(3 * m_faces.size());
    DorvantaSDK::KMaterialSet* materials = c.cache->GetMtlSet();
    for (int f : m_faces) {
        if (!c.Selected(f) || !c.Shown(f)) continue;
        // Faces with a material of their own are left to DrawMaterial. Without a material set no
        // face is, so all of them are taken here.
        if (pass == kShadedBuffer && materials && c.object->GetMtlIdAt(f, c.level) != -1) continue;
        KMeshFace face;
        if (!c.Face(f, face)) continue;
        if (pass == kShadedBuffer) {
            for (int k = 0; k < 3; ++k) indices.push_back(index(face.v[k]));
        } else {
            int first[3];
            const int n = IsoLineEdges(face.flags, first);
            for (int e = 0; e < n; ++e) {
                indices.push_back(index(face.v[first[e]]));
                // An edge runs from its corner to the next one, so edge 2 joins corner 2 to corner
                // 0.
                indices.push_back(index(face.v[(first[e] + 1) % 3]));
            }
        }
    }
    // Only the entries this voxel filled are reset, so the cost follows the voxel's size and not
    // the mesh's.
    for (int v : m_bufferVertices)
        if (v >= 0) slots[v] = -1;
    // The iso-lines' indices stay with the voxel for the clipped and covered draws.
    if (pass == kIsoBuffer) indices.shrink_to_fit();
    m_indicesMade[pass] = true;
}

// Uploads what is stale for the pass and answers whether it did, which DrawShaded takes as a
// rebuild. What a maker has prepared is used as it is; the rest is made here.
bool KGLVoxel::BuildBuffers(const Context& c, BufferPass pass)
{
    AwaitMadeAhead();
    Elements& elements = m_elements[pass];
    if (m_vertexBufferValid && elements.valid) return false;
    if (!m_indicesMade[pass]) MakeBufferData(c, pass, BufferSlots(c.cache->GetVertCount()));
    if (!m_vertexBufferValid) {
        const std::vector<float>& data = m_bufferVertexData;
        Upload(GL_ARRAY_BUFFER_ARB, m_vertexBuffer, data.data(), data.size() * sizeof(float));
        m_vertexBufferValid = true;
        // The array itself stays after the upload: the clipped and covered draws project their
        // vertices from it.
        m_vertexDataMade = false;
        // The element buffers of both passes index the replaced vertices. The one for this pass
        // becomes valid again below, the other at its own next draw.
        for (Elements& e : m_elements) e.valid = false;
    }
    std::vector<unsigned>& indices = m_madeIndices[pass];
    Upload(GL_ELEMENT_ARRAY_BUFFER_ARB, elements.name, indices.data(), indices.size() * sizeof(unsigned));
    elements.count = static_cast<GLsizei>(indices.size());
    (pass == kIsoBuffer ? m_bufferLines : m_bufferTriangles).swap(indices);
    // After the swap this holds the indices of the previous upload, which nothing needs any more.
    std::vector<unsigned>().swap(indices);
    m_indicesMade[pass] = false;
    elements.valid = true;
    return true;
}

// The join comes first, since the maker may still be storing triangles in the voxels. The voxels
// must therefore outlive this object.
KGLVoxel::BuffersAhead::~BuffersAhead()
{
    if (maker.joinable()) maker.join();
    for (KGLVoxel* voxel : clipped) voxel->m_trianglesAhead.reset();
}

// Reads the contexts on the calling thread, then makes the data on another, so the caller can
// begin drawing at once: a draw that reaches an unfinished voxel waits for that voxel alone. Keep
// the answer until the draws are over, as its destructor joins the thread. With nothing to make it
// answers null and does not call after.
std::unique_ptr<KGLVoxel::BuffersAhead> KGLVoxel::PrepareBuffers(const std::vector<KGLVoxel*>& voxels, bool lines,
                                                                  const std::function<void()>& after,
                                                                  const KScreenClip* clip)
{
    struct Job {
        KGLVoxel* voxel;
        Context context;
        bool pass[kBufferPasses];
    };
    std::vector<Job> jobs;
    int vertexCount = 0;
    for (KGLVoxel* voxel : voxels) {
        Job job{voxel, Context(), {false, false}};
        if (!voxel || !voxel->MakeContext(job.context) || !BufferFormFits(job.context, kShadedBuffer)) continue;
        // A maker from an earlier call must be done with this voxel before its flags are read.
        voxel->AwaitMadeAhead();
        for (int pass = 0; pass < kBufferPasses; ++pass) {
            const bool wanted = pass == kShadedBuffer || (lines && BufferFormFits(job.context, kIsoBuffer));
            // A pass already uploaded, or made and awaiting its upload, is not made twice.
            job.pass[pass] = wanted && !(voxel->m_vertexBufferValid && voxel->m_elements[pass].valid) &&
                             !voxel->m_indicesMade[pass];
        }
        voxel->m_trianglesAhead.reset();
        // With a clip the voxel stays in the list even when its buffers are current, since its
        // triangles must still be searched.
        if (!job.pass[kShadedBuffer] && !job.pass[kIsoBuffer] && !clip) continue;
        // The scratch slots are shared by the jobs, so they must fit the largest cache among them.
        vertexCount = std::max(vertexCount, job.context.cache->GetVertCount());
        jobs.push_back(job);
    }
    if (jobs.empty()) return nullptr;
    std::shared_ptr<const KScreenClip> within;
    if (clip) {
        KScreenClip own = *clip;
        // The triangle search uses just the rectangle, the viewport and the transform. Dropping
        // the cover keeps the maker from holding a pointer whose lifetime it does not control.
        own.cover = nullptr;
        within = std::make_shared<const KScreenClip>(own);
    }
    // Each voxel's data depends only on its own faces and the cache's values, which the draws
    // only read; the voxel's own members are written by its maker alone until it is marked made.
    auto make = [within](const std::vector<Job>& list, int count) {
        DorvantaSDK::KParallelFor(static_cast<int>(list.size()), 4, [&](int begin, int end) {
            try {
                // Each range of jobs has scratch of its own, because MakeBufferData writes to the
                // slots while it runs.
                std::vector<int> slots(static_cast<size_t>(count), -1);
                std::vector<float> window;
                std::vector<unsigned char> behind;
                std::vector<int> reach;
                for (int j = begin; j < end; ++j) {
                    KGLVoxel& voxel = *list[j].voxel;
                    for (int pass = 0; pass < kBufferPasses; ++pass)
                        if (list[j].pass[pass])
                            voxel.MakeBufferData(list[j].context, static_cast<BufferPass>(pass), slots);
                    // The triangles the draw will upload, or those it has.
                    const std::vector<unsigned>* corners =
                        voxel.m_indicesMade[kShadedBuffer] ? &voxel.m_madeIndices[kShadedBuffer]
                        : voxel.m_elements[kShadedBuffer].valid && voxel.m_vertexBufferValid ? &voxel.m_bufferTriangles
                                                                                             : nullptr;
                    if (within && corners) {
                        std::unique_ptr<TrianglesIn> found(new TrianglesIn);
                        // The clip is stored with the result so that the draw can tell whether it
                        // was found for the same view and rectangle.
                        found->clip = *within;
                        voxel.FindTrianglesIn(*corners, *found, window, behind, reach);
                        voxel.m_trianglesAhead = std::move(found);
                    }
                    // Lowered voxel by voxel, so a waiting draw goes on while later voxels are
                    // still being made. The release makes this voxel's data visible to it.
                    voxel.m_makingAhead.store(false, std::memory_order_release);
                }
            } catch (...) {
                // What is not made here the voxel's draw makes itself.
                for (int j = begin; j < end; ++j) list[j].voxel->m_makingAhead.store(false, std::memory_order_release);
            }
        });
    };
    // Raised before the thread starts. Otherwise a draw straight after the return could find the
    // flag down and make the same data at the same time.
    for (const Job& job : jobs) job.voxel->m_makingAhead.store(true, std::memory_order_relaxed);
    // Shared with the thread so that the jobs outlive this function. jobs is empty after the move,
    // which is why the loop below reads the list.
    const auto list = std::make_shared<const std::vector<Job>>(std::move(jobs));
    std::unique_ptr<BuffersAhead> ahead(new BuffersAhead);
    if (clip)
        for (const Job& job : *list) ahead->clipped.push_back(job.voxel);
    try {
        ahead->maker = std::thread([list, vertexCount, make, after] {
            make(*list, vertexCount);
            if (after) after();
        });
    } catch (...) {
        // No thread to be had: made here, before the draws.
        make(*list, vertexCount);
        if (after) after();
        // With a clip the object is still needed, without a thread, because its destructor drops
        // the triangles found for this frame.
        return clip ? std::move(ahead) : nullptr;
    }
    return ahead;
}

namespace {

// Runs draw with the vertex buffer's positions and normals as the vertex arrays and the element
// buffer bound (none: 0), leaving the client state as it was.
template <class Draw>
void WithVertexBuffer(GLuint vertexBuffer, GLuint elementBuffer, Draw draw)
{
    MorvekGL& gl = GLFn();
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Bound before the pointer calls: each of them takes its address as an offset into the buffer
    // bound at that moment.
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glEnableClientState(GL_VERTEX_ARRAY);
    // A vertex is 24 bytes apart from the next, and its normal begins 12 bytes in, after the three
    // position floats.
    glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), nullptr);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 6 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, elementBuffer);
    draw();
    gl.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    gl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glPopClientAttrib();
}

}  // namespace

// With an element buffer the indices are read from its start. Without one (0), indices must point
// to count values in client memory.
void KGLVoxel::DrawVertexBuffer(GLenum mode, GLuint elementBuffer, GLsizei count, const unsigned* indices) const
{
    WithVertexBuffer(m_vertexBuffer, elementBuffer,
                     [&] { glDrawElements(mode, count, GL_UNSIGNED_INT, elementBuffer ? nullptr : indices); });
}

void KGLVoxel::DrawElementRuns(GLenum mode, GLuint elementBuffer, const std::vector<GLsizei>& firsts,
                               const std::vector<GLsizei>& counts) const
{
    // GL wants byte offsets into the element buffer: corner 6 lies at 24 with 4-byte indices.
    auto at = [](GLsizei first) { return reinterpret_cast<const void*>(static_cast<size_t>(first) * sizeof(unsigned)); };
    WithVertexBuffer(m_vertexBuffer, elementBuffer, [&] {
        // One call for all runs where the driver has it, otherwise one call for each run, with the
        // same result.
        if (GLFn().glMultiDrawElements) {
            std::vector<const void*> starts(firsts.size());
            for (size_t i = 0; i < firsts.size(); ++i) starts[i] = at(firsts[i]);
            GLFn().glMultiDrawElements(mode, counts.data(), GL_UNSIGNED_INT, starts.data(),
                                       static_cast<GLsizei>(counts.size()));
        } else {
            for (size_t i = 0; i < firsts.size(); ++i) glDrawElements(mode, counts[i], GL_UNSIGNED_INT, at(firsts[i]));
        }
    });
}

// Does nothing for a pass that is stale, empty or not uploaded, so callers need not test for that.
void KGLVoxel::DrawBuffers(BufferPass pass) const
{
    const Elements& elements = m_elements[pass];
    if (!elements.valid || elements.count == 0 || !m_vertexBuffer) return;
    DrawVertexBuffer(pass == kShadedBuffer ? GL_TRIANGLES : GL_LINES, elements.name, elements.count, nullptr);
}

bool KGLVoxel::IsMaterialListValid(int slot, bool unselected) const
{
    if (slot < 0 || slot >= kMaterialSlots) return false;
    if (!m_materials) return false;
    return unselected ? m_materials->unselected[slot].valid : m_materials->lists[slot].valid;
}

// Both arrays are allocated at the first material draw, so voxels without materials do not pay for
// them. The slot is not checked here: the material draws call MaterialDrawable first.
KGLVoxel::List& KGLVoxel::MaterialList(int slot, bool unselected)
{
    if (!m_materials) m_materials.reset(new MaterialLists);
    return unselected ? m_materials->unselected[slot] : m_materials->lists[slot];
}

// Fills first with the starting corner of each edge whose edge bit is set and answers how many
// there are. Bits for edges 0 and 2 give {0, 2} and 2; the entries past the count are not written.
int KGLVoxel::IsoLineEdges(uint8_t flags, int first[3])
{
    int n = 0;
    for (int e = 0; e < 3; ++e)
        if (flags & (KMeshFace::kEdge0 << e)) first[n++] = e;
    return n;
}

// The opposite test to IsoLineEdges: an edge is taken unless its diagonal bit is set. Flags of 0
// therefore give three wire edges and no iso-lines.
int KGLVoxel::WireEdges(uint8_t flags, int first[3])
{
    int n = 0;
    for (int e = 0; e < 3; ++e)
        if (!(flags & (KMeshFace::kDiag0 << e))) first[n++] = e;
    return n;
}

// One face in how many to draw: 1,000,000 faces with a threshold of 300,000 give 3. The division
// rounds down, so a mesh under twice the threshold keeps all its faces, and a threshold of 0 or
// less gives 1.
int KGLVoxel::LowDetailStride(int faceCount, int threshold)
{
    const int k = threshold > 0 ? faceCount / threshold : 1;
    return k > 1 ? k : 1;
}

// The sign is dropped before the fraction is taken: 1.25 and -0.25 both give 0.25, and exactly 1
// gives 0.
float KGLVoxel::WrapUV(float u)
{
    const float a = std::fabs(u);
    return a - std::floor(a);
}

// False for a voxel without faces, or while the cache has no source mesh or the node no mesh
// object; the draws then do nothing. A true answer guarantees that cache, node, source and object
// are set.
bool KGLVoxel::MakeContext(Context& c) const
{
    if (m_faces.empty() || !m_cell) return false;
    c.cache = m_cell->GetOwner();
    c.node = c.cache->GetNode();
    c.source = c.cache->GetSourceMesh();
    c.object = c.node ? c.node->GetMeshObject() : nullptr;
    if (!c.source || !c.object) return false;
    c.comp = c.source->IsComposite() ? static_cast<DorvantaSDK::KSubdivMeshComp*>(c.source) : nullptr;
    c.color = c.cache->GetVertexColorMode();
    c.mask = c.cache->GetShowStencil();
    c.shader = c.cache->GetUseShaders();
    c.hasSelection = c.object->HasSelection();
    c.hidden = c.object->HasHiddenFaces() && !c.comp;
    c.stencil = ShadowedProgram().GetStencilAttributeLocation();
    c.level = m_level;
    return true;
}

// Compiles the list if it is stale and answers whether it did. Emitted calls are replayed as
// recorded, so whatever emit reads must lead to an Invalidate when it changes.
template <class Emit>
bool KGLVoxel::RunList(List& list, GLenum mode, Emit emit, bool stopWithout, bool callAfter)
{
    if (list.valid && list.name) {
        if (callAfter) glCallList(list.name);
        return false;
    }
    if (!list.name) list.name = glGenLists(1);
    if (!list.name) {
        MGlobal::displayError("KGLVoxel: Can not generate GL display list id");
        // Without a list name the geometry is sent directly, unless the caller asked to stop. The
        // list stays invalid, so the next draw tries again.
        if (!stopWithout) emit();
        return false;
    }
    glNewList(list.name, mode);
    emit();
    glEndList();
    list.valid = true;
    // A list compiled with GL_COMPILE_AND_EXECUTE has drawn itself already; calling it here would
    // draw it twice.
    if (mode == GL_COMPILE && callAfter) glCallList(list.name);
    return true;
}

// Projects the vertices kept in client memory, three floats each. An entry marked behind has no
// usable window position, so callers must test behind first. Without a cover the third float, the
// depth, is not written.
void KGLVoxel::ProjectBufferVertices(const KScreenClip& clip, const KDepthCover* cover, std::vector<float>& window,
                                     std::vector<unsigned char>& behind) const
{
    const size_t n = m_bufferVertexData.size() / 6;
    window.resize(3 * n);
    behind.resize(n);
    const double* m = clip.objectToClip;
    for (size_t i = 0; i < n; ++i) {
        const float* p = &m_bufferVertexData[6 * i];
        if (cover) {
            behind[i] = !cover->Project(p, &window[3 * i]);
            continue;
        }
        const double x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
        const double y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
        const double w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
        // The negation marks a NaN as behind, so its triangles and lines are kept and not tested
        // with a meaningless position.
        behind[i] = !(w > 1e-9);
        if (behind[i]) continue;
        // From -1..1 to the viewport: x/w = 0 in a viewport starting at 100 and 800 wide gives
        // 500.
        window[3 * i] = static_cast<float>(clip.viewport[0] + clip.viewport[2] * (x / w + 1.0) * 0.5);
        window[3 * i + 1] = static_cast<float>(clip.viewport[1] + clip.viewport[3] * (y / w + 1.0) * 0.5);
    }
}

// Draws the lines that may reach the rectangle and answers how many the cover hid; those dropped
// for lying outside the rectangle are not counted. The static arrays keep their memory between
// voxels, so this belongs to the drawing thread.
int KGLVoxel::DrawBufferLinesIn(const KScreenClip& clip, const KDepthCover* cover) const
{
    const Elements& elements = m_elements[kIsoBuffer];
    if (!elements.valid || elements.count == 0 || !m_vertexBuffer) return 0;
    // The whole box is hidden, so no line needs testing. Two corners make a line, hence the half.
    if (cover && cover->Hides(m_bufferMin, m_bufferMax)) return elements.count / 2;
    // Each vertex's window position (and with a cover its window depth); a vertex on or behind
    // the eye plane (with a cover, or nearer than the near plane) keeps its lines.
    static std::vector<float> window;
    static std::vector<unsigned char> behind;
    ProjectBufferVertices(clip, cover, window, behind);
    // A smoothed line's pixels lie within a pixel and a half of it: a margin of four covers them
    // and the rounding of the window positions.
    const float margin = 4.0f;
    const float x0 = clip.rect[0] - margin, y0 = clip.rect[1] - margin;
    const float x1 = clip.rect[2] + margin, y1 = clip.rect[3] + margin;
    static std::vector<unsigned> kept;
    kept.clear();
    int hidden = 0;
    for (size_t e = 0; e + 1 < m_bufferLines.size(); e += 2) {
        const unsigned a = m_bufferLines[e], b = m_bufferLines[e + 1];
        bool reaches = behind[a] || behind[b];
        if (!reaches) {
            const float* pa = &window[3 * a];
            const float* pb = &window[3 * b];
            // Compares the line's bounding box with the widened rectangle. A slanted line may be
            // kept although it passes by a corner, which costs a little time but changes no pixel.
            reaches = std::max(pa[0], pb[0]) >= x0 && std::min(pa[0], pb[0]) <= x1 && std::max(pa[1], pb[1]) >= y0 &&
                      std::min(pa[1], pb[1]) <= y1;
            if (reaches && cover && cover->HidesLine(pa, pb)) {
                reaches = false;
                ++hidden;
            }
        }
        if (reaches) kept.insert(kept.end(), {a, b});
    }
    // The kept corners are drawn from client memory against the uploaded vertices, so the element
    // buffer stays whole for the next full draw.
    if (!kept.empty()) DrawVertexBuffer(GL_LINES, 0, static_cast<GLsizei>(kept.size()), kept.data());
    return hidden;
}

int KGLVoxel::DrawBufferTrianglesIn(const KScreenClip& clip)
{
    const Elements& elements = m_elements[kShadedBuffer];
    if (!elements.valid || elements.count == 0 || !m_vertexBuffer) return 0;
    // Moved out, so a prepared result serves one draw at most.
    std::unique_ptr<TrianglesIn> ahead = std::move(m_trianglesAhead);
    // Compared value by value: a result found for another rectangle, viewport or transform could
    // lack triangles that show now, so any difference leads to a new search.
    const bool same = ahead && std::equal(clip.rect, clip.rect + 4, ahead->clip.rect) &&
                      std::equal(clip.viewport, clip.viewport + 4, ahead->clip.viewport) &&
                      std::equal(clip.objectToClip, clip.objectToClip + 16, ahead->clip.objectToClip);
    static TrianglesIn own;
    static std::vector<float> window;
    static std::vector<unsigned char> behind;
    static std::vector<int> reach;
    if (!same) {
        own.clip = clip;
        FindTrianglesIn(m_bufferTriangles, own, window, behind, reach);
    }
    const std::vector<unsigned>& kept = same ? ahead->kept : own.kept;
    // With nothing left out the uploaded element buffer is used, which saves sending the indices
    // again.
    if (kept.size() == m_bufferTriangles.size())
        DrawBuffers(kShadedBuffer);
    else if (!kept.empty())
        DrawVertexBuffer(GL_TRIANGLES, 0, static_cast<GLsizei>(kept.size()), kept.data());
    return static_cast<int>((m_bufferTriangles.size() - kept.size()) / 3);
}

void KGLVoxel::FindTrianglesIn(const std::vector<unsigned>& corners, TrianglesIn& found, std::vector<float>& window,
                               std::vector<unsigned char>& behind, std::vector<int>& reach) const
{
    // A filled triangle makes a fragment only at a pixel whose centre lies inside it, so one
    // whose box holds no centre of a pixel of the rectangle changes nothing there: wholly beside
    // the rectangle, or (many of a fine mesh's triangles, smaller than a pixel) between the
    // centres. The box is widened by a margin for the difference between these window positions
    // and the renderer's own, rounded and snapped to its sub-pixel grid.
    const KScreenClip& clip = found.clip;
    ProjectBufferVertices(clip, nullptr, window, behind);
    // For each vertex the first and last pixel column and row whose centre its position, widened
    // by the margin, could reach; a box's first is its corners' least, its last their greatest.
    // A vertex that does not project reaches every pixel: its triangles are kept.
    const double margin = 1.0 / 8.0;
    const size_t n = behind.size();
    // Four values a vertex: first and last column, then first and last row.
    reach.resize(4 * n);
    for (size_t i = 0; i < n; ++i) {
        int* r = &reach[4 * i];
        for (int k = 0; k < 2; ++k) {
            // The centre of pixel i lies at i + 0.5, so after taking off the half a whole number
            // stands for a centre.
            const double at = static_cast<double>(window[3 * i + k]) - 0.5;
            // Far beyond any window (near the eye plane): as if it did not project.
            if (behind[i] || !(std::fabs(at) < 1e8)) {
                r[2 * k] = std::numeric_limits<int>::min();
                r[2 * k + 1] = std::numeric_limits<int>::max();
                continue;
            }
            // Floor and ceiling by truncation (a library call each otherwise).
            const double lo = at - margin, hi = at + margin;
            const int up = static_cast<int>(lo), down = static_cast<int>(hi);
            // A vertex at 10.7 gives lo 10.075 and hi 10.325, so first 11 and last 10: no centre
            // in reach. One at 10.55 gives 9.925 and 10.175, so 10 and 10. The correction also
            // holds below zero, where truncation goes up: -0.3 gives 0 and -1.
            r[2 * k] = up + (static_cast<double>(up) < lo);
            r[2 * k + 1] = down - (static_cast<double>(down) > hi);
        }
    }
    // The rectangle's pixel columns and rows.
    const int firstX = clip.rect[0], lastX = clip.rect[2] - 1, firstY = clip.rect[1], lastY = clip.rect[3] - 1;
    std::vector<unsigned>& kept = found.kept;
    // Sized for all the corners so that the loop can write without growing it, then cut to the
    // number kept.
    kept.resize(corners.size());
    size_t count = 0;
    for (size_t t = 0; t + 2 < corners.size(); t += 3) {
        const unsigned a = corners[t], b = corners[t + 1], c = corners[t + 2];
        const int *ra = &reach[4 * a], *rb = &reach[4 * b], *rc = &reach[4 * c];
        // The box is cut to the rectangle, whose right and top edges are exclusive. If the first
        // column or row ends up past the last, the box holds no centre there.
        const int x0 = std::max(firstX, std::min({ra[0], rb[0], rc[0]}));
        const int x1 = std::min(lastX, std::max({ra[1], rb[1], rc[1]}));
        const int y0 = std::max(firstY, std::min({ra[2], rb[2], rc[2]}));
        const int y1 = std::min(lastY, std::max({ra[3], rb[3], rc[3]}));
        // Each triangle is written at the end of those kept, and the count moves on only if it
        // stays. One that goes is overwritten by the next, which spares a branch for each
        // triangle.
        kept[count] = a;
        kept[count + 1] = b;
        kept[count + 2] = c;
        count += x0 <= x1 && y0 <= y1 ? 3 : 0;
    }
    kept.resize(count);
}

void KGLVoxel::FindLinesShown(const KDepthCover& cover, const std::vector<unsigned>& lines, ShownRuns& runs,
                              std::vector<float>& window, std::vector<unsigned char>& shown) const
{
    // Each vertex's window position and depth; a vertex that does not project keeps its lines.
    const size_t n = m_bufferVertexData.size() / 6;
    window.resize(3 * n);
    shown.resize(n);
    // Here 1 means that the vertex does not project and its window position must not be used.
    for (size_t i = 0; i < n; ++i) shown[i] = !cover.Project(&m_bufferVertexData[6 * i], &window[3 * i]);
    // The lines kept, as runs of the element buffer (nothing to upload): a run's first corner and
    // corner count.
    runs.firsts.clear();
    runs.counts.clear();
    runs.kept = 0;
    for (size_t e = 0; e + 1 < lines.size(); e += 2) {
        const unsigned a = lines[e], b = lines[e + 1];
        if (!shown[a] && !shown[b] && cover.HidesLine(&window[3 * a], &window[3 * b])) continue;
        const GLsizei at = static_cast<GLsizei>(e);
        if (!runs.counts.empty() && runs.firsts.back() + runs.counts.back() == at)
            runs.counts.back() += 2;
        else {
            runs.firsts.push_back(at);
            runs.counts.push_back(2);
        }
        runs.kept += 2;
    }
}

// Runs the search of DrawBufferLinesShown for many voxels in parallel before their draws. It does
// not wait for a maker, so the voxels' data must be finished first, as it is when PrepareBuffers
// calls its after function. The draw does not compare covers, so leftover results must be dropped
// before another cover is used.
void KGLVoxel::FindLinesShownAhead(const std::vector<KGLVoxel*>& voxels, const KDepthCover& cover)
{
    // The lines a covered draw reads: those uploaded, or those made ahead and not uploaded yet
    // (the same corner pairs: the upload takes them as they are).
    auto lines = [](const KGLVoxel& v) -> const std::vector<unsigned>* {
        if (v.m_elements[kIsoBuffer].valid) return &v.m_bufferLines;
        if (v.m_indicesMade[kIsoBuffer]) return &v.m_madeIndices[kIsoBuffer];
        return nullptr;
    };
    std::vector<KGLVoxel*> found;
    for (KGLVoxel* voxel : voxels) {
        if (!voxel) continue;
        voxel->m_shownAhead.reset();
        const std::vector<unsigned>* pairs = lines(*voxel);
        // A voxel hidden as a whole needs no runs, because DrawLines makes the same box test and
        // returns before it would use them.
        if (pairs && !pairs->empty() && !voxel->m_bufferVertexData.empty() &&
            !cover.Hides(voxel->m_bufferMin, voxel->m_bufferMax))
            found.push_back(voxel);
    }
    // Each index belongs to one voxel and the scratch to one range, so no lock is needed as long
    // as the list does not name a voxel twice.
    DorvantaSDK::KParallelFor(static_cast<int>(found.size()), 4, [&](int begin, int end) {
        std::vector<float> window;
        std::vector<unsigned char> shown;
        for (int i = begin; i < end; ++i) {
            std::unique_ptr<ShownRuns> runs(new ShownRuns);
            found[i]->FindLinesShown(cover, *lines(*found[i]), *runs, window, shown);
            found[i]->m_shownAhead = std::move(runs);
        }
    });
}

// For results that no draw has taken. They hold for the cover they were found with and would be
// wrong under a later one.
void KGLVoxel::DropLinesShownAhead(const std::vector<KGLVoxel*>& voxels)
{
    for (KGLVoxel* voxel : voxels)
        if (voxel) voxel->m_shownAhead.reset();
}

int KGLVoxel::DrawBufferLinesShown(const KDepthCover& cover)
{
    const Elements& elements = m_elements[kIsoBuffer];
    if (!elements.valid || elements.count == 0 || !m_vertexBuffer) return 0;
    // Taken out of the voxel, so the next draw searches again unless new runs are prepared for it.
    std::unique_ptr<ShownRuns> ahead = std::move(m_shownAhead);
    static ShownRuns own;
    static std::vector<float> window;
    static std::vector<unsigned char> shown;
    if (!ahead) FindLinesShown(cover, m_bufferLines, own, window, shown);
    const ShownRuns& runs = ahead ? *ahead : own;
    // Both numbers count corners. If they are equal nothing is hidden, and one plain draw does the
    // work.
    if (runs.kept == elements.count)
        DrawBuffers(kIsoBuffer);
    else if (runs.kept > 0)
        DrawElementRuns(GL_LINES, elements.name, runs.firsts, runs.counts);
    return static_cast<int>((elements.count - runs.kept) / 2);
}

// The selected iso-lines draw from buffers where these fit; the other kinds compile a display
// list. The answer counts lines left out by a cover, and the list form answers 0 because it uses
// neither clip nor cover.
int KGLVoxel::DrawLines(LineKind kind, List& list, const KScreenClip* clip, const KDepthCover* cover)
{
    Context c;
    if (!MakeContext(c)) return 0;
    if (kind == LineKind::kIso && BufferFormFits(c, kIsoBuffer)) {
        BuildBuffers(c, kIsoBuffer);
        // A clip brings its own cover, so the cover argument is not consulted here.
        if (clip) return DrawBufferLinesIn(*clip, clip->cover);
        if (cover && m_elements[kIsoBuffer].count > 0) {
            if (cover->Hides(m_bufferMin, m_bufferMax)) return m_elements[kIsoBuffer].count / 2;
            return DrawBufferLinesShown(*cover);
        }
        DrawBuffers(kIsoBuffer);
        return 0;
    }
    const bool unselected = kind == LineKind::kIsoUnselected || kind == LineKind::kWireUnselected;
    const bool iso = kind == LineKind::kIso || kind == LineKind::kIsoUnselected;
    // Read when the mask is tinted without shaders. With neither mask nor colours the list sets no
    // colour, and the lines take the one current when it is called.
    float K[3] = {0.45f, 0.45f, 0.45f};
    if (kind == LineKind::kIsoUnselected) K[0] = 0.47f;
    if (kind == LineKind::kWireUnselected) K[0] = 0.46f;
    auto vertex = [&](int v) {
        if (c.mask) {
            const float w = c.cache->GetValue(v);
            // With shaders on but no usable attribute nothing is sent: the tint is reserved for
            // drawing without shaders.
            if (c.shader && c.stencil != -1 && GLFn().glVertexAttrib1f)
                GLFn().glVertexAttrib1f(static_cast<GLuint>(c.stencil), w);
            else if (!c.shader)
                TintColor(K, w);
        }
        if (c.color) {
            const KPoint3 col = c.Color(v);
            if (c.shader) {
                glColor3f(col.x, col.y, col.z);
            } else {
                switch (kind) {
                case LineKind::kIso: glColor3f(0.35f * col.x, 0.35f * col.y, 0.35f * col.z); break;
                case LineKind::kWire: glColor3f(0.95f * col.x, 0.95f * col.y, 0.95f * col.z); break;
                default: {
                    const float s = kind == LineKind::kIsoUnselected ? 0.6f : 0.67f;
                    // Pale and slightly red: a white vertex gives 0.75, 0.675, 0.675 for iso-lines
                    // and 0.82, 0.738, 0.738 for the wire.
                    glColor3f(s * col.x + 0.15f, 0.9f * (s * col.y + 0.15f), 0.9f * (s * col.z + 0.15f));
                }
                }
            }
        }
        // The vertex call comes last, since it takes the colour, attribute and normal current at
        // that moment.
        const KPoint3 n = c.Normal(v), p = c.Position(v);
        glNormal3f(n.x, n.y, n.z);
        glVertex3f(p.x, p.y, p.z);
    };
    RunList(list, GL_COMPILE, [&] {
        glBegin(GL_LINES);
        // For the unselected kinds without a selection an empty list is compiled. It counts as
        // valid, so later draws do not walk the faces again.
        if (!unselected || c.hasSelection)
            for (int f : m_faces) {
                if (!c.Shown(f) || (!unselected && !c.Selected(f))) continue;
                KMeshFace face;
                if (!c.Face(f, face)) continue;
                int first[3];
                const int n = iso ? IsoLineEdges(face.flags, first) : WireEdges(face.flags, first);
                for (int e = 0; e < n; ++e) {
                    vertex(face.v[first[e]]);
                    vertex(face.v[(first[e] + 1) % 3]);
                }
            }
        glEnd();
    });
    return 0;
}

int KGLVoxel::DrawIsoLines(const KScreenClip* clip, const KDepthCover* cover)
{
    return DrawLines(LineKind::kIso, m_lists[kIsoLines], clip, cover);
}
void KGLVoxel::DrawIsoLinesUnselected() { DrawLines(LineKind::kIsoUnselected, m_lists[kIsoLinesUnselected]); }

void KGLVoxel::DrawWire()
{
    Context c;
    // The wire needs the object's own subdivision mesh as well as the source the context checks.
    if (!MakeContext(c) || !c.object->GetSubdivMeshI()) return;
    DrawLines(LineKind::kWire, m_lists[kWire]);
}

void KGLVoxel::DrawWireUnselected()
{
    Context c;
    if (!MakeContext(c) || !c.object->GetSubdivMeshI()) return;
    DrawLines(LineKind::kWireUnselected, m_lists[kWireUnselected]);
}

// Fills the client arrays with three separate vertices for each face, because UVs belong to a
// corner and not to a vertex. The low-detail and the full form share these arrays, so
// EmitShadedArrays must follow before they are filled again.
void KGLVoxel::BuildShadedArrays(const Context& c, int stride, bool unfiltered)
{
    // The mask goes into the colours without shaders and into an attribute of its own with them,
    // so a vertex never carries it twice.
    const bool wantColors = c.color || (c.mask && !c.shader);
    const bool wantMasks = c.mask && c.shader;
    const bool wantUVs = c.PatternUVs();
    DorvantaSDK::KMaterialSet* materials = c.cache->GetMtlSet();
    DorvantaSDK::KUVSubdivChannel* uvs = wantUVs ? c.object->UVChannelAt(0) : nullptr;
    m_positions.clear();
    m_normals.clear();
    m_colors.clear();
    m_masks.clear();
    m_uvs.clear();
    m_indices.clear();
    const size_t corners = m_faces.size() * 3;
    m_positions.reserve(corners * 3);
    m_normals.reserve(corners * 3);
    if (wantColors) m_colors.reserve(corners * 3);
    if (wantMasks) m_masks.reserve(corners);
    if (wantUVs) m_uvs.reserve(corners * 2);
    m_indices.reserve(corners);
    for (int f : m_faces) {
        // f is the mesh's face number, not its place in the voxel: with a stride of 3 faces 0, 3
        // and 6 are drawn, whichever voxel holds them.
        if (!unfiltered && stride > 1 && f % stride != 0) continue;
        if (!c.Selected(f) || !c.Shown(f)) continue;
        if (materials && c.object->GetMtlIdAt(f, c.level) != -1) continue;
        KMeshFace face;
        if (!c.Face(f, face)) continue;
        for (int k = 0; k < 3; ++k) {
            const int v = face.v[k];
            const KPoint3 p = c.Position(v), n = c.Normal(v);
            m_positions.insert(m_positions.end(), {p.x, p.y, p.z});
            m_normals.insert(m_normals.end(), {n.x, n.y, n.z});
            const float w = c.cache->GetValue(v);
            if (wantColors) {
                if (!c.mask || c.shader) {
                    const KPoint3 col = c.Color(v);
                    m_colors.insert(m_colors.end(), {col.x, col.y, col.z});
                } else {
                    m_colors.insert(m_colors.end(), {(1.0f - 0.5f * w) * kClayTint[0], (1.0f - 0.8f * w) * kClayTint[1],
                                                     (1.0f - 0.8f * w) * kClayTint[2]});
                }
            }
            if (wantMasks) m_masks.push_back(w);
            if (wantUVs) {
                float u, t;
                c.UV(uvs, f, k, u, t);
                m_uvs.insert(m_uvs.end(), {u, t});
            }
            // Corners are not shared, so the indices simply count 0, 1, 2 and so on, in step with
            // the other arrays.
            m_indices.push_back(static_cast<unsigned>(m_indices.size()));
        }
    }
}

void KGLVoxel::EmitShadedArrays(const Context& c) const
{
    // Without corners there is nothing to point at, and the list stays empty but valid.
    if (m_indices.empty()) return;
    MorvekGL& gl = GLFn();
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (!m_colors.empty()) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, m_colors.data());
    }
    const bool attribute = !m_masks.empty() && c.stencil != -1 && gl.glEnableVertexAttribArray;
    if (attribute) {
        gl.glEnableVertexAttribArray(static_cast<GLuint>(c.stencil));
        gl.glVertexAttribPointer(static_cast<GLuint>(c.stencil), 1, GL_FLOAT, GL_TRUE, 0, m_masks.data());
    }
    if (!m_uvs.empty()) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, m_uvs.data());
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, m_positions.data());
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, m_normals.data());
    // While a list is compiled this call copies the array contents into it, so the arrays may
    // change afterwards.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_indices.size()), GL_UNSIGNED_INT, m_indices.data());
    glPopClientAttrib();
}

// Brings the full form up to date first, then decides whether to show it or the thinned list of a
// huge mesh. The answer counts the triangles the clip left out, and is 0 on every path that does
// not use the clip.
int KGLVoxel::DrawShaded(const KScreenClip* clip)
{
    Context c;
    if (!MakeContext(c) || !c.node) return 0;
    const int threshold = MorvekDisplay::DisplayFallbackFaces();
    const int sourceFaces = c.source->GetFaceCount();
    DorvantaSDK::KSubdivMeshI* delta = c.cache->GetDeltaMesh();
    // Marks a voxel of a single-level mesh above the fallback count. Once set it stays set for
    // later draws, even if the face count drops.
    if (m_level == 0 && !m_big && delta && delta->GetLevelCount() == 1 && sourceFaces > threshold) m_big = true;

    const bool buffers = BufferFormFits(c, kShadedBuffer);
    const bool rebuilt = buffers ? BuildBuffers(c, kShadedBuffer)
                                 : RunList(
                                       m_lists[kShaded], GL_COMPILE,
                                       [&] {
                                           BuildShadedArrays(c, 1, true);
                                           EmitShadedArrays(c);
                                       },
                                       false, false);
    // A rebuild means that the vertices changed, so the thinned list, which Invalidate leaves
    // alone, is out of date now.
    if (rebuilt && m_big) m_lists[kShadedLowDetail].valid = false;
    const bool stroke = c.node->IsStrokeActive();
    const bool pending = MorvekDisplay::RefreshPending();
    // During a stroke the voxels just rebuilt show in full while the untouched ones stay thinned.
    // With a refresh pending and no stroke, rebuilt voxels are thinned too.
    const bool fullDetail = rebuilt && (!pending || stroke);
    if ((stroke || pending) && m_big && !fullDetail) {
        RunList(
            m_lists[kShadedLowDetail], GL_COMPILE,
            [&] {
                BuildShadedArrays(c, LowDetailStride(sourceFaces, threshold), false);
                EmitShadedArrays(c);
            },
            false, true);
        m_lastShaded = kShadedLowDetail;
        return 0;
    }
    m_lastShaded = kShaded;
    if (buffers) {
        if (clip) return DrawBufferTrianglesIn(*clip);
        DrawBuffers(kShadedBuffer);
    } else if (m_lists[kShaded].valid && m_lists[kShaded].name) {
        glCallList(m_lists[kShaded].name);
    }
    return 0;
}

// Draws the faces of one material, or with slot -1 those without a material. A slot of 0 or more
// must have passed MaterialDrawable, since the material and its texture are used here without a
// test.
void KGLVoxel::DrawTriangles(const Context& c, int slot, bool unselected)
{
    DorvantaSDK::KMaterialSet* materials = c.cache->GetMtlSet();
    const bool material = slot >= 0;
    DorvantaSDK::KUVSubdivChannel* uvs = nullptr;
    int materialId = -1;
    if (material) {
        DorvantaSDK::KMaterial* m = materials->GetMaterial(slot);
        DorvantaSDK::KTexture* texture = m->GetTexture(0);
        uvs = c.object->UVChannelAt(texture->GetUVChannel());
        // Faces name their material by this index and not by the slot, so it is what each face's
        // id is compared with.
        materialId = m->GetShadingGroupIndex();
    } else if (c.PatternUVs()) {
        uvs = c.object->UVChannelAt(0);
    }
    DorvantaSDK::KColorDelta* colorDelta = c.cache->GetColorDelta();
    glBegin(GL_TRIANGLES);
    // Without a selection no face is unselected, so that draw emits nothing.
    if (!unselected || c.hasSelection)
        for (int f : m_faces) {
            if (!c.Shown(f) || (unselected ? c.object->IsFaceSelectedAt(f, m_level) : !c.Selected(f))) continue;
            const int id = c.object->GetMtlIdAt(f, m_level);
            // A material draw takes just its own faces. The plain draw skips faces that have a
            // material, which keeps a face from being drawn by both.
            if (material ? id != materialId : (materials && id != -1)) continue;
            KMeshFace face;
            if (material) {
                // The material lists take the face record as it is.
                const KMeshFace* raw = c.source->GetLevelFace(f, m_level);
                if (!raw) continue;
                face = *raw;
            } else if (!c.Face(f, face)) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                const int v = face.v[k];
                const float w = c.cache->GetValue(v);
                if (c.mask) {
                    if (c.shader && c.stencil != -1 && GLFn().glVertexAttrib1f)
                        GLFn().glVertexAttrib1f(static_cast<GLuint>(c.stencil), w);
                    else if (!c.shader)
                        TintColor(kClayTint, w);
                }
                if (c.color) {
                    const KPoint3 col = c.Color(v);
                    // Alpha is sent in the material draws alone, and is 1 where there is no colour
                    // delta to hold it.
                    if (material)
                        glColor4f(col.x, col.y, col.z, colorDelta ? colorDelta->GetAlpha(v) : 1.0f);
                    else
                        glColor3f(col.x, col.y, col.z);
                }
                if (uvs) {
                    float u, t;
                    c.UV(uvs, f, k, u, t);
                    glTexCoord2f(u, t);
                }
                const KPoint3 n = c.Normal(v), p = c.Position(v);
                glNormal3f(n.x, n.y, n.z);
                glVertex3f(p.x, p.y, p.z);
            }
        }
    glEnd();
}

void KGLVoxel::DrawShadedUnselected()
{
    Context c;
    if (!MakeContext(c)) return;
    RunList(m_lists[kShadedUnselected], GL_COMPILE_AND_EXECUTE, [&] { DrawTriangles(c, -1, true); });
}

// Checks all that DrawTriangles needs for a material, before MaterialList is indexed: a slot in
// range, a material with a first texture, and UV channels below the number of sets the driver
// offers.
bool KGLVoxel::MaterialDrawable(const Context& c, int slot) const
{
    DorvantaSDK::KMaterialSet* materials = c.cache->GetMtlSet();
    if (!c.node || slot < 0 || slot >= kMaterialSlots || !materials || slot >= materials->GetMaterialCount())
        return false;
    DorvantaSDK::KMaterial* m = materials->GetMaterial(slot);
    DorvantaSDK::KTexture* texture = m ? m->GetTexture(0) : nullptr;
    if (!texture) return false;
    const int sets = c.UVSetCount();
    if (sets <= 0) return false;
    MKTexture* host = dynamic_cast<MKTexture*>(texture);
    // A texture that reads the stencil texture also needs the pattern's UV channel. Textures of
    // another type fail the cast and skip this test.
    if (host && host->GetProgram().GetUseStencilTex() && c.node->getPatternUVchannel() >= sets) return false;
    return texture->GetUVChannel() < sets;
}

void KGLVoxel::DrawMaterial(int slot)
{
    Context c;
    if (!MakeContext(c) || !MaterialDrawable(c, slot)) return;
    // If no list name can be had, the material is left out and not sent directly: the last
    // argument asks for that.
    RunList(MaterialList(slot, false), GL_COMPILE_AND_EXECUTE, [&] { DrawTriangles(c, slot, false); }, true);
}

void KGLVoxel::DrawMaterialUnselected(int slot)
{
    Context c;
    if (!MakeContext(c) || !MaterialDrawable(c, slot)) return;
    RunList(MaterialList(slot, true), GL_COMPILE_AND_EXECUTE, [&] { DrawTriangles(c, slot, true); }, true);
}

// Positions and normals of all shown faces, whatever their selection or material, so these passes
// cover the surface that the plain, unselected and material draws share between them.
void KGLVoxel::DrawPlainTriangles(List& list)
{
    Context c;
    if (!MakeContext(c)) return;
    RunList(list, GL_COMPILE, [&] {
        glBegin(GL_TRIANGLES);
        for (int f : m_faces) {
            KMeshFace face;
            if (!c.Shown(f) || !c.Face(f, face)) continue;
            for (int k = 0; k < 3; ++k) {
                const KPoint3 n = c.Normal(face.v[k]), p = c.Position(face.v[k]);
                glNormal3f(n.x, n.y, n.z);
                glVertex3f(p.x, p.y, p.z);
            }
        }
        glEnd();
    });
}

// The light and depth passes hold the same triangles but keep a list each, so one can be compiled
// at a different time from the other.
void KGLVoxel::DrawLightPass() { DrawPlainTriangles(m_lists[kLightPass]); }
void KGLVoxel::DrawDepthPass() { DrawPlainTriangles(m_lists[kDepthPass]); }
