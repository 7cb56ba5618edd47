#pragma once
// How the views draw a mesh: smooth shaded by the mesh's vertex normals, as triangles of each
// polygon's fan (or its outline in wireframe), with the current colour set's colours or the
// current UV set's coordinates at each face-vertex when the draw asks for them. The vertex and
// index buffers made from a mesh's geometry value are kept while the view keeps drawing that same
// value: a value handed downstream is never changed in place (a writer copies a shared one
// first), and the buffers hold it, so an unchanged mesh is drawn again from what is already
// uploaded and a changed one, a new value, is built anew.
#include <memory>
#include <reze/MVector.h>

namespace reze {

struct MeshGeom;
class NodeRec;

namespace meshbuffers {

// What a shaded draw takes from each face-vertex besides its position and normal.
struct Corners {
    enum Kind { kPlain, kColors, kUVs };
    Kind kind = kPlain;
    // With kColors: the colour of the face-vertices the colour set leaves without one.
    unsigned char unset[4] = {0, 0, 0, 255};
    bool operator==(const Corners& o) const;
    bool operator!=(const Corners& o) const { return !(*this == o); }
};

// A polygon the views draw: three corners or more, every one naming a vertex of the mesh.
bool drawable(const MeshGeom& g, int polygon);

// Draws the mesh of a shape with the state the caller set: filled polygons with the corners
// asked for, or their outlines with wire set (the corners then play no part). `view` is the
// drawing view's index (-1 for a picture of its own).
void draw(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom, bool wire, int view,
          const Corners& corners = Corners());
// The same picture polygon by polygon, nothing kept (the form the buffers replace).
void drawEachPolygon(const MeshGeom& g, bool wire, const Corners& corners = Corners());

// What the kept buffers of the shape show, when they show this geometry with the corners a draw
// would take (the same value, or one that draws alike): a number that changes whenever they are
// built again. 0 otherwise.
unsigned long shown(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom, bool wire,
                    const Corners& corners = Corners());
// A view's draw is over: the buffers of meshes it drew before and not this time go.
void endViewDraw(int view);
// The shape left the scene.
void forget(const NodeRec* shape);
// Everything goes; with contextGone the GL context went first and nothing is deleted in it.
void releaseAll(bool contextGone);

// Whether views draw through kept buffers (the default) or polygon by polygon.
void setKeepBuffers(bool keep);
// How many times buffers were built for a mesh since the process started.
unsigned long builds();

}  // namespace meshbuffers
}  // namespace reze
