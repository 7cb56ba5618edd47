#pragma once
// What a view draws on refresh: visible meshes with simple shading, plug-in surface shapes
// through their UI's draw requests, and locators through their draw.
#include <memory>
#include <unordered_map>
#include <reze/MPxSurfaceShapeUI.h>

namespace reze {

struct View;
class NodeRec;

class SceneDraw {
public:
    // Installs the scene drawing into the session's views.
    static void install(class Ui& ui);
    static void draw(View& v);
    // The UI object of a plug-in shape (made on first use with the type's UI creator).
    static MPxSurfaceShapeUI* uiOf(NodeRec* shape);
    // Deletes every UI object (session end; before plug-ins are unloaded).
    static void releaseAll();
};

}  // namespace reze
