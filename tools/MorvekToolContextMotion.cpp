// The brush under the pointer: each new pointer position over a 3D view casts the view ray, asks
// the node for the surface hit and moves the cursor onto it (or, during a stroke in a geometry
// mode, along the new ray at the old depth); connected to "brush", each move is a stroke sample.
// It also keeps the cursor state the locator draws from and the stencil and reference-image
// locators' camera data current.
#include <algorithm>
#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MFnCamera.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnTransform.h>
#include <reze/MGlobal.h>
#include <reze/MPoint.h>
#include "reze/binding/MKNode.h"
#include <reze/MPxNode.h>
#include "reze/binding/MKPenPressure.h"
#include "core/foundation/KOctTree.h"
#include "nodes/common/MorvekCursorState.h"
#include "tools/MorvekToolContext.h"

namespace Code = MorvekToolCode;

namespace {

bool isPaintMode(int m) { return m >= 8 && m <= 19; }

void setVisibility2(const MObject& transform, bool on) {
    MPlug p = MorvekToolContext::shapePlug(transform, "visibility2");
    if (!p.isNull()) p.setValue(on);
}

bool shapeVisible(const MObject& transform) {
    MPlug p = MorvekToolContext::shapePlug(transform, "visibility");
    return !p.isNull() && p.asBool();
}

void writeMatrix(MPlug p, const MMatrix& m) {
    if (p.isNull()) return;
    MFnMatrixData data;
    p.setValue(data.create(m));
}

// The locator's camera matrices, and its frame position on the ray when it follows the pointer.
void updateLocatorCamera(const MObject& locator, const MDagPath& camera, const MVector& D, double factor,
                         bool track) {
    MFnCamera cam(camera);
    double n = cam.nearClippingPlane();
    if (n == 0.0) n = 1.0;
    n *= factor;
    const MMatrix V = camera.inclusiveMatrixInverse(), Vi = V.inverse();
    const MVector c = (D * V) * n;
    writeMatrix(MorvekToolContext::shapePlug(locator, "camToWorld"), Vi);
    writeMatrix(MorvekToolContext::shapePlug(locator, "worldToCam"), V);
    if (!track) return;
    MPlug position = MorvekToolContext::shapePlug(locator, "camposition");
    if (!position.isNull() && position.isCompound() && position.numChildren() >= 3)
        for (unsigned int k = 0; k < 3; ++k) position.child(k).setValue(float(c[k]));
}

// The centre of the mesh the node sculpts, in its object space (the ray's space): the middle of the
// octree's box; the object's origin while the node has no tree.
MPoint meshCentre(MKNode* engine) {
    DorvantaSDK::KPoint3 lo, hi;
    DorvantaSDK::KOctTree* tree = engine ? engine->GetOctTree() : nullptr;
    if (!tree || !tree->GetBounds(lo, hi)) return MPoint(0.0, 0.0, 0.0);
    const DorvantaSDK::KPoint3 c = (lo + hi) * 0.5f;
    return MPoint(c.x, c.y, c.z);
}

}  // namespace

void MorvekToolContext::viewportNormalise(short x, short y, float& nx, float& ny) {
    M3dView view = M3dView::active3dView();
    MStatus st;
    int w = view.portWidth(&st);
    if (!st) MGlobal::displayError("MorvekGroupCtx: can not get viewport width\n");
    int h = view.portHeight(&st);
    if (!st) MGlobal::displayError("MorvekGroupCtx: can not get viewport height\n");
    const short hw = short(w / 2), hh = short(h / 2);
    nx = hw != 0 ? float(x - hw) / float(hw) : 0.0f;
    ny = hh != 0 ? float(y - hh) / float(hh) : 0.0f;
    nx = std::max(-1.0f, std::min(1.0f, nx));
    ny = std::max(-1.0f, std::min(1.0f, ny));
}

void MorvekToolContext::brushMoveUpdate(M3dView& view, short x, short y) {
    if (resizeTool) return;
    const int mode = getEffectiveSculptMode();
    MorvekCursorState::Record& cs = MorvekCursorState::state();
    cs.showPointerCross = false;
    cs.showAxisCross = false;
    if (mode == 18) {
        cs.showPointerCross = true;
        cs.pointerX = x;
        cs.pointerY = y;
    }
    if (mode >= 2 && mode <= 4) cs.showAxisCross = true;

    if (!shapeOf(cursorLocator).isNull()) {
        if (stroking && !isPaintMode(mode) && mode != 0)
            setVisibility2(cursorLocator, false);
        else if (!stroking)
            setVisibility2(cursorLocator, !(IsAltKeyDown() || trackStencil || trackRefImage));
    }

    MDagPath camera;
    if (!view.getCamera(camera)) {
        MGlobal::displayWarning("Can not grab the camera");
        return;
    }
    MPoint P;
    MVector D;
    view.viewToWorld(x, y, P, D);

    // The radius and the camera data follow the pointer unless a geometry stroke holds them.
    const bool follow = !stroking || mode == 0 || isPaintMode(mode);
    MStatus st;
    MFnTransform cursor(cursorLocator, &st);
    if (cursorLocator.isNull() || !st) {
        MGlobal::displayError("Can not attach MFnTransform");
    } else {
        float nx = 0.0f, ny = 0.0f;
        viewportNormalise(x, y, nx, ny);
        MMatrix M;
        MKNode* engine = dynamic_cast<MKNode*>(MFnDependencyNode(node).userNode());
        if (engine) engine->getObjToWorldMatrix(M);
        const MMatrix W = M.inverse();
        MPlug sx = nodePlug("screenx", "MorvekToolContext: can not find the screenX plug\n");
        MPlug sy = nodePlug("screeny", "MorvekToolContext: can not find the screenY plug\n");
        if (!sx.isNull()) sx.setValue(nx);
        if (!sy.isNull()) sy.setValue(ny);

        MVector d = D * W;
        MPoint p = P * W;
        if (hasTransformGeometry) {
            const MMatrix inv = transformGeometryMatrix.inverse();
            d = d * inv;
            p = p * inv;
        }
        const MVector rayDir = d.normal();
        MPlug editing = nodePlug("porjEditMush"), texturing = nodePlug("affectTexture");
        const bool projEdit = !editing.isNull() && editing.asBool();
        const bool texture = !texturing.isNull() && texturing.asBool();

        MVector B;
        if (!stroking || texture || (isPaintMode(mode) && !projEdit)) {
            const char* names[6] = {"rayPosX", "rayPosY", "rayPosZ", "rayDirX", "rayDirY", "rayDirZ"};
            const double values[6] = {p.x, p.y, p.z, rayDir.x, rayDir.y, rayDir.z};
            MPlug ray[6];
            for (int k = 0; k < 6; ++k) {
                const std::string missing = std::string("MorvekToolContext: can not find ") + names[k] + " plug\n";
                ray[k] = nodePlug(names[k], missing.c_str());
                if (!ray[k].isNull()) ray[k].setValue(float(values[k]));
            }
            send(Code::eRayHit, "execute0", int(float(p.x)), "MorvekToolContext: can not find command plug\n",
                 "MorvekToolContext: can not find exe0 plug\n");
            MPlug param0 = nodePlug("param0", "MorvekToolContext: can not find param0 plug\n");
            const bool hit = !param0.isNull() && param0.asInt() != 0;
            if (hit) {
                MPoint H(ray[0].isNull() ? 0.0 : ray[0].asFloat(), ray[1].isNull() ? 0.0 : ray[1].asFloat(),
                         ray[2].isNull() ? 0.0 : ray[2].asFloat());
                MVector N;
                MPlug norm = nodePlug("brushNorm");
                if (!norm.isNull() && norm.isCompound() && norm.numChildren() >= 3)
                    N = MVector(norm.child(0).asFloat(), norm.child(1).asFloat(), norm.child(2).asFloat());
                if (hasTransformGeometry) {
                    H = H * transformGeometryMatrix;
                    N = N * transformGeometryMatrix;
                }
                B = MVector(H * M);
                cs.discNormal = (N * M).normal();
            } else {
                // A miss keeps the brush as deep as the mesh, so that a stroke pressed beside the
                // mesh starts with the brush size it would have on it; a mesh far from its object's
                // origin would otherwise get a brush as wide as the distance makes it.
                const MPoint centre = meshCentre(engine);
                if (hasTransformGeometry) {
                    const double L = (p - centre).length();
                    const MPoint H = (p + d * L) * transformGeometryMatrix;
                    B = MVector(H * M);
                } else {
                    const double L = (P - centre * M).length();
                    B = MVector(P + D * L);
                }
                cs.discNormal = D;
            }
        } else {
            // A geometry stroke: the cursor keeps its distance from the near point on the new ray.
            MStatus tst;
            const MVector C = cursor.getTranslation(MSpace::kTransform, &tst);
            if (!tst) MGlobal::displayError("MorvekToolContext: can not get brush transformation");
            B = MVector(P + D * (P - MPoint(C)).length());
        }
        if (!trackStencil && !trackRefImage) {
            const MStatus moved = cursor.setTranslation(B, MSpace::kTransform);
            if (moved == MStatus::kFailure) MGlobal::displayError("MFnTransform::translateBy fails");
            else if (moved == MStatus::kInvalidParameter) MGlobal::displayError("MFnTransform: invalid parameter");
        }
        if (follow) {
            MStatus wst;
            const int w = view.portWidth(&wst);
            if (!wst) {
                MGlobal::displayWarning("MorvekToolContext: can not grab viewport width\n");
            } else {
                // A view point: a tool size wider than any view is a ring the view's width away.
                const int o = int(std::min(double(w) * double(getToolSize()), double(w)));
                const short x2 = short(x > w / 2 ? x - o : x + o);
                MPoint P2;
                MVector D2;
                view.viewToWorld(x2, y, P2, D2);
                const MPoint Q = P2 + D2 * (MPoint(B) - P).length();
                cs.radius = float((MPoint(B) - Q).length());
            }
        }
    }
    if (!follow) return;

    MFnCamera cam(camera);
    const MVector right = cam.rightDirection(MSpace::kWorld);
    cs.rayDir = D;
    cs.up = D ^ right;
    if (!stencilLocator.isNull() && shapeVisible(stencilLocator)) {
        updateLocatorCamera(stencilLocator, camera, D, 1.1, trackStencil);
        MPlug command = shapePlug(stencilLocator, "command"), execute = shapePlug(stencilLocator, "execute");
        if (!command.isNull() && !execute.isNull()) {
            command.setValue(4);
            execute.setValue(777);
        }
    }
    if (!refImageLocator.isNull() && shapeVisible(refImageLocator))
        updateLocatorCamera(refImageLocator, camera, D, 1.05, trackRefImage);
}
