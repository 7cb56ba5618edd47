/*
 * Draws a sculpt node's reference image as a blended, textured quad held in front of the active
 * camera. Control arrives through setDependentsDirty: a change on the callback plug or a switch to
 * visible fetches the engine, and writing the execute plug runs the command number already stored.
 * The draw then uses the uploaded texture and the engine's opacity, after refreshing the camera
 * plugs that place the frame. Its instances share one GL program and one set of attribute handles.
 */
#include "display/reze/MorvekRefImageLocator.h"

#include <new>
#include <reze/M3dView.h>
#include <reze/MPlug.h>
#include "core/engine/KNode.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/MorvekRefImageCallback.h"
#include "display/reze/glslStencilTexProgram.h"
#include "reze/util/MorvekTypeIds.h"

using namespace DorvantaSDK;

namespace {

const char kOwner[] = "MorvekRefImageLocator";

MorvekLocatorProgram g_program;

}  // namespace

const MTypeId MorvekRefImageLocator::id(MorvekTypeIds::kRefImageLocator);
const MString MorvekRefImageLocator::typeName("morvekRefImage");
MorvekLocatorAttrs MorvekRefImageLocator::attrs;

MorvekRefImageLocator::MorvekRefImageLocator() : MKDisplayRefImageObj(nullptr) {}

MorvekRefImageLocator::~MorvekRefImageLocator() = default;

// A failed allocation gives the host a null pointer instead of an exception.
void* MorvekRefImageLocator::creator() { return new (std::nothrow) MorvekRefImageLocator(); }

MStatus MorvekRefImageLocator::initialize() {
    MorvekLocatorFrame::LoadGLEntryPoints();
    attrs.create(MorvekRefImageCallback::id, kOwner);
    return MStatus::kSuccess;
}

glslStencilTexProgram& MorvekRefImageLocator::Program() { return g_program.Get(); }

void MorvekRefImageLocator::ReleaseProgram() { g_program.Release(); }

void MorvekRefImageLocator::ForgetProgram() { g_program.Forget(); }

MBoundingBox MorvekRefImageLocator::boundingBox() const { return MorvekLocatorFrame::Bounds(); }

KPoint3 MorvekRefImageLocator::GetAxis() { return MorvekLocatorFrame::Direction(thisMObject(), attrs, 0, 0, -1); }
KPoint3 MorvekRefImageLocator::GetRight() { return MorvekLocatorFrame::Direction(thisMObject(), attrs, 1, 0, 0); }
KPoint3 MorvekRefImageLocator::GetUp() { return MorvekLocatorFrame::Direction(thisMObject(), attrs, 0, 1, 0); }
KPoint3 MorvekRefImageLocator::GetCenter() { return MorvekLocatorFrame::Centre(thisMObject(), attrs); }
void MorvekRefImageLocator::Show() { MorvekLocatorFrame::SetVisible(thisMObject(), true); }
void MorvekRefImageLocator::Hide() { MorvekLocatorFrame::SetVisible(thisMObject(), false); }

void MorvekRefImageLocator::fetchCallback() {
    // Cut off from the node (or the node gone): its engine is no longer this locator's to read.
    if (!MPlug(thisMObject(), attrs.callback).isConnected()) {
        SetNode(nullptr);
        uploaded = false;
        return;
    }
    // Starts as the present engine because FetchEngine leaves its argument alone on failure. A
    // value that carries a null node does succeed, and clears the engine.
    KNode* engine = GetNode();
    if (MorvekLocatorFrame::FetchEngine(thisMObject(), attrs, MorvekRefImageCallback::id, kOwner, engine))
        SetNode(engine);
}

MStatus MorvekRefImageLocator::setDependentsDirty(const MPlug& plug, MPlugArray& affected) {
    const MString name = plug.partialName();
    if (name == "v") {
        bool visible = false;
        plug.getValue(visible);
        if (visible) fetchCallback();
    } else if (name == "cbk") {
        fetchCallback();
    } else if (name == "ex") {
        // The value written to "ex" is not read; its change is the trigger. The command must
        // therefore be set first: "cm" to 2, then "ex", rebuilds the texture.
        int command = 0;
        MPlug commandPlug(thisMObject(), attrs.command);
        if (!commandPlug.isNull()) commandPlug.getValue(command);
        if (command == kUpdateTexture) {
            // The command may arrive before any engine was fetched, so it is fetched now for
            // UpdateTexture to use.
            if (!GetNode()) fetchCallback();
            UpdateTexture();
        }
    }
    return MPxLocatorNode::setDependentsDirty(plug, affected);
}

void MorvekRefImageLocator::draw(M3dView& view, const MDagPath&, M3dView::DisplayStyle, M3dView::DisplayStatus) {
    if (!IsUploaded()) return;
    glslStencilTexProgram& program = Program();
    if (!IsGLInitialized()) return;

    // Must come before DrawQuad, since the frame's directions and centre are read from these
    // plugs. The result is ignored: without a camera the quad keeps its last placement.
    MorvekLocatorFrame::TakeViewCamera(thisMObject(), attrs, "MorvekRefImageLocator: can not grab the camera.");

    view.beginGL();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The quad stays visible whichever way its corners wind.
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (KNode* node = GetNode()) {
        program.SetOpacity(node->getRefimageOpac());
        program.SetTexture(GetTexture());
        program.SetColored(true);
    }
    program.Bind();
    DrawQuad();
    program.Unbind();
    glPopClientAttrib();
    glPopAttrib();
    view.endGL();
}
