// The draw entries of the host display cache, called by token from the surface's draw: the
// shaded, iso-line and wireframe draws with their dirty forms, the light and occlusion passes
// and the overlays.
#include <algorithm>
#include <cmath>

#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MDrawRequest.h>
#include <reze/MMatrix.h>

#include "core/engine/KMeshObject.h"
#include "core/engine/KNode.h"
#include "core/foundation/KLog.h"
#include "core/foundation/KMat4.h"
#include "core/foundation/KMeshFace.h"
#include "core/foundation/KOctTree.h"
#include "core/subdiv/KMeshBasesUV2.h"
#include "core/subdiv/KSubdivMesh.h"
#include "display/reze/DisplayState.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/GLSLResources.h"
#include "reze/gl/GLTargets.h"
#include "display/reze/KDepthCover.h"
#include "display/reze/KDisplayCell.h"
#include "display/reze/KGLVoxel.h"
#include "reze/gl/LastDrawState.h"
#include "display/reze/MKDisplayCache.h"
#include "display/reze/MKDynMask.h"
#include "display/reze/MKScreenCache.h"
#include "display/reze/MorvekDrawToken.h"
#include "display/reze/glslSSAOTarget.h"
#include "display/reze/glslSSAOdepthShader.h"
#include "display/reze/glslSSAOshader.h"
#include "display/reze/glslShadowMap.h"
#include "display/reze/glslShadowedProgram.h"
#include "maps/core/KMaterial.h"
#include "maps/core/KMaterialSet.h"
#include "maps/core/KPatternCollection.h"
#include "maps/reze/MKTexture.h"
#include "reze/binding/MKNode.h"

using DorvantaSDK::KMeshObject;
using DorvantaSDK::KNode;
using DorvantaSDK::KPoint3;
using DorvantaSDK::LogStepIfOpen;

namespace {

// Turns the node's angles from degrees into radians: 90 becomes about 1.5708. DrawSettings and
// DrawLightPass both use it, so the shading direction and the shadow map's light come from the
// same conversion.
const float kDegrees = 6.2831855f / 360.0f;

// The values are also row indices into kFirstPass and kUnselectedPass and go to the shader through
// SetMode, so a new or reordered kind needs both tables and the shader's mode kept in step.
enum DrawKind { kShadedDraw = 0, kIsoDraw = 1, kWireDraw = 2 };

// The settings a surface draw reads from the node.
struct DrawSettings {
    bool shaders, vertexColor, specular, diffuse, showStencil, affectTexture, affectTexStencil, invert, cull;
    bool shadowOn, ssaoOn, selection;
    float opacity;
    int filter;
    KPoint3 lightDir;

    // Reads the node once at the start of a draw, so all passes of that draw work from the same
    // values. The node must not be null; a null mesh only means that there is no selection.
    DrawSettings(KNode* node, KMeshObject* mesh)
    {
        shaders = node->getUseShaders();
        vertexColor = node->getAffectVertColor();
        // Vertex colours replace the lit look: while they are shown, specular and diffuse are both
        // off, whatever the node's own switches say.
        specular = node->getUseSpecular() && !vertexColor;
        diffuse = node->getUseDiffuse() && !vertexColor;
        // Affecting the stencil is enough to show it. A stencil merely in use shows only while
        // geometry is affected or vertex colours are on.
        showStencil = node->getAffectStencil() || (node->getUseStencil() && (node->getAffectGeometry() || vertexColor));
        affectTexture = node->getAffectTexture(false);
        affectTexStencil = node->getAffectTexStencil(false);
        invert = node->getInvertStencil();
        opacity = node->getObjectOpacity();
        cull = node->getCullBackface();
        // The switch alone is not enough: the shadow map, like the occlusion target below, must
        // also be ready, or BindPass would bind a texture that has nothing to offer the pass.
        shadowOn = node->getUseShadow() && ShadowMap().IsReady();
        ssaoOn = node->getUseSSAO() && SSAOTarget().IsReady();
        filter = node->getShadowFilter();
        const float a = node->getShadowAzm() * kDegrees, b = node->getShadowAlt() * kDegrees;
        // Already of unit length, since the squares add up to sin²b + cos²b. It is the negated d
        // of DrawLightPass, which in turn places the light at a negative multiple of d, so both
        // point to the same side. An altitude of 0 gives (0, -1, 0).
        lightDir = KPoint3(-std::sin(a) * std::sin(b), -std::cos(b), -std::cos(a) * std::sin(b));
        selection = mesh && mesh->HasSelection();
    }
};

// The GL state of a surface draw, switched on at construction and back off at destruction,
// inside a push and pop of all attribute and client-attribute state.
class SurfaceState {
public:
    // Needs a current GL context, so it is created after beginGL. Each flag records whether this
    // object switched a state on itself; a state that the host already had on is left alone here
    // and in the destructor.
    SurfaceState(const DrawSettings& s, DrawKind kind)
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        // Without shaders, vertex colours are shown unlit, because fixed-function lighting would
        // replace them with the material's colours. With shaders lighting stays enabled and the
        // program decides how to use the colours.
        if (!s.shaders && s.vertexColor)
            glDisable(GL_LIGHTING);
        else
            glEnable(GL_LIGHTING);
        m_colorMaterial = !s.shaders && s.showStencil;
        if (m_colorMaterial) glEnable(GL_COLOR_MATERIAL);
        m_depth = !glIsEnabled(GL_DEPTH_TEST);
        if (m_depth) glEnable(GL_DEPTH_TEST);
        // Culling that is already on keeps the host's choice of face; only culling switched on
        // here is set to drop back faces.
        m_cull = !glIsEnabled(GL_CULL_FACE) && s.cull;
        if (m_cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        if (kind == kShadedDraw) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_TEXTURE_2D);
            // An opaque surface needs no blending. If the host already blends, its blend function
            // stays in force, as the glBlendFunc call below is reached only when blending is
            // switched on here.
            m_blend = s.opacity != 1.0f && !glIsEnabled(GL_BLEND);
        } else {
            // Smoothed lines carry their edge coverage in alpha, so without blending the smoothing
            // would not show. Blending is therefore on for lines at any opacity.
            m_blend = true;
            glEnable(GL_LINE_SMOOTH);
            glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        }
        if (m_blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        m_kind = kind;
    }
    // The disables undo only what the constructor enabled; the pops then bring back the rest, such
    // as the blend function, the culled face and the line hint. It has to run while the context is
    // still current, which is why the draws close this object's block before they call endGL.
    ~SurfaceState()
    {
        if (m_blend) glDisable(GL_BLEND);
        if (m_kind == kShadedDraw) {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_POLYGON_OFFSET_FILL);
        } else {
            glDisable(GL_LINE_SMOOTH);
        }
        if (m_cull) glDisable(GL_CULL_FACE);
        if (m_depth) glDisable(GL_DEPTH_TEST);
        if (m_colorMaterial) glDisable(GL_COLOR_MATERIAL);
        glPopClientAttrib();
        glPopAttrib();
    }

private:
    DrawKind m_kind;
    bool m_colorMaterial, m_depth, m_cull, m_blend;
};

// The fixed-function material of a pass: grey ambient and specular, the diffuse colour given.
void SetMaterial(float r, float g, float b)
{
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f}, specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[4] = {r, g, b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.1f);
    // While GL_COLOR_MATERIAL is on, the tracked material parameters follow the current colour, so
    // a diffuse value set with glMaterialfv would not last. The colour is then given through
    // glColor4f. SurfaceState must therefore exist before this function is called.
    if (glIsEnabled(GL_COLOR_MATERIAL))
        glColor4f(r, g, b, 1.0f);  // the stencil shows through the colour material
    else
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
}

// The first-pass and unselected-pass diffuse colours of each draw.
const float kFirstPass[3][3] = {{0.82f, 0.82f, 0.82f}, {0.45f, 0.45f, 0.45f}, {0.45f, 0.45f, 0.45f}};
// Both tables are indexed by DrawKind: row 0 shaded, row 1 iso-lines, row 2 wireframe. They serve
// only the fixed-function path; the shaders get the kind and the selected switch instead.
const float kUnselectedPass[3][3] = {{0.68f, 0.65f, 0.65f}, {0.47f, 0.45f, 0.45f}, {0.46f, 0.45f, 0.45f}};

// The settings of a program for one draw kind. Both shaded programs take the same values.
template <class Program>
void Configure(Program& p, const DrawSettings& s, DrawKind kind, bool useSpecular, M3dView& view)
{
    p.SetUseColor(s.vertexColor);
    // Passed apart from s.specular because the callers also turn specular off for passes where
    // textures are affected, while the rest of the settings stay the same.
    p.SetUseSpecular(useSpecular);
    p.SetUseDiffuse(s.diffuse);
    p.SetUseStencil(s.showStencil);
    p.SetInvStencil(s.invert);
    p.SetOpac(s.opacity);
    p.SetFilterSize(static_cast<float>(s.filter));
    p.SetUseShadow(s.shadowOn);
    p.SetUseSSAO(s.ssaoOn);
    p.SetViewSize(static_cast<float>(view.portWidth()), static_cast<float>(view.portHeight()));
    p.SetLightDir(0, s.lightDir.x, s.lightDir.y, s.lightDir.z);
}

// Binds a program with the shadow map on unit 0 and the occlusion on unit 1 as the pass
// wants them; the pattern's binding is the caller's. Leaves unit 0 active and the modelview
// stack current.
void BindPass(glslGenericProgram& program, const DrawSettings& s)
{
    // The settings have to be in the program before this call: every pass here calls the setters
    // first and binds afterwards. A map that is switched off is not bound, so its unit keeps
    // whatever it held.
    program.Bind();
    if (s.shadowOn) ShadowMap().BindTexture(0);
    if (s.ssaoOn) SSAOTarget().BindTexture(1);
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
}

// The program of a surface draw: the plain form where the draw uses neither the shadow map, nor
// vertex colours, nor a stencil, nor the stencil texture, and it is built.
glslShadowedProgram& SurfaceProgram(const DrawSettings& s, bool stencilTexture)
{
    // Callers treat the result as a glslShadowedProgram whichever form is picked, so they
    // configure it the same way. The choice depends only on the arguments, the display switch and
    // whether the plain form is built; a plain form that is not built falls back to the full
    // program.
    glslPlainShadedProgram& plain = PlainShadedProgram();
    if (MorvekDisplay::PlainProgram() && plain.IsBuilt() &&
        glslPlainShadedProgram::Serves(s.shadowOn, s.vertexColor, s.showStencil, stencilTexture))
        return plain;
    return ShadowedProgram();
}

// Called after textures have been bound to higher units and after drawing, so that later
// fixed-function calls such as glBindTexture and the matrix calls act on unit 0 and the modelview
// stack. The glActiveTexture entry is tested first because it may be null.
void RestoreUnitAndStack()
{
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_MODELVIEW);
}

// Whether filled triangles make fragments only at the pixels whose centres they cover: filled
// polygons, neither smoothed nor sampled several times a pixel.
bool FillsPixelCentres()
{
    // GL_POLYGON_MODE returns two values, one for front and one for back faces, and both must be
    // filled. The sample test asks about the framebuffer and not about GL_MULTISAMPLE, so a
    // multisampled framebuffer answers false even with multisampling switched off. DrawSurface
    // then simply leaves no triangles out.
    GLint mode[2] = {0, 0}, samples = 0;
    glGetIntegerv(GL_POLYGON_MODE, mode);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    return mode[0] == GL_FILL && mode[1] == GL_FILL && samples == 0 && !glIsEnabled(GL_POLYGON_SMOOTH);
}

}  // namespace

// ---------------------------------------------------------------- screen caches

MKScreenCache* MKDisplayCache::GetScreenCache(M3dView& view, int** lastDirty)
{
    for (size_t i = 0; i < screenCaches.size(); ++i)
        if (screenCaches[i].cache->IsForView(view)) {
            // Points into the slot inside the vector. A later call that adds a slot for another
            // view may move the slots, so this pointer must be used before the next such call; the
            // cache object itself is on the heap and stays where it is.
            if (lastDirty) *lastDirty = screenCaches[i].lastDirty;
            return screenCaches[i].cache;
        }
    // The slot owns the new cache, which FreeScreenCaches deletes. The rectangle starts at zero,
    // the same as after a whole grab.
    screenCaches.push_back(ScreenCacheSlot{new MKScreenCache(view), {0, 0, 0, 0}});
    if (lastDirty) *lastDirty = screenCaches.back().lastDirty;
    return screenCaches.back().cache;
}

void MKDisplayCache::FreeScreenCaches()
{
    // The slots hold raw owning pointers and have no destructor, so they are deleted here before
    // the vector is cleared. After that, GetScreenCache makes new ones on demand.
    for (ScreenCacheSlot& slot : screenCaches) delete slot.cache;
    screenCaches.clear();
}

void MKDisplayCache::GrabWholeScreen(M3dView& view)
{
    int* last = nullptr;
    GetScreenCache(view, &last)->GrabScreen(view);
    // The saved picture now holds the entire port, so a region remembered from an earlier dirty
    // draw no longer applies.
    std::fill(last, last + 4, 0);
}

// Runs at the end of a dirty draw, when the port holds only the freshly drawn region around
// otherwise unfinished pixels. The region must be grabbed first, because the restore then paints
// the saved picture over the port.
void MKDisplayCache::RestoreFromScreenCache(M3dView& view, const int rect[4], int width, int height)
{
    int* last = nullptr;
    MKScreenCache* screen = GetScreenCache(view, &last);
    // With an empty region nothing new is grabbed, and the rectangle remembered from the last
    // dirty draw is restored again. Its pixels thus stay on screen although this draw changed
    // nothing.
    if (width > 0 && height > 0) {
        screen->GrabRegion(view, rect[0], rect[1], rect[2], rect[3]);
        std::copy(rect, rect + 4, last);
    }
    screen->RestoreScreenAndRegion(view, last[0], last[1], last[2], last[3]);
    SetDirtyDrawn(true);
}

// ---------------------------------------------------------------- dirty region

int MKDisplayCache::SSAOMargin(int portSize, float radius, int samples)
{
    // The reach is a fraction of the port. For example, radius 0.0625 with 8 samples gives 0.25,
    // so a port of 1000 pixels gets a margin of 250. With 1 sample and a port of 100 the result is
    // 3.125, cut to 3 and raised to the minimum of 4.
    const float reach = radius * 0.5f * static_cast<float>(samples);
    // The region is clamped to the port afterwards: a margin past the port's size widens nothing
    // more, and a large radius stays within an int.
    const double margin = static_cast<double>(portSize) * static_cast<double>(reach);
    // Written as a negated comparison so that a margin that is not a number also ends up here,
    // before the cast to int, and is treated like one that is too large.
    if (!(margin < static_cast<double>(portSize))) return std::max(4, portSize);
    return std::max(4, static_cast<int>(margin));
}

// Box 0 is the current dirty box and box 1 the previous one. Both count, because the pixels where
// the surface was need drawing again as much as those where it is now. The view's projection is
// best held by a ProjectionScope while this runs, as both draws do.
void MKDisplayCache::DirtyRegion(M3dView& view, bool ssaoMargin, int rect[4], int& width, int& height) const
{
    // An inverted rectangle, so that the first projected corner sets all four sides through min
    // and max. It also stays as the result when nothing is dirty, so callers test the width and
    // height and not the rectangle.
    rect[0] = rect[1] = 10000;
    rect[2] = rect[3] = 0;
    width = height = 0;
    const KPoint3 zero;
    KPoint3 min, max;
    GetDirtyBox(0, min, max);
    // A corner at exactly the origin stands for "no box"; the same test is applied to the previous
    // box below.
    if (min == zero || max == zero) return;
    ProjectDirtyBox(0, view, rect, width, height);
    GetDirtyBox(1, min, max);
    if (min != zero && max != zero) {
        int previous[4] = {10000, 10000, 0, 0}, pw = 0, ph = 0;
        ProjectDirtyBox(1, view, previous, pw, ph);
        if (pw > 0 && ph > 0) {
            // The union of both projections: (100, 100, 200, 180) with (150, 60, 260, 150) gives
            // (100, 60, 260, 180), which is 160 x 120. A previous box that projects to nothing is
            // left out.
            rect[0] = std::min(rect[0], previous[0]);
            rect[1] = std::min(rect[1], previous[1]);
            rect[2] = std::max(rect[2], previous[2]);
            rect[3] = std::max(rect[3], previous[3]);
            width = rect[2] - rect[0];
            height = rect[3] - rect[1];
        }
    }
    // An empty region is not widened, or a margin would turn "nothing to draw" into a strip of
    // pixels. The upper sides are clamped to the last pixel: 10 to 50 with a margin of 250 on a
    // port of 1000 becomes 0 to 300.
    if (ssaoMargin && owner && width > 0 && height > 0) {
        const int pw = view.portWidth(), ph = view.portHeight();
        const float radius = owner->getSSAOradius();
        const int samples = owner->getSSAOsamples();
        const int mx = SSAOMargin(pw, radius, samples), my = SSAOMargin(ph, radius, samples);
        rect[0] = std::max(0, rect[0] - mx);
        rect[2] = std::min(pw - 1, rect[2] + mx);
        rect[1] = std::max(0, rect[1] - my);
        rect[3] = std::min(ph - 1, rect[3] + my);
        width = rect[2] - rect[0];
        height = rect[3] - rect[1];
    }
}

// ---------------------------------------------------------------- iso-lines and wireframe

void MKDisplayCache::DrawLines(const MDrawRequest& request, M3dView& view, bool iso, bool dirty)
{
    KMeshObject* mesh = GetMeshObject();
    if (!owner || !owner->IsSculpting() || !mesh) return;
    const DrawKind kind = iso ? kIsoDraw : kWireDraw;
    const DrawSettings s(owner, mesh);
    // These two switches call Invalidate when their value changes, so they are set before any cell
    // is built or drawn. Set later, cells could draw lists made for the old switches.
    SetShowStencil(s.showStencil);
    SetVertexColorMode(s.vertexColor);
    SetUseShaders(s.shaders);
    // Lives until the function returns, so DirtyRegion and all the cell draws below share one
    // projection of the view.
    const ProjectionScope projection(*this, view);

    view.beginGL();
    int rect[4], width = 0, height = 0;
    {
        SurfaceState state(s, kind);
        glslShadowedProgram& program = SurfaceProgram(s, false);
        // Only the iso-line and wireframe draws come here, and they never use the stencil texture,
        // hence the constant false both for the choice of program and for SetUseStencilTex.
        if (s.shaders) {
            Configure(program, s, kind, s.specular && !s.affectTexture && !s.affectTexStencil, view);
            // The first pass runs with the selected switch on; when the mesh has a selection, a
            // second pass further down draws the cells' unselected part with the switch off.
            program.SetUseSelected(true);
            program.SetUseStencilTex(false);
            program.SetMode(kind);
            BindPass(program, s);
        } else if (!s.vertexColor) {
            SetMaterial(kFirstPass[kind][0], kFirstPass[kind][1], kFirstPass[kind][2]);
        }
        // Built without keysLater, so the vertices' cell lists are not put off as they can be in
        // DrawSurface.
        if (cells.empty()) BuildCells();
        if (dirty) {
            // The occlusion margin is asked for only with shaders, since the fixed-function path
            // does not use the occlusion texture.
            DirtyRegion(view, s.shaders && s.ssaoOn, rect, width, height);
            // When the pass ends by putting the saved picture back around the region, only the
            // region's pixels of this draw are kept: lines that cannot reach it are left out.
            KScreenClip clip;
            const bool clipped = iso && MorvekDrawToken::MayRestoreScreen(request.token()) &&
                                 MorvekDisplay::ScreenCacheOn() && width > 0 && height > 0;
            // Within the region the surface is drawn whole: the lines it hides there are left out
            // too, as in a whole draw.
            KDepthCover cover;
            // The matrices and the viewport are read from GL here, so this must stay inside
            // beginGL and endGL. The cover is declared outside this block because the clip keeps a
            // pointer to it through the cell loop. If the depth cannot be read, the clip still
            // limits the lines to the region but hides none.
            if (clipped) {
                CurrentObjectToClip(clip.objectToClip);
                glGetIntegerv(GL_VIEWPORT, clip.viewport);
                std::copy(rect, rect + 4, clip.rect);
                if (MorvekDisplay::DepthCover() && cover.Read(rect)) clip.cover = &cover;
            }
            m_hiddenLines = 0;
            if (width > 0 && height > 0)
                for (KDisplayCell* cell : cells)
                    if (cell)
                        iso ? cell->DrawIsoLines_dirty(view, rect, clipped ? &clip : nullptr, &m_hiddenLines)
                            : cell->DrawWire_dirty(view, rect);
        } else {
            // The surface drawn before the lines hides those behind it: a line that lies behind
            // the depth the draw starts from wherever it could reach cannot change a pixel and is
            // left out (a cell's lines all at once where its box does).
            KDepthCover cover;
            // The depth is read before any line is drawn, so it holds what the earlier draws left.
            // If reading fails, the cells are given no cover and leave out no hidden lines.
            const bool covered = iso && MorvekDisplay::DepthCover() && cover.Read();
            // Which lines each cell's top level keeps is found on the workers first; the draws
            // then only draw them, in the cells' order.
            // What a draw did not take is let go however the loop ends.
            struct Ahead {
                // The voxels for which results were requested. The destructor drops results that
                // no draw has taken, so they cannot be picked up by a later draw with another
                // depth or view.
                std::vector<KGLVoxel*> voxels;
                ~Ahead() { KGLVoxel::DropLinesShownAhead(voxels); }
            } ahead;
            // WholeDrawVoxels assumes that every cell draws its top level. With Alt held or during
            // a stroke that does not hold, and the workers could prepare voxels that the cells do
            // not draw, so the cells then find their lines themselves.
            if (covered && !MorvekDisplay::AltHeld() && !owner->IsStrokeActive() && MorvekDisplay::BufferWorkers()) {
                ahead.voxels = WholeDrawVoxels(view);
                KGLVoxel::FindLinesShownAhead(ahead.voxels, cover);
            }
            m_hiddenLines = 0;
            for (KDisplayCell* cell : cells)
                if (cell) {
                    if (iso)
                        m_hiddenLines += cell->DrawIsoLines(view, covered ? &cover : nullptr);
                    else
                        cell->DrawWire(view);
                }
        }
        if (s.shaders) program.Unbind();
        if (s.selection) {
            if (s.shaders) {
                // The switch is changed between Unbind and the next Bind, as in the other passes
                // where settings go in before the program is bound. The shadow map is bound again
                // for this second pass.
                program.SetUseSelected(false);
                program.Bind();
                if (s.shadowOn) ShadowMap().BindTexture(0);
                RestoreUnitAndStack();
            } else if (!s.vertexColor) {
                SetMaterial(kUnselectedPass[kind][0], kUnselectedPass[kind][1], kUnselectedPass[kind][2]);
            }
            for (KDisplayCell* cell : cells)
                if (cell) iso ? cell->DrawIsoLinesUnselected(view) : cell->DrawWireUnselected(view);
            if (s.shaders) program.Unbind();
        }
        RestoreUnitAndStack();
        // Comes after both passes, since it grabs the finished region from the port, and still
        // inside the block, so SurfaceState's attributes are popped only afterwards.
        if (dirty && MorvekDrawToken::MayRestoreScreen(request.token()))
            RestoreFromScreenCache(view, rect, width, height);
    }
    view.endGL();
    // A whole draw refreshes the saved picture that later dirty draws restore around their region.
    // It is skipped for dirty draws, whose port may hold only a part of the lines.
    if (!dirty) GrabWholeScreen(view);
}

void MKDisplayCache::DrawWireframe(const MDrawRequest& request, M3dView& view) { DrawLines(request, view, false, false); }
void MKDisplayCache::DrawWireframe_dirty(const MDrawRequest& request, M3dView& view)
{
    DrawLines(request, view, false, true);
}
void MKDisplayCache::DrawIsoLines(const MDrawRequest& request, M3dView& view) { DrawLines(request, view, true, false); }
void MKDisplayCache::DrawIsoLines_dirty(const MDrawRequest& request, M3dView& view)
{
    DrawLines(request, view, true, true);
}

// ---------------------------------------------------------------- shaded

void MKDisplayCache::DrawShaded(const MDrawRequest& request, M3dView& view)
{
    LogStepIfOpen("MKDisplayCache::DrawShaded() \n");
    // When nothing was drawn, the picture saved earlier is kept; grabbing here would replace it
    // with a port that lacks the surface.
    if (!DrawSurface(request, view, false)) return;
    LogStepIfOpen("gonna grab screen \n");
    GrabWholeScreen(view);
    LogStepIfOpen("MKDisplayCache::DrawShaded() -- done \n");
}

void MKDisplayCache::DrawShaded_dirty(const MDrawRequest& request, M3dView& view)
{
    LogStepIfOpen("MKDisplayCache::DrawShaded_dirty() \n");
    // The result is not needed: a dirty draw does not grab the whole port, and its grab and
    // restore of the region happen inside DrawSurface when the request's token allows it.
    DrawSurface(request, view, true);
    LogStepIfOpen("MKDisplayCache::DrawShaded_dirty() \n");
}

// Draws in stages: settings and cells, buffers started on the workers, the base pass, the
// unselected pass, one pass for each textured material over them, then the restore for dirty draws
// and the dynamic mask. The worker handle and the vertices' cell lists are settled before the
// mask, which may render with this cache.
bool MKDisplayCache::DrawSurface(const MDrawRequest& request, M3dView& view, bool dirty)
{
    KMeshObject* mesh = GetMeshObject();
    if (!owner || !owner->IsSculpting() || !mesh) return false;
    MarkDirty();
    const DrawSettings s(owner, mesh);
    const float textureOpac = owner->getTextureOpac();
    const DorvantaSDK::KPatternCollection* patterns = owner->GetPatternCollection();
    // The pattern shows only in pattern mode 2, with a pattern selected and a UV channel that the
    // mesh has. With 2 channels, channel 1 passes and channel 2 does not.
    const bool showPattern = owner->getPatternMode() == 2 && patterns && patterns->GetSelected() &&
                             owner->getPatternUVchannel() < mesh->UVChannelCount();
    LogStepIfOpen("params retrieved \n");
    SetShowStencil(s.showStencil);
    SetVertexColorMode(s.vertexColor);
    SetUseShaders(s.shaders);
    // The cells' buffers are made on the workers while the cells draw, each draw waiting for its
    // own, and then the vertices' cell lists of cells built here (a stroke's marks read them); all
    // are made once the surface is drawn (the iso-lines' buffers with them).
    const bool ahead = !dirty && !MorvekDisplay::AltHeld() && !owner->IsStrokeActive() && MorvekDisplay::BufferWorkers();
    if (cells.empty()) BuildCells(ahead);
    const ProjectionScope projection(*this, view);

    view.beginGL();
    std::unique_ptr<KGLVoxel::BuffersAhead> buffersAhead;
    // The callback uses this object from the workers' side and completes the lists that
    // BuildCells(ahead) left for later. The handle must therefore be released before this function
    // returns, which the reset below makes sure of.
    if (ahead) buffersAhead = PrepareCellBuffers(view, [this] { MakeCellKeys(); });
    glGetIntegerv(GL_VIEWPORT, lastViewport);
    // An owner that is not an MKNode leaves the stored matrix as it was.
    if (MKNode* hostNode = dynamic_cast<MKNode*>(owner)) hostNode->getObjToWorldMatrix(lastObjToWorld);
    int rect[4], width = 0, height = 0;
    if (dirty) DirtyRegion(view, s.shaders && s.ssaoOn, rect, width, height);
    const bool drawRegion = !dirty || (width > 0 && height > 0);
    // Where a region's cells draw scissored (with the screen cache), the triangles that cover no
    // pixel centre in the scissor box cannot change a pixel: the cells leave them out.
    const bool clipped = dirty && drawRegion && MorvekDisplay::ShadedRegionClip() && MorvekDisplay::ScreenCacheOn() &&
                         FillsPixelCentres();
    // Reads the matrices and viewport current at the time of the call, so it is used only inside
    // beginGL and endGL and after DirtyRegion has filled rect.
    auto currentClip = [&](KScreenClip& clip) {
        CurrentObjectToClip(clip.objectToClip);
        glGetIntegerv(GL_VIEWPORT, clip.viewport);
        std::copy(rect, rect + 4, clip.rect);
    };
    // A region's cells are made on the workers as the whole draw's are, with the triangles that
    // may make a pixel in the region (during a stroke too: the region's rule picks its cells'
    // levels).
    if (dirty && drawRegion && MorvekDisplay::BufferWorkers()) {
        KScreenClip clip;
        if (clipped) currentClip(clip);
        // No callback is passed, so on this path any lists still pending are left to TakeCellKeys
        // further down. The clip matches the one drawCells builds for the draws, as both come from
        // currentClip.
        buffersAhead = PrepareCellBuffers(view, nullptr, rect, clipped ? &clip : nullptr);
    }
    // Reset once before all passes, so the count adds up the base pass and every material pass of
    // this region.
    if (dirty) m_trianglesLeftOut = 0;
    // Material -1 is the base pass; any other value is an index into mtlSet. With an empty dirty
    // region it draws nothing, yet the passes around it still run and the saved picture is still
    // restored.
    auto drawCells = [&](int material) {
        if (!drawRegion) return;
        // The node's settings do not change while its cells draw: asked once, not per cell.
        const bool screenCache = !dirty && KDisplayCell::ScreenCacheFor(owner);
        KScreenClip clip;
        if (clipped) currentClip(clip);
        for (KDisplayCell* cell : cells) {
            if (!cell) continue;
            if (dirty)
                cell->DrawShaded_dirty(view, material, rect, clipped ? &clip : nullptr, &m_trianglesLeftOut);
            else
                cell->DrawShaded(view, material, screenCache);
        }
    };
    auto drawUnselected = [&](int material) {
        for (KDisplayCell* cell : cells)
            if (cell) cell->DrawShadedUnselected(view, material);
    };

    // The textured materials: those with a texture whose display map is made.
    std::vector<std::pair<int, MKTexture*>> textured;
    // One texture whose display map is not made yet holds back the textured passes of all
    // materials, so the surface shows its plain base pass until every map exists. Materials
    // without a texture, or with one that is not an MKTexture, do not count.
    bool allReady = true;
    if (mtlSet)
        for (int j = 0; j < mtlSet->GetMaterialCount(); ++j) {
            DorvantaSDK::KMaterial* material = mtlSet->GetMaterial(j);
            MKTexture* texture = material ? dynamic_cast<MKTexture*>(material->GetTexture(0)) : nullptr;
            if (!texture) continue;
            if (!texture->GetDisplayTarget()) allReady = false;
            textured.emplace_back(j, texture);
        }
    {
        SurfaceState state(s, kShadedDraw);
        if (s.shaders) {
            glslShadowedProgram& program = SurfaceProgram(s, showPattern);
            // Specular is dropped from the base pass only if there is a material set and textures
            // are being affected; the textured programs below need no test for the set, as they
            // come from it.
            Configure(program, s, kShadedDraw, s.specular && !(mtlSet && s.affectTexture), view);
            program.SetUseSelected(true);
            program.SetUseStencilTex(showPattern);
            if (showPattern) program.SetStencilTexOpac(owner->getUvsetpatternOpac());
            program.SetMode(kShadedDraw);
            // Every textured program is configured before the first cell is drawn, even when
            // allReady is false and none of them will be used in this draw.
            for (auto& t : textured) {
                glslShadowedTexProgram& tp = t.second->GetProgram();
                Configure(tp, s, kShadedDraw, s.specular && !s.affectTexture, view);
                tp.SetUseSelected(true);
                tp.SetTexopac(textureOpac);
            }
            // Fixed unit layout: 0 shadow map, 1 occlusion, 2 pattern, 3 display map. The pattern
            // and display binds select their own units, so unit 0 is made active again at the end.
            auto bind = [&](glslGenericProgram& p, MKTexture* texture) {
                BindPass(p, s);
                if (showPattern) BindPatternTexture(2);
                if (texture) texture->BindDisplayMap(3);
                RestoreUnitAndStack();
            };
            bind(program, nullptr);
            drawCells(-1);
            program.Unbind();
            if (s.selection) {
                program.SetUseSelected(false);
                bind(program, nullptr);
                drawUnselected(-1);
                program.Unbind();
            }
            if (mtlSet && allReady)
                for (auto& t : textured) {
                    glslShadowedTexProgram& tp = t.second->GetProgram();
                    bind(tp, t.second);
                    drawCells(t.first);
                    tp.Unbind();
                    if (s.selection) {
                        tp.SetUseSelected(false);
                        bind(tp, t.second);
                        drawUnselected(t.first);
                        tp.Unbind();
                    }
                }
        } else {
            if (!s.vertexColor) SetMaterial(kFirstPass[0][0], kFirstPass[0][1], kFirstPass[0][2]);
            // The fixed-function path uses unit 0 alone, so the pattern and, in the passes below,
            // each material's display map take turns on it.
            if (showPattern) BindPatternTexture(0);
            drawCells(-1);
            if (s.selection) {
                SetMaterial(kUnselectedPass[0][0], kUnselectedPass[0][1], kUnselectedPass[0][2]);
                drawUnselected(-1);
            }
            if (mtlSet && allReady)
                for (auto& t : textured) {
                    // Set anew for every material, because the unselected pass before it leaves
                    // its darker colour behind.
                    SetMaterial(kFirstPass[0][0], kFirstPass[0][1], kFirstPass[0][2]);
                    t.second->BindDisplayMap(0);
                    drawCells(t.first);
                    if (s.selection) {
                        SetMaterial(kUnselectedPass[0][0], kUnselectedPass[0][1], kUnselectedPass[0][2]);
                        t.second->BindDisplayMap(0);
                        drawUnselected(t.first);
                    }
                }
        }
        RestoreUnitAndStack();
        if (dirty && MorvekDrawToken::MayRestoreScreen(request.token()))
            RestoreFromScreenCache(view, rect, width, height);
    }
    // Waits for the workers, including the callback that makes the cell lists. It must come before
    // TakeCellKeys: otherwise this thread could take or make the lists while a worker is still
    // making them.
    buffersAhead.reset();
    // Called for dirty draws too; it makes the lists here if no worker has, so the marks of a
    // following stroke find them in place.
    TakeCellKeys();
    LogStepIfOpen("geometry drawn \n");
    DrawDynamicMask(view);
    view.endGL();
    return true;
}

std::vector<KGLVoxel*> MKDisplayCache::WholeDrawVoxels(M3dView& view) const
{
    // Neither Alt held nor a stroke: each cell draws its top level, when it has faces and shows.
    std::vector<KGLVoxel*> voxels;
    // Null cells, cells without faces at their top level and cells that cover no pixels are left
    // out, so no worker time goes into buffers that would not be drawn. The order of the cells is
    // kept.
    for (KDisplayCell* cell : cells) {
        KGLVoxel* top = cell ? cell->GetVoxel(cell->GetLevelCount() - 1) : nullptr;
        if (!top || top->Faces().empty()) continue;
        int width = 0, height = 0;
        cell->GetScreenSize(view, width, height);
        if (width > 0 && height > 0) voxels.push_back(top);
    }
    return voxels;
}

std::unique_ptr<KGLVoxel::BuffersAhead> MKDisplayCache::PrepareCellBuffers(M3dView& view,
                                                                           const std::function<void()>& after,
                                                                           const int* rect, const KScreenClip* clip)
{
    // The owner is used without a test; DrawSurface has returned already if there is none. Display
    // modes 3 and 4 also get the iso-lines' buffers, because those modes draw the lines after the
    // surface.
    const int mode = owner->getDisplayMode();
    std::vector<KGLVoxel*> voxels;
    if (rect) {
        // A null voxel means that the cell has nothing to draw in the rectangle. RegionVoxel also
        // picks the level, so a region draw works during a stroke, when WholeDrawVoxels would not
        // apply.
        for (KDisplayCell* cell : cells)
            if (KGLVoxel* voxel = cell ? cell->RegionVoxel(view, rect) : nullptr) voxels.push_back(voxel);
    } else {
        voxels = WholeDrawVoxels(view);
    }
    return KGLVoxel::PrepareBuffers(voxels, mode == 3 || mode == 4, rect ? nullptr : after, clip);
}

// Rendering the mask is put off while the view moves. The matrices stored in the mask tell whether
// the view held still since the last draw, so each draw either renders, reuses or drops the mask's
// picture.
void MKDisplayCache::DrawDynamicMask(M3dView& view)
{
    if (!owner || !owner->getDynMasksOn()) return;
    MDagPath camera, activeCamera;
    M3dView active = M3dView::active3dView();
    view.getCamera(camera);
    active.getCamera(activeCamera);
    // Compares camera paths and not views, so a second panel that looks through the active view's
    // camera shows the mask as well.
    if (!(camera == activeCamera)) return;
    MKDynMask* mask = dynamic_cast<MKDynMask*>(owner->GetDynMask(owner->getDynMaskActive()));
    if (!mask) return;
    MMatrix projection, modelView;
    view.projectionMatrix(projection);
    view.modelViewMatrix(modelView);
    auto render = [&]() {
        mask->Render(view, this, owner->getDynMaksGamma(), owner->getDynMaksCeiling(), owner->getDynMaskAlt(),
                     owner->getDynMaskAzm());
    };
    // A default MMatrix is the identity, and here it stands for "no view recorded yet". Such a
    // mask is rendered at once, without waiting for a second draw from the same view.
    const MMatrix identity;
    if (mask->m_projection == identity || mask->m_modelView == identity) {
        mask->m_projection = projection;
        mask->m_modelView = modelView;
        render();
        mask->Draw();
    } else if (mask->m_projection == projection && mask->m_modelView == modelView) {
        if (!mask->IsCurrent()) render();
        mask->Draw();
    } else {
        // The view moved: the new matrices are recorded and nothing is drawn. If the view goes
        // from A to B, the first draw at B ends here; the next draw at B finds equal matrices and
        // a mask that is not current, renders it and shows it.
        mask->m_projection = projection;
        mask->m_modelView = modelView;
        mask->Invalidate();
    }
}

// ---------------------------------------------------------------- light and occlusion passes

void MKDisplayCache::DrawLightPass(const MDrawRequest&, M3dView& view)
{
    if (!owner || !owner->IsSculpting()) return;
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const float a = owner->getShadowAzm() * kDegrees, b = owner->getShadowAlt() * kDegrees;
    const KPoint3 d = KPoint3(std::sin(a) * std::sin(b), std::cos(b), std::cos(a) * std::sin(b)).Normalized();
    const MBoundingBox box = GetBoundingBox();
    const KPoint3 lo(box.min().x, box.min().y, box.min().z), hi(box.max().x, box.max().y, box.max().z);
    const KPoint3 c = (lo + hi) * 0.5f;
    // The light stands 2.5 box diagonals from the centre, on the side that DrawSettings::lightDir
    // points to. For a box from (0, 0, 0) to (3, 4, 0) and an altitude of 0, the diagonal is 5 and
    // the light lands at (1.5, -10.5, 0).
    const KPoint3 light = c + d * (-2.5f * (hi - lo).Length());
    glslShadowMap& map = ShadowMap();
    map.SetLightPosition(light.x, light.y, light.z);
    map.SetTarget(c.x, c.y, c.z);
    glMatrixMode(GL_MODELVIEW);
    map.BeginLightPass();
    // The light pass may be the first draw to need the cells, so it builds them itself, as the
    // occlusion pass does too.
    if (cells.empty()) BuildCells();
    for (KDisplayCell* cell : cells)
        if (cell) cell->DrawLightPass(view);
    map.EndLightPass();
    glPopAttrib();
    view.endGL();
}

void MKDisplayCache::EndLightPass(const MDrawRequest&, M3dView&) { glBindTexture(GL_TEXTURE_2D, 0); }

void MKDisplayCache::DrawSSAOPass(const MDrawRequest&, M3dView& view)
{
    if (!owner || !owner->IsSculpting()) return;
    view.beginGL();
    // Near and far from the box in eye space.
    DorvantaSDK::KMat4 modelView;
    // Reads the view's current matrix, so it must follow beginGL and come before any pass changes
    // the modelview.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView.Data());
    const MBoundingBox box = GetBoundingBox();
    float zmin = 0.0f, zmax = 0.0f;
    // The bits of k choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. For k = 5 that is
    // max x, min y, max z. The first corner sets both limits, so the zeros they start with never
    // count.
    for (int k = 0; k < 8; ++k) {
        const DorvantaSDK::KPoint4 corner((k & 1) ? box.max().x : box.min().x, (k & 2) ? box.max().y : box.min().y,
                                          (k & 4) ? box.max().z : box.min().z, 1.0);
        const float z = modelView.TransformPoint4(corner).z;
        if (k == 0 || z < zmin) zmin = z;
        if (k == 0 || z > zmax) zmax = z;
    }
    glslSSAOdepthShader& depth = SSAODepthShader();
    // A mesh flat towards the eye has one depth: widen the range so the
    // depth pass divides by something and packs that depth as 0.
    const float nearZ = std::min(-zmin, -zmax);
    // The eye looks down negative z, so depths are negated: z from -30 to -10 gives near 10 and
    // far 30.
    float farZ = std::max(-zmin, -zmax);
    if (!(farZ > nearZ)) farZ = nearZ + 1.0f;
    depth.SetFar(farZ);
    depth.SetNear(nearZ);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    SSAODepthTarget().Begin();
    // A second push inside the target, so that the depth pass's culling and depth test end with it
    // and do not reach the screen quad of the occlusion pass below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    if (cells.empty()) BuildCells();
    depth.Bind();
    for (KDisplayCell* cell : cells)
        if (cell) cell->DrawDepthPass(view);
    depth.Unbind();
    glPopAttrib();
    SSAODepthTarget().End();

    SSAOTarget().Begin();
    glslSSAOshader& occlusion = SSAOShader();
    // Built on first use, and built again after a release if the program is no longer valid. The
    // radius and sample count are set afterwards, so a new program gets them too.
    if (!occlusion.IsBuilt() || !occlusion.IsValid()) {
        if (occlusion.IsBuilt()) occlusion.Release();
        occlusion.Build();
    }
    occlusion.SetRad(owner->getSSAOradius());
    occlusion.SetSamples(owner->getSSAOsamples());
    occlusion.Bind();
    // The occlusion pass reads the depth just rendered, so the depth target must have ended before
    // this point.
    SSAODepthTarget().BindTexture(1);
    DrawScreenQuad();
    occlusion.Unbind();
    // Takes the depth texture off unit 1, so it is not still bound when a later depth pass renders
    // into it. The texture matrix is reset by hand because glPopAttrib restores the matrix mode
    // but not the contents of a matrix.
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE1);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (GLFn().glActiveTexture) GLFn().glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    SSAOTarget().End();
    view.endGL();
}

void MKDisplayCache::UnbindTexture(const MDrawRequest&, M3dView&) { glBindTexture(GL_TEXTURE_2D, 0); }

// ---------------------------------------------------------------- overlays

namespace {

// Only valid between glBegin(GL_LINES) and glEnd; it adds exactly one pair of vertices in the
// current colour.
void Line(const KPoint3& a, const KPoint3& b)
{
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
}

}  // namespace

float MKDisplayCache::OverlayScale() const
{
    const DorvantaSDK::KOctTree* tree = owner ? owner->GetOctTree() : nullptr;
    // Keeps the overlay lines in proportion to the object: an extent of length 50 gives lines of
    // 0.5. Without an owner or an octree the length is 0.01.
    return tree ? tree->GetExtent().Length() / 100.0f : 0.01f;
}

void MKDisplayCache::DrawNormals(const MDrawRequest&, M3dView& view)
{
    KMeshObject* mesh = GetMeshObject();
    if (!owner || !owner->IsSculpting() || !mesh || !mesh->GetBases() || !mesh->GetMesh()) return;
    const float scale = OverlayScale();
    const std::vector<KPoint3>& normals = mesh->GetBases()->GetCornerNormals();
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    for (size_t i = 0; i < normals.size(); ++i) {
        // The index of a corner normal is used as the global vertex index, so the bases and the
        // mesh must describe the same vertices. The normals' count drives the loop.
        const KPoint3& p = mesh->GetMesh()->GetGlobalVert(static_cast<int>(i));
        Line(p, p + normals[i] * scale);
    }
    glEnd();
    glPopAttrib();
    view.endGL();
}

void MKDisplayCache::DrawTangent(const MDrawRequest&, M3dView& view)
{
    KMeshObject* mesh = GetMeshObject();
    DorvantaSDK::KMeshBasesUV2* bases = mesh ? mesh->GetBases() : nullptr;
    if (!owner || !owner->IsSculpting() || !bases) return;
    const float scale = OverlayScale();
    const int level = bases->GetLastLevel();
    const std::vector<KPoint3>& tangents = bases->GetFaceTangents(level);
    const std::vector<KPoint3>& bitangents = bases->GetFaceBitangents(level);
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    // Stops at the shorter of the two lists, so a face without both vectors is not read.
    for (size_t i = 0; i < tangents.size() && i < bitangents.size(); ++i) {
        const DorvantaSDK::KMeshFace* face = bases->GetLevelFace(static_cast<int>(i), level);
        if (!face) continue;
        const KPoint3* p[3];
        for (int k = 0; k < 3; ++k) p[k] = bases->GetLevelVert(face->v[k], level);
        // A face with a missing vertex is skipped before any vertex is sent, which keeps the line
        // list in whole pairs.
        if (!p[0] || !p[1] || !p[2]) continue;
        // Both lines start at the face's centre, the tangent in green and the bitangent in blue.
        const KPoint3 c = (*p[0] + *p[1] + *p[2]) * 0.3333333f;
        glColor3f(0, 1, 0);
        Line(c, c + tangents[i] * scale);
        glColor3f(0, 0, 1);
        Line(c, c + bitangents[i] * scale);
    }
    glEnd();
    glPopAttrib();
    view.endGL();
}

void MKDisplayCache::DrawSkin(const MDrawRequest&, M3dView& view)
{
    KMeshObject* mesh = GetMeshObject();
    DorvantaSDK::KSubdivMesh* levels = mesh ? mesh->GetMesh() : nullptr;
    if (!owner || !owner->IsSculpting() || !levels) return;
    const int level = levels->GetCurrentLevel();
    const bool solid = owner->getUnderSkinSolid();
    // Null when the mesh has no bases; the solid form then sends its triangles without normals of
    // their own.
    const std::vector<KPoint3>* normals = mesh->GetBases() ? &mesh->GetBases()->GetCornerNormals() : nullptr;
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (solid) {
        glEnable(GL_LIGHTING);
        const GLfloat diffuse[4] = {0.9f, 0.9f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glBegin(GL_TRIANGLES);
    } else {
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 0);
        glBegin(GL_LINES);
    }
    for (int f = 0; f < levels->GetLevelFaceCount(level); ++f) {
        const DorvantaSDK::KMeshFace* face = levels->GetLevelFace(f, level);
        if (!face) continue;
        const KPoint3* p[3];
        for (int k = 0; k < 3; ++k) p[k] = levels->GetLevelVert(face->v[k], level);
        // Tested before the first vertex goes out: a face dropped halfway would shift the grouping
        // of all the triangles or lines after it.
        if (!p[0] || !p[1] || !p[2]) continue;
        if (solid) {
            for (int k = 0; k < 3; ++k) {
                const size_t v = static_cast<size_t>(face->v[k]);
                // A vertex beyond the normals sends none and is lit with the normal last set.
                if (normals && v < normals->size()) glNormal3fv(&(*normals)[v].x);
                glVertex3fv(&p[k]->x);
            }
        } else {
            // Draws the edges 0-1, 1-2 and 2-0 of each face, so an edge shared by two faces is
            // drawn twice.
            for (int k = 0; k < 3; ++k) Line(*p[k], *p[(k + 1) % 3]);
        }
    }
    glEnd();
    glPopAttrib();
    view.endGL();
}

void MKDisplayCache::DrawVectors(const MDrawRequest&, M3dView& view)
{
    KMeshObject* mesh = GetMeshObject();
    DorvantaSDK::KSubdivMesh* deltas = owner ? owner->GetDeltaMesh() : nullptr;
    if (!owner || !owner->IsSculpting() || !mesh || !mesh->GetMesh() || !deltas) return;
    const int level = deltas->GetCurrentLevel();
    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    for (int i = 0; i < deltas->GetLevelVertCount(level); ++i) {
        // The same index i serves the delta mesh's current level and the mesh's global vertices,
        // so the two must number their vertices alike. A vertex without a delta gets no line.
        const KPoint3* d = deltas->GetLevelVert(i, level);
        if (!d) continue;
        const KPoint3& p = mesh->GetMesh()->GetGlobalVert(i);
        // Each line is red at the mesh's vertex and green at the end displaced by the delta, so
        // its direction can be read on screen.
        glColor3f(1, 0, 0);
        glVertex3f(p.x, p.y, p.z);
        glColor3f(0, 1, 0);
        const KPoint3 q = p + *d;
        glVertex3f(q.x, q.y, q.z);
    }
    glEnd();
    glPopAttrib();
    view.endGL();
}
