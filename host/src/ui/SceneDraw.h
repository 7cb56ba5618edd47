#pragma once
// What a view draws on refresh: visible meshes with simple shading, plug-in surface shapes
// through their UI's draw requests, and locators through their draw.
#include <functional>
#include <memory>
#include <reze/MDagPath.h>
#include <reze/MMatrix.h>
#include <unordered_map>
#include <reze/MPxSurfaceShapeUI.h>

namespace reze {

struct View;
class NodeRec;

// A visible shape of the scene as a view sees it.
struct VisibleShape {
    MDagPath path;
    NodeRec* node;
    MMatrix world;
    enum Kind { kMesh, kLocator, kPluginShape, kOther } kind;
};

class SceneDraw {
public:
    // Every shape that is visible (it and its parents) and not an intermediate object, in DAG
    // order, with the kinds the view's object mask lets through.
    static void forEachVisibleShape(const View& v, const std::function<void(const VisibleShape&)>& fn);

    // Installs the scene drawing into the session's views.
    static void install(class Ui& ui);
    // What a draw takes in: everything, or the meshes and shapes alone, or the locators alone
    // (which draw over the others' picture).
    enum class Layer { All, Shapes, Locators };
    static void draw(View& v, Layer layer = Layer::All);
    // What a draw of the view would show now; false (not known) when it would draw anything
    // but meshes.
    static bool describe(View& v, struct ViewPicture& out);
    // What a draw of the meshes and shapes alone would show now, a plug-in shape told by the
    // revision at which its node last changed; false when a locator is transparent (it draws
    // between them) or there is no locator to draw over them.
    static bool describeShapes(View& v, struct ViewPicture& out);
    // The UI object of a plug-in shape (made on first use with the type's UI creator).
    static MPxSurfaceShapeUI* uiOf(NodeRec* shape);
    // Deletes every UI object (session end; before plug-ins are unloaded).
    static void releaseAll();
};

}  // namespace reze
