#pragma once

// The surface shape over a test engine: the shape and its hand-off data
// type registered from the linked library, a "MorvekSurface" node whose
// display value points at a sphere's host display cache, and helpers that
// ask the shape's UI for requests, read the view's pixels, snapshot the GL
// state and compare pictures with the references in the source tree.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <reze/MDrawInfo.h>
#include <reze/MDrawRequestQueue.h>
#include <reze/MFnDagNode.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnPluginData.h>
#include <reze/MImage.h>
#include <reze/MPlug.h>

#include "core/Host.h"
#include "dg/BaseTypes.h"
#include "dg/Graph.h"
#include "dg/Records.h"
#include "display/reze/DisplayState.h"
#include "reze/gl/GLFunctions.h"
#include "display/reze/GLSLResources.h"
#include "display/reze/MorvekSurfaceCallback.h"
#include "display/reze/MorvekSurfaceShape.h"
#include "display/reze/MorvekSurfaceShapeUI.h"
#include "display/reze/tests/DisplayFixture.h"
#include "display/reze/tests/ReferencePicture.h"
#include "maps/reze/tests/HostFixture.h"
#include "testing/HostSession.h"

namespace morvek_test {

// The GL state a draw entry must leave as it found it (the texture matrix
// excepted: the light pass hands the shadow map's matrix to the shaded draw
// through it).
struct GLSnapshot {
    GLint viewport[4], matrixMode, framebuffer, program, activeTexture, texture2D, blendSrc, blendDst, cullMode;
    GLfloat projection[16], modelview[16], clearColor[4];
    GLboolean colorMask[4], depthMask;
    std::vector<GLboolean> enables;

    static GLSnapshot Take()
    {
        GLSnapshot s;
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &s.framebuffer);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture2D);
        glGetIntegerv(GL_BLEND_SRC, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST, &s.blendDst);
        glGetIntegerv(GL_CULL_FACE_MODE, &s.cullMode);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColor);
        glGetBooleanv(GL_COLOR_WRITEMASK, s.colorMask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
        for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_COLOR_MATERIAL,
                           GL_POLYGON_OFFSET_FILL, GL_LINE_SMOOTH, GL_SCISSOR_TEST, GL_LIGHT0})
            s.enables.push_back(glIsEnabled(cap));
        return s;
    }
    // The first difference, or "" when there is none.
    std::string Diff(const GLSnapshot& o) const
    {
        auto same = [](const auto* a, const auto* b, int n) {
            for (int i = 0; i < n; ++i)
                if (a[i] != b[i]) return false;
            return true;
        };
        if (!same(viewport, o.viewport, 4)) return "viewport";
        if (matrixMode != o.matrixMode) return "matrix mode";
        if (framebuffer != o.framebuffer) return "framebuffer";
        if (program != o.program) return "program";
        if (activeTexture != o.activeTexture) return "active texture unit";
        if (texture2D != o.texture2D) return "2D texture";
        if (blendSrc != o.blendSrc || blendDst != o.blendDst) return "blend function";
        if (cullMode != o.cullMode) return "cull mode";
        if (!same(projection, o.projection, 16)) return "projection";
        if (!same(modelview, o.modelview, 16)) return "modelview";
        if (!same(clearColor, o.clearColor, 4)) return "clear colour";
        if (!same(colorMask, o.colorMask, 4) || depthMask != o.depthMask) return "write masks";
        for (size_t i = 0; i < enables.size(); ++i)
            if (enables[i] != o.enables[i]) return "capability " + std::to_string(i);
        return "";
    }
};

// The display node with its cache as the engine's current display cache.
class SurfaceNode : public DisplayNode {
public:
    void MakeCacheCurrent() { displayCache = cache.get(); }
};

class SurfaceTest : public HostTest {
protected:
    SurfaceTest() : HostTest("surface") {}

    void SetUp() override
    {
        reze::Graph& g = reze::Host::get().graph();
        ASSERT_TRUE(g.registerDataType("MorvekSurfaceCallback", MorvekSurfaceCallback::id.id(),
                                       MorvekSurfaceCallback::creator, nullptr));
        MFn::Type api;
        const char* base = reze::baseTypeFor(MPxNode::kSurfaceShape, &api);
        ASSERT_TRUE(g.registerNodeType("MorvekSurface", MorvekSurfaceShape::id.id(), MorvekSurfaceShape::creator,
                                       MorvekSurfaceShape::initialize, MPxNode::kSurfaceShape, api, base, nullptr));
        g.nodeType("MorvekSurface")->uiCreator = MorvekSurfaceShapeUI::creator;
        ASSERT_TRUE(BeginGL());
        // The camera close enough for the unit sphere to fill a good part of the view; GL
        // begun again so that the view's matrices are the moved camera's.
        ASSERT_TRUE(session->mel("setAttr persp.translate 2.8 2.1 2.8")) << session->lastError();
        EndGL();
        ASSERT_TRUE(BeginGL());
        InitGLSL(false);
        ASSERT_TRUE(IsGLSLBuilt());
        MorvekDisplay::SetScreenCacheOn(true);
        MorvekDisplay::SetPixelCachePref(true);

        node.reset(new SurfaceNode);
        node->Use(SphereMesh(16, 24), 1, true);
        node->MakeCacheCurrent();
        node->SculptingRef() = true;
        NodeSettings& s = node->settings;
        s.displayMode = 2;
        s.objectOpacity = 1.0f;
        s.useShaders = true;
        s.useSpecular = true;
        s.useDiffuse = true;
        s.shadowFilter = 1;
        s.shadowAzm = 30;
        s.shadowAlt = 40;
        s.sSAOradius = 0.01f;
        s.sSAOsamples = 8;
        node->cache->BuildCells();

        MStatus st;
        transform = MFnDagNode().create("MorvekSurface", "surfaceShape1", MObject::kNullObj, &st);
        ASSERT_TRUE(st);
        ASSERT_TRUE(sel.add("surfaceShape1"));
        ASSERT_TRUE(sel.getDependNode(0, shapeNode));
        shape = dynamic_cast<MorvekSurfaceShape*>(MFnDependencyNode(shapeNode).userNode());
        ASSERT_NE(shape, nullptr);
        ui.setSurfaceShape(shape);
    }
    void TearDown() override
    {
        // GL objects of the engine go while the context is current.
        session->mel("delete surfaceShape1");
        node.reset();
        ReleaseGLSL();
        MorvekDisplay::SetAltHeld(false);
    }

    // Hands the shape a display value (null node or cache as given).
    void Connect(DorvantaSDK::KNode* engine, MKDisplayCache* cache)
    {
        MFnPluginData data;
        MStatus st;
        MObject value = data.create(MorvekSurfaceCallback::id, &st);
        ASSERT_TRUE(st);
        auto* v = static_cast<MorvekSurfaceCallback*>(data.data());
        v->m_node = engine;
        v->m_displayCache = cache;
        ASSERT_TRUE(MPlug(shapeNode, MorvekSurfaceShape::displayCbk).setValue(value));
    }
    void Connect() { Connect(node.get(), node->cache.get()); }

    // One request pass of the shape's UI for the default view.
    std::vector<int> Tokens(std::vector<MDrawRequest>* requests = nullptr)
    {
        MDrawRequest proto;
        proto.setView(view);
        proto.setDisplayStyle(M3dView::kGouraudShaded);
        MDrawInfo info;
        MMatrix projection, modelView;
        view.projectionMatrix(projection);
        view.modelViewMatrix(modelView);
        info.set(proto, modelView * projection);
        MDrawRequestQueue queue;
        ui.getDrawRequests(info, false, queue);
        std::vector<int> tokens;
        while (!queue.isEmpty()) {
            MDrawRequest r = queue.remove();
            tokens.push_back(r.token());
            if (requests) requests->push_back(r);
        }
        return tokens;
    }

    // The view drawn afresh, as the host does on a refresh.
    MImage Picture()
    {
        view.refresh(false, true);
        MImage picture;
        view.readColorBuffer(picture, true);
        return picture;
    }

    // Per channel at most 6 levels apart, and at most 0.5 % of the pixels beyond that.
    void ExpectLikeReference(MImage& picture, const std::string& name)
    {
        morvek_test::ExpectLikeReference(picture, name, dirs.dir, 6, 0.005);
    }

    std::unique_ptr<SurfaceNode> node;
    MObject transform, shapeNode;
    MSelectionList sel;
    MorvekSurfaceShape* shape = nullptr;
    MorvekSurfaceShapeUI ui;
};

}  // namespace morvek_test
