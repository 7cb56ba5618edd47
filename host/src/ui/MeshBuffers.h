#pragma once
// How the views draw a mesh: smooth shaded by the mesh's normals (split along its hard edges), as
// triangles of each polygon's fan (or its outline in wireframe), with the current colour set's
// colours or the current UV set's coordinates at each face-vertex when the draw asks for them, and
// group by group when its faces are drawn with different materials. The vertex and index buffers
// made from a mesh's geometry value are kept while the view keeps drawing that same value: a value
// handed downstream is never changed in place (a writer copies a shared one first), and the
// buffers hold it, so an unchanged mesh is drawn again from what is already uploaded and a changed
// one, a new value, is built anew.
#include <array>
#include <functional>
#include <memory>
#include <vector>
#include <reze/MVector.h>

namespace reze {

struct MeshGeom;
class NodeRec;

namespace meshbuffers {

// What a shaded draw takes from each face-vertex besides its position and normal, and how it
// groups the faces.
struct Corners {
    enum Kind { kPlain, kColors, kUVs };
    Kind kind = kPlain;
    // With kColors, per group: the colour of the face-vertices the colour set leaves without one.
    std::vector<std::array<unsigned char, 4>> unset;
    // Per polygon, its group: the faces are drawn a group at a time. Null: one group.
    std::shared_ptr<const std::vector<int>> faceGroup;
    int groups = 1;
    bool operator==(const Corners& o) const;
    bool operator!=(const Corners& o) const { return !(*this == o); }
};
// Called before the faces of each group are drawn, with the group.
using BeginGroup = std::function<void(int group)>;

// A polygon the views draw: three corners or more, every one naming a vertex of the mesh.
bool drawable(const MeshGeom& g, int polygon);

// Draws the mesh of a shape with the state the caller set: filled polygons with the corners
// asked for, each group after begin(group) set its state, or their outlines with wire set (the
// corners and groups then play no part). `view` is the drawing view's index (-1 for a picture of
// its own).
void draw(NodeRec* shape, const std::shared_ptr<const MeshGeom>& geom, bool wire, int view,
          const Corners& corners = Corners(), const BeginGroup& begin = BeginGroup());
// The same picture polygon by polygon, nothing kept (the form the buffers replace).
void drawEachPolygon(const MeshGeom& g, bool wire, const Corners& corners = Corners(),
                     const BeginGroup& begin = BeginGroup());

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
