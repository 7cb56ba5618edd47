#pragma once
// The host's 3D views: offscreen GL surfaces with a camera each, their widgets, the cameras and
// the scene drawing on refresh.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <reze/MMatrix.h>
#include <reze/MStatus.h>
#include "ui/Camera.h"
#include "ui/GLContext.h"

class QWidget;

namespace reze {

class ViewWidget;
class Host;

// What a view's picture shows, as far as the host can tell: the camera, the port, the style and
// the meshes drawn (with what their buffers showed). A picture with anything else in it (plug-in
// shapes, locators, other drawers, drawing into the view from outside a refresh) is not known.
struct ViewPicture {
    struct Mesh {
        const void* shape;
        unsigned long shown;   // meshbuffers::shown
        MMatrix world;
        int status;
        unsigned long changed = 0;   // the revision at which its node last changed, where it counts
        unsigned long long look = 0; // what the mesh is drawn with (MeshLook::key)
        bool operator==(const Mesh& o) const {
            return shape == o.shape && shown == o.shown && world == o.world && status == o.status &&
                   changed == o.changed && look == o.look;
        }
    };
    bool known = false;
    int width = 0, height = 0, style = 0;
    float background[4] = {0, 0, 0, 0};
    MMatrix modelView, projection;
    std::vector<Mesh> meshes;
    bool operator==(const ViewPicture& o) const;
};

struct View {
    int index = 0;
    std::string name;
    GLSurface surface;
    Camera* camera = nullptr;
    ViewWidget* widget = nullptr;
    unsigned int displayMask = 0xffffffffu;   // M3dView::DisplayObjects bits
    int displayStyle = 2;                     // M3dView::DisplayStyle: smooth shaded
    int inGL = 0;                             // beginGL nesting
    bool drawing = false;                     // inside refresh
    unsigned long drawnRevision = 0;          // the scene revision the last draw showed
    ViewPicture picture;                      // what the last draw showed
    unsigned long draws = 0;                  // draws of the view so far
    // The meshes and shapes of the last full draw without the locators, with their depths: a draw
    // in which only locators changed (a brush ring following the pointer) puts them back and
    // draws the locators over them.
    struct Shapes {
        bool kept = false;
        ViewPicture picture;
        std::vector<unsigned char> color;
        std::vector<unsigned int> depth;
    } shapes;

    int width() const { return surface.width; }
    int height() const { return surface.height; }
    // The camera's matrices, after taking its placement from the scene.
    MMatrix modelView() const;
    MMatrix projection() const;
};

class Ui {
public:
    // The session's views, made on first use together with the Qt application.
    static Ui& get();
    static Ui* instance();
    // Ends the views, widgets and GL contexts (host session end). The Qt application stays.
    static void shutdown();

    std::vector<std::unique_ptr<View>>& views() { return views_; }
    View* view(int index) { return index >= 0 && index < (int)views_.size() ? views_[index].get() : nullptr; }
    View* activeView() { return view(active_); }
    void setActive(int index) { if (view(index)) active_ = index; }
    int activeIndex() const { return active_; }
    QWidget* mainWindow() const { return mainWindow_; }

    std::vector<std::unique_ptr<Camera>>& cameras() { return cameras_; }
    Camera* camera(const std::string& name) const;

    // Makes the views' context current on the active view, as it is between draws.
    void makeViewsCurrent();
    // Makes the views' context current on the view's buffer, matrices as they are.
    bool bindView(View& v);
    // Makes the view's surface current in the views' context and loads its matrices.
    bool beginGL(View& v);
    void endGL(View& v);
    // Clears the view and draws the scene into it through the drawers. Without force, a view whose
    // picture is known to show the scene as it is now is left as it is.
    MStatus refresh(View& v, bool force = true);
    // Draws the scene through a camera into a w x h picture of its own (8-bit RGBA, bottom row
    // first), as the views would show it.
    MStatus renderImage(Camera* cam, int w, int h, std::vector<unsigned char>& rgba);
    // Binds the cameras to the scene's camera shapes of their names, making those that are
    // missing (after a new or opened scene).
    void bindCameras();
    // Camera navigation in a view, by a pointer drag of (dx, dy) pixels (port rows, up is
    // positive): tumble, track or dolly. The camera's scene node takes the new placement.
    enum class Navigate { Tumble, Track, Dolly };
    void navigate(View& v, Navigate how, int dx, int dy);
    // Frames the selected objects (every mesh when nothing is selected) in the view; false when
    // there is nothing to frame.
    bool frameSelection(View& v);
    // Redraws the views whose scene changed since they last drew (what is shown to a person
    // follows moved locators and shapes without an explicit refresh); returns how many drew.
    int redrawChanged();
    // Views size themselves after their widgets.
    void resizeView(View& v, int w, int h);

    // Scene drawing, run in order on each refresh with the view current and its camera loaded.
    using Drawer = std::function<void(View&)>;
    std::vector<Drawer> drawers;
    // The colour the views clear to.
    float background[4] = {0.36f, 0.36f, 0.36f, 1.0f};

private:
    Ui();
    ~Ui();
    View* addView(const std::string& name, Camera* cam, int w, int h);
    // A refresh; overKeptShapes lets a draw in which only locators changed draw them over the
    // kept picture of the meshes and shapes.
    MStatus draw(View& v, bool force, bool overKeptShapes);
    void keepShapes(View& v, const ViewPicture& shapes);
    void putShapesBack(View& v);

    std::vector<std::unique_ptr<View>> views_;
    std::vector<std::unique_ptr<Camera>> cameras_;
    int active_ = 0;
    QWidget* mainWindow_ = nullptr;
    std::vector<unsigned long> sceneCallbacks_;
    Host* host_ = nullptr;
};

}  // namespace reze
