// The displacement preview picture both nodes draw: level arrays of a subdivided mesh, the camera
// and light of the active view, the swatch-context drawing and the file.
#include "nodes/common/MorvekDisplacementPreview.h"

#include <cstdlib>
#include <memory>
#include <vector>
#include <GL/gl.h>
#include <GL/glu.h>
#include <reze/M3dView.h>
#include <reze/MColor.h>
#include <reze/MDagPath.h>
#include <reze/MFnCamera.h>
#include <reze/MGlobal.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MHardwareRenderer.h>
#include <reze/MImage.h>
#include "core/foundation/KXform.h"
#include "core/foundation/KSubdivMeshI.h"
#include "reze/binding/MKTargetSwatch.h"
#include "reze/util/MorvekFiles.h"

using namespace DorvantaSDK;

namespace morvekpreview {

// Positions are filled first because the face pass reads its corners back from them; normals are
// summed over the faces and normalised last.
void buildLevelArrays(KSubdivMeshI& mesh, int level, int& vertCount, int& indexCount, unsigned int*& indices,
                      float*& positions, float*& normals, float& scale) {
    const int n = mesh.GetLevelVertCount(level), f = mesh.GetLevelFaceCount(level);
    vertCount = n;
    indexCount = 3 * f;
    // The extra element keeps the size above zero, so null means a failed allocation even for an
    // empty level. The zero fill matters too: normals are summed onto it, and a vertex the mesh
    // does not return stays at the origin.
    positions = static_cast<float*>(std::calloc(static_cast<size_t>(n) * 3 + 1, sizeof(float)));
    normals = static_cast<float*>(std::calloc(static_cast<size_t>(n) * 3 + 1, sizeof(float)));
    indices = static_cast<unsigned int*>(std::calloc(static_cast<size_t>(f) * 3 + 1, sizeof(unsigned int)));
    scale = 1.0f;
    if (!positions || !normals || !indices) return;
    for (int i = 0; i < n; ++i) {
        const KPoint3* p = mesh.GetLevelVert(i, level);
        if (!p) continue;
        positions[3 * i] = p->x, positions[3 * i + 1] = p->y, positions[3 * i + 2] = p->z;
    }
    // Each face adds its (area-weighted) normal to its three corners.
    for (int j = 0; j < f; ++j) {
        const KMeshFace* face = mesh.GetLevelFace(j, level);
        if (!face) continue;
        int v[3];
        KPoint3 p[3];
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            v[c] = face->v[c];
            indices[3 * j + c] = static_cast<unsigned int>(v[c]);
            // Once a corner is out of range the flag stays false, so no position is read through a
            // bad index and the face adds no normal.
            inside = inside && v[c] >= 0 && v[c] < n;
            if (inside) p[c] = KPoint3(positions[3 * v[c]], positions[3 * v[c] + 1], positions[3 * v[c] + 2]);
        }
        if (!inside) continue;
        // The length of this product is twice the face's area, which gives the weight: corners
        // (0,0,0), (2,0,0), (0,2,0) give (0,0,4), and the same shape at half the size gives
        // (0,0,1).
        const KPoint3 normal = (p[1] - p[0]).Cross(p[2] - p[1]);
        for (int c = 0; c < 3; ++c) {
            normals[3 * v[c]] += normal.x;
            normals[3 * v[c] + 1] += normal.y;
            normals[3 * v[c] + 2] += normal.z;
        }
    }
    for (int i = 0; i < n; ++i) {
        KPoint3 normal(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
        // Done only after every face has added its share; normalising earlier would lose the area
        // weights.
        normal.Normalize();
        normals[3 * i] = normal.x, normals[3 * i + 1] = normal.y, normals[3 * i + 2] = normal.z;
    }
}

namespace {

// Draws the arrays seen from the active view's camera into the picture through the swatch
// context of the renderer, then reads the pixels back.
void drawPreview(MHardwareRenderer& renderer, MImage& image, const MString& backEnd, const MMatrix& world,
                 int vertCount, int indexCount, const unsigned int* indices, const float* positions,
                 const float* normals) {
    unsigned int w = 0, h = 0;
    image.getSize(w, h);
    // The view is asked before the swatch context is made current: asking it may draw it.
    M3dView view = M3dView::active3dView();
    MDagPath cameraPath;
    // Kept as a flag because a missing camera does not stop the drawing: the triangles then go out
    // without the camera's matrices and without shading colours.
    const bool hasCamera = static_cast<bool>(view.getCamera(cameraPath));
    // Nothing has been pushed yet, so this way out has nothing to restore. The picture stays as it
    // was created, and the caller still writes it.
    if (!renderer.makeSwatchContextCurrent(backEnd, w, h)) {
        MGlobal::displayError("Morvek: can not init swatch context.\n");
        MGlobal::displayError("MHardwareRenderer" + backEnd);
        return;
    }
    // Saves the viewport and matrix mode that are changed below, but not the matrices themselves,
    // which is why the matrix has its own push and pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    bool pushed = false;
    std::vector<float> colors;
    if (!hasCamera) {
        MGlobal::displayError("MKPoseTarget: can not grab camera\n");
    } else {
        MFnCamera camera(cameraPath);
        glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // At least 1 each, so that the port's ratio cannot divide by zero.
        const unsigned int pw = static_cast<unsigned int>(std::max(1, view.portWidth()));
        const unsigned int ph = static_cast<unsigned int>(std::max(1, view.portHeight()));
        if (camera.isOrtho()) {
            double left = 0, right = 0, bottom = 0, top = 0;
            camera.getViewingFrustum(static_cast<double>(pw) / static_cast<double>(ph), left, right, bottom, top,
                                     false, false, false);
            glOrtho(left, right, bottom, top, 0.1, 10000.0);
        } else {
            double hfov = 0, vfov = 0;
            camera.getPortFieldOfView(static_cast<int>(pw), static_cast<int>(ph), hfov, vfov);
            gluPerspective(hfov * 40.0, 1.0, 1.0, 10000.0);
        }
        const MPoint eye = camera.eyePoint(MSpace::kWorld), centre = camera.centerOfInterestPoint(MSpace::kWorld);
        const MVector up = camera.upDirection(MSpace::kWorld);
        gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
        // The matrix mode is still GL_PROJECTION: the pushed copy holds projection and camera
        // together, and the mesh's placement is multiplied onto that copy alone.
        glPushMatrix();
        pushed = true;
        double flat[16];
        // The host's matrices are meant for row vectors, so copying them row by row gives the
        // column order OpenGL reads, without a transpose. The translation in row 3 lands in
        // entries 12 to 14.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) flat[4 * r + c] = world[r][c];
        glMultMatrixd(flat);
        // The light comes from the camera, taken into the mesh's frame.
        const MVector view3 = camera.viewDirection(MSpace::kWorld);
        // Only the upper 3 x 3 part is taken, since a direction is not moved by a translation.
        KXform rotation;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) rotation.At(r, c) = static_cast<float>(world[r][c]);
        // `world` leads from mesh to world and the light is known in world space, so the inverse
        // is needed. Turning the one light saves turning every normal, and normalising it
        // afterwards takes out any scale.
        rotation.Invert();
        KPoint3 light = rotation.RotateVector(KPoint3(static_cast<float>(-view3.x), static_cast<float>(-view3.y),
                                                      static_cast<float>(-view3.z)));
        light.Normalize();
        if (normals) {
            colors.resize(static_cast<size_t>(vertCount) * 3);
            for (int i = 0; i < vertCount; ++i) {
                const float* nv = normals + 3 * i;
                // A normal that points straight at the light gives 0.7, one at 60 degrees 0.35 and
                // one at right angles 0.
                const float c = 0.7f * (nv[0] * light.x + nv[1] * light.y + nv[2] * light.z);
                colors[3 * i] = colors[3 * i + 1] = colors[3 * i + 2] = c;
            }
        }
    }
    MColor clear;
    MHWShaderSwatchGenerator::getSwatchBackgroundColor(clear);
    MKTargetSwatch::DrawTriangles(clear, positions, nullptr, colors.empty() ? nullptr : colors.data(),
                                  normals ? indices : nullptr, indexCount);
    // The swatch context's state is put back before the read, which ends the render.
    if (pushed) {
        // A pop acts on the stack of the current mode, so the projection stack is named again
        // before it.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPopAttrib();
    renderer.readSwatchContextPixels(backEnd, image);
    unsigned int w2 = 0, h2 = 0;
    image.getSize(w2, h2);
    // A changed size is only reported; the picture is still written by the caller.
    if (w2 != w || h2 != h) MGlobal::displayError("Morvek: rendered image size differs with original one.");
}

}  // namespace

void renderDisplacementPreview(KSubdivMeshI& mesh, int level, const MMatrix& world) {
    MImage image;
    image.create(kPreviewSize, kPreviewSize, 4, MImage::kByte);
    // The swatch generator is set up once per process, whichever node asks first.
    static bool generatorReady = false;
    if (!generatorReady) {
        MHWShaderSwatchGenerator::initialize();
        generatorReady = true;
    }
    MHardwareRenderer* renderer = MHardwareRenderer::theRenderer();
    if (!renderer) {
        MGlobal::displayError("Morvek: null hardware rendrer.");
    } else {
        const MString backEnd = renderer->backEndString();
        int vertCount = 0, indexCount = 0;
        unsigned int* indices = nullptr;
        float *positions = nullptr, *normals = nullptr, scale = 1.0f;
        // A level the mesh does not have draws its base level.
        const int drawn = level >= 0 && level < mesh.GetLevelCount() ? level : 0;
        buildLevelArrays(mesh, drawn, vertCount, indexCount, indices, positions, normals, scale);
        // The arrays get their owners at once, so that the early return below frees them too;
        // std::free matches the calloc that made them.
        std::unique_ptr<unsigned int, decltype(&std::free)> ownIndices(indices, &std::free);
        std::unique_ptr<float, decltype(&std::free)> ownPositions(positions, &std::free), ownNormals(normals, &std::free);
        unsigned int w = 0, h = 0;
        image.getSize(w, h);
        // This way out writes no file, unlike a missing renderer or a swatch context that cannot
        // be made current.
        if (w == 0 || h == 0) {
            MGlobal::displayError("Morvek: zero size preview image.");
            return;
        }
        drawPreview(*renderer, image, backEnd, world, vertCount, indexCount, indices, positions, normals);
    }
    MString dir;
    // The file name is appended to this answer without a separator, so the directory has to end
    // with one.
    MGlobal::executeCommand("internalVar -userBitmapsDir", dir, false, false);
    if (!WriteImageFile(image, dir + "MVXPLCE" + "." + "png", "png", ImageFileKind::kRedrawn))
        MGlobal::displayError("Morvek: can not write preview image.");
}

}  // namespace morvekpreview
