#pragma once
// What a shaded view draws a mesh with besides its shape: the mesh's current colour set when it
// shows its colours (displayColors), else, face by face, the material of the face's shading group:
// its file texture through the mesh's current UV set, or its colour. The file textures are kept in
// the views' context while their files stay as they were.
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>
#include <GL/gl.h>
#include "nodes/ShadingNodes.h"

namespace reze {

struct MeshGeom;
class NodeRec;

struct MeshLook {
    // What the faces of one shading group (or of none) are drawn with.
    struct Material {
        // The material's colour; with no material, the views' own grey. Also the colour of the
        // face-vertices a colour set leaves without one.
        float color[3] = {0.7f, 0.7f, 0.7f};
        // The file texture: its path and what its file was when looked at (a rewritten file is
        // read again); empty for none.
        std::string texture;
        long long modified = 0, bytes = 0;
        TexturePlacement placement;
        bool operator==(const Material& o) const;
    };
    bool colorSet = false;            // the current colour set's colours at the face-vertices
    std::vector<Material> materials;  // one at least
    // Per polygon, the index of its material; null when every polygon takes the first.
    std::shared_ptr<const std::vector<int>> faceMaterial;

    bool textured() const;
    bool operator==(const MeshLook& o) const;
    bool operator!=(const MeshLook& o) const { return !(*this == o); }
    // A number that differs for looks that differ (for telling pictures apart).
    unsigned long long key() const;
};

// The look of a mesh shape whose geometry is g, as a shaded draw shows it now.
MeshLook meshLookOf(NodeRec* shape, const MeshGeom& g);

namespace meshlook {
// The texture of a material in the views' context, read from its file at the first use and again
// when the file changed; 0 when it has none or its file cannot be read as a picture.
GLuint texture(const MeshLook::Material& m);
// Everything goes; with contextGone the GL context went first and nothing is deleted in it.
void releaseAll(bool contextGone);
}  // namespace meshlook

}  // namespace reze
