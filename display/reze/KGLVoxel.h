#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <GL/gl.h>

class KDepthCover;
class KDisplayCell;

// Where a draw's pixels matter: the window rectangle [x0, x1) x [y0, y1) that is kept of it (the
// rest of the view is put back from a saved picture afterwards), and the transform from object
// to clip space (projection times modelview, column-major as GL keeps it) with the viewport.
struct KScreenClip {
    double objectToClip[16];
    int viewport[4];
    int rect[4];
    // The depth the draw starts from in the rectangle, when known: the lines it hides are left out.
    const KDepthCover* cover = nullptr;
};

// The faces of one subdivision level that lie in one display cell, with the
// display lists compiled from them: iso-lines, wireframe, shaded (with a
// low-detail form for huge meshes), the unselected forms, one list per
// material slot and the light and depth passes. An unchanged voxel costs one
// list call per draw; a dirty one is compiled again at its next draw.
// The plain shaded and iso-line draws (no vertex colours, stencil or pattern
// coordinates) keep instead the voxel's vertices once, positions and normals
// in a vertex buffer both share, and per draw the corners it draws as indices
// into them: building them costs a copy, where compiling a list of every
// corner cost the renderer as much again as drawing it.
// Main thread, with the view's GL context current.
class KGLVoxel {
public:
    enum ListKind {
        kIsoLines,
        kIsoLinesUnselected,
        kWire,
        kWireUnselected,
        kShaded,
        kShadedLowDetail,
        kShadedUnselected,
        kLightPass,
        kDepthPass,
        kListKinds
    };
    static const int kMaterialSlots = 40;

    KGLVoxel(int level, KDisplayCell* cell);
    ~KGLVoxel();

    // Every list but the low-detail one is compiled again at its next draw.
    void Invalidate();
    // Empties the lists of faces and vertices, deletes the display lists and
    // frees the vertex arrays.
    void Clear();

    // With a clip, lines that cannot reach its rectangle may be left out; with a cover, the
    // lines it hides are. Answers the number of lines left out for the cover.
    int DrawIsoLines(const KScreenClip* clip = nullptr, const KDepthCover* cover = nullptr);
    void DrawIsoLinesUnselected();
    void DrawWire();
    void DrawWireUnselected();
    // With a clip whose rectangle is the scissor box the draw is limited to (and filled triangles
    // that make fragments only at the pixel centres they cover), the buffer form draws only the
    // triangles that may cover the centre of a pixel in it: the others cannot change a pixel.
    // Answers the number of triangles left out.
    int DrawShaded(const KScreenClip* clip);
    void DrawShaded() { DrawShaded(nullptr); }
    void DrawShadedUnselected();
    void DrawMaterial(int slot);
    void DrawMaterialUnselected(int slot);
    void DrawLightPass();
    void DrawDepthPass();

    // Makes ahead, for each voxel given, what its next plain shaded draw (and with lines its next
    // iso-line draw) will put in its buffers, the vertices and the indices, on the workers; the
    // draws then only upload them. Voxels the buffer form does not fit, or whose buffers are up
    // to date, are passed over. The making runs on a thread of its own (its voxels on the
    // workers) while the caller goes on to draw: a voxel's draw waits for its own buffers, and
    // the handle answered waits for all when it goes (null: nothing to make). after, when given,
    // runs on that thread once the buffers are made (not at all when nothing is to be made). Main
    // thread, GL context current.
    // With a clip, each voxel's triangles that may reach its rectangle are found there too, for
    // its next shaded draw under that clip; what the draws did not take goes with the handle.
    class BuffersAhead {
    public:
        ~BuffersAhead();

    private:
        friend class KGLVoxel;
        std::thread maker;
        std::vector<KGLVoxel*> clipped;
    };
    static std::unique_ptr<BuffersAhead> PrepareBuffers(const std::vector<KGLVoxel*>& voxels, bool lines,
                                                        const std::function<void()>& after = nullptr,
                                                        const KScreenClip* clip = nullptr);
    // Finds ahead, for each voxel given, which of its buffer iso-lines the cover leaves, on the
    // workers; the voxel's next covered iso-line draw draws those (the same lines it would find
    // itself) and lets the finding go. Voxels without buffer lines, or whose box the cover hides,
    // are passed over. Drop lets go of what a draw did not use, so that no later draw under
    // another cover takes it. Main thread.
    static void FindLinesShownAhead(const std::vector<KGLVoxel*>& voxels, const KDepthCover& cover);
    static void DropLinesShownAhead(const std::vector<KGLVoxel*>& voxels);

    int GetLevel() const { return m_level; }
    KDisplayCell* GetCell() const { return m_cell; }
    std::vector<int>& Faces() { return m_faces; }
    const std::vector<int>& Faces() const { return m_faces; }
    bool IsBig() const { return m_big; }
    // Whether the draw's list (or its buffer form) is up to date, and its name.
    bool IsListValid(ListKind kind) const;
    GLuint GetList(ListKind kind) const;
    bool IsMaterialListValid(int slot, bool unselected) const;
    // The list kind the last shaded draw called.
    ListKind LastShadedCall() const { return m_lastShaded; }

    // The corner pairs of the edges a line list draws for a face's flags:
    // iso-lines draw the polygon edges (bits 0x01, 0x02, 0x04), the
    // wireframe every edge that is not a quad diagonal (0x08, 0x10, 0x20).
    // Writes the first corner of each drawn edge; answers their number.
    static int IsoLineEdges(uint8_t flags, int firstCorners[3]);
    static int WireEdges(uint8_t flags, int firstCorners[3]);
    // The face stride of the low-detail list: every k-th face for
    // faceCount / threshold above 1, every face otherwise.
    static int LowDetailStride(int faceCount, int threshold);
    // A wrapped texture coordinate: the fraction of its absolute value.
    static float WrapUV(float u);

private:
    struct List {
        bool valid = false;
        GLuint name = 0;
    };
    struct Context;
    enum class LineKind { kIso, kIsoUnselected, kWire, kWireUnselected };

    bool MakeContext(Context& c) const;
    // Calls a valid list, or compiles it with emit (and calls it for
    // GL_COMPILE); without a list name emits directly unless stopWithout.
    // Answers whether it compiled. callAfter false compiles without the call.
    template <class Emit>
    bool RunList(List& list, GLenum mode, Emit emit, bool stopWithout = false, bool callAfter = true);
    // Answers the number of lines the cover hid.
    int DrawLines(LineKind kind, List& list, const KScreenClip* clip = nullptr, const KDepthCover* cover = nullptr);
    void BuildShadedArrays(const Context& c, int stride, bool unfiltered);
    void EmitShadedArrays(const Context& c) const;
    void DrawTriangles(const Context& c, int materialSlot, bool unselected);
    void DrawPlainTriangles(List& list);
    bool MaterialDrawable(const Context& c, int slot) const;
    // The buffer form of the plain shaded (0) and iso-line (1) draws.
    enum BufferPass { kShadedBuffer, kIsoBuffer, kBufferPasses };
    static bool BufferFormFits(const Context& c, BufferPass pass);
    // Builds what is not up to date of the shared vertices and the pass's
    // indices; answers whether it built the indices.
    bool BuildBuffers(const Context& c, BufferPass pass);
    // What BuildBuffers uploads, made without GL: the shared vertices when they are not up to
    // date or made already, and the pass's indices. slots: one entry per cache vertex, all -1,
    // left so; only the voxel's own members change, so voxels may make theirs on several threads.
    void MakeBufferData(const Context& c, BufferPass pass, std::vector<int>& slots);
    void DrawBuffers(BufferPass pass) const;
    // Draws corners of the vertex buffer: the element buffer's, or the indices given without one.
    void DrawVertexBuffer(GLenum mode, GLuint elementBuffer, GLsizei count, const unsigned* indices) const;
    // Draws runs of the element buffer's corners in their order: counts[i] from corner firsts[i].
    void DrawElementRuns(GLenum mode, GLuint elementBuffer, const std::vector<GLsizei>& firsts,
                         const std::vector<GLsizei>& counts) const;
    // Each buffer vertex's window position (x, y, and with a cover its depth) under the clip's
    // transform, and whether it does not project (on or behind the eye plane; with a cover, also
    // nearer than the near plane): the primitives through such a vertex are always kept.
    void ProjectBufferVertices(const KScreenClip& clip, const KDepthCover* cover, std::vector<float>& window,
                               std::vector<unsigned char>& behind) const;
    // The iso-lines of the buffer form that may reach the clip's rectangle, in their order.
    // Answers the lines the cover left out.
    int DrawBufferLinesIn(const KScreenClip& clip, const KDepthCover* cover) const;
    // The shaded triangles of the buffer form that may cover a pixel centre in the clip's
    // rectangle, in their order (those found ahead under the same clip when there are); answers
    // the number left out.
    int DrawBufferTrianglesIn(const KScreenClip& clip);
    // The corners of the triangles given (the element buffer's, uploaded or not) that may cover
    // the centre of a pixel of the clip's rectangle; window, behind and reach are scratch. Only
    // reads the voxel: any thread.
    struct TrianglesIn {
        KScreenClip clip;
        std::vector<unsigned> kept;
    };
    void FindTrianglesIn(const std::vector<unsigned>& corners, TrianglesIn& found, std::vector<float>& window,
                         std::vector<unsigned char>& behind, std::vector<int>& reach) const;
    // The runs of the iso-lines' element buffer a cover leaves: a run's first corner and corner
    // count, and the corners kept.
    struct ShownRuns {
        std::vector<GLsizei> firsts, counts;
        GLsizei kept = 0;
    };
    // The runs of the corner pairs given (the element buffer's, uploaded or not) that the cover
    // does not hide; window and shown are scratch. Only reads the voxel: any thread.
    void FindLinesShown(const KDepthCover& cover, const std::vector<unsigned>& lines, ShownRuns& runs,
                        std::vector<float>& window, std::vector<unsigned char>& shown) const;
    // The iso-lines of the buffer form the cover does not hide, in their order (those found ahead
    // when there are); answers the number left out.
    int DrawBufferLinesShown(const KDepthCover& cover);
    void FreeBuffers();
    // Waits while the buffers made ahead for this voxel are being made (main thread).
    void AwaitMadeAhead() const;

    int m_level;
    KDisplayCell* m_cell;
    std::vector<int> m_faces;
    bool m_big = false;
    List m_lists[kListKinds];
    // The material lists, made at the first material draw: most voxels never draw one, and the
    // eighty entries were most of a voxel's size (a cell holds a voxel per level).
    struct MaterialLists {
        List lists[kMaterialSlots];
        List unselected[kMaterialSlots];
    };
    std::unique_ptr<MaterialLists> m_materials;
    List& MaterialList(int slot, bool unselected);
    ListKind m_lastShaded = kShaded;
    // The buffer vertices' cache vertices (-1: one beyond the cache).
    std::vector<int> m_bufferVertices;
    // What the buffers hold, kept for the clipped draws: positions and normals, and the
    // iso-lines' corner pairs.
    std::vector<float> m_bufferVertexData;
    // The box of the buffer vertices' positions (every line drawn from the buffer lies in it).
    float m_bufferMin[3] = {0.0f, 0.0f, 0.0f}, m_bufferMax[3] = {0.0f, 0.0f, 0.0f};
    std::vector<unsigned> m_bufferLines;
    // The shaded triangles' corners, kept for the clipped draw.
    std::vector<unsigned> m_bufferTriangles;
    // The lines the next covered draw keeps, found ahead on the workers (none: it finds them).
    std::unique_ptr<ShownRuns> m_shownAhead;
    // The triangles the next clipped shaded draw keeps, found ahead on the workers.
    std::unique_ptr<TrianglesIn> m_trianglesAhead;
    GLuint m_vertexBuffer = 0;
    bool m_vertexBufferValid = false;
    struct Elements {
        GLuint name = 0;
        GLsizei count = 0;
        bool valid = false;
    };
    Elements m_elements[kBufferPasses];
    // Made by MakeBufferData and not uploaded yet: the shared vertices (in the members above)
    // and each pass's indices.
    bool m_vertexDataMade = false;
    bool m_indicesMade[kBufferPasses] = {false, false};
    // Set while the maker thread makes this voxel's buffers; cleared (release) when they are made.
    std::atomic<bool> m_makingAhead{false};
    std::vector<unsigned> m_madeIndices[kBufferPasses];
    // The shaded list's arrays, kept between compilations.
    std::vector<float> m_positions, m_normals, m_colors, m_masks, m_uvs;
    std::vector<unsigned> m_indices;
};
