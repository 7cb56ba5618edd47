#include "reze/binding/MKTargetSwatch.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MFnCamera.h>
#include <reze/MGlobal.h>
#include <reze/MHWShaderSwatchGenerator.h>
#include <reze/MHardwareRenderer.h>
#include <reze/MPoint.h>
#include <reze/MVector.h>

#include "core/foundation/KFreshPages.h"
#include "core/foundation/KParallelFor.h"
#include "reze/util/MorvekFiles.h"
#include "reze/binding/MKSwatchGeometry.h"

namespace {

// Room for ".png" within a file name of 255 bytes.
const size_t kMaxComponent = 251;

void Error(const std::string& text) { MGlobal::displayError(text.c_str()); }

bool AllowedInFileName(unsigned char c)
{
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::strchr(" _-.()+,", c) != nullptr && c != 0;
}

// Sets the frame pixels of an RGBA picture to pure green or red; alpha kept.
template <class IsFrame>
void PaintFrame(MImage& image, bool green, IsFrame isFrame)
{
    unsigned int width = 0, height = 0;
    image.getSize(width, height);
    unsigned char* p = image.pixels();
    if (!p) return;
    for (unsigned int i = 0; i < height; ++i)
        for (unsigned int j = 0; j < width; ++j) {
            if (!isFrame(int(i), int(j), int(width), int(height))) continue;
            unsigned char* px = p + 4 * (size_t(i) * width + j);
            px[0] = green ? 0 : 255;
            px[1] = green ? 255 : 0;
            px[2] = 0;
        }
}

// The triangles of a draw that can colour a pixel, renumbered to the vertices they use, with
// those vertices' values.
struct PixelTriangles {
    std::vector<unsigned int> indices;
    std::vector<float> positions, normals, colors;
};

// Whether a pixel centre of the box (first and last pixel per axis) lies in the triangle grown
// by `spare` pixels at every edge. Boxes of more than 16 centres and triangles of next to no
// area are taken as covering one.
bool CoversACentre(const double* a, const double* b, const double* c, const double box[2][2], double spare)
{
    if ((box[0][1] - box[0][0] + 1) * (box[1][1] - box[1][0] + 1) > 16) return true;
    const double* corner[3] = {a, b, c};
    const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    if (!(std::fabs(area) > 1e-6)) return true;
    const double turn = area > 0 ? 1.0 : -1.0;
    double slack[3];
    for (int e = 0; e < 3; ++e) {
        const double* p = corner[e];
        const double* q = corner[(e + 1) % 3];
        slack[e] = spare * std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    for (double y = box[1][0]; y <= box[1][1]; ++y)
        for (double x = box[0][0]; x <= box[0][1]; ++x) {
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e) {
                const double* p = corner[e];
                const double* q = corner[(e + 1) % 3];
                const double side = (q[0] - p[0]) * (y + 0.5 - p[1]) - (q[1] - p[1]) * (x + 0.5 - p[0]);
                inside = turn * side >= -slack[e];
            }
            if (inside) return true;
        }
    return false;
}

// Keeps the triangles that can colour a pixel of the current viewport under the current
// matrices, in their order: those that, grown by 1/64 pixel at every edge (the renderer's window
// positions, snapped to 1/256 pixel, differ from these by less than 1/500), hold a pixel's centre, and all that the depth range
// or the eye plane would cut. A triangle left out covers no pixel centre, so no fragment of
// it is drawn; the vertices of the others are handed over with the same values, so the picture
// is the same. False, leaving nothing out, when the state draws anything but filled triangles
// through the fixed transform onto single-sampled pixels, or the indices name no vertex.
bool KeepPixelTriangles(const float* positions, const float* normals, const float* colors,
                        const unsigned int* indices, int indexCount, PixelTriangles& out)
{
    GLint mode[2] = {0, 0}, samples = 0, program = 0, viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (mode[0] != GL_FILL || mode[1] != GL_FILL || samples != 0 || program != 0 || glIsEnabled(GL_POLYGON_SMOOTH) ||
        glIsEnabled(GL_VERTEX_PROGRAM_ARB) || viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    const int triangles = indexCount / 3;
    // The highest index, a part per range of triangles.
    std::vector<unsigned int> tops(static_cast<size_t>(std::max(DorvantaSDK::KParallelRangeCount(triangles, 65536), 1)), 0);
    DorvantaSDK::KParallelRanges(triangles, 65536, [&](int range, int begin, int end) {
        unsigned int most = 0;
        for (size_t i = 3 * size_t(begin); i < 3 * size_t(end); ++i) most = std::max(most, indices[i]);
        tops[size_t(range)] = most;
    });
    const unsigned int top = *std::max_element(tops.begin(), tops.end());
    const int vertices = triangles > 0 ? int(top) + 1 : 0;
    if (vertices <= 0) return false;

    double p[16], m[16], t[16];
    glGetDoublev(GL_PROJECTION_MATRIX, p);
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += p[4 * k + r] * m[4 * c + k];
            t[4 * c + r] = sum;
        }
    // Window position of each vertex; flat when the depth range or the eye plane cuts it.
    // Scratch arrays whose every entry is written on the workers before it is read (tens of
    // megabytes at a million vertices, left unset until then).
    std::unique_ptr<double[]> window(new double[2 * static_cast<size_t>(vertices)]);
    std::unique_ptr<unsigned char[]> cut(new unsigned char[static_cast<size_t>(vertices)]);
    DorvantaSDK::KParallelFor(vertices, 8192, [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            const double x = positions[3 * v], y = positions[3 * v + 1], z = positions[3 * v + 2];
            double clip[4];
            for (int r = 0; r < 4; ++r) clip[r] = t[r] * x + t[4 + r] * y + t[8 + r] * z + t[12 + r];
            const bool inside = clip[3] > 1e-6 && clip[2] >= -clip[3] && clip[2] <= clip[3];
            cut[size_t(v)] = inside ? 0 : 1;
            window[2 * size_t(v)] = viewport[0] + (clip[0] / clip[3] + 1.0) * 0.5 * viewport[2];
            window[2 * size_t(v) + 1] = viewport[1] + (clip[1] / clip[3] + 1.0) * 0.5 * viewport[3];
        }
    });
    std::unique_ptr<unsigned char[]> keep(new unsigned char[static_cast<size_t>(triangles)]);
    const double spare = 1.0 / 64.0;
    DorvantaSDK::KParallelFor(triangles, 16384, [&](int begin, int end) {
        for (int f = begin; f < end; ++f) {
            const unsigned int* c = indices + 3 * size_t(f);
            if (cut[c[0]] || cut[c[1]] || cut[c[2]]) {
                keep[size_t(f)] = 1;
                continue;
            }
            double box[2][2];
            for (int a = 0; a < 2; ++a) {
                const double u = window[2 * size_t(c[0]) + a], v = window[2 * size_t(c[1]) + a],
                             w = window[2 * size_t(c[2]) + a];
                // The first pixel whose centre lies at or after the low side, the last at or
                // before the high side, within the viewport.
                box[a][0] = std::max(std::ceil(std::min({u, v, w}) - spare - 0.5), double(viewport[a]));
                box[a][1] = std::min(std::floor(std::max({u, v, w}) + spare - 0.5),
                                     double(viewport[a]) + viewport[2 + a] - 1.0);
            }
            // A NaN position compares false everywhere: kept.
            if (box[0][0] > box[0][1] || box[1][0] > box[1][1]) {
                keep[size_t(f)] = 0;
                continue;
            }
            keep[size_t(f)] = CoversACentre(&window[2 * size_t(c[0])], &window[2 * size_t(c[1])],
                                            &window[2 * size_t(c[2])], box, spare);
        }
    });
    // The kept triangles, in order, listed by stretches on the workers (few of a large mesh's are),
    // then renumbered to their vertices in order of first use.
    std::vector<int> kept;
    DorvantaSDK::KParallelList(
        triangles, 65536, [&](int f, std::vector<int>& part) {
            if (keep[size_t(f)]) part.push_back(f);
        },
        kept);
    std::unique_ptr<int[]> renumbered(new int[static_cast<size_t>(vertices)]);
    DorvantaSDK::KParallelFor(vertices, 65536, [&](int begin, int end) {
        std::fill(renumbered.get() + begin, renumbered.get() + end, -1);
    });
    std::vector<unsigned int> used;
    for (const int f : kept) {
        for (int k = 0; k < 3; ++k) {
            const unsigned int v = indices[3 * size_t(f) + k];
            int& to = renumbered[v];
            if (to < 0) {
                to = int(used.size());
                used.push_back(v);
            }
            out.indices.push_back(unsigned(to));
        }
    }
    auto gather = [&](const float* from, std::vector<float>& to) {
        if (!from) return;
        to.resize(3 * used.size());
        for (size_t i = 0; i < used.size(); ++i) std::memcpy(&to[3 * i], from + 3 * size_t(used[i]), 3 * sizeof(float));
    };
    gather(positions, out.positions);
    gather(normals, out.normals);
    gather(colors, out.colors);
    return true;
}

MImage CopyOf(const MImage& source)
{
    unsigned int width = 0, height = 0;
    source.getSize(width, height);
    MImage copy;
    copy.create(width, height, 4, MImage::kByte);
    if (source.pixels() && width && height) copy.setPixels(source.pixels(), width, height);
    return copy;
}

}  // namespace

MKTargetSwatch::SwatchCamera MKTargetSwatch::SwatchCamera::FromActiveView()
{
    SwatchCamera shot;
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    MDagPath path;
    if (!st || !view.getCamera(path)) return shot;
    MFnCamera camera(path, &st);
    if (!st) return shot;
    const int width = view.portWidth();
    const int height = view.portHeight();
    shot.ortho = camera.isOrtho();
    if (shot.ortho) {
        const float aspect = height ? float(width) / float(height) : 1.0f;
        camera.getViewingFrustum(aspect, shot.left, shot.right, shot.bottom, shot.top, false, false, false);
    } else {
        double vertical = 0;
        camera.getPortFieldOfView(width, height, shot.horizontalFov, vertical);
    }
    shot.eye = camera.eyePoint(MSpace::kWorld);
    shot.centre = camera.centerOfInterestPoint(MSpace::kWorld);
    shot.up = camera.upDirection(MSpace::kWorld);
    shot.viewDirection = camera.viewDirection(MSpace::kWorld);
    shot.valid = true;
    return shot;
}

MKTargetSwatch::MKTargetSwatch(const char* prefix) : m_prefix(prefix), m_rendered(false)
{
    m_image.create(kSize, kSize, 4, MImage::kByte);
}

const void* MKTargetSwatch::GetIcon(int& byteCount) const
{
    unsigned int width = 0, height = 0;
    m_image.getSize(width, height);
    if (m_rendered && width == unsigned(kSize) && height == unsigned(kSize) && m_image.pixels()) {
        byteCount = int(width * height * m_image.depth());
        return m_image.pixels();
    }
    byteCount = 0;
    return nullptr;
}

bool MKTargetSwatch::SetIcon(const void* pixels, int byteCount)
{
    if (!pixels || byteCount != kByteCount) {
        MGlobal::displayWarning((m_prefix + "stored icon of " + std::to_string(byteCount) +
                                 " bytes is not a 64 x 64 RGBA picture; it is not used\n")
                                    .c_str());
        return false;
    }
    m_image.create(kSize, kSize, 4, MImage::kByte);
    m_image.setPixels(static_cast<const unsigned char*>(pixels), kSize, kSize);
    m_rendered = true;
    return true;
}

void MKTargetSwatch::Render(const MMatrix& world, MKSwatchGeometry* geometry, const MColor* clear)
{
    static std::set<std::string> initialized;
    if (initialized.insert(m_prefix).second) MHWShaderSwatchGenerator::initialize();

    MHardwareRenderer* renderer = MHardwareRenderer::theRenderer();
    if (!renderer) {
        Error("MorphTarget: null hardware rendrer\n");
        ReportGLErrors();
        m_rendered = true;
        return;
    }
    const MString backEnd = renderer->backEndString();

    MGeometryData* sphere = nullptr;
    unsigned int sphereArrays = 0;
    MKSwatchGeometry sphereGeometry;
    bool drawable = true;
    if (!geometry) {
        unsigned int* indexing = nullptr;
        unsigned int indexLength = 0;
        sphere = renderer->referenceDefaultGeometry(MHardwareRenderer::kDefaultSphere, sphereArrays, indexing,
                                                    indexLength);
        if (!sphere || sphereArrays < 2 || !indexing) {
            Error(m_prefix + "can not reference default geometry\n");
            drawable = false;
        } else {
            const float* pos = static_cast<const float*>(sphere[0].data());
            const float* nrm = static_cast<const float*>(sphere[1].data());
            sphereGeometry.vertexCount = int(sphere[0].elementCount());
            sphereGeometry.positions.assign(pos, pos + 3 * size_t(sphereGeometry.vertexCount));
            sphereGeometry.normals.assign(nrm, nrm + 3 * size_t(sphere[1].elementCount()));
            sphereGeometry.indices.assign(indexing, indexing + indexLength);
        }
        geometry = &sphereGeometry;
    }

    unsigned int width = 0, height = 0;
    m_image.getSize(width, height);
    if (width == 0 || height == 0) {
        Error(m_prefix + "zero size image\n");
        drawable = false;
    }

    if (drawable) {
        // The view is asked before the swatch context is made current: asking it may draw it.
        const SwatchCamera camera = SwatchCamera::FromActiveView();
        if (!renderer->makeSwatchContextCurrent(backEnd, width, height)) {
            Error("MorphTarget: can not init swatch context\n");
            Error(("MHardwareRenderer" + backEnd).asChar());
            ReportGLErrors();
        } else {
            MColor background;
            if (clear) background = *clear;
            else MHWShaderSwatchGenerator::getSwatchBackgroundColor(background);
            // The default sphere draws in the context's colour: no colour array.
            if (sphere) geometry->colors.clear();
            Draw(world, camera, geometry, background, backEnd);
        }
    }
    if (sphere) renderer->dereferenceGeometry(sphere, sphereArrays);
    m_rendered = true;
}

bool MKTargetSwatch::Draw(const MMatrix& world, const SwatchCamera& camera, MKSwatchGeometry* geometry,
                          const MColor& clear, const MString& backEnd)
{
    MHardwareRenderer* renderer = MHardwareRenderer::theRenderer();
    const bool withNormals = !geometry->normals.empty();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    bool projectionPushed = false;

    if (!camera.valid) {
        Error(m_prefix + "can not grab camera\n");
    } else {
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        if (camera.ortho) glOrtho(camera.left, camera.right, camera.bottom, camera.top, 0.1, 10000.0);
        else gluPerspective(camera.horizontalFov * 40.0, 1.0, 1.0, 10000.0);
        gluLookAt(camera.eye.x, camera.eye.y, camera.eye.z, camera.centre.x, camera.centre.y, camera.centre.z,
                  camera.up.x, camera.up.y, camera.up.z);
        glPushMatrix();
        projectionPushed = true;
        double flat[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) flat[4 * r + c] = world[r][c];
        glMultMatrixd(flat);

        if (withNormals) {
            // The light comes from the camera, taken into the mesh's frame.
            MMatrix rotation = world;
            for (int k = 0; k < 3; ++k) rotation[3][k] = rotation[k][3] = 0.0;
            rotation[3][3] = 1.0;
            const MMatrix inverse = rotation.inverse();
            double light[3] = {0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) light[j] -= camera.viewDirection[i] * inverse[i][j];
            const double len = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
            if (len > 0)
                for (double& v : light) v /= len;
            const size_t n = geometry->normals.size() / 3;
            DorvantaSDK::KResizeFresh(geometry->colors, n * 3);
            DorvantaSDK::KParallelFor(int(n), 16384, [&](int begin, int end) {
                for (size_t i = size_t(begin); i < size_t(end); ++i) {
                    const float* nv = &geometry->normals[3 * i];
                    const float g = float(0.7 * (nv[0] * light[0] + nv[1] * light[1] + nv[2] * light[2]));
                    geometry->colors[3 * i] = geometry->colors[3 * i + 1] = geometry->colors[3 * i + 2] = g;
                }
            });
        }
    }

    const bool drawable = !geometry->positions.empty() && withNormals && !geometry->indices.empty();
    DrawTriangles(clear, geometry->positions.empty() ? nullptr : geometry->positions.data(),
                  withNormals ? geometry->normals.data() : nullptr,
                  geometry->colors.empty() ? nullptr : geometry->colors.data(),
                  drawable ? geometry->indices.data() : nullptr, GLsizei(geometry->indices.size()));

    // Leave the swatch context as it was found for the next render, before the pixels are read:
    // the read ends the render, and the host's views take GL back.
    if (projectionPushed) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPopAttrib();

    unsigned int before[2] = {0, 0}, after[2] = {0, 0};
    m_image.getSize(before[0], before[1]);
    renderer->readSwatchContextPixels(backEnd, m_image);
    m_image.getSize(after[0], after[1]);
    if (before[0] != after[0] || before[1] != after[1]) Error("MorphTarget: renderer image differs of original one\n");
    return true;
}

void MKTargetSwatch::DrawTriangles(const MColor& clear, const float* positions, const float* normals,
                                   const float* colors, const unsigned int* indices, int indexCount)
{
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_1D);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_MODELVIEW);
    // Most triangles of a large mesh fall between the pixels' centres of a small picture.
    PixelTriangles kept;
    if (positions && indices && indexCount > 0 &&
        KeepPixelTriangles(positions, normals, colors, indices, indexCount, kept)) {
        positions = kept.positions.empty() ? nullptr : kept.positions.data();
        normals = normals && !kept.normals.empty() ? kept.normals.data() : nullptr;
        colors = colors && !kept.colors.empty() ? kept.colors.data() : nullptr;
        indices = kept.indices.empty() ? nullptr : kept.indices.data();
        indexCount = int(kept.indices.size());
    }
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    if (positions) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, positions);
    }
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, normals);
    }
    if (colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, 0, colors);
    }
    if (positions && indices && indexCount > 0) {
        // In pieces, each finished before the next: the software renderer otherwise holds the
        // set-up of every triangle of a large mesh at once. The triangles keep their order.
        const int piece = 3 * 16384;
        for (int first = 0; first < indexCount; first += piece) {
            glDrawElements(GL_TRIANGLES, std::min(piece, indexCount - first), GL_UNSIGNED_INT, indices + first);
            glFlush();
        }
    }
    glPopClientAttrib();
}

bool MKTargetSwatch::Write(const char* targetName, bool frame) const
{
    if (!frame) return WriteImage(m_image, targetName, "can not write swatch\n");
    MImage framed = CopyOf(m_image);
    PaintFrame(framed, true, [](int i, int j, int w, int h) { return i < 3 || i >= h - 3 || j < 3 || j >= w - 3; });
    return WriteImage(framed, targetName, "can not write swatch\n");
}

bool MKTargetSwatch::WriteMarked(const char* targetName, bool green, int r, int c) const
{
    MImage marked = CopyOf(m_image);
    PaintFrame(marked, green, [r, c](int i, int j, int w, int h) {
        return i < r + 3 || j < c + 6 || i > h + r - 4 || j > w + c - 7;
    });
    return WriteImage(marked, targetName, "can not write marked swatch\n");
}

namespace {

// The last picture written to a file, with what the file looked like right after.
struct WrittenPicture {
    unsigned int width = 0, height = 0, depth = 0;
    std::vector<unsigned char> pixels;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed;
};

bool FileAsWritten(const std::string& path, const WrittenPicture& written)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size != written.size) return false;
    const std::filesystem::file_time_type changed = std::filesystem::last_write_time(path, error);
    return !error && changed == written.changed;
}

}  // namespace

bool MKTargetSwatch::WritePicture(const MImage& image, const MString& path)
{
    // Small pictures only (icons, previews): the record keeps a copy of the pixels.
    constexpr size_t kLargestKept = 256 * 256 * 4;
    constexpr size_t kFilesKept = 64;
    static std::map<std::string, WrittenPicture> written;
    static std::mutex writing;  // one writer at a time keeps the record and the files in step
    std::lock_guard<std::mutex> lock(writing);
    unsigned int width = 0, height = 0;
    image.getSize(width, height);
    const unsigned int depth = image.depth();
    const unsigned char* pixels = image.pixels();
    const size_t bytes = size_t(width) * height * depth;
    const bool keepable = image.pixelType() == MImage::kByte && pixels && bytes > 0 && bytes <= kLargestKept;
    const std::string file = path.asChar();
    auto found = written.find(file);
    if (keepable && found != written.end()) {
        const WrittenPicture& last = found->second;
        if (last.width == width && last.height == height && last.depth == depth &&
            std::equal(pixels, pixels + bytes, last.pixels.begin(), last.pixels.end()) && FileAsWritten(file, last))
            return true;
    }
    if (found != written.end()) written.erase(found);
    if (!WriteImageFile(image, path, "png", ImageFileKind::kRedrawn)) return false;
    if (!keepable) return true;
    WrittenPicture record;
    record.width = width;
    record.height = height;
    record.depth = depth;
    record.pixels.assign(pixels, pixels + bytes);
    std::error_code error;
    record.size = std::filesystem::file_size(file, error);
    if (!error) record.changed = std::filesystem::last_write_time(file, error);
    if (error) return true;
    if (written.size() >= kFilesKept) written.clear();
    written[file] = std::move(record);
    return true;
}

bool MKTargetSwatch::WriteImage(const MImage& image, const char* targetName, const char* failure) const
{
    MString path;
    if (!SwatchPath(targetName, path) || !WritePicture(image, path)) {
        Error(m_prefix + failure);
        return false;
    }
    return true;
}

std::string MKTargetSwatch::SafeFileComponent(const char* targetName)
{
    const std::string name = targetName ? targetName : "";
    std::string safe;
    for (unsigned char c : name) safe += AllowedInFileName(c) ? char(c) : '_';
    if (safe.empty()) return "unnamed";
    if (safe[0] == '.') safe[0] = '_';
    if (safe.size() > kMaxComponent) {
        uint64_t hash = 1469598103934665603ull;
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "_%016llx", static_cast<unsigned long long>(hash));
        safe = safe.substr(0, kMaxComponent - std::strlen(tail)) + tail;
    }
    return safe;
}

bool MKTargetSwatch::SwatchPath(const char* targetName, MString& path)
{
    MString directory;
    if (!MGlobal::executeCommand("internalVar -userBitmapsDir", directory, false, false) || directory.length() == 0)
        return false;
    std::string full = directory.asChar();
    if (full.back() != '/') full += '/';
    full += SafeFileComponent(targetName) + ".png";
    path = MString(full.c_str());
    return true;
}

void MKTargetSwatch::ReportGLErrors()
{
    const int count = PrintGLErrors();
    std::printf("total %i\n", count);
    std::fflush(stdout);
}
