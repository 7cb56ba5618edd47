// A small plug-in for the view tests: a locator, a surface shape with its UI, and a tool context
// with its context command. Each reports what the host asked of it through the info output.
#include <GL/gl.h>
#include <cstdio>
#include <string>
#include <reze/M3dView.h>
#include <reze/MDrawInfo.h>
#include <reze/MDrawRequestQueue.h>
#include <reze/MEvent.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnPlugin.h>
#include <reze/MGlobal.h>
#include <reze/MPxContext.h>
#include <reze/MPxContextCommand.h>
#include <reze/MPxLocatorNode.h>
#include <reze/MPxGeometryIterator.h>
#include <reze/MPxSurfaceShape.h>
#include <reze/MPxSurfaceShapeUI.h>

namespace {

// Each report in this file goes out through here as one info line per call.
void say(const std::string& s) { MGlobal::displayInfo(MString(s.c_str())); }

// The light a draw finds set: " light0 on" with light 0's diffuse colour, or " light0 off".
std::string lightSeen() {
    // Light 0's own switch is separate from GL_LIGHTING, so this reports the light even while
    // lighting as a whole is off. It queries the current GL context, which is why the callers run
    // it between beginGL and endGL.
    if (!glIsEnabled(GL_LIGHT0)) return " light0 off";
    GLfloat diffuse[4] = {0, 0, 0, 0};
    // GL writes four floats for GL_DIFFUSE, so the array needs all four although only three are
    // printed.
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    char text[64];
    // White gives " light0 on 1.00 1.00 1.00", 25 characters; snprintf cuts off longer text rather
    // than running past the buffer.
    std::snprintf(text, sizeof text, " light0 on %.2f %.2f %.2f", diffuse[0], diffuse[1], diffuse[2]);
    return text;
}

// Takes half the side, so 0.5 gives a square of side 1. It lies at z = 0 in the current model
// space, and the colour stays set in GL afterwards.
void square(double cx, double cy, double half, float r, float g, float b) {
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex3d(cx - half, cy - half, 0);
    glVertex3d(cx + half, cy - half, 0);
    glVertex3d(cx + half, cy + half, 0);
    glVertex3d(cx - half, cy + half, 0);
    glEnd();
}

// Draws a red square of side 1 around its origin.
struct TestLocator : MPxLocatorNode {
    static const MTypeId id;
    static void* creator() { return new TestLocator; }
    static MStatus initialize() { return MStatus::kSuccess; }
    void draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle style, M3dView::DisplayStatus status) override {
        view.beginGL();
        // The light is read inside the GL bracket and kept as text, because the report is only
        // made after endGL.
        const std::string light = lightSeen();
        // With lighting on, the fixed pipeline would shade the square from lights and material
        // instead of showing the plain glColor.
        glDisable(GL_LIGHTING);
        square(0, 0, 0.5, 1, 0, 0);
        view.endGL();
        say("testLocator draw style " + std::to_string((int)style) + " status " + std::to_string((int)status) +
            light);
    }
};
const MTypeId TestLocator::id(0x7f200);

// A transparent locator: drawn after everything opaque.
struct GlassLocator : MPxLocatorNode {
    static const MTypeId id;
    static void* creator() { return new GlassLocator; }
    static MStatus initialize() { return MStatus::kSuccess; }
    bool isTransparent() const override { return true; }
    // Makes no GL calls: the place of this line among the other reports is what shows when the
    // locator was drawn.
    void draw(M3dView&, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) override { say("glass draw"); }
};
const MTypeId GlassLocator::id(0x7f202);

// Not renderable; its "closed" input refuses every connection, "open" leaves it to the host.
struct TestShape : MPxSurfaceShape {
    static const MTypeId id;
    // Shared by all shapes of this type and filled by initialize; legalConnection compares plugs
    // against closed, so initialize has to run first.
    static MObject closed, open;
    static void* creator() { return new TestShape; }
    static MStatus initialize() {
        MFnNumericAttribute n;
        closed = n.create("closed", "cl", MFnNumericData::kInt, 0);
        open = n.create("open", "op", MFnNumericData::kInt, 0);
        addAttribute(closed);
        return addAttribute(open);
    }
    void postConstructor() override { setRenderable(false); }
    bool isBounded() const override { return true; }
    // Its points: 3 out from its centre along each axis, both ways.
    struct Points : MPxGeometryIterator {
        // No geometry pointer is needed, since point() works from the index alone; six is three
        // axes times two directions.
        Points(MObjectArray& components) : MPxGeometryIterator(nullptr, components) { setMaxPoints(6); }
        // The index modulo 3 picks the axis and the first three indices are the positive side:
        // index 1 sets y to 3, index 5 sets z to -3.
        MPoint point() const override {
            MPoint p;
            (index() % 3 == 0 ? p.x : index() % 3 == 1 ? p.y : p.z) = index() < 3 ? 3.0 : -3.0;
            return p;
        }
    };
    MPxGeometryIterator* geometryIteratorSetup(MObjectArray& components, MObject&, bool) override {
        return new Points(components);
    }
    // isLegal only counts together with kSuccess. For any other plug, and for closed used as a
    // source, kUnknownParameter is returned and isLegal stays untouched.
    MStatus legalConnection(const MPlug& plug, const MPlug&, bool asSrc, bool& isLegal) const override {
        if (plug.attribute() != closed || asSrc) return MStatus::kUnknownParameter;
        isLegal = false;
        return MStatus::kSuccess;
    }
};
MObject TestShape::closed, TestShape::open;
const MTypeId TestShape::id(0x7f201);

// Two requests per refresh: token 7 draws a green square, token 9 a blue one above it.
struct TestShapeUI : MPxSurfaceShapeUI {
    // The projection of the previous getDrawRequests call on this UI object; the first call
    // compares against a default-constructed matrix.
    MMatrix lastProjection;
    static void* creator() { return new TestShapeUI; }
    void getDrawRequests(const MDrawInfo& info, bool, MDrawRequestQueue& queue) override {
        MDrawRequest a = info.getPrototype(*this);
        a.setToken(7);
        queue.add(a);
        // Starts from a fresh prototype rather than from a copy of the first request, so only the
        // token and style set here differ from what the host supplied.
        MDrawRequest b = info.getPrototype(*this);
        b.setToken(9);
        b.setDisplayStyle(M3dView::kWireFrame);
        queue.add(b);
        say(std::string("testShapeUI requests ") + (surfaceShape() ? "with shape" : "without shape") +
            (info.projectionMatrix() == lastProjection ? " same view" : " new view"));
        // Stored after the comparison above; stored earlier, every call would report the same
        // view.
        lastProjection = info.projectionMatrix();
    }
    // The token set in getDrawRequests comes back here and picks the square. The green one spans
    // -0.5 to 0.5 in y and the blue one 1.5 to 2.5, so they don't overlap. Another token would
    // draw nothing but still be reported.
    void draw(const MDrawRequest& r, M3dView& view) const override {
        view.beginGL();
        const std::string light = lightSeen();
        glDisable(GL_LIGHTING);
        if (r.token() == 7) square(0, 0, 0.5, 0, 1, 0);
        if (r.token() == 9) square(0, 2, 0.5, 0, 0, 1);
        view.endGL();
        say("testShapeUI draw " + std::to_string(r.token()) + " style " + std::to_string((int)r.displayStyle()) +
            light);
    }
};

// Builds one line such as "testContext press 120 45 left shift". Modifiers are appended in a fixed
// order, shift, ctrl, mmb, so equal events give equal text.
std::string describe(const char* what, MEvent& e) {
    short x = 0, y = 0;
    e.getPosition(x, y);
    std::string s = std::string("testContext ") + what + " " + std::to_string(x) + " " + std::to_string(y);
    // Any button that is neither left nor middle is reported as right.
    s += e.mouseButton() == MEvent::kLeftMouse ? " left" : e.mouseButton() == MEvent::kMiddleMouse ? " middle" : " right";
    if (e.isModifierShift()) s += " shift";
    if (e.isModifierControl()) s += " ctrl";
    if (e.isModifierMiddleMouseButton()) s += " mmb";
    return s;
}

struct TestContext : MPxContext {
    TestContext() {
        setTitleString("Test Tool");
        setImage("testTool.png");
    }
    // Help text and cursor are set again at each setup, while title and image are set once in the
    // constructor.
    void toolOnSetup(MEvent&) override {
        setHelpString("Test help");
        setCursor(MCursor::crossHairCursor);
        say("testContext setup");
    }
    void toolOffCleanup() override {
        say("testContext cleanup");
        // Asks for another tool while this one is still being left, so a tool change starts inside
        // a tool change. The report goes out first and so precedes whatever the command causes.
        if (switchOnCleanup) MGlobal::executeCommand("setToolTo selectSuperContext");
    }
    // Off unless the command's -soc flag turns it on.
    bool switchOnCleanup = false;
    MStatus doPress(MEvent& e) override { say(describe("press", e)); return MStatus::kSuccess; }
    MStatus doDrag(MEvent& e) override { say(describe("drag", e)); return MStatus::kSuccess; }
    MStatus doRelease(MEvent& e) override { say(describe("release", e)); return MStatus::kSuccess; }
    MStatus doEnterRegion(MEvent&) override { say("testContext enter"); return MStatus::kSuccess; }
    void getClassName(MString& name) const override { name = "testContext"; }
};

// "testContextCmd [-e|-q] [-title s] [name]": edits and queries the context's title.
struct TestContextCmd : MPxContextCommand {
    static void* creator() { return new TestContextCmd; }
    // Set by makeObj, which must have run before doEditFlags or doQueryFlags, as both dereference
    // it.
    TestContext* ctx = nullptr;
    // Keeps the pointer with its full type, because switchOnCleanup is not reachable through the
    // MPxContext pointer that is returned.
    MPxContext* makeObj() override { return ctx = new TestContext; }
    MStatus appendSyntax() override {
        syntax().addFlag("-soc", "-switchOnCleanup", MSyntax::kBoolean);
        return syntax().addFlag("-t", "-title", MSyntax::kString);
    }
    // A title that can't be read ends the edit with its status, before -soc is looked at.
    MStatus doEditFlags() override {
        if (parser().isFlagSet("-t")) {
            MString t;
            MStatus st = parser().getFlagArgument("-t", 0, t);
            if (!st) return st;
            ctx->setTitleString(t);
        }
        // The parser writes straight into the context's field, so the new value applies from the
        // next toolOffCleanup.
        if (parser().isFlagSet("-soc")) parser().getFlagArgument("-soc", 0, ctx->switchOnCleanup);
        return MStatus::kSuccess;
    }
    // Only the title can be queried; without -t no result is set.
    MStatus doQueryFlags() override {
        if (parser().isFlagSet("-t")) setResult(ctx->titleString());
        return MStatus::kSuccess;
    }
};

}  // namespace

// Declared outside the unnamed namespace, since inside it this would name a different function,
// local to this file, and the definition in the other source file would not be found.
void reportGLAtLoad();

// The GL and Qt report comes before any registration, so it appears even if a registration fails.
// The first failure ends the load with its status.
REZE_PLUGIN_EXPORT MStatus initializePlugin(MObject obj) {
    MFnPlugin plugin(obj, "Test vendor", "1.0", "Any");
    reportGLAtLoad();
    MStatus st = plugin.registerNode("testLocator", TestLocator::id, TestLocator::creator, TestLocator::initialize,
                                     MPxNode::kLocatorNode);
    if (!st) return st;
    st = plugin.registerNode("testGlassLocator", GlassLocator::id, GlassLocator::creator, GlassLocator::initialize,
                             MPxNode::kLocatorNode);
    if (!st) return st;
    st = plugin.registerShape("testShape", TestShape::id, TestShape::creator, TestShape::initialize,
                              TestShapeUI::creator);
    if (!st) return st;
    return plugin.registerContextCommand("testContextCmd", TestContextCmd::creator);
}

// Takes the types down in the reverse of the order they were registered. The shape goes through
// deregisterNode by its id like the locators, and the status returned is that of the last step.
REZE_PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj) {
    MFnPlugin plugin(obj);
    plugin.deregisterContextCommand("testContextCmd");
    plugin.deregisterNode(TestShape::id);
    plugin.deregisterNode(GlassLocator::id);
    return plugin.deregisterNode(TestLocator::id);
}
