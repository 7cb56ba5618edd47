/*
 * Draws a stencil pattern in front of the active camera and registers itself with the sculpt
 * engine as the projection to use. The engine comes from the callback plug, and the link runs both
 * ways, so fetchCallback undoes the old engine's side whenever the connection ends or the engine
 * changes. setDependentsDirty turns plug changes into work: a moved frame or changed visibility
 * invalidates the projection, while the execute plug runs the stored command. The camera matrix of
 * the last projection or move is kept to tell whether the view has changed.
 */
#include "display/reze/MorvekStencilLocator.h"

#include <new>
#include <reze/M3dView.h>
#include <reze/MPlug.h>
#include "core/engine/KNode.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/MorvekStencilCallback.h"
#include "display/reze/glslStencilTexProgram.h"
#include "reze/util/MorvekTypeIds.h"

using namespace DorvantaSDK;

namespace {

const char kOwner[] = "MorvekStencilLocator";

MorvekLocatorProgram g_program;

// A child of "camposition": "cpos0", "cpos1" or "cpos2".
bool isCamPositionChild(const MString& name) {
    // Accepts "cpos1"; refuses "cpos" for its length and "cpos3" for its digit.
    const std::string n = name.asChar();
    return n.size() == 5 && n.compare(0, 4, "cpos") == 0 && n[4] >= '0' && n[4] <= '2';
}

}  // namespace

const MTypeId MorvekStencilLocator::id(MorvekTypeIds::kStencilLocator);
const MString MorvekStencilLocator::typeName("morvekStencil");
MorvekLocatorAttrs MorvekStencilLocator::attrs;

MorvekStencilLocator::MorvekStencilLocator() : MKDisplayStencilObj(nullptr) {}

MorvekStencilLocator::~MorvekStencilLocator() = default;

void* MorvekStencilLocator::creator() { return new (std::nothrow) MorvekStencilLocator(); }

MStatus MorvekStencilLocator::initialize() {
    MorvekLocatorFrame::LoadGLEntryPoints();
    attrs.create(MorvekStencilCallback::id, kOwner);
    return MStatus::kSuccess;
}

glslStencilTexProgram& MorvekStencilLocator::Program() { return g_program.Get(); }

void MorvekStencilLocator::ReleaseProgram() { g_program.Release(); }

void MorvekStencilLocator::ForgetProgram() { g_program.Forget(); }

MBoundingBox MorvekStencilLocator::boundingBox() const { return MorvekLocatorFrame::Bounds(); }

// ------------------------------------------------------------------ the frame

KPoint3 MorvekStencilLocator::GetAxis() { return MorvekLocatorFrame::Direction(thisMObject(), attrs, 0, 0, -1); }
KPoint3 MorvekStencilLocator::GetRight() { return MorvekLocatorFrame::Direction(thisMObject(), attrs, 1, 0, 0); }
KPoint3 MorvekStencilLocator::GetUp() { return MorvekLocatorFrame::Direction(thisMObject(), attrs, 0, 1, 0); }
KPoint3 MorvekStencilLocator::GetCenter() { return MorvekLocatorFrame::Centre(thisMObject(), attrs); }
void MorvekStencilLocator::Show() { MorvekLocatorFrame::SetVisible(thisMObject(), true); }
void MorvekStencilLocator::Hide() { MorvekLocatorFrame::SetVisible(thisMObject(), false); }

// ------------------------------------------------------------------ plugs

void MorvekStencilLocator::fetchCallback() {
    // Cut off from the node (or the node gone): the engine is no longer the stencil's to use.
    if (!MPlug(thisMObject(), attrs.callback).isConnected()) {
        // The projection is cleared only if it is still this locator, since another stencil may
        // have registered with the same engine in the meantime. It has to happen before SetNode,
        // while the old engine can still be reached.
        if (KNode* old = GetNode())
            if (old->GetStencilProjection() == this) old->SetStencilProjection(nullptr);
        SetNode(nullptr);
        return;
    }
    KNode* engine = GetNode();
    // On failure the engine and its registration stay as they were.
    if (!MorvekLocatorFrame::FetchEngine(thisMObject(), attrs, MorvekStencilCallback::id, kOwner, engine)) return;
    // The old engine must not keep a projection it no longer receives.
    if (KNode* old = GetNode())
        if (old != engine && old->GetStencilProjection() == this) old->SetStencilProjection(nullptr);
    // By now the old engine has been released through GetNode, which would return the new one
    // after this line. Fetching the same engine again just registers this locator once more.
    SetNode(engine);
    if (engine) engine->SetStencilProjection(this);
}

MStatus MorvekStencilLocator::setDependentsDirty(const MPlug& plug, MPlugArray& affected) {
    const MString name = plug.partialName();
    if (name == "v") {
        bool visible = false;
        plug.getValue(visible);
        if (visible) fetchCallback();
        // Runs for hiding as well as showing, outside the visibility test.
        Invalidate();
    } else if (isCamPositionChild(name)) {
        Invalidate();
    } else if (name == "cbk") {
        fetchCallback();
    } else if (name == "ex") {
        // The stored command number decides what happens, so "cm" must be set before "ex" is
        // written; the value of "ex" itself is not looked at.
        int command = 0;
        MPlug commandPlug(thisMObject(), attrs.command);
        if (!commandPlug.isNull()) commandPlug.getValue(command);
        switch (command) {
            case kUpdateTextures: UpdateTextures(); break;
            case kProjectAll:
                // Remembers the camera the projection is made with, so that a following
                // kCameraMoved with an equal matrix does not invalidate it.
                m_camera = MorvekLocatorFrame::ReadMatrix(thisMObject(), attrs.camToWorld);
                CalcAll();
                break;
            case kCameraMoved: {
                const MMatrix camera = MorvekLocatorFrame::ReadMatrix(thisMObject(), attrs.camToWorld);
                // Compared before the stored matrix is replaced; the other way round no move would
                // ever be noticed.
                if (camera != m_camera) Invalidate();
                m_camera = camera;
                break;
            }
            default: break;
        }
    }
    return MPxLocatorNode::setDependentsDirty(plug, affected);
}

// ------------------------------------------------------------------ drawing

void MorvekStencilLocator::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) {
    // Returning here, ahead of Program(), means a stencil without a pattern does not cause the
    // program to be built.
    if (!HasPattern()) return;
    glslStencilTexProgram& program = Program();
    KNode* node = GetNode();
    if (!GLFunctionsReady() || !node) return;
    const float opacity = node->getProjectiveOpac();
    // Vertex colour alone is enough for the coloured look; texture painting gives it except in
    // sculpt mode 9. With vertex colour off, texture on and mode 9, the grey pattern is drawn.
    const bool colored = node->getAffectVertColor() || (node->getAffectTexture(false) && node->getSculptMode(true) != 9);

    // Refreshes the matrix GetAxis, GetRight, GetUp and GetCenter read, so it precedes the
    // drawing. If it fails, the old matrices stay in use.
    MorvekLocatorFrame::TakeViewCamera(thisMObject(), attrs, "MKDisplayStencilObj: can not grab the camera");

    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    program.SetOpacity(opacity);
    program.SetColored(colored);
    // The texture must agree with the flag set just above, so both follow `colored`.
    program.SetTexture(colored ? GetColorTexture() : GetGreyTexture());
    program.Bind();
    if (IsWarpMode()) DrawWarped();
    else DrawQuad();
    program.Unbind();
    glPopClientAttrib();
    glPopAttrib();
    view.endGL();

    KPoint3 eye;
    // When no eye point can be had, the previous one is kept, as `eye` is not passed on.
    if (CameraEyePoint(eye)) SetEyePoint(eye);
}
