/*
 * Supplies what a plug-in needs to draw a material swatch: an offscreen GL context, the pixels
 * drawn in it, and ready-made sphere, plane and cube geometry. A render calls
 * makeSwatchContextCurrent, draws, then calls readSwatchContextPixels, which also gives GL back to
 * the views if they had it before. Both calls share one surface and one remembered flag, so
 * renders follow one another and do not nest. Geometry is lent out: referenceDefaultGeometry
 * records each array it allocates, and dereferenceGeometry frees it.
 */
#include <reze/MHardwareRenderer.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MImage.h>
#include <cmath>
#include <map>
#include <memory>
#include <vector>
#include "ui/GLApi.h"
#include "ui/GLContext.h"
#include "ui/Views.h"

namespace {

std::unique_ptr<MHardwareRenderer> g_renderer;
reze::GLSurface g_swatchSurface;
// Whether the views' context was current when a swatch render began: it is current again once
// the render's pixels are read, since plug-ins touch GL between draws (a texture's set-up at a
// node's reaction, say) and expect the views' context then, never the swatch's.
bool g_viewsBefore = false;

// The default geometry handed out, with its index array, until it is handed back.
struct Lent {
    // The caller's index pointer points into this vector, so it must not be resized while the
    // geometry is out.
    std::vector<unsigned int> indices;
    unsigned int count = 0;
};
// Keyed by the address of the array handed out. Entries of a std::map stay where they are as
// others come and go.
std::map<MGeometryData*, Lent> g_lent;

// A UV sphere of radius 1: positions and unit normals, triangles wound counter-clockwise seen
// from outside.
void buildSphere(std::vector<float>& pos, std::vector<float>& nrm, std::vector<unsigned int>& idx) {
    // Gives 17 x 33 = 561 vertices. The last column repeats the first at theta = 2 pi, so the
    // strip closes without wrapping its indices.
    const int rings = 16, segments = 32;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r) {
        double phi = pi * r / rings;
        for (int s = 0; s <= segments; ++s) {
            double theta = 2.0 * pi * s / segments;
            float x = (float)(std::sin(phi) * std::cos(theta));
            float y = (float)std::cos(phi);
            float z = (float)(-std::sin(phi) * std::sin(theta));
            pos.insert(pos.end(), {x, y, z});
            nrm.insert(nrm.end(), {x, y, z});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // a is a vertex on this ring and b the one straight below it, 33 further on.
            unsigned int a = r * (segments + 1) + s, b = a + segments + 1;
            // At the poles a whole ring falls on one point, so one triangle of each pair would
            // have no area and is left out. That leaves 32 x 30 = 960 triangles.
            if (r > 0) idx.insert(idx.end(), {a, b, a + 1});
            if (r < rings - 1) idx.insert(idx.end(), {a + 1, b, b + 1});
        }
}

// A square from -1 to 1 in the z = 0 plane facing +z, its two triangles sharing the diagonal from
// corner 0 to corner 2.
void buildPlane(std::vector<float>& pos, std::vector<float>& nrm, std::vector<unsigned int>& idx) {
    pos = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    idx = {0, 1, 2, 0, 2, 3};
}

// Each face has its own four vertices, 24 in all, because a corner shared between faces would need
// three different normals.
void buildCube(std::vector<float>& pos, std::vector<float>& nrm, std::vector<unsigned int>& idx) {
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        // Two axes spanning the face, ordered so that u x v points along the normal.
        float u[3] = {n[f][1], n[f][2], n[f][0]};
        // v is n x u. For the +x face, u is (0,0,1) and v is (0,-1,0), and u x v gives back
        // (1,0,0), so the corners run counter-clockwise seen from outside.
        float v[3] = {n[f][1] * u[2] - n[f][2] * u[1], n[f][2] * u[0] - n[f][0] * u[2], n[f][0] * u[1] - n[f][1] * u[0]};
        unsigned int base = (unsigned int)(pos.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto& c : corners) {
            for (int k = 0; k < 3; ++k) pos.push_back(n[f][k] + c[0] * u[k] + c[1] * v[k]);
            nrm.insert(nrm.end(), {n[f][0], n[f][1], n[f][2]});
        }
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

}  // namespace

// Made on the first call that finds a swatch context. Without one the result is null and nothing
// is kept, so a later call tries again.
MHardwareRenderer* MHardwareRenderer::theRenderer() {
    if (!g_renderer) {
        if (!reze::GLContext::swatch()) return nullptr;
        g_renderer.reset(new MHardwareRenderer());
    }
    return g_renderer.get();
}

// Accepts sizes from 1 to 8192 each way, and just the back end this renderer was made for.
MStatus MHardwareRenderer::makeSwatchContextCurrent(const MString& backEnd, unsigned int& width, unsigned int& height) {
    if (!(backEnd == backEnd_)) return MStatus::kInvalidParameter;
    if (width == 0 || height == 0 || width > 8192 || height > 8192) return MStatus::kInvalidParameter;
    reze::GLContext* c = reze::GLContext::swatch();
    if (!c) return MStatus::kFailure;
    g_swatchSurface.resize((int)width, (int)height);
    reze::GLContext* before = reze::GLContext::current();
    // If the swatch context is already current, the earlier answer is kept; asking again would
    // record that the views were not current and they would not be restored.
    if (before != c) g_viewsBefore = before && before == reze::GLContext::views();
    if (!c->makeCurrent(g_swatchSurface)) return MStatus::kFailure;
    reze::gl().Viewport(0, 0, (GLsizei)width, (GLsizei)height);
    return MStatus::kSuccess;
}

MStatus MHardwareRenderer::readSwatchContextPixels(const MString& backEnd, MImage& image) {
    if (!(backEnd == backEnd_)) return MStatus::kInvalidParameter;
    reze::GLContext* c = reze::GLContext::swatch();
    // Reading is refused unless the swatch context is current on the shared surface, as otherwise
    // the pixels would come from some other drawing.
    if (!c || reze::GLContext::current() != c || c->surface() != &g_swatchSurface) return MStatus::kFailure;
    int w = g_swatchSurface.width, h = g_swatchSurface.height;
    std::vector<unsigned char> px((size_t)w * h * 4);
    reze::GLApi& g = reze::gl();
    g.Finish();
    // Rows must be packed tightly to fit the buffer. An alignment of 8 left by other code would
    // pad a row of 3 pixels from 12 bytes to 16 and run past the end.
    g.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // The render ends with its pixels read.
    if (g_viewsBefore)
        if (reze::Ui* ui = reze::Ui::instance()) ui->makeViewsCurrent();
    g_viewsBefore = false;
    // The views are restored before this, so a failure to make the image does not leave the swatch
    // context current in their place.
    MStatus st = image.create((unsigned int)w, (unsigned int)h, 4, MImage::kByte);
    if (!st) return st;
    return image.setPixels(px.data(), (unsigned int)w, (unsigned int)h);
}

// Returns an array of two, positions then normals, with a triangle list in pIndexing. Both remain
// valid until the array is passed to dereferenceGeometry; the caller must not free either. An
// unknown shape gives null and zero counts.
MGeometryData* MHardwareRenderer::referenceDefaultGeometry(GeometricShape shape, unsigned int& numberOfData,
                                                           unsigned int*& pIndexing, unsigned int& indexLength) {
    std::vector<float> pos, nrm;
    std::vector<unsigned int> idx;
    switch (shape) {
        case kDefaultSphere: buildSphere(pos, nrm, idx); break;
        case kDefaultPlane: buildPlane(pos, nrm, idx); break;
        case kDefaultCube: buildCube(pos, nrm, idx); break;
        default:
            numberOfData = 0;
            pIndexing = nullptr;
            indexLength = 0;
            return nullptr;
    }
    MGeometryData* data = new MGeometryData[2];
    data[0] = MGeometryData(MGeometryData::kPosition, MGeometryData::kThree, std::move(pos));
    data[1] = MGeometryData(MGeometryData::kNormal, MGeometryData::kThree, std::move(nrm));
    Lent& l = g_lent[data];
    // Moved into the record before its address is taken below, so the pointer handed out refers to
    // the stored copy.
    l.indices = std::move(idx);
    l.count = (unsigned int)l.indices.size();
    numberOfData = 2;
    pIndexing = l.indices.data();
    indexLength = l.count;
    return data;
}

MStatus MHardwareRenderer::dereferenceGeometry(MGeometryData* geometry, unsigned int numberOfData) {
    auto it = g_lent.find(geometry);
    // Only geometry this renderer handed out, and only once.
    if (!geometry || it == g_lent.end() || numberOfData != 2) return MStatus::kInvalidParameter;
    // Dropping the record frees the indices, so the caller's index pointer ends together with the
    // geometry.
    g_lent.erase(it);
    delete[] geometry;
    return MStatus::kSuccess;
}

// Succeeds when a renderer can be had, making it here if this is the first request.
MStatus MHWShaderSwatchGenerator::initialize() {
    return MHardwareRenderer::theRenderer() ? MStatus::kSuccess : MStatus::kFailure;
}

void MHWShaderSwatchGenerator::getSwatchBackgroundColor(MColor& color) { color = MColor(0.25f, 0.25f, 0.25f, 1.0f); }
