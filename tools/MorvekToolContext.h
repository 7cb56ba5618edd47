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
//   MorvekToolContextSettings.cpp   brush blend, symmetry, patterns, projection, channels
//   MorvekToolContextSettings2.cpp  vertex colour, stencil, display, shading, baking, reference images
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
    // After an undo or redo put the node's settings back behind the tool: its cursors' shape and
    // size, the brush picture, the display maps and the panel's preview follow them as after a
    // set, and so do the stencil locator when the pattern mode changed, and the pattern maps when
    // the colour-as-alpha setting did.
    void followSettings(bool patternModeChanged, bool patternMapsChanged);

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

    // ---- the sculpt command's link to the tool
    MObject getNode() const override { return node; }
    void setBrushMode(int mode) override { setSculptMode(mode); }
    void setAffectTexSten(bool on) override { setAffectTexStencil(on); }

    // ---- tool settings: brush blend, symmetry, patterns, projection, channels
    //      (MorvekToolContextSettings.cpp)
    int getBlendTarget();
    void setBlendTarget(int target);
    int getBlendSpace();
    void setBlendSpace(int space);
    int getSymmetry();
    void setSymmetry(int symmetry);
    bool getSymmetrySnap();
    void setSymmetrySnap(bool on);
    float getSymmetrySnapRadius();
    void setSymmetrySnapRadius(float radius);
    bool getPatternRndRotation();
    void setPatternRndRotation(bool on);
    bool getPatternRndOffset();
    void setPatternRndOffset(bool on);
    bool getPatternRndScale();
    void setPatternRndScale(bool on);
    int getPatternMaxRotation();
    void setPatternMaxRotation(int degrees);
    float getPatternMaxOffset();
    void setPatternMaxOffset(float offset);
    float getPatternMinScale();
    void setPatternMinScale(float scale);
    float getPatternMaxScale();
    void setPatternMaxScale(float scale);
    bool getAlignToMotion();
    void setAlignToMotion(bool on);
    bool getUseChainPatterns();
    void setUseChainPatterns(bool on);
    bool getColorAsAlpha();
    void setColorAsAlpha(bool on);
    // Mode 1 (projected pattern) shows the stencil locator and tracks the stencil; any other mode
    // hides it and stops tracking.
    int getPatternMode();
    void setPatternMode(int mode);
    // The projected pattern's size; with keepAspect and "projectiveConstrain" on, the other side
    // keeps its proportion.
    float getProjPatternWidth();
    float getProjPatternHeight();
    void setProjPatternWidth(float width, bool keepAspect);
    void setProjPatternHeight(float height, bool keepAspect);
    bool getProjPatternConstrain();
    void setProjPatternConstrain(bool on);
    int getProjPatternRot();
    void setProjPatternRot(int degrees);
    float getProjPatternOpac();
    void setProjPatternOpac(float opacity);
    bool getProjEditMush();
    void setProjEditMush(bool on);
    float getUVSetPatternOpac();
    void setUVSetPatternOpac(float opacity);
    int getProjPatternUTiling();
    void setProjPatternUTiling(int u);
    int getProjPatternVTiling();
    void setProjPatternVTiling(int v);
    bool getProjPatternTilingFit();
    void setProjPatternTilingFit(bool on);
    int getPatternUVChannel();
    void setPatternUVChannel(int channel);
    bool getQuickFlatten();
    void setQuickFlatten(bool on);
    int getTexChannel();
    void setTexChannel(int channel);
    bool getAffectGeometry();
    void setAffectGeometry(bool on) override;
    bool getAffectVertColor();
    void setAffectVertColor(bool on) override;
    bool getAffectStencil();
    void setAffectStencil(bool on) override;
    bool getAffectTexture();
    void setAffectTexture(bool on) override;
    bool getAffectTexStencil();
    void setAffectTexStencil(bool on);
    bool isMultiSculpt();
    // Protocol actions on targets, poses, mix targets and the pattern collection.
    int getNumTargets();
    MString getTargetName(int index);
    int getNumPoses();
    MString getPoseName(int index);
    int getNumMixTargets();
    MString getMixTargetName(int index);
    void addPattern();
    void selectPattern(int index);
    // Toggles the pattern as a click on its swatch does; in projected mode also shows the stencil.
    void hitPattern(int index);
    int getSelectedPattern();
    void deletePattern(int index);
    void setPatternName(int index, const MString& name);
    void loadPattern(int index, const MString& file);
    int getNumPatterns();
    MString getPatternName(int index);
    bool writePatternSwatch(int index);
    MString getPatternSwatchName(int index);
    void clearProjMush();

    // ---- tool settings: vertex colour, stencil, display, shading, baking, reference images
    //      (MorvekToolContextSettings2.cpp)
    void setVertexPaintColor(double red, double green, double blue);
    // The out-values are left as given when the colour cannot be read.
    void getVertexPaintColor(double& red, double& green, double& blue);
    void setUseStencil(bool on);
    bool getUseStencil();
    void setUnderNorm(bool on);
    bool getUnderNorm();
    void setUnderTangs(bool on);
    bool getUnderTangs();
    void setUnderSkin(bool on);
    bool getUnderSkin();
    void setUnderSkinSolid(bool on);
    bool getUnderSkinSolid();
    void setUnderVect(bool on);
    bool getUnderVect();
    void setDisplayMode(int mode);
    int getDisplayMode();
    void setUseShaders(bool on);
    bool getUseShaders();
    // The element of the brush channel the affect switches choose (geometry 0, vertex colour 1,
    // stencil 2), when the array holds it.
    void setUseShadow(bool on);
    bool getUseShadow();
    void setShadowFilter(int filter);
    int getShadowFilter();
    void setShadowAzm(int azimuth);
    int getShadowAzm();
    void setShadowAlt(int altitude);
    int getShadowAlt();
    void setUseSpecular(bool on);
    bool getUseSpecular();
    void setSpecularStren(float strength);
    float getSpecularStren();
    void setUseDiffuse(bool on);
    bool getUseDiffuse();
    void setCullBackface(bool on);
    bool getCullBackface();
    void setObjectOpacity(float opacity);
    float getObjectOpacity();
    void setUseSSAO(bool on);
    bool getUseSSAO();
    void setSSAOradius(float radius);
    float getSSAOradius();
    void setSSAOsamples(int samples);
    int getSSAOsamples();
    void setShowTextures(bool on);
    bool getShowTextures();
    void setTextureOpac(float opacity);
    float getTextureOpac();
    void setBakeTexWidth(int width);
    int getBakeTexWidth();
    void setBakeTexHeight(int height);
    int getBakeTexHeight();
    void setBakeTexUVChannel(int channel);
    int getBakeTexUVChannel();
    void setBakeNormalSpace(int space);
    int getBakeNormalSpace();
    void setBakeNormalLevel(int level);
    int getBakeNormalLevel();
    void setBakeNormalFile(const MString& file);
    MString getBakeNormalFile();
    void setBakeDispDoStren(bool on);
    bool getBakeDispDoStren();
    void setBakeDispStrenRange(int range);
    int getBakeDispStrenRange();
    void setBakeDispStrenFile(const MString& file);
    MString getBakeDispStrenFile();
    void setBakeDispDoDirs(bool on);
    bool getBakeDispDoDirs();
    void setBakeDispDirSpace(int space);
    int getBakeDispDirSpace();
    void setBakeDispDirsFile(const MString& file);
    MString getBakeDispDirsFile();
    void setBakeVertColorFile(const MString& file);
    MString getBakeVertColorFile();
    // The reference image's size as fractions; with "refimageConstrain" on, the other side keeps
    // its proportion.
    void setRefimageWidth(float width);
    float getRefimageWidth();
    void setRefimageHeight(float height);
    float getRefimageHeight();
    void setRefimageConstrain(bool on);
    bool getRefimageConstrain();
    void setRefimageRot(int degrees);
    int getRefimageRot();
    void setRefimageOpac(float opacity);
    float getRefimageOpac();
    // Protocol actions on painted channels, face visibility and selection, UV sets, baking and
    // reference images.
    void clearVertColor();
    void fillVertColor();
    void importVertColor(const MString& file);
    void clearDelta();
    void invertDelta();
    void fillDelta();
    void colorToStencil();
    void stencilToColor();
    void hideSelected();
    void showHidden();
    void invertHidden();
    void selectNone();
    void expandSelection();
    void reduceSelection();
    int getNumUVSets();
    MString getUVSetName(int index);
    void bakeNormals();
    void bakeDisplacement();
    void bakeVertColor();
    int getNumRefImages();
    bool isRefImageEmpty(int index);
    bool writeRefImageSwatch(int index);
    MString getRefImageSwatchFile(int index);
    void loadRefImage(int index, const MString& file);
    int getActiveRefImage();
    // Makes image `index` active and shows the reference-image locator, or, when it was the
    // active one, makes none active and hides the locator; -1 asks for no active image.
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
    // A locator the tool made (transform and shape) belongs to the tool while it is up: a scene
    // saved meanwhile leaves it out, and opens as one saved with the tool down.
    static void keepOutOfFiles(const MObject& transform);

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
    // ---- tool settings helpers (MorvekToolContextSettings.cpp, MorvekToolContextSettings2.cpp)
    // Creates the stencil locator when there is none; true when it was created now.
    bool createStencilLocator();
    // Connects the node's stencil to the locator and makes the locator load the selected pattern.
    void connectStencilLocator();
    void showStencilLocator(bool visible);
    // Shows, wires and tracks the stencil locator for pattern mode 1; hides it and stops
    // tracking for any other mode.
    void placeStencilLocator(int mode);
    // Every pattern's maps made again from its picture with the colour-as-alpha setting; false
    // when a protocol plug is missing.
    bool rebuildPatternMaps();
    // Both cursors (the live one and the stroke-start marker) take the shape of sculpt mode `m`;
    // true when one changed.
    bool shapeCursorsFor(int m);
    // Whether the node's affect switch `name` is `on` already.
    bool affectSwitchIs(const char* name, bool on) const;
    void setProjPatternSide(unsigned int side, float value, bool keepAspect);
    void setRefimageSide(unsigned int side, float value);
    float getRefimageSide(unsigned int side);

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
