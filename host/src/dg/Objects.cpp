// MObject, MFn kinds and the function-set base.
#include <reze/MObject.h>
#include <reze/MFnBase.h>
#include <reze/MDGContext.h>
#include "dg/Graph.h"

// Answers what kind of thing an object handle refers to. parentOf holds the kind hierarchy as a
// child-to-parent table, and hasFn climbs it from the record's own kind until it meets the wanted
// kind or runs out. A handle with no record reports kInvalid, so null handles go through the same
// queries without a special case in the caller. The function-set base keeps one such handle and
// puts its compatibility questions to hasFn, so a change to the table changes which function sets
// accept which objects.
const MObject MObject::kNullObj;
MDGContext MDGContext::fsNormal;

// Gives one step up the hierarchy. Each chain has to end at kInvalid, since that is the only stop
// for the loop in hasFn; a cycle here would make that loop run forever. A mesh climbs kMesh,
// kSurface, kSurfaceShape, kGeometric, kShape, kDagNode, kDependencyNode, kNamedObject, kBase,
// kInvalid.
MFn::Type MFn::parentOf(Type t) {
    switch (t) {
    case kInvalid: return kInvalid;
    // The root maps to kInvalid, which ends the climb after kBase itself has been compared.
    case kBase: return kInvalid;
    case kNamedObject: return kBase;
    case kDependencyNode: return kNamedObject;
    case kDagNode: return kDependencyNode;
    case kTransform: return kDagNode;
    case kJoint: return kTransform;
    case kShape: return kDagNode;
    case kGeometric: return kShape;
    // Meshes are surface shapes: walks that look for "the first surface shape" find them.
    case kSurface: return kSurfaceShape;
    case kMesh: return kSurface;
    case kCurve: return kGeometric;
    case kNurbsCurve: return kCurve;
    case kSurfaceShape: return kGeometric;
    case kPluginShape: return kSurfaceShape;
    case kLocator: return kShape;
    case kPluginLocatorNode: return kLocator;
    case kCamera: return kShape;
    case kWorld: return kDagNode;
    case kPluginDependNode: return kDependencyNode;
    case kPluginTransformNode: return kTransform;
    case kGeometryFilt: return kDependencyNode;
    case kWeightGeometryFilt: return kGeometryFilt;
    case kPluginDeformerNode: return kWeightGeometryFilt;
    // Sits directly under kGeometryFilt, as do kTweak and kBlendShape, so these three do not
    // answer to kWeightGeometryFilt; kPluginDeformerNode does.
    case kSkinClusterFilter: return kGeometryFilt;
    case kTweak: return kGeometryFilt;
    case kBlendShape: return kGeometryFilt;
    case kGroupParts: return kDependencyNode;
    case kGroupId: return kDependencyNode;
    case kTransformGeometry: return kDependencyNode;
    case kTime: return kDependencyNode;
    case kAnimCurve: return kDependencyNode;
    case kAnimCurveTimeToDistance:
    case kAnimCurveTimeToAngular:
    case kAnimCurveTimeToUnitless:
    case kAnimCurveTimeToTime: return kAnimCurve;
    // Constraints climb through kTransform, so a search for transforms or DAG nodes also matches
    // them.
    case kConstraint: return kTransform;
    case kAimConstraint: return kConstraint;
    case kSet: return kDependencyNode;
    case kShadingEngine: return kSet;
    case kLambert: return kDependencyNode;
    case kReflect: return kLambert;
    // Shading kinds are chained: a kBlinn also answers to kReflect and kLambert, so code that
    // tells them apart must test the most derived kind first.
    case kBlinn: return kReflect;
    case kTexture2d: return kDependencyNode;
    case kFileTexture: return kTexture2d;
    case kPlace2dTexture: return kDependencyNode;
    case kUvChooser: return kDependencyNode;
    case kRenderGlobals: return kDependencyNode;
    case kTextureList: return kDependencyNode;
    case kScript: return kDependencyNode;
    case kKeyframeDelta: return kBase;
    case kKeyframeDeltaMove: case kKeyframeDeltaScale: case kKeyframeDeltaBreakdown: case kKeyframeDeltaAddRemove:
    case kKeyframeDeltaBlockAddRemove: return kKeyframeDelta;
    case kComponent: return kBase;
    case kSingleIndexedComponent: return kComponent;
    case kDoubleIndexedComponent: return kComponent;
    case kMeshComponent: return kSingleIndexedComponent;
    case kMeshVertComponent:
    case kMeshEdgeComponent:
    case kMeshPolygonComponent:
    case kMeshMapComponent: return kMeshComponent;
    // Takes the double-indexed branch, so unlike the other mesh components listed here it answers
    // to neither kMeshComponent nor kSingleIndexedComponent.
    case kMeshVtxFaceComponent: return kDoubleIndexedComponent;
    case kData: return kBase;
    case kGeometryData: return kData;
    case kMeshData: return kGeometryData;
    case kNurbsCurveData: return kGeometryData;
    case kPluginGeometryData: return kGeometryData;
    case kStringData: case kNumericData: case kMatrixData: case kPluginData: case kDoubleArrayData:
    case kFloatArrayData: case kIntArrayData: case kUInt64ArrayData: case kStringArrayData:
    case kVectorArrayData: case kPointArrayData: case kComponentListData: case kDynArrayAttrsData: return kData;
    case kAttribute: return kBase;
    case kNumericAttribute: case kTypedAttribute: case kGenericAttribute: case kCompoundAttribute:
    case kMessageAttribute: case kMatrixAttribute: case kFloatMatrixAttribute: case kUnitAttribute:
    case kEnumAttribute: case kLightDataAttribute: return kAttribute;
    case kTimeAttribute: case kDoubleAngleAttribute: case kDoubleLinearAttribute: return kUnitAttribute;
    case kAttribute2Float: case kAttribute3Float: case kAttribute2Double: case kAttribute3Double:
    case kAttribute2Int: case kAttribute3Int: return kNumericAttribute;
    // A kind without a case hangs straight under kBase: it matches itself and kBase, nothing in
    // between. A new kind needs a case here before hasFn can see its real ancestors.
    default: return kBase;
    }
}

// Returns string literals, so the pointer stays valid for the whole run and must not be freed. A
// kind that is not in the list comes back as "kUnknown".
const char* MFn::typeName(Type t) {
    switch (t) {
// One token produces both the case label and its text, so the two cannot drift apart.
#define N(x) case x: return #x;
    N(kInvalid) N(kBase) N(kNamedObject) N(kDependencyNode) N(kDagNode) N(kTransform) N(kNurbsCurve)
    N(kSurfaceShape) N(kMesh) N(kTweak) N(kGroupParts) N(kMeshComponent) N(kMeshData) N(kPointArrayData)
    N(kTransformGeometry) N(kPluginDeformerNode) N(kSkinClusterFilter) N(kShape) N(kSurface) N(kGeometric)
    N(kCurve) N(kPluginShape) N(kLocator) N(kPluginLocatorNode) N(kPluginDependNode) N(kPluginTransformNode)
    N(kJoint) N(kCamera) N(kWorld) N(kGeometryFilt) N(kWeightGeometryFilt) N(kBlendShape) N(kTime) N(kAnimCurve)
    N(kAnimCurveTimeToDistance) N(kAnimCurveTimeToAngular) N(kAnimCurveTimeToUnitless) N(kAnimCurveTimeToTime)
    N(kAimConstraint) N(kConstraint) N(kShadingEngine) N(kSet) N(kGroupId) N(kLambert) N(kBlinn) N(kReflect)
    N(kFileTexture) N(kTexture2d) N(kPlace2dTexture) N(kUvChooser) N(kRenderGlobals) N(kTextureList) N(kScript) N(kComponent)
    N(kSingleIndexedComponent) N(kDoubleIndexedComponent) N(kMeshVertComponent) N(kMeshEdgeComponent)
    N(kMeshPolygonComponent) N(kMeshVtxFaceComponent) N(kMeshMapComponent) N(kData) N(kGeometryData)
    N(kStringData) N(kNumericData) N(kMatrixData) N(kPluginData) N(kPluginGeometryData) N(kDoubleArrayData)
    N(kFloatArrayData) N(kIntArrayData) N(kUInt64ArrayData) N(kStringArrayData) N(kVectorArrayData)
    N(kComponentListData) N(kNurbsCurveData) N(kDynArrayAttrsData) N(kAttribute) N(kNumericAttribute)
    N(kTypedAttribute) N(kGenericAttribute) N(kCompoundAttribute) N(kMessageAttribute) N(kMatrixAttribute)
    N(kFloatMatrixAttribute) N(kUnitAttribute) N(kTimeAttribute) N(kDoubleAngleAttribute)
    N(kDoubleLinearAttribute) N(kEnumAttribute) N(kLightDataAttribute)
    N(kKeyframeDelta) N(kKeyframeDeltaMove) N(kKeyframeDeltaScale) N(kKeyframeDeltaBreakdown)
    N(kKeyframeDeltaAddRemove) N(kKeyframeDeltaBlockAddRemove)
#undef N
    default: return "kUnknown";
    }
}

bool MObject::isNull() const { return !rec_; }
// The null case has to be handled here because hasFn and apiTypeStr build on it; a null handle's
// type string is "kInvalid".
MFn::Type MObject::apiType() const { return rec_ ? rec_->apiType() : MFn::kInvalid; }
const char* MObject::apiTypeStr() const { return MFn::typeName(apiType()); }

// Tests the object's own kind first, then each ancestor. Asking for kInvalid gives false, because
// the loop stops before comparing it.
bool MObject::hasFn(MFn::Type t) const {
    if (!rec_) return false;
    // Mesh data values work with the mesh function set too.
    if (t == MFn::kMesh && rec_->apiType() == MFn::kMeshData) return true;
    // Mesh data reaches this loop for requests other than kMesh and climbs kGeometryData, kData,
    // kBase, so it does not pass as a surface or a DAG node.
    for (MFn::Type k = rec_->apiType(); k != MFn::kInvalid; k = MFn::parentOf(k))
        if (k == t) return true;
    return false;
}

// The null test must come first, since valid() is called through the record pointer.
bool MObjectHandle::isValid() const { return !obj_.isNull() && obj_.rec()->valid(); }
// Hashes the record's address, so handles to the same record hash alike. The shift drops the low
// four bits, which alignment tends to leave equal: 0x7f0010 becomes 0x7f001. The cast may cut off
// high bits, so equal hashes do not prove equal objects.
unsigned int MObjectHandle::hashCode() const {
    return (unsigned int)(reinterpret_cast<uintptr_t>(obj_.rec()) >> 4);
}

// During construction this runs the base's own setObject, even where a derived class overrides it.
// The object is kept whatever the status says.
MFnBase::MFnBase(const MObject& o, MStatus* st) {
    MStatus s = setObject(o);
    if (st) *st = s;
}

// Asks about the object held now; the overload below ignores it and asks whether the given object
// suits this function set's type().
bool MFnBase::hasObj(MFn::Type t) const { return obj_.hasFn(t); }
bool MFnBase::hasObj(const MObject& o) const { return o.hasFn(type()); }

MObject MFnBase::object(MStatus* st) const {
    if (st) *st = obj_.isNull() ? MStatus::kFailure : MStatus::kSuccess;
    return obj_;
}

MStatus MFnBase::setObject(const MObject& o) {
    // Stored before the null test, so a failed call leaves a null object behind and not the
    // previous one. The kind is not compared here.
    obj_ = o;
    return o.isNull() ? MStatus::kInvalidParameter : MStatus::kSuccess;
}
