#pragma once
// The sculpt tool: the host tool context with which the artist sculpts and paints the mesh of a
// sculpt node ("MorvekND"). It translates: host events come in, plug writes and protocol requests
// go out. A stroke is a connection: a left press writes the stroke's start values into node plugs
// and connects the cursor locator's "matrix" to the node's "brush"; every later move of the
// cursor is a stroke sample inside the node; the release disconnects it, which ends the stroke.
//
// The tool keeps no copy of node settings: every getter and setter looks its plug up by name on
// `node` at each call. A lookup that finds nothing reports the step's message and leaves that plug
// unwritten; the step's other writes still happen. A setter with a cache field stores the value
// there first, so that without a node the getter answers it. Main thread only.
//
// The class is split by topic:
//   MorvekToolContext.cpp        set-up, clean-up, press, drag, release, region entry
//   MorvekToolContextModes.cpp   manipulation modes, cursor upkeep, node refresh senders
//   MorvekToolContextBrush.cpp   brush settings and the falloff ramps
//   MorvekToolContextMotion.cpp  the brush's motion under the pointer (called by the watcher)
//   MorvekToolContextLinkSettings.cpp  the channel and pattern settings the press, drag and
//                                the sculpt command reach
#include <reze/MMatrix.h>
#include <reze/MObject.h>
#include <reze/MPlug.h>
#include <reze/MPxContext.h>
#include <reze/MStringArray.h>
#include "commands/MorvekToolContextLink.h"

class KQtMouseWatcher;
class M3dView;
class MFnDependencyNode;

// The protocol requests the tool sends, under the names it knows them by.
namespace MorvekToolCode {
enum Code {
    eStartSculpt = 0,
    eFinishSculpt = 1,
    eRayHit = 5,
    eGetTrackType = 37,
    eGetTrackSwitches = 42,
    eUpdateFalloffCache = 111,
    eUpdateFalloff2Cache = 112,
    eExportVertLists = 132,
    eCreateCSKeys = 177,
    eUpdateNeutralFromInput = 183,
    eUpdateNeutralFromInputPreDef = 185,
    eUpdateBrushImage = 217,
    eUpdateDisplayMaps = 218,
    eEnsureMaterialSet = 241,
};
}  // namespace MorvekToolCode

class MorvekToolContext : public MPxContext, public MorvekToolContextLink {
public:
    MorvekToolContext();
    ~MorvekToolContext() override;

    // ---- host-called operations (MorvekToolContext.cpp)
    void toolOnSetup(MEvent& event) override;
    void toolOffCleanup() override;
    MStatus doPress(MEvent& event) override;
    MStatus doRelease(MEvent& event) override;
    MStatus doDrag(MEvent& event) override;
    MStatus doEnterRegion(MEvent& event) override;
    void getClassName(MString& name) const override;
    MString stringClassName() const override { return "MorvekToolContext"; }

    // ---- manipulation modes, cursor upkeep, refresh senders (MorvekToolContextModes.cpp)
    // The four stencil modes are exclusive: switching one, on or off, switches the others off.
    void setResizeTool(bool on);
    void setTrackStencil(bool on);
    void setRotateStencil(bool on);
    void setResizeStencil(bool on);
    void setReopacStencil(bool on);
    // 0 circle, 1 disc, on the live cursor's shape.
    void setCursorShape(int shape);
    // The cursor's world radius for the current tool size, at the cursor's distance.
    void updateCursorRadius();
    // Code 217 on execute0 133333, after the second falloff curve went into the node.
    void updateBrushImage();
    // Code 218 on execute0 1334333.
    void updateDisplayMaps();

    // ---- brush settings and falloff ramps (MorvekToolContextBrush.cpp)
    void setUseFalloff(bool on);
    bool getUseFalloff();
    void setUseFalloff2(bool on);
    bool getUseFalloff2();
    void setSculptMode(int mode);
    int getSculptMode();
    // The engine's sculpt mode with the held modifier keys applied; 0 without a node.
    int getEffectiveSculptMode();
    void setPushPullMode(int mode);
    int getPushPullMode();
    void setAccumulate(bool on);
    bool getAccumulate();
    void setBrushStrength(float value);
    float getBrushStrength();
    // Element `mode` of "toolSize"; mode -1 is the node's current sculpt mode.
    void setToolSize(float size, int mode);
    float getToolSize();
    void setFalloffCurve(const MStringArray& curve) { falloffCurve = curve; }
    MStringArray getFalloffCurve() const { return falloffCurve; }
    void setFalloff2Curve(const MStringArray& curve) { falloff2Curve = curve; }
    MStringArray getFalloff2Curve() const { return falloff2Curve; }
    // The UI's curve into the node's ramp, then the node's falloff cache rebuilt.
    MStatus syncFalloffRamp();
    MStatus syncFalloff2Ramp();

    // ---- the brush under the pointer (MorvekToolContextMotion.cpp)
    // One new pointer position (port coordinates) over a 3D view.
    void brushMoveUpdate(M3dView& view, short x, short y);
    // The port position relative to the active view's centre, each coordinate in [-1, 1].
    void viewportNormalise(short x, short y, float& nx, float& ny);

    // ---- channel and pattern settings (MorvekToolContextLinkSettings.cpp)
    MObject getNode() const override { return node; }
    void setAffectGeometry(bool on) override;
    void setAffectVertColor(bool on) override;
    void setAffectStencil(bool on) override;
    void setAffectTexture(bool on) override;
    void setAffectTexSten(bool on) override;
    void setBrushMode(int mode) override { setSculptMode(mode); }
    bool getAffectTexture();
    bool getAffectTexStencil();
    void setPatternMode(int mode);
    int getProjPatternRot();
    void setProjPatternRot(int degrees);
    double getProjPatternWidth();
    double getProjPatternHeight();
    void setProjPatternWidth(double width, bool keepAspect);
    void setProjPatternHeight(double height, bool keepAspect);
    double getProjPatternOpac();
    void setProjPatternOpac(double opacity);
    void setActiveRefImage(int index);

    // ---- plug access on `node`
    // The named plug of the node; a null plug when there is no node or no such plug, after
    // showing `missing` as an error when it is given.
    MPlug nodePlug(const char* name, const char* missing = nullptr) const;
    // The code into "commnad", then the value into the trigger; a missing plug shows its message
    // and is not written.
    void send(int code, const char* trigger, int value, const char* missingCommand, const char* missingTrigger);
    // The first child of a locator transform (its shape); null when there is none.
    static MObject shapeOf(const MObject& transform);
    // A plug of a locator shape under the transform; null when either is missing.
    static MPlug shapePlug(const MObject& transform, const char* name);

    // ---- fields
    MObject cursorLocator;     // the live brush cursor's transform
    MObject anchorLocator;     // the stroke-start marker's transform (geometry modes 1 to 7)
    MObject stencilLocator;    // the "morvekStencil" transform
    MObject refImageLocator;   // the "morvekRefImage" transform
    MObject node;              // the sculpt node found at set-up
    bool hasTransformGeometry = false;
    MMatrix transformGeometryMatrix;
    bool stroking = false;
    bool resizeTool = false;
    bool trackStencil = false;
    bool trackRefImage = false;
    bool rotateStencil = false;
    bool resizeStencil = false;
    bool reopacStencil = false;
    short pointerX[2] = {0, 0};   // previous (0) and current (1) press or drag, port x
    short pointerY[2] = {0, 0};
    bool useFalloffCache = true;
    bool useFalloff2Cache = true;
    bool accumulateCache = false;
    float brushStrengthCache = 0.1f;
    MStringArray falloffCurve;
    MStringArray falloff2Curve;

    // The installed pointer watcher, while the tool is current with a cursor; null otherwise.
    static KQtMouseWatcher* InstalledWatcher();
    // Counts paced redraws during drags.
    static int dragRefreshCounter;

private:
    // The transformGeometry link of `node`, read again at each use.
    void readTransformGeometry();
    // Deletes a locator's shape, then its transform (with its own warnings).
    void deleteLocator(MObject& transform, const char* transformWarning);
    // The stroke start of a left press; failure ends the press without the host's default.
    MStatus startStroke();
    void runAutokey();
    MStatus syncRamp(const char* queryFlag, const MStringArray& curve, const char* plugName, int code,
                     const char* const messages[7]);
};
