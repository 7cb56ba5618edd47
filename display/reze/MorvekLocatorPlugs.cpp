/*
 * Implements the plumbing two locator types share: creating their attributes, turning the camera
 * plugs into world-space directions and a centre, and reading an engine pointer from a connected
 * plug. TakeViewCamera writes the matrices that Direction and Centre later read back through
 * ReadMatrix, so a frame follows the view only after that call. Failed reads fall back to an
 * identity matrix, the origin or a false result instead of stopping the caller. The program holder
 * at the end creates its GL program lazily and can drop it with or without GL calls.
 */
#include "display/reze/MorvekLocatorPlugs.h"

#include <reze/M3dView.h>
#include <reze/MDagPath.h>
#include <reze/MFnDependencyNode.h>
#include <reze/MFnMatrixAttribute.h>
#include <reze/MFnMatrixData.h>
#include <reze/MFnNumericAttribute.h>
#include <reze/MFnPluginData.h>
#include <reze/MFnTypedAttribute.h>
#include <reze/MGlobal.h>
#include <reze/MPlug.h>
#include <reze/MPoint.h>
#include <reze/MPxNode.h>
#include <reze/MVector.h>
#include "reze/gl/GLFunctions.h"
#include "display/reze/MorvekEngineHandOff.h"
#include "display/reze/glslStencilTexProgram.h"

using DorvantaSDK::KPoint3;

namespace {

void report(const char* owner, const char* what) { MGlobal::displayError(MString(owner) + ": can not " + what + "\n"); }

// With `keyable` true the attribute's key flag is left as its creation set it, not switched on.
void hide(MFnAttribute& fn, bool keyable) {
    fn.setHidden(true);
    fn.setStorable(false);
    if (!keyable) fn.setKeyable(false);
}

void add(const MObject& attribute, const char* owner, const char* what) {
    if (!MPxNode::addAttribute(attribute)) report(owner, what);
}

}  // namespace

void MorvekLocatorAttrs::create(const MTypeId& callbackType, const char* owner) {
    MFnNumericAttribute numeric;
    // The function set is reused and works on the attribute it created last, so each hide has to
    // follow its own create before the next one.
    command = numeric.create("command", "cm", MFnNumericData::kInt, 0);
    hide(numeric, false);
    execute = numeric.create("execute", "ex", MFnNumericData::kInt, 0);
    hide(numeric, false);

    MFnTypedAttribute typed;
    MStatus st;
    callback = typed.create("callback", "cbk", callbackType, MObject::kNullObj, &st);
    if (!st) report(owner, "create callback attribute");
    else hide(typed, true);

    camposition = numeric.create("camposition", "cpos", MFnNumericData::k3Float, 0);
    hide(numeric, false);
    MFnMatrixAttribute matrix;
    camToWorld = matrix.create("camToWorld", "c2w", MFnMatrixAttribute::kFloat);
    hide(matrix, false);
    worldToCam = matrix.create("worldToCam", "w2c", MFnMatrixAttribute::kFloat);
    hide(matrix, false);

    add(command, owner, "add command attribute");
    add(execute, owner, "add execute attribute");
    add(callback, owner, "add callback attribute");
    add(camposition, owner, "add CPos attribute");
    add(camToWorld, owner, "add CamToWorld attribute");
    add(worldToCam, owner, "add WorldToCam attribute");
}

namespace MorvekLocatorFrame {

MMatrix ReadMatrix(const MObject& locator, const MObject& attribute) {
    MObject data;
    // An unreadable plug, a null value and data that is not a matrix all end in the identity, so
    // callers need no error path: the frame is then placed as if camera space were world space.
    if (!MPlug(locator, attribute).getValue(data) || data.isNull()) return MMatrix();
    MStatus st;
    MFnMatrixData fn(data, &st);
    if (!st) return MMatrix();
    const MMatrix m = fn.matrix(&st);
    return st ? m : MMatrix();
}

KPoint3 Direction(const MObject& locator, const MorvekLocatorAttrs& a, double x, double y, double z) {
    // The result is not normalised, so a scale in the matrix shows up in its length.
    const MVector v = MVector(x, y, z) * ReadMatrix(locator, a.camToWorld);
    return KPoint3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

KPoint3 Centre(const MObject& locator, const MorvekLocatorAttrs& a) {
    MPlug p(locator, a.camposition);
    // Guards the child access below; a plug without three children puts the centre at the world
    // origin.
    if (p.isNull() || !p.isCompound() || p.numChildren() < 3) return KPoint3(0.0f, 0.0f, 0.0f);
    double c[3] = {0.0, 0.0, 0.0};
    for (unsigned int i = 0; i < 3; ++i) p.child(i).getValue(c[i]);
    // The w of 1 lets the camera's translation in. With a camera moved to (10, 0, 0) and not
    // turned, a camposition of (0, 0, -5) gives (10, 0, -5).
    const MPoint w = MPoint(c[0], c[1], c[2], 1.0) * ReadMatrix(locator, a.camToWorld);
    return KPoint3(static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z));
}

bool TakeViewCamera(const MObject& locator, const MorvekLocatorAttrs& a, const char* warning) {
    MStatus st;
    M3dView view = M3dView::active3dView(&st);
    MDagPath camera;
    // The camera is asked for only if there is an active view, and one status carries both
    // failures. Nothing is written before the check, so the two matrices change as a pair.
    if (st) st = view.getCamera(camera);
    if (!st) {
        MGlobal::displayWarning(warning);
        return false;
    }
    const MMatrix camToWorld = camera.inclusiveMatrix();
    MFnMatrixData fn;
    MPlug(locator, a.camToWorld).setValue(fn.create(camToWorld));
    MPlug(locator, a.worldToCam).setValue(fn.create(camToWorld.inverse()));
    return true;
}

void SetVisible(const MObject& locator, bool on) {
    MPlug visibility = MFnDependencyNode(locator).findPlug("visibility");
    if (!visibility.isNull()) visibility.setValue(on);
}

bool FetchEngine(const MObject& locator, const MorvekLocatorAttrs& a, const MTypeId& type, const char* owner,
                 DorvantaSDK::KNode*& node) {
    MPlug p(locator, a.callback);
    // No connection and an unreadable plug return quietly; the error messages are kept for a
    // connected plug with unusable data.
    if (!p.isConnected()) return false;
    MObject data;
    if (!p.getValue(data)) return false;
    MStatus st;
    MFnPluginData fn(data, &st);
    const MPxData* value = st ? fn.constData(&st) : nullptr;
    if (!st || !value) {
        MGlobal::displayError(MString(owner) + ": can not grab callback data");
        return false;
    }
    // This check must precede the cast below, which is unchecked: another data type would be read
    // as if it held an engine pointer. A matching value may still carry a null node, and that
    // counts as success.
    if (value->typeId() != type) {
        MGlobal::displayError(MString(owner) + ": data typeIds do not match");
        return false;
    }
    node = static_cast<const MorvekEngineHandOff*>(value)->m_node;
    return true;
}

MBoundingBox Bounds() {
    const double h = 100000.0;
    return MBoundingBox(MPoint(-h, -h, -h), MPoint(h, h, h));
}

void LoadGLEntryPoints() {
    // The initialize of each locator type calls this, so a later call finds the work done and
    // returns.
    if (IsGLInitialized()) return;
    ReportGLCapabilities();
    InitGLFunctionPointers();
    CheckGLExtensions();
}

}  // namespace MorvekLocatorFrame

glslStencilTexProgram& MorvekLocatorProgram::Get() {
    if (!m_program) m_program = new glslStencilTexProgram;
    // Until the entry points are ready the caller gets a program that is not built, so drawing
    // code must check GL itself. The build is tried again on each call until IsBuilt is true.
    if (GLFunctionsReady() && !m_program->IsBuilt()) m_program->Build();
    return *m_program;
}

void MorvekLocatorProgram::Release() {
    if (!m_program) return;
    // Without the entry points no GL release can be made, but the object is still deleted. The
    // next Get creates a new one.
    if (GLFunctionsReady()) m_program->Release();
    delete m_program;
    m_program = nullptr;
}

void MorvekLocatorProgram::Forget() {
    if (m_program) m_program->Forget();
    Release();   // with no names left it makes no GL call
}
